// The chunk walk of a PNG past the rows read, on any bytes.
//
// The input is a PNG from its signature on; its first two bytes choose where
// the walk starts to judge (the bytes before are only watched, as while the
// decoder reads them) and how the rest is cut into pieces. The walk must end
// as a plain reading of the chunks, with zlib's CRC, says: the first chunk
// whose header or CRC comes once judging has begun and is wrong, or IEND,
// or the end of the bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "lienzo/recorrido_png.h"

namespace {

using Fin = RecorridoPng::Fin;

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

bool Letras(const uint8_t* t) {
  for (int k = 0; k < 4; ++k)
    if (!((t[k] >= 'A' && t[k] <= 'Z') || (t[k] >= 'a' && t[k] <= 'z'))) return false;
  return true;
}

// The whole bytes read plainly, judged from byte `juzgar` on.
Fin Leer(const uint8_t* p, size_t n, size_t juzgar) {
  size_t o = 8;
  while (true) {
    if (n < o + 8) return Fin::sigue;
    const uint32_t largo = Be32(p + o);
    if (o + 8 > juzgar) {
      if (largo > 0x7FFFFFFF) return Fin::longitud;
      if (!Letras(p + o + 4)) return Fin::tipo;
      if (std::memcmp(p + o + 4, "IHDR", 4) == 0) return Fin::ihdr;
    }
    if (n - o - 8 < uint64_t{largo} + 4) return Fin::sigue;
    const size_t fin = o + 12 + largo;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, p + o + 4, 4 + largo));
    if (fin > juzgar && crc != Be32(p + fin - 4)) return Fin::crc;
    if (std::memcmp(p + o + 4, "IEND", 4) == 0) return Fin::iend;
    o = fin;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t m) {
  if (m < 2) return 0;
  const uint8_t* p = datos + 2;
  const size_t n = m - 2;
  const size_t juzgar = std::min<size_t>(n, size_t{datos[0]} * 5);
  uint32_t semilla = datos[1];
  RecorridoPng r;
  if (r.Recorrer(p, juzgar) != juzgar && r.fin() != Fin::iend) abort();
  r.Juzgar();
  size_t i = juzgar;
  while (i < n && r.fin() == Fin::sigue) {
    semilla = semilla * 1103515245u + 12345u;
    const size_t k = std::min<size_t>(n - i, 1 + (semilla >> 16) % 41);
    const size_t u = r.Recorrer(p + i, k);
    if (u > k || (u < k && r.fin() == Fin::sigue)) abort();
    i += k;
  }
  if (r.fin() != Leer(p, n, juzgar)) abort();
  return 0;
}
