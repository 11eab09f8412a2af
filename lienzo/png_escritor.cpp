#include "lienzo/png_escritor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <libdeflate.h>
#include <new>
#include <optional>
#include <span>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>
#include <zlib.h>

#include "base/bytes.h"
#include "base/errores.h"
#include "base/fichero_entero.h"

namespace {

using Bytes = std::span<const uint8_t>;

// The most pieces one write takes: a chunk's head, three pieces of data and
// its CRC.
constexpr size_t kMaxPartes = 5;

// Where the encoded bytes go.
class Destino {
 public:
  virtual ~Destino() = default;
  virtual Resultado<void> Escribir(std::span<const iovec> partes) = 0;
  // The failure of a write that found no memory.
  virtual Fallo SinMemoria() const = 0;
};

// An open file; its failures name the path.
class DestinoFichero final : public Destino {
 public:
  DestinoFichero(int fd, const std::string& ruta) : fd_(fd), ruta_(ruta) {}
  Resultado<void> Escribir(std::span<const iovec> partes) override {
    std::array<iovec, kMaxPartes> v;
    std::copy(partes.begin(), partes.end(), v.begin());
    size_t i = 0;
    while (i < partes.size()) {
      if (v[i].iov_len == 0) {
        ++i;
        continue;
      }
      ssize_t n = ::writev(fd_, v.data() + i, static_cast<int>(partes.size() - i));
      if (n < 0) {
        if (errno == EINTR) continue;
        return FalloSistema("write", ruta_, errno);
      }
      // A short write: skip what went out and write the rest.
      size_t hecho = static_cast<size_t>(n);
      while (i < partes.size() && hecho >= v[i].iov_len) hecho -= v[i++].iov_len;
      if (i < partes.size()) {
        v[i].iov_base = static_cast<uint8_t*>(v[i].iov_base) + hecho;
        v[i].iov_len -= hecho;
      }
    }
    return {};
  }
  Fallo SinMemoria() const override { return FalloSistema("write", ruta_, ENOMEM); }

 private:
  int fd_;
  const std::string& ruta_;
};

class DestinoMemoria final : public Destino {
 public:
  Resultado<void> Escribir(std::span<const iovec> partes) override {
    for (const iovec& p : partes) {
      const uint8_t* b = static_cast<const uint8_t*>(p.iov_base);
      bytes.insert(bytes.end(), b, b + p.iov_len);
    }
    return {};
  }
  Fallo SinMemoria() const override { return Fallo{kPngSinMemoria}; }
  std::vector<uint8_t> bytes;
};

// One chunk: length, type, the data given in pieces, CRC of type and data.
Resultado<void> EscribirChunk(Destino& d, const char (&tipo)[5], std::initializer_list<Bytes> datos) {
  uint8_t cabecera[8];
  size_t largo = 0;
  uint32_t crc = libdeflate_crc32(0, tipo, 4);
  for (Bytes b : datos) {
    largo += b.size();
    // libdeflate_crc32 with a null buffer gives the start value, not crc.
    if (!b.empty()) crc = libdeflate_crc32(crc, b.data(), b.size());
  }
  PonerBE32(cabecera, static_cast<uint32_t>(largo));
  std::memcpy(cabecera + 4, tipo, 4);
  uint8_t cola[4];
  PonerBE32(cola, crc);
  std::array<iovec, kMaxPartes> partes;
  size_t n = 0;
  partes[n++] = {cabecera, 8};
  for (Bytes b : datos)
    if (!b.empty()) partes[n++] = {const_cast<uint8_t*>(b.data()), b.size()};
  partes[n++] = {cola, 4};
  return d.Escribir(std::span<const iovec>(partes.data(), n));
}

// Encodes the surface into `d`: the first failed write is the result, and the
// encoding stops there.
Resultado<void> Codificar(const Lienzo& l, Destino& d, int hilos) {
  try {
    TallerPng taller(l, hilos);
    const int bpp = taller.Analizar();

    uint8_t ihdr[13];
    PonerBE32(ihdr, static_cast<uint32_t>(l.ancho));
    PonerBE32(ihdr + 4, static_cast<uint32_t>(l.alto));
    ihdr[8] = 8;                         // bit depth
    ihdr[9] = bpp == 3 ? 2 : 6;          // colour type: RGB or RGBA
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // compression, filter, interlace
    const iovec iv{const_cast<uint8_t*>(kFirmaPng), sizeof kFirmaPng};
    if (Resultado<void> r = d.Escribir({&iv, 1}); !r) return r;
    if (Resultado<void> r = EscribirChunk(d, "IHDR", {Bytes(ihdr, 13)}); !r) return r;

    // zlib header for level 6 (CMF 78: deflate, 32 KiB window; FLG 9C).
    static const uint8_t cabeceraZlib[2] = {0x78, 0x9C};
    uLong adler = 1;
    for (int k = 0; k < taller.Bandas(); ++k) {
      const bool ultima = k == taller.Bandas() - 1;
      const BandaPng* b = taller.Tomar(k);
      if (!b) return Fallo{kPngSinCompresion};
      adler = adler32_combine(adler, b->adler, static_cast<z_off_t>(b->crudos));
      uint8_t cola[4];
      PonerBE32(cola, static_cast<uint32_t>(adler));
      const Bytes cabeza = k == 0 ? Bytes(cabeceraZlib, 2) : Bytes();
      const Bytes fin = ultima ? Bytes(cola, 4) : Bytes();
      if (Resultado<void> r = EscribirChunk(d, "IDAT", {cabeza, Bytes(b->z, b->m), fin}); !r) return r;
    }
    return EscribirChunk(d, "IEND", {});
  } catch (const std::bad_alloc&) {
    return d.SinMemoria();
  }
}

}  // namespace

Resultado<void> GuardarPng(const std::string& ruta, const Lienzo& lienzo, int hilos,
                           const std::function<Resultado<void>()>& conforme, int carpeta) {
  // `conforme` asked once; a writer's failure gives way to its.
  std::optional<Resultado<void>> dicho;
  auto preguntar = [&]() -> Resultado<void> {
    if (!dicho) dicho = conforme ? conforme() : Resultado<void>();
    return *dicho;
  };
  auto fallar = [&](Resultado<void> propio) -> Resultado<void> {
    if (Resultado<void> r = preguntar(); !r) return r;
    return propio;
  };
  try {
    Resultado<FicheroEntero> f = FicheroEntero::Abrir(ruta, preguntar, carpeta);
    if (!f) return fallar(f.fallo());
    DestinoFichero d(f->fd(), ruta);
    if (Resultado<void> r = Codificar(lienzo, d, hilos); !r) return fallar(r);
    if (Resultado<void> r = preguntar(); !r) return r;
    return f->Terminar();
  } catch (const std::bad_alloc&) {
    return fallar(FalloSistema("write", ruta, ENOMEM));
  }
}

std::vector<uint8_t> CodificarPng(const Lienzo& lienzo, int hilos) {
  DestinoMemoria d;
  if (!Codificar(lienzo, d, hilos)) return {};
  return std::move(d.bytes);
}
