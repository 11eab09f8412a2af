// The tests' seeded generator: the same numbers on every machine and library
// (std::uniform_int_distribution is not), so a failing case can be run again.
#pragma once

#include <cstdint>

#include "lienzo/lienzo.h"

// The next number of the sequence `s` (a linear congruential generator; the
// 24 high bits of its state).
inline uint32_t Azar(uint32_t& s) {
  s = s * 1664525u + 1013904223u;
  return s >> 8;
}

// A surface of random pixels from seed `semilla`: runs of repeated values, so
// that the filters and matches have work, and some rows that repeat the one
// above. With `opaca` every alpha is 255, else a few rows are all zero.
Lienzo PaginaAleatoria(int ancho, int alto, bool opaca, uint32_t semilla);
