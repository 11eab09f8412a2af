// The block walker of the band join against zlib's inflate, on any bytes.
//
// The input is taken as a raw deflate stream. zlib inflates it (up to 1 MiB);
// the walker must accept it exactly when zlib reads it to its final block
// ending in the last byte, and then find the same final block header and end
// (zlib tells them with Z_BLOCK), for the length zlib gave.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <zlib.h>

#include "lienzo/union_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* z, size_t m) {
  static std::vector<uint8_t> salida(1 << 20);
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) abort();
  s.next_in = const_cast<uint8_t*>(z);
  s.avail_in = static_cast<uInt>(m);
  s.next_out = salida.data();
  s.avail_out = static_cast<uInt>(salida.size());
  size_t cabecera = 0, fin = 0;
  bool acabo = false;
  int r;
  while ((r = inflate(&s, Z_BLOCK)) == Z_OK) {
    if (!(s.data_type & 128)) continue;
    const size_t bit = 8 * static_cast<size_t>(s.next_in - z) - static_cast<size_t>(s.data_type & 7);
    if (s.data_type & 64) {
      fin = bit;
      acabo = true;
    } else {
      cabecera = bit;
    }
    if (s.avail_out == 0) break;
  }
  const size_t largo = s.total_out;
  const bool lleno = s.avail_out == 0 && r != Z_STREAM_END;
  inflateEnd(&s);
  if (lleno) return 0;  // more than the buffer: zlib could not finish
  const bool bien = r == Z_STREAM_END && acabo && s.avail_in == 0;
  const std::optional<FinDeflate> f = RecorrerDeflate(z, m, largo);
  if (f.has_value() != bien) abort();
  if (f && (f->bitUltimoBloque != cabecera || f->bitFin != fin)) abort();
  return 0;
}
