// Compositing a text colour through 8-bit coverage into page pixels.
//
// For coverage m, colour (R, G, B, A) and page pixel (Dr, Dg, Db, Da), in
// unsigned 32-bit arithmetic where every division drops the remainder:
//   M = m × 257;  Sa = A × 257 × M / 65535;
//   Sc = C × 257 × M / 65535, lowered to Sa when greater (C = R, G, B);
//   K = 65535 − Sa;  D = (D × 257 × K / 65535 + S) / 256 per channel.
// Coverage 0 leaves a pixel as it was; an opaque pixel stays opaque.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lienzo/lienzo.h"

// Composites colour `c` at coverage `m` onto the `n` RGBA pixels from `p`.
// Gives whether any byte changed.
inline bool ComponerTramo(uint8_t* p, size_t n, uint8_t m, Color c) {
  if (m == 0) return false;
  const uint32_t M = m * 257u;
  const uint32_t sa = c.a * 257u * M / 65535u;
  const uint32_t s[4] = {std::min(c.r * 257u * M / 65535u, sa), std::min(c.g * 257u * M / 65535u, sa),
                         std::min(c.b * 257u * M / 65535u, sa), sa};
  const uint32_t k = 65535u - sa;
  bool cambio = false;
  for (size_t i = 0; i < n; ++i, p += 4)
    for (int j = 0; j < 4; ++j) {
      const uint8_t v = static_cast<uint8_t>((p[j] * 257u * k / 65535u + s[j]) / 256u);
      cambio |= v != p[j];
      p[j] = v;
    }
  return cambio;
}
