// Lanczos-3 resampling of 8-bit pictures, row by row.
//
// A separable convolution, across each row first and then down the columns,
// on the 8-bit values as they are (no linear light): along each axis the
// kernel sinc(x)·sinc(x/3), |x| < 3, is widened by the reduction factor when
// the picture shrinks, and each output pixel's weights are normalised over
// the source pixels the window meets (fewer at the edges). The weights are
// then fixed-point numbers of 22 fractional bits; each pass rounds half up
// and clamps to 0..255, so the row pass's result is 8-bit again before the
// column pass. The output pixel xx samples the source at
// in0 + (xx + 0.5) × (in1 − in0) / salida, where [in0, in1) is the part of
// the source taken (single-precision numbers, a crop box).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/fallo.h"
#include "lienzo/imagen.h"

// One axis of a resampling: the source's [in0, in1) (in pixels, not
// necessarily whole) mapped onto `salida` output pixels. `antes` and
// `despues` ask for that many output pixels more on each side, sampled on the
// same grid (the first `salida` come out as without them).
struct EjeEscala {
  float in0 = 0, in1 = 0;
  int salida = 0;
  int antes = 0, despues = 0;
  int Total() const { return antes + salida + despues; }
};

// Where the rows of a resampling go, top down, each once.
class SalidaEscala {
 public:
  // Output row `y` (0 the first, counting `antes` rows of the vertical axis
  // first): Total() × canales samples, valid during the call.
  virtual void Fila(int y, const uint8_t* muestras) = 0;

 protected:
  ~SalidaEscala() = default;
};

// A resampling in progress: source rows go in, top down, and each output row
// comes out as soon as the source rows it needs are in. Memory: the weights
// and a few output-width rows, not the picture.
class Escalador {
 public:
  // A source of ancho × alto pixels of `canales` 8-bit samples (1 to 4), to
  // x.Total() × y.Total() output pixels. False when the sizes make no sense
  // (a side or an output below 1, an empty or inverted axis) or the memory
  // cannot be had.
  bool Preparar(int ancho, int alto, int canales, const EjeEscala& x, const EjeEscala& y);

  // The source rows the output needs: [PrimeraFila(), FinFilas()).
  int PrimeraFila() const { return primera_; }
  int FinFilas() const { return fin_; }

  // The source columns the output needs: [PrimeraColumna(), FinColumnas()).
  int PrimeraColumna() const { return columna0_; }
  int FinColumnas() const { return columna1_; }

  // Source row `j`, its samples from column `desde` (at most PrimeraColumna())
  // to at least FinColumnas(); rows outside the range needed, or that come
  // again or out of order, are ignored. Output rows are given to `salida` as
  // they are completed.
  void Fila(int j, const uint8_t* muestras, SalidaEscala& salida, int desde = 0);

  // Whether every output row has been given.
  bool Hecho() const { return siguiente_ >= static_cast<int>(limitesY_.size()); }

 private:
  struct Pesos {
    int tam = 0;                  // weights an output pixel, at most
    std::vector<int> limites;     // for each output pixel: its first source pixel, how many
    std::vector<int32_t> k;       // tam weights each
  };
  static bool Calcular(int entrada, const EjeEscala& eje, Pesos* p);

  int ancho_ = 0, canales_ = 0, anchoSalida_ = 0;
  Pesos x_, y_;
  std::vector<int> limitesY_;
  int primera_ = 0, fin_ = 0, siguiente_ = 0, ultima_ = -1;
  int columna0_ = 0, columna1_ = 0;
  std::vector<uint8_t> anillo_;  // the row pass's output, y_.tam rows round
  std::vector<uint8_t> fila_;    // one output row
  std::vector<int32_t> suma_;    // its sums
  std::vector<const uint8_t*> filasY_;  // the ring's rows one output row takes
};

// The whole of `imagen` (8-bit grey, grey-alpha, RGB or RGBA) resampled to
// ancho × alto from its part [x0, x1) × [y0, y1), each sample on its own (an
// alpha channel is resampled like the others). Fails for other sample
// layouts, sizes below 1 or memory short.
Resultado<Imagen> Escalar(const Imagen& imagen, int ancho, int alto, float x0, float y0, float x1, float y1);
Resultado<Imagen> Escalar(const Imagen& imagen, int ancho, int alto);
