#include "lienzo/cifras.h"

#include <cstdint>

namespace {

// Rows from the top, bit 2 the left column.
constexpr uint8_t kCifras[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

void DibujarCifras(Lienzo& l, std::string_view cifras, int centroX, int arriba, int escala, Color c) {
  int n = 0;
  for (char d : cifras) n += d >= '0' && d <= '9';
  const int ancho = n * 4 * escala - escala;
  int x = centroX - ancho / 2;
  for (char d : cifras) {
    if (d < '0' || d > '9') continue;
    const uint8_t* cifra = kCifras[d - '0'];
    for (int f = 0; f < 5; ++f)
      for (int b = 0; b < 3; ++b)
        if (cifra[f] & (4 >> b)) RellenarRectangulo(l, c, x + b * escala, arriba + f * escala, escala, escala);
    x += 4 * escala;
  }
}
