#include "lienzo/union_deflate.h"

#include <zlib.h>

size_t QuitarFinal(uint8_t* z, size_t m, size_t largo, uint8_t* trabajo) {
  z_stream s{};
  if (inflateInit2(&s, -15) != Z_OK) return 0;
  s.next_in = z;
  s.avail_in = static_cast<uInt>(m);
  s.next_out = trabajo;
  s.avail_out = static_cast<uInt>(largo);
  size_t byteFinal = 0, finEnBytes = 0;
  int bitFinal = 0, sobranFin = -1, r;
  while ((r = inflate(&s, Z_BLOCK)) == Z_OK) {
    if (!(s.data_type & 128)) continue;  // not at a block boundary
    const int sobran = s.data_type & 7;  // unused bits of the last byte read
    const size_t usados = static_cast<size_t>(s.next_in - z);
    if (s.data_type & 64) {  // the block that just ended was the last one
      sobranFin = sobran;
      finEnBytes = usados;
    } else {  // the next block's header starts here
      byteFinal = sobran ? usados - 1 : usados;
      bitFinal = sobran ? 8 - sobran : 0;
    }
  }
  const bool bien = r == Z_STREAM_END && sobranFin >= 0 && finEnBytes == m && s.total_out == largo;
  inflateEnd(&s);
  if (!bien) return 0;
  z[byteFinal] = static_cast<uint8_t>(z[byteFinal] & ~(1u << bitFinal));
  if (sobranFin) z[m - 1] = static_cast<uint8_t>(z[m - 1] & ((1u << (8 - sobranFin)) - 1));
  if (sobranFin < 3) z[m++] = 0;
  z[m++] = 0x00;
  z[m++] = 0x00;
  z[m++] = 0xFF;
  z[m++] = 0xFF;
  return m;
}
