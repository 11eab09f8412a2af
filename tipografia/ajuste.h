// Word wrap and wrapped blocks: the title and the subtitle of the cover.
//
// Units: widths and positions are double-precision pixels in page coordinates
// (origin at the top-left corner, y downwards). The measures the wrap compares
// with the width are whole pixels.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lienzo/lienzo.h"
#include "tipografia/texto.h"

// The measure the wrap compares with the width: the advance of a string, in
// whole pixels. On the page it is MedirTexto with the current face.
using MedidaTexto = std::function<double(std::string_view)>;

// The same measure taken along the pending line as it grows: Empezar() starts
// from the empty string; Seguir(pieza) appends `pieza`, which always follows
// what was measured since Empezar() in the same text and begins on a
// code-point boundary of its walk; Valor() is the measure of everything
// appended since Empezar(), exactly as the whole string would measure.
class MedidaEnCurso {
 public:
  virtual ~MedidaEnCurso() = default;
  virtual void Empezar() = 0;
  virtual void Seguir(std::string_view pieza) = 0;
  virtual double Valor() = 0;
};

// True for the 25 white-space code points: U+0009..U+000D, U+0020, U+0085,
// U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
// U+200B, U+2060, U+180E and U+FEFF are not white space.
bool EsBlanco(char32_t c);

// Wraps UTF-8 `texto` to `ancho` pixels. Each line feed starts a new source
// line; each source line is cut into alternating words and blank runs, taken
// in pairs, and a line takes runs while the pending line joined with the next
// first run measures no more than `ancho`. Every line comes back with the
// white space at both ends removed, as a view into `texto`; a line may be
// empty (a source line of blanks alone), and each one counts in a block. An
// invalid byte is one character that is not white space. No word of the text
// is ever dropped. Holds nothing between calls; never fails.
std::vector<std::string_view> PartirEnVistas(std::string_view texto, double ancho, MedidaEnCurso& medida);

// The same lines as strings, measured by `medir`, which is always handed the
// pending line joined with the next first run as one string.
std::vector<std::string> PartirEnLineas(std::string_view texto, double ancho, const MedidaTexto& medir);

// The same lines as views, measured as MedirTexto does with the surface's
// current face, its walk carried along the pending line (SeguirMedida).
std::vector<std::string_view> PartirConFuente(std::string_view texto, double ancho, const Lienzo& lienzo);

// Where a block of `n` lines goes: left edge x0 = x − ancho × ax for every
// line; the top of the first slot y − ay × h, with the block's height
// h = n × altoLinea × espaciado − altoLinea × (espaciado − 1) (from the top of
// its first slot to its last baseline); the next slots follow `paso` =
// altoLinea × espaciado apart. In double precision, in that order.
struct PosicionBloque {
  double x0, arriba, paso;
};
inline PosicionBloque ColocarBloqueDe(size_t lineas, double altoLinea, double x, double y, double ax, double ay,
                                      double ancho, double espaciado) {
  const double n = static_cast<double>(lineas);
  const double a = altoLinea;
  const double h = ((n * a) * espaciado) - (a * (espaciado - 1));
  const double x0 = x - ancho * ax;
  return {x0, y - ay * h, a * espaciado};
}

// Places `lineas` (a container of lines) as a left-aligned block of width
// `ancho` whose point at the fractions (ax, ay) of its width and height falls
// on (x, y), calling dibujar(line, x0, top of its slot) once per line, top
// line first, as ColocarBloqueDe places them. No line, no call.
template <class Lineas, class Dibujar>
void ColocarBloque(const Lineas& lineas, double altoLinea, double x, double y, double ax, double ay, double ancho,
                   double espaciado, Dibujar&& dibujar) {
  const PosicionBloque b = ColocarBloqueDe(lineas.size(), altoLinea, x, y, ax, ay, ancho, espaciado);
  double yy = b.arriba;
  for (const auto& linea : lineas) {
    dibujar(linea, b.x0, yy);
    yy += b.paso;
  }
}

// The most lines a block's report holds one by one.
inline constexpr size_t kLineasInforme = 4096;

// What drawing a block did, for a caller that checks the layout: where the
// block went (as ColocarBloqueDe placed it) and its lines as drawn.
struct InformeBloque {
  double x0 = 0, arriba = 0, paso = 0;  // left edge, top of the first slot, baseline step
  double altoLinea = 0, ancho = 0;      // the line height and the wrap width
  size_t n = 0;                         // the lines, empty ones included
  std::vector<InformeLinea> lineas;     // the first kLineasInforme lines, top line first
  InformeLinea ultima;                  // the last line (when n > 0)
};

// The most line views DibujarTextoAjustado keeps (64 MiB of them).
inline constexpr size_t kLineasGuardadas = size_t{1} << 22;

// Draws `texto` wrapped to `ancho` with the surface's current face, line
// height and colour, as the block ColocarBloque places; each line is drawn by
// DibujarTextoAnclado at (x0, top of its slot) with anchor (0, 1). An empty
// line draws nothing but takes its place. What falls off the surface is cut
// off. Needs a loaded font; never fails. A text of more than `guardadas`
// lines is wrapped twice (to count its lines, then to draw them) rather than
// kept line by line; the page comes out the same. With `informe`, fills it
// in (whatever was in it is replaced); the pixels come out the same.
void DibujarTextoAjustado(Lienzo& lienzo, std::string_view texto, double x, double y, double ax, double ay,
                          double ancho, double espaciado, size_t guardadas = kLineasGuardadas,
                          InformeBloque* informe = nullptr);
