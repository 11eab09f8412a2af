// The page surface and what it is made of.
//
// A Lienzo is a buffer of 8-bit RGBA pixels (4 bytes a pixel in the order R,
// G, B, A; rows from the top down, each row from left to right). Pixel
// (px, py) is the unit square whose top-left corner is the point (px, py) in
// page coordinates: origin at the top-left corner, y growing downwards, whole
// numbers on pixel corners. Besides its pixels it holds the current colour and
// the current font with its line height, which the text steps set.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/fallo.h"
#include "lienzo/color.h"

struct Fuente;  // a font face at one pixel size (tipografia/fuente.h)

// The pixel memory of a surface: zero-filled when created, freed with it.
class Pixeles {
 public:
  Pixeles() = default;
  // Gives an empty buffer (datos() == nullptr) when the memory cannot be had.
  explicit Pixeles(size_t bytes);

  uint8_t* datos() { return p_.get(); }
  const uint8_t* datos() const { return p_.get(); }
  size_t bytes() const { return n_; }

 private:
  struct Liberar {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Liberar> p_;
  size_t n_ = 0;
};

struct Lienzo {
  int ancho = 0;
  int alto = 0;
  Pixeles pixeles;  // ancho × alto × 4 bytes
  Color color;      // the current colour

  // The current face and its line height, set by CargarFuente. A surface
  // starts without a font: every text step loads one before it draws.
  std::shared_ptr<const Fuente> fuente;
  double altoLinea = 13;

  size_t paso() const { return static_cast<size_t>(ancho) * 4; }  // bytes a row
  uint8_t* fila(int y) { return pixeles.datos() + static_cast<size_t>(y) * paso(); }
  const uint8_t* fila(int y) const { return pixeles.datos() + static_cast<size_t>(y) * paso(); }
  uint8_t* pixel(int x, int y) { return fila(y) + static_cast<size_t>(x) * 4; }
  const uint8_t* pixel(int x, int y) const { return fila(y) + static_cast<size_t>(x) * 4; }
  Color ColorEn(int x, int y) const {
    const uint8_t* p = pixel(x, y);
    return Color{p[0], p[1], p[2], p[3]};
  }
};

// A new surface of ancho × alto pixels, every pixel (0, 0, 0, 0), current
// colour (0, 0, 0, 0), no font. Fails when the sizes are not positive or the
// memory for the pixels cannot be had.
Resultado<Lienzo> NuevoLienzo(int ancho, int alto);

// A surface of ancho × alto pixels that holds none: what is drawn on it is
// laid out and reported exactly as on a real one (the same clipping, the same
// glyphs met), but no pixel is kept. For a pass that needs only the reports.
Lienzo LienzoSinPixeles(int ancho, int alto);

// Makes `c` the current colour and fills the rectangle with top-left corner
// (x, y) and size w × h with it, clipped to the surface. Corners are whole
// pixels, so every pixel inside is fully covered and takes c source-over
// (an opaque colour replaces the pixel); pixels outside are not touched.
void RellenarRectangulo(Lienzo& lienzo, Color c, int x, int y, int w, int h);
