// The ebook shop's cover, "brenilla-ebook.jpg": the front's trim (the cover,
// pagAncho × pagAlto, pixel for pixel brenilla.png) resampled by Lanczos-3
// (lienzo/escalar.h) to a width asked for, at the trim's ratio, written by
// libjpeg as a baseline RGB JPEG (YCbCr, every component at full
// resolution: 4:4:4) of quality 90 with the sRGB profile in APP2 markers,
// that profile dated 2000-01-01 00:00:00 so that the same cover gives the
// same bytes on every run.
#pragma once

#include <string>

#include "base/fallo.h"
#include "lienzo/lienzo.h"

inline constexpr const char* kFicheroEbook = "brenilla-ebook.jpg";
inline constexpr int kAnchoEbook = 1600;  // without a width given
// Narrower shops do not take; wider would only enlarge the cover.
inline constexpr int kAnchoEbookMinimo = 600, kAnchoEbookMaximo = 2480;
inline constexpr int kCalidadEbook = 90;

// The height of a width's image: the trim's ratio, to the nearest pixel
// (1600: 2263).
int AltoEbook(int ancho);

// The width written after "--ebook=": a whole number from kAnchoEbookMinimo
// to kAnchoEbookMaximo, or the usage error's text
//   --ebook: «TEXTO» no es un ancho en píxeles (de 600 a 2480)
Resultado<int> LeerAnchoEbook(const std::string& valor);

// The JPEG of the cover lying at (x, y) on `pagina` (its pagAncho × pagAlto
// pixels, opaque), `ancho` pixels wide.
//   write RUTA: cannot allocate memory
Resultado<std::string> JpegEbook(const Lienzo& pagina, int x, int y, int ancho, const std::string& ruta);

// JpegEbook's bytes written to `ruta`, whole or not at all (an older file
// stays as it was on any failure).
Resultado<void> GuardarEbook(const std::string& ruta, const Lienzo& pagina, int x, int y, int ancho);
