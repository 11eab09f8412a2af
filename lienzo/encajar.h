// A picture fitted to a room of the page: turned upright by its orientation
// tag, scaled (Lanczos-3, lienzo/escalar.h) and either cropped to fill the
// room or shown whole in it, as its rows are decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lienzo/escalar.h"
#include "lienzo/imagen.h"

enum class ModoEncaje : uint8_t {
  no,        // drawn unscaled from the room's corner
  cubrir,    // scaled to fill the room, centred, what is left over cut off
  contener,  // scaled to lie whole in the room, centred, on what the page holds
};

// How a picture is fitted: the mode, the room (its corner on the page and
// its size), the orientation tag (1 to 8; anything else is 1), and the
// columns past the room's right edge to fill with the picture's own further
// pixels where it fills the room's width (a bleed beyond the page's edge).
struct Encaje {
  ModoEncaje modo = ModoEncaje::no;
  int x = 0, y = 0, ancho = 0, alto = 0;
  int orientacion = 1;
  int masDerecha = 0;
};

// The most a picture smaller than its room is enlarged.
inline constexpr double kAmpliacionMaxima = 2.0;

// Where a picture of ancho × alto pixels (as seen upright) goes in a room of
// huecoAncho × huecoAlto: the size it is scaled to (at most the room's),
// its offset in the room (centred, rounded down), and the part of the
// picture taken, [x0, x1) × [y0, y1) in its own pixels. With cubrir the
// scale fills the room (the larger of the two ratios), with contener it keeps
// the picture whole (the smaller), either at most kAmpliacionMaxima; the
// sizes are rounded to the nearest pixel, at least 1.
struct Encuadre {
  int ancho = 0, alto = 0;
  int dx = 0, dy = 0;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double escala = 1;  // output pixels a source pixel
};
Encuadre Encuadrar(int ancho, int alto, int huecoAncho, int huecoAlto, ModoEncaje modo);

// The size of a picture of ancho × alto as stored once it is turned by
// `orientacion` (5 to 8 swap the sides).
void TamanoGirado(int orientacion, int ancho, int alto, int* anchoGirado, int* altoGirado);

// The rows of a picture fitted by `encaje` onto `lienzo` (its mode not no),
// as they come: each is brought to 8-bit RGB on white (grey widened, 16 bits
// cut to their high byte, an opacity composited over white, ink turned to
// RGB as the page draws it), then scaled, then written, turned, into the
// page. Rows that come in passes (an interlaced picture) are kept whole
// until the last. Terminar ends it (the decoding's end); `informe` tells
// the picture as drawn: its size once fitted, the extra columns, its corner
// and the page pixels it covers, its size as stored and its orientation.
class EncajeEnPagina final : public DestinoFilas {
 public:
  EncajeEnPagina(Lienzo& lienzo, const Encaje& encaje, InformeImagen* informe = nullptr);
  ~EncajeEnPagina();
  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override;
  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override;
  void Visto() override { Terminar(); }
  // A JPEG reduced by more than twice is decoded at the fewest eighths of
  // its size that still leave at least twice the pixels the fit needs
  // across and down (the scaling then reduces it the rest of the way).
  int Reduccion(int ancho, int alto) override;
  void Terminar();

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};
