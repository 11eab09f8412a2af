// WCAG 2 contrast between two opaque colours, worked out on its own so that
// the tests can check the review's figures against a cover's pixels.
#pragma once

#include <algorithm>
#include <cmath>

#include "lienzo/color.h"

inline double LinealWcag(int c) {
  const double v = c / 255.0;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

inline double LuminanciaWcag(Color c) {
  return 0.2126 * LinealWcag(c.r) + 0.7152 * LinealWcag(c.g) + 0.0722 * LinealWcag(c.b);
}

inline double Wcag(Color a, Color b) {
  const double la = LuminanciaWcag(a), lb = LuminanciaWcag(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
