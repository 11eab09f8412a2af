// Contrast as WCAG 2 defines it: (L1 + 0.05) / (L2 + 0.05), with L1 the
// relative luminance of the lighter colour and L2 that of the darker.
#pragma once

#include "lienzo/lienzo.h"

// The relative luminance of an sRGB colour (its opacity ignored), 0 to 1.
double Luminancia(Color c);
double Contraste(Color a, Color b);

// The contrast of text in colour `texto` (composited at full coverage, as a
// glyph's inside is) over the pixels of `fondo` in [x0, x1) × [y0, y1) (which
// must lie on it), at the worst decile: a tenth of the pixels, sampled evenly,
// give less. Never more than 21.
double ContrastePeorDecil(const Lienzo& fondo, Color texto, long long x0, long long y0, long long x1, long long y1);
