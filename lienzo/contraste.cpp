/*
 * Measures how readable a text colour is on a drawn page. Channels become linear light through a
 * table, their weighted sum is the luminance, and two luminances give a ratio; the page measure
 * repeats this on a grid of pixels and picks a low value.
 */
#include "lienzo/contraste.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "lienzo/componer.h"

namespace {

// Linear light of each 8-bit sRGB value.
const std::array<double, 256>& Lineal() {
  // Filled on the first call and shared by later ones.
  static const std::array<double, 256> t = [] {
    std::array<double, 256> r{};
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      r[static_cast<size_t>(i)] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return r;
  }();
  return t;
}

}  // namespace

double Luminancia(Color c) {
  const auto& l = Lineal();
  return 0.2126 * l[c.r] + 0.7152 * l[c.g] + 0.0722 * l[c.b];
}

double Contraste(Color a, Color b) {
  const double la = Luminancia(a), lb = Luminancia(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

double ContrastePeorDecil(const Lienzo& fondo, Color texto, long long x0, long long y0, long long x1, long long y1) {
  if (x0 >= x1 || y0 >= y1) return 21;
  // About 40 000 samples at most, on an even grid.
  const double area = static_cast<double>(x1 - x0) * static_cast<double>(y1 - y0);
  // 800 × 800 pixels give √16 = 4, so 200 × 200 samples.
  const long long paso = std::max(1LL, static_cast<long long>(std::ceil(std::sqrt(area / 40000.0))));
  std::vector<float> razones;
  razones.reserve(static_cast<size_t>(area / static_cast<double>(paso * paso)) + 2);
  for (long long y = y0; y < y1; y += paso)
    for (long long x = x0; x < x1; x += paso) {
      const Color d = fondo.ColorEn(static_cast<int>(x), static_cast<int>(y));
      uint8_t p[4] = {d.r, d.g, d.b, d.a};
      // Translucent text mixes with each pixel, so its ratio is taken from the mixed colour.
      ComponerTramo(p, 1, 255, texto);
      razones.push_back(static_cast<float>(Contraste(Color{p[0], p[1], p[2], p[3]}, d)));
    }
  // With 25 samples k is 2, the third lowest ratio.
  const size_t k = razones.size() / 10;
  std::nth_element(razones.begin(), razones.begin() + static_cast<long>(k), razones.end());
  return razones[k];
}
