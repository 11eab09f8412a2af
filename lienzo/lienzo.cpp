/*
 * Creates page surfaces, with zeroed pixel memory or with none, and fills clipped rectangles on
 * them. A null pixel pointer marks the second kind: the fill then sets the current colour and
 * stops before touching memory.
 */
#include "lienzo/lienzo.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/errores.h"
#include "lienzo/componer.h"

// Zero bytes still asks for one, since calloc(0) may give null and null here has to mean that
// memory ran out.
Pixeles::Pixeles(size_t bytes) : p_(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1))) {
  n_ = p_ ? bytes : 0;
}

Resultado<Lienzo> NuevoLienzo(int ancho, int alto) {
  if (ancho <= 0 || alto <= 0)
    return Fallo{kPaginaTamano + std::to_string(ancho) + " x " + std::to_string(alto)};
  // Widened before multiplying: 30000 x 30000 x 4 is 3,600,000,000, too big for an int.
  const size_t bytes = static_cast<size_t>(ancho) * static_cast<size_t>(alto) * 4;
  Lienzo l;
  l.pixeles = Pixeles(bytes);
  if (!l.pixeles.datos())
    return Fallo{kPaginaSinMemoria + std::to_string(bytes) + kBytes};
  l.ancho = ancho;
  l.alto = alto;
  return l;
}

Lienzo LienzoSinPixeles(int ancho, int alto) {
  Lienzo l;
  l.ancho = ancho;
  l.alto = alto;
  return l;
}

void RellenarRectangulo(Lienzo& lienzo, Color c, int x, int y, int w, int h) {
  // Set before the early returns, so an empty or fully clipped rectangle still changes the current
  // colour.
  lienzo.color = c;
  if (w <= 0 || h <= 0 || !lienzo.pixeles.datos()) return;
  // Clip in 64 bits: x + w may not fit an int.
  const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
  // With x = -3 and w = 10, x0 is 0 and x1 is 7: seven columns are filled.
  const long long x1 = std::min<long long>(static_cast<long long>(x) + w, lienzo.ancho);
  const long long y1 = std::min<long long>(static_cast<long long>(y) + h, lienzo.alto);
  if (x0 >= x1 || y0 >= y1) return;
  const size_t n = static_cast<size_t>(x1 - x0);
  if (c.a == 255) {
    uint32_t v;
    const uint8_t b[4] = {c.r, c.g, c.b, c.a};
    std::memcpy(&v, b, 4);
    for (long long fy = y0; fy < y1; ++fy) {
      uint8_t* p = lienzo.pixel(static_cast<int>(x0), static_cast<int>(fy));
      // Alpha is 255 here, so four equal bytes means opaque white, which a single memset per row
      // can write.
      if (c.r == c.g && c.g == c.b && c.b == c.a) {
        std::memset(p, c.r, n * 4);
      } else {
        for (size_t i = 0; i < n; ++i) std::memcpy(p + 4 * i, &v, 4);
      }
    }
    return;
  }
  for (long long fy = y0; fy < y1; ++fy) {
    uint8_t* p = lienzo.pixel(static_cast<int>(x0), static_cast<int>(fy));
    for (size_t i = 0; i < n; ++i) ComponerColor(p + 4 * i, c);
  }
}
