#include "apoyo/azar.h"

#include <cstring>
#include <random>
#include <stdexcept>

Lienzo PaginaAleatoria(int ancho, int alto, bool opaca, uint32_t semilla) {
  Resultado<Lienzo> l = NuevoLienzo(ancho, alto);
  if (!l.ok()) throw std::runtime_error(l.fallo().texto);
  std::mt19937 g(semilla);
  uint8_t* p = l->pixeles.datos();
  for (size_t i = 0; i < l->pixeles.bytes(); ++i) {
    // Runs of repeated values, so that the filters and matches have work.
    p[i] = (i % 4 == 3 && opaca) ? 255 : static_cast<uint8_t>(g() % 3 ? g() % 8 : g());
  }
  // Some rows repeat the one above, some are all zero (when translucent).
  for (int y = 1; y < alto; ++y)
    if (g() % 4 == 0) std::memcpy(l->fila(y), l->fila(y - 1), l->paso());
  if (!opaca && alto > 3) std::memset(l->fila(2), 0, l->paso());
  if (!opaca && alto > 4) std::memset(l->fila(3), 0, l->paso());
  return std::move(*l);
}
