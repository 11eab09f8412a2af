// The three source-over rules that put colour on the page, side by side. All
// work on the 16-bit scale (an 8-bit value v is v × 257) in unsigned 32-bit
// arithmetic where every division drops the remainder, and end with
//   D = (D × 257 × K / 65535 + S) / 256 per channel, K = 65535 − Sa,
// S the source's channel multiplied by its opacity. They differ in where the
// source comes from: a flat colour (rectangles), a picture pixel, or a text
// colour through 8-bit coverage.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lienzo/color.h"

// Rectangles: colour c at full coverage onto one pixel, Sa = 257 × A and
// Sc = 257 × C × A / 255: an opaque colour gives its own four values.
inline void ComponerColor(uint8_t* d, Color c) {
  const uint32_t sa = 257u * c.a;
  const uint32_t k = 65535u - sa;
  const uint32_t s[4] = {257u * c.r * c.a / 255u, 257u * c.g * c.a / 255u, 257u * c.b * c.a / 255u, sa};
  for (int i = 0; i < 4; ++i) d[i] = static_cast<uint8_t>((d[i] * 257u * k / 65535u + s[i]) / 256u);
}

// Pictures: one page pixel composited with a picture pixel given on the 16-bit
// scale: colours multiplied by the opacity (c ≤ a16), a16 = 65535 opaque. Every
// channel becomes ⌊(⌊d × 257 × (65535 − a16) / 65535⌋ + v) / 256⌋, v the
// channel's c16 or a16 itself; products stay below 2^32.
inline void ComponerMuestra16(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a16) {
  if (a16 == 65535) {
    d[0] = static_cast<uint8_t>(r >> 8);
    d[1] = static_cast<uint8_t>(g >> 8);
    d[2] = static_cast<uint8_t>(b >> 8);
    d[3] = 255;
    return;
  }
  if (a16 == 0) return;  // the rule leaves d as it was
  const uint32_t k = 65535u - a16;
  d[0] = static_cast<uint8_t>((d[0] * 257u * k / 65535u + r) >> 8);
  d[1] = static_cast<uint8_t>((d[1] * 257u * k / 65535u + g) >> 8);
  d[2] = static_cast<uint8_t>((d[2] * 257u * k / 65535u + b) >> 8);
  d[3] = static_cast<uint8_t>((d[3] * 257u * k / 65535u + a16) >> 8);
}

// Text: colour (R, G, B, A) through coverage m onto the `n` RGBA pixels from
// `p`:
//   M = m × 257;  Sa = A × 257 × M / 65535;
//   Sc = C × 257 × M / 65535, lowered to Sa when greater (C = R, G, B).
// Coverage 0 leaves a pixel as it was; an opaque pixel stays opaque. Gives
// whether any byte changed.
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
