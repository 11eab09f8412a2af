// The walk over a JPEG's data past the rows read, on any bytes.
//
// The input is the data from a scan's first byte on; its first byte chooses
// how it is cut into pieces and whether zero runs count. Walked in one piece
// and in those pieces, the walk must end the same way, on the same marker,
// having used the same bytes; what it says it found must be there: an end
// of image is an FF D9 (another picture's start an FF D8 right after it),
// a zero run 64 zero bytes ending at the last byte used, a marker out of
// place its FF and code as the last two.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lienzo/recorrido_jpeg.h"

namespace {

struct Fin {
  RecorridoJpeg::Fin fin;
  int marcador;
  size_t usados;
};

Fin Recorrer(const uint8_t* p, size_t n, bool planos, uint32_t semilla) {
  RecorridoJpeg r(planos);
  size_t i = 0, usados = 0;
  while (i < n && r.sigue()) {
    semilla = semilla * 1103515245u + 12345u;
    const size_t k = semilla == 0 ? n - i : std::min<size_t>(n - i, 1 + (semilla >> 16) % 23);
    const size_t u = r.Recorrer(p + i, k);
    if (u > k || (u < k && r.sigue())) abort();
    usados += u;
    i += k;
  }
  const Fin f{r.fin(), r.marcador(), usados};
  if (!r.sigue() && r.Recorrer(p, n) != 0) abort();  // an ended walk takes nothing more
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t m) {
  if (m < 1) return 0;
  const bool planos = datos[0] & 1;
  const uint8_t* p = datos + 1;
  const size_t n = m - 1;
  const Fin entero = Recorrer(p, n, planos, 0);
  const Fin partido = Recorrer(p, n, planos, datos[0] | 1u);
  if (entero.fin != partido.fin || entero.marcador != partido.marcador || entero.usados != partido.usados) abort();
  const size_t u = entero.usados;
  if (u > n) abort();
  switch (entero.fin) {
    case RecorridoJpeg::Fin::eoi:
      if (u != n || n < 2) abort();
      break;
    case RecorridoJpeg::Fin::otra:
      if (u < 4 || std::memcmp(p + u - 2, "\xFF\xD8", 2) != 0) abort();
      break;
    case RecorridoJpeg::Fin::ceros:
      if (planos || u < RecorridoJpeg::kCeros) abort();
      for (size_t i = u - RecorridoJpeg::kCeros; i < u; ++i)
        if (p[i] != 0) abort();
      break;
    case RecorridoJpeg::Fin::sigue:
      if (u != n) abort();
      break;
    case RecorridoJpeg::Fin::longitud:
    case RecorridoJpeg::Fin::tras:
      break;
    default:  // a marker out of place: FF and its code are the last bytes used
      if (u < 2 || p[u - 2] != 0xFF || p[u - 1] != entero.marcador) abort();
      break;
  }
  return 0;
}
