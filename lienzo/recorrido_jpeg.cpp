#include "lienzo/recorrido_jpeg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t kSoi = 0xD8, kEoi = 0xD9, kSos = 0xDA, kTem = 0x01;
constexpr uint8_t kDht = 0xC4, kDac = 0xCC, kDqt = 0xDB, kDri = 0xDD, kDnl = 0xDC, kCom = 0xFE;

// Eight bytes at once: whether one of them is 0x00, and whether one is 0xFF.
constexpr uint64_t kUnos = 0x0101010101010101u, kAltos = 0x8080808080808080u;
bool HayCero(uint64_t w) { return ((w - kUnos) & ~w & kAltos) != 0; }
bool HayFf(uint64_t w) { return HayCero(~w); }

// The frame headers libjpeg reads, and the other codes of their range.
bool EsSof(uint8_t c) { return c == 0xC0 || c == 0xC1 || c == 0xC2 || c == 0xC9 || c == 0xCA; }
bool EsOtroSof(uint8_t c) { return c >= 0xC0 && c <= 0xCF && c != kDht && c != kDac && !EsSof(c); }
bool EsRst(uint8_t c) { return c >= 0xD0 && c <= 0xD7; }
bool EsApp(uint8_t c) { return c >= 0xE0 && c <= 0xEF; }

}  // namespace

size_t RecorridoJpeg::Recorrer(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && sigue()) {
    switch (estado_) {
      case Estado::datos:
        i = Datos(p, i, n);
        break;
      case Estado::ff:
        Marcador(p[i++]);
        break;
      case Estado::longitudAlta:
        longitud_ = uint32_t{p[i++]} << 8;
        estado_ = Estado::longitudBaja;
        break;
      case Estado::longitudBaja:
        longitud_ |= p[i++];
        Segmento();
        break;
      case Estado::saltar: {
        const size_t k = std::min(n - i, saltar_);
        i += k;
        saltar_ -= k;
        if (saltar_ == 0) estado_ = Estado::datos;
        break;
      }
      case Estado::tras:  // a byte after the end of image: the content does not end there
        fin_ = p[i++] == 0xFF ? Fin::sigue : Fin::tras;
        estado_ = Estado::trasFf;
        break;
      case Estado::trasFf:
        fin_ = p[i++] == kSoi ? Fin::otra : Fin::tras;
        break;
    }
  }
  return i;
}

// One more zero byte; true when that makes a run that ends the walk.
bool RecorridoJpeg::Cero() {
  if (++ceros_ < kCeros || cerosPlanos_) return false;
  fin_ = Fin::ceros;
  return true;
}

// The data up to the next FF (taken: the byte after it decides) or the end
// of the piece, eight bytes at a time where none is 0x00 or 0xFF.
size_t RecorridoJpeg::Datos(const uint8_t* p, size_t i, size_t n) {
  while (i < n) {
    size_t hasta = n;
    if (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      if (!HayCero(w) && !HayFf(w)) {
        ceros_ = 0;
        i += 8;
        continue;
      }
      hasta = i + 8;
    }
    for (; i < hasta; ++i) {
      if (p[i] == 0) {
        if (Cero()) return i + 1;
        continue;
      }
      ceros_ = 0;
      if (p[i] == 0xFF) {
        estado_ = Estado::ff;
        return i + 1;
      }
    }
  }
  return i;
}

// The byte after an FF.
void RecorridoJpeg::Marcador(uint8_t codigo) {
  marcador_ = codigo;
  if (codigo == 0xFF) return;  // a fill byte: the next one decides
  estado_ = Estado::datos;
  if (codigo == 0 || EsRst(codigo) || codigo == kTem) return;  // a stuffed FF, or a marker without parameters
  if (codigo == kEoi) {
    fin_ = Fin::eoi;
    estado_ = Estado::tras;
  } else if (codigo == kSoi) {
    fin_ = Fin::soi;
  } else if (codigo == kSos) {
    fin_ = Fin::sos;
  } else if (EsSof(codigo)) {
    fin_ = Fin::sof;
  } else if (EsOtroSof(codigo)) {
    fin_ = Fin::proceso;
  } else if (codigo == kDht || codigo == kDac || codigo == kDqt || codigo == kDri || codigo == kDnl ||
             codigo == kCom || EsApp(codigo)) {
    estado_ = Estado::longitudAlta;
  } else {
    fin_ = Fin::desconocido;
  }
}

// A segment's length has been read: libjpeg refuses a table segment too
// short to hold its length (and a DRI of any length but 4); the others it
// skips, a length under 2 as no data at all.
void RecorridoJpeg::Segmento() {
  const bool tabla = marcador_ == kDht || marcador_ == kDac || marcador_ == kDqt || marcador_ == kDri;
  if ((tabla && longitud_ < 2) || (marcador_ == kDri && longitud_ != 4)) {
    fin_ = Fin::longitud;
    return;
  }
  saltar_ = longitud_ < 2 ? 0 : longitud_ - 2;
  estado_ = saltar_ == 0 ? Estado::datos : Estado::saltar;
  ceros_ = 0;
}
