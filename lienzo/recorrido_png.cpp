/*
 * Walks a PNG that arrives in pieces of any size, as a state machine: the signature once, then
 * header, data and CRC for each chunk. Progress is kept in members, so a piece may end inside any
 * field. Recorrer consumes the bytes; Cabecera and Comprobar run once their field is complete, and
 * either pick the next state or set fin_, which stops the loop.
 */
#include "lienzo/recorrido_png.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstring>

#include "base/bytes.h"

namespace {

constexpr uint32_t kMaximoLargo = 0x7FFFFFFF;  // 2^31 − 1, the largest chunk length

bool Letras(const uint8_t* tipo) {
  for (int k = 0; k < 4; ++k)
    if (!((tipo[k] >= 'A' && tipo[k] <= 'Z') || (tipo[k] >= 'a' && tipo[k] <= 'z'))) return false;
  return true;
}

// Up to total − llevados of the n bytes at p, appended to the llevados at
// `destino`; gives how many were taken.
size_t Juntar(uint8_t* destino, uint32_t& llevados, uint32_t total, const uint8_t* p, size_t n) {
  // With 6 of 8 bytes held and 5 offered, takes 2 and leaves 3 for the next state.
  const size_t k = std::min<size_t>(n, total - llevados);
  std::memcpy(destino + llevados, p, k);
  llevados += static_cast<uint32_t>(k);
  return k;
}

}  // namespace

size_t RecorridoPng::Recorrer(const uint8_t* p, size_t n) {
  size_t i = 0;
  while (i < n && fin_ == Fin::sigue) {
    switch (estado_) {
      case Estado::firma: {
        const size_t k = std::min<size_t>(n - i, 8 - leidos_);
        i += k;
        leidos_ += static_cast<uint32_t>(k);
        if (leidos_ == 8) leidos_ = 0, estado_ = Estado::cabecera;
        break;
      }
      case Estado::cabecera:
        i += Juntar(cabecera_, leidos_, 8, p + i, n - i);
        if (leidos_ == 8) leidos_ = 0, Cabecera();
        break;
      case Estado::datos: {
        const size_t k = std::min<size_t>(n - i, quedan_);
        // Runs even before Juzgar, so a chunk already under way when judging starts can still be
        // checked.
        crc_ = libdeflate_crc32(crc_, p + i, k);
        i += k;
        quedan_ -= static_cast<uint32_t>(k);
        if (quedan_ == 0) estado_ = Estado::crc;
        break;
      }
      case Estado::crc:
        i += Juntar(crcLeido_, leidos_, 4, p + i, n - i);
        if (leidos_ == 4) leidos_ = 0, Comprobar();
        break;
    }
  }
  return i;
}

// A chunk's length and type have come; libpng judges them in this order.
void RecorridoPng::Cabecera() {
  quedan_ = LeerBE32(cabecera_);
  if (juzgar_) {
    if (quedan_ > kMaximoLargo) {
      fin_ = Fin::longitud;
    } else if (!Letras(tipo())) {
      fin_ = Fin::tipo;
    } else if (std::memcmp(tipo(), "IHDR", 4) == 0) {
      fin_ = Fin::ihdr;
    }
    if (fin_ != Fin::sigue) return;
  }
  // A PNG chunk's CRC covers its type and data but not its length.
  crc_ = libdeflate_crc32(0, tipo(), 4);
  estado_ = quedan_ == 0 ? Estado::crc : Estado::datos;
}

// A chunk's CRC has come.
void RecorridoPng::Comprobar() {
  estado_ = Estado::cabecera;
  // Unjudged, a mismatch is ignored, but IEND still ends the walk.
  if (juzgar_ && LeerBE32(crcLeido_) != crc_) {
    fin_ = Fin::crc;
  } else if (std::memcmp(tipo(), "IEND", 4) == 0) {
    fin_ = Fin::iend;
  }
}
