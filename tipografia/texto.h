// Text on the page: loading a face, measuring a string, drawing one line.
//
// Units: positions are double-precision pixels in page coordinates (origin
// at the top-left corner, y downwards). Inside, pen positions, advances and
// kerning are in 1/64 pixel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"

// Reads the TrueType font at `ruta` whole and makes it the surface's current
// face at `tamano` pixels to the em (the surface shares it; the face it
// replaces is dropped); sets altoLinea to tamano × 72 / 96. Every call reads
// and parses the file anew. Failures: "open RUTA: reason" / "read RUTA:
// reason", or the font reader's refusal ("truetype: invalid TrueType format:
// ..." / "truetype: unsupported TrueType feature: ..."); the surface is then
// left as it was. A relative `ruta` is taken from the folder open as
// `carpeta` (AT_FDCWD: the working directory); the texts name it as given.
Resultado<void> CargarFuente(Lienzo& lienzo, const std::string& ruta, double tamano, int carpeta = AT_FDCWD);

// The advance width of `s` with the current face, in whole pixels (the sum in
// 1/64 pixel shifted right by 6, so the fraction goes towards −∞), "kern"
// pairs included; a glyph that fails to load counts 0. Walks `s` by code
// points (an invalid byte is U+FFFD). Never fails; 0 without a face.
double MedirTexto(const Lienzo& lienzo, std::string_view s);

// MedirTexto's walk carried along a text that comes in pieces: the sum so far
// in 1/64 pixel and the previous character's glyph. Seguir(m, a) and then
// Seguir(m, b) leave the same state as Seguir(m, a + b) whenever a ends on a
// code-point boundary of the walk of a + b (so that cutting there splits no
// character); MedirTexto(s) is Valor after Seguir from a fresh state.
struct MedidaParcial {
  int32_t total = 0;
  uint32_t previo = 0;
  bool hayPrevio = false;
};
void SeguirMedida(const Lienzo& lienzo, MedidaParcial& m, std::string_view pieza);  // nothing without a face
inline double ValorMedida(const MedidaParcial& m) { return m.total >> 6; }  // whole pixels, towards −∞

// A character of a line drawn with the font's missing-glyph glyph (glyph 0),
// or a byte that begins no valid UTF-8 sequence (drawn as U+FFFD's glyph).
struct CaracterAusente {
  char32_t punto = 0;     // the code point; U+FFFD for an invalid byte
  size_t byte = 0;        // where it begins in the line's text
  bool invalido = false;  // an invalid byte rather than a code point
  bool sinGlifo = false;  // drawn as glyph 0
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // where it is drawn: page pixels [x0, x1) × [y0, y1); empty if nothing
  // Glyph 0 has no outline: nothing is drawn, and [x0, x1) is the blank gap
  // the pen moves over, from one line height above the baseline down to it.
  bool enBlanco = false;
  int avance = 0;  // whole pixels the pen moves for it
};

// What drawing one line did, for a caller that checks the layout: the cover
// itself asks for none.
struct InformeLinea {
  std::string texto;
  double plumaX = 0, plumaY = 0;  // where the pen started, pixels
  double ancho = 0;               // MedirTexto of the text
  Color color;                    // the colour it was drawn in
  int base = 0;                   // the baseline runs along the top edge of this page row
  // The union of the control boxes of the glyphs drawn, page pixels
  // [x0, x1) × [y0, y1), not clipped to the page; hayTinta false when no
  // glyph had an outline.
  bool hayTinta = false;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::vector<CaracterAusente> ausentes;
};

// Draws `s` as one line in the current colour with its pen starting at
// x − ax × MedirTexto(s), y + ay × altoLinea: (0, 0) puts the start of the
// baseline at (x, y); ay = 1 puts the top of the line's slot there. Glyphs
// land on quarter pixels across and whole pixels down; what falls outside the
// page is cut off, and a glyph that fails to load is skipped. Nothing is
// drawn without a face. With `informe`, fills it in (whatever was in it is
// replaced); the pixels come out the same.
void DibujarTextoAnclado(Lienzo& lienzo, std::string_view s, double x, double y, double ax, double ay,
                         InformeLinea* informe = nullptr);
