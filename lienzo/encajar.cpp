#include "lienzo/encajar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// A side rounded to the nearest pixel, halves to even, at least 1.
int Lado(double v) { return std::max(1, static_cast<int>(std::nearbyint(v))); }

// The orientation as a transposition (sides swapped) and then flips of the
// upright picture's columns and rows.
struct Giro {
  bool traspuesta = false, volteaX = false, volteaY = false;
};
Giro GiroDeTag(int o) {
  switch (o) {
    case 2: return {false, true, false};
    case 3: return {false, true, true};
    case 4: return {false, false, true};
    case 5: return {true, false, false};
    case 6: return {true, true, false};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {};
  }
}

// An upright axis as the stored picture's, mirrored when it is flipped: the
// box read from the other end, the extra pixels on the other side.
EjeEscala Reflejar(const EjeEscala& e, int lado, bool voltea) {
  if (!voltea) return e;
  return EjeEscala{static_cast<float>(lado - static_cast<double>(e.in1)),
                   static_cast<float>(lado - static_cast<double>(e.in0)), e.salida, e.despues, e.antes};
}

}  // namespace

void TamanoGirado(int orientacion, int ancho, int alto, int* anchoGirado, int* altoGirado) {
  const bool t = GiroDeTag(orientacion).traspuesta;
  *anchoGirado = t ? alto : ancho;
  *altoGirado = t ? ancho : alto;
}

Encuadre Encuadrar(int w, int h, int hw, int hh, ModoEncaje modo) {
  Encuadre e;
  if (w <= 0 || h <= 0 || hw <= 0 || hh <= 0) return e;
  const double rx = static_cast<double>(hw) / w, ry = static_cast<double>(hh) / h;
  e.x1 = w;
  e.y1 = h;
  if (modo == ModoEncaje::cubrir) {
    if (std::max(rx, ry) <= kAmpliacionMaxima) {
      // The room's proportion cut from the middle of the picture.
      e.ancho = hw;
      e.alto = hh;
      const double propia = static_cast<double>(w) / h, hueco = static_cast<double>(hw) / hh;
      double cw = w, ch = h;
      if (propia == hueco) {
      } else if (propia >= hueco) {
        cw = hueco * h;
      } else {
        ch = w / hueco;
      }
      e.x0 = (w - cw) * 0.5, e.x1 = e.x0 + cw;
      e.y0 = (h - ch) * 0.5, e.y1 = e.y0 + ch;
    } else {
      // Enlarged no further: as much of the room as that covers.
      e.ancho = std::min(hw, Lado(w * kAmpliacionMaxima));
      e.alto = std::min(hh, Lado(h * kAmpliacionMaxima));
      const double cw = e.ancho / kAmpliacionMaxima, ch = e.alto / kAmpliacionMaxima;
      e.x0 = (w - cw) * 0.5, e.x1 = e.x0 + cw;
      e.y0 = (h - ch) * 0.5, e.y1 = e.y0 + ch;
    }
  } else {
    const double r = std::min(rx, ry);
    if (r > kAmpliacionMaxima) {
      e.ancho = std::min(hw, Lado(w * kAmpliacionMaxima));
      e.alto = std::min(hh, Lado(h * kAmpliacionMaxima));
    } else {
      e.ancho = hw;
      e.alto = hh;
      const double propia = static_cast<double>(w) / h, hueco = static_cast<double>(hw) / hh;
      if (propia > hueco) {
        e.alto = std::min(hh, Lado(static_cast<double>(h) / w * hw));
      } else if (propia < hueco) {
        e.ancho = std::min(hw, Lado(static_cast<double>(w) / h * hh));
      }
    }
  }
  e.dx = (hw - e.ancho) / 2;
  e.dy = (hh - e.alto) / 2;
  e.escala = e.ancho / (e.x1 - e.x0);
  return e;
}

struct EncajeEnPagina::Estado final : SalidaEscala {
  Lienzo& lienzo;
  Encaje encaje;
  InformeImagen* informe;
  Giro giro;
  Escalador escalador;
  Muestra tipo = Muestra::rgb8;
  int ancho = 0, alto = 0;  // as decoded
  int anchoFichero = 0, altoFichero = 0;  // as stored, when a JPEG was asked its reduction
  // The upright picture's corner on the page, and the columns of it before
  // its first one in the output (none: the extra ones come after).
  long long px = 0, py = 0;
  int anchoSalida = 0, altoSalida = 0;    // the upright output, the extra columns included
  int masDerecha = 0;
  std::vector<uint8_t> rgba, rgb;         // one row on its way to the scaler
  std::vector<uint8_t> entero;            // the window's rows kept whole, for rows given in passes
  bool enPasos = false, empezado = false, terminado = false;
  int i0 = 0, i1 = 0;                     // the stored columns the scaler reads
  int siguiente = 0;

  Estado(Lienzo& l, const Encaje& e, InformeImagen* inf) : lienzo(l), encaje(e), informe(inf) {}

  // An output row of the stored picture's axes, written upright.
  void Fila(int y, const uint8_t* muestras) override {
    const int total = giro.traspuesta ? altoSalida : anchoSalida;
    for (int x = 0; x < total; ++x) {
      // The upright output's (u, v) of this stored one's (x, y).
      int u = giro.traspuesta ? y : x, v = giro.traspuesta ? x : y;
      if (giro.volteaX) u = anchoSalida - 1 - u;
      if (giro.volteaY) v = altoSalida - 1 - v;
      const long long X = px + u, Y = py + v;
      if (X < 0 || Y < 0 || X >= lienzo.ancho || Y >= lienzo.alto) continue;
      uint8_t* d = lienzo.pixel(static_cast<int>(X), static_cast<int>(Y));
      const uint8_t* s = muestras + static_cast<size_t>(x) * 3;
      d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
    }
  }

  // `n` pixels of the stored layout from column i0 brought to RGB on white.
  void ARgb(const uint8_t* s, int n, uint8_t* d) {
    std::fill(rgba.begin(), rgba.begin() + static_cast<ptrdiff_t>(n) * 4, uint8_t{255});
    ComponerFila(tipo, rgba.data(), s, static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) std::memcpy(d + static_cast<size_t>(k) * 3, &rgba[static_cast<size_t>(k) * 4], 3);
  }
};

EncajeEnPagina::EncajeEnPagina(Lienzo& lienzo, const Encaje& encaje, InformeImagen* informe)
    : e_(std::make_unique<Estado>(lienzo, encaje, informe)) {}

EncajeEnPagina::~EncajeEnPagina() = default;

int EncajeEnPagina::Reduccion(int ancho, int alto) {
  Estado& e = *e_;
  e.anchoFichero = ancho, e.altoFichero = alto;
  int w = 0, h = 0;
  TamanoGirado(e.encaje.orientacion, ancho, alto, &w, &h);
  const Encuadre en = Encuadrar(w, h, e.encaje.ancho, e.encaje.alto, e.encaje.modo);
  if (en.ancho <= 0 || !(en.escala > 0)) return 8;
  // The output pixels a source pixel, times two, in eighths, rounded up.
  const double octavos = std::ceil(16 * en.escala);
  return octavos >= 8 ? 8 : std::max(1, static_cast<int>(octavos));
}

bool EncajeEnPagina::Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) {
  Estado& e = *e_;
  e.empezado = true;
  *ventana = Ventana{};
  e.ancho = ancho, e.alto = alto, e.tipo = tipo;
  e.giro = GiroDeTag(e.encaje.orientacion);
  int w = 0, h = 0;
  TamanoGirado(e.encaje.orientacion, ancho, alto, &w, &h);
  const Encuadre en = Encuadrar(w, h, e.encaje.ancho, e.encaje.alto, e.encaje.modo);
  if (e.informe) {
    *e.informe = InformeImagen{en.ancho, en.alto, e.informe->formato, e.encaje.x + en.dx, e.encaje.y + en.dy,
                               0, 0, 0, 0, false};
    e.informe->anchoFichero = e.anchoFichero ? e.anchoFichero : ancho;
    e.informe->altoFichero = e.altoFichero ? e.altoFichero : alto;
    e.informe->orientacion = e.encaje.orientacion;
  }
  if (en.ancho <= 0 || en.alto <= 0 || !e.lienzo.pixeles.datos()) {
    // No picture, or no page: the rows are still read and checked.
    *ventana = Ventana{0, std::min(ancho, 1), 0, alto};
    e.terminado = true;
    return true;
  }
  // The extra columns: where the picture fills the room's width and has
  // pixels of its own to the right of the part taken.
  if (e.encaje.masDerecha > 0 && en.dx + en.ancho == e.encaje.ancho && en.x1 < w) {
    const double caben = std::floor((w - en.x0) * en.escala - 0.5) + 1 - en.ancho;
    e.masDerecha = static_cast<int>(std::clamp(caben, 0.0, static_cast<double>(e.encaje.masDerecha)));
  }
  e.anchoSalida = en.ancho + e.masDerecha;
  e.altoSalida = en.alto;
  e.px = e.encaje.x + en.dx;
  e.py = e.encaje.y + en.dy;
  const EjeEscala u{static_cast<float>(en.x0), static_cast<float>(en.x1), en.ancho, 0, e.masDerecha};
  const EjeEscala v{static_cast<float>(en.y0), static_cast<float>(en.y1), en.alto, 0, 0};
  // The stored picture's axes: across its rows, down its columns.
  const EjeEscala ex = Reflejar(e.giro.traspuesta ? v : u, ancho, e.giro.traspuesta ? e.giro.volteaY : e.giro.volteaX);
  const EjeEscala ey = Reflejar(e.giro.traspuesta ? u : v, alto, e.giro.traspuesta ? e.giro.volteaX : e.giro.volteaY);
  if (!e.escalador.Preparar(ancho, alto, 3, ex, ey)) return false;
  try {
    e.rgba.assign(static_cast<size_t>(ancho) * 4, 0);
    e.rgb.assign(static_cast<size_t>(ancho) * 3, 255);
  } catch (const std::bad_alloc&) {
    return false;
  }
  e.i0 = e.escalador.PrimeraColumna(), e.i1 = e.escalador.FinColumnas();
  e.siguiente = e.escalador.PrimeraFila();
  *ventana = Ventana{e.i0, e.i1, e.escalador.PrimeraFila(), e.escalador.FinFilas()};
  if (e.informe) {
    const long long x0 = std::max<long long>(0, e.px), y0 = std::max<long long>(0, e.py);
    const long long x1 = std::min<long long>(e.lienzo.ancho, e.px + e.anchoSalida),
                    y1 = std::min<long long>(e.lienzo.alto, e.py + e.altoSalida);
    if (x0 < x1 && y0 < y1) e.informe->vx0 = x0, e.informe->vy0 = y0, e.informe->vx1 = x1, e.informe->vy1 = y1;
    e.informe->masDerecha = e.masDerecha;
  }
  return true;
}

void EncajeEnPagina::Fila(int j, int i, int paso, int n, const uint8_t* muestras) {
  Estado& e = *e_;
  if (e.terminado || j < e.escalador.PrimeraFila() || j >= e.escalador.FinFilas() || n <= 0 || paso <= 0) return;
  const size_t bpp = static_cast<size_t>(CanalesDe(e.tipo) * BytesPorMuestra(e.tipo));
  if (!e.enPasos && i <= e.i0 && paso == 1 && i + n >= e.i1 && j == e.siguiente) {
    // Opaque RGB goes in as it is; the columns before i0 are never read.
    if (e.tipo == Muestra::rgb8) {
      e.escalador.Fila(j, muestras, e, i);
    } else {
      e.ARgb(muestras + static_cast<size_t>(e.i0 - i) * bpp, e.i1 - e.i0, e.rgb.data() + static_cast<size_t>(e.i0) * 3);
      e.escalador.Fila(j, e.rgb.data(), e);
    }
    ++e.siguiente;
    if (e.escalador.Hecho()) e.terminado = true;
    return;
  }
  // Pixels in passes (or rows out of order): the window kept whole until
  // the decoding ends.
  if (!e.enPasos) {
    try {
      e.entero.assign(static_cast<size_t>(e.ancho) * 3 *
                          static_cast<size_t>(e.escalador.FinFilas() - e.escalador.PrimeraFila()),
                      255);
    } catch (const std::bad_alloc&) {
      e.terminado = true;
      return;
    }
    e.enPasos = true;
  }
  uint8_t* fila = &e.entero[static_cast<size_t>(j - e.escalador.PrimeraFila()) * static_cast<size_t>(e.ancho) * 3];
  for (int k = 0; k < n; ++k) {
    const long long c = static_cast<long long>(i) + static_cast<long long>(k) * paso;
    if (c < 0 || c >= e.ancho) continue;
    e.ARgb(muestras + static_cast<size_t>(k) * bpp, 1, fila + static_cast<size_t>(c) * 3);
  }
}

void EncajeEnPagina::Terminar() {
  Estado& e = *e_;
  if (!e.empezado || e.terminado) return;
  e.terminado = true;
  if (!e.enPasos) return;
  const size_t paso = static_cast<size_t>(e.ancho) * 3;
  for (int j = e.escalador.PrimeraFila(); j < e.escalador.FinFilas(); ++j)
    e.escalador.Fila(j, &e.entero[static_cast<size_t>(j - e.escalador.PrimeraFila()) * paso], e);
  std::vector<uint8_t>().swap(e.entero);
}
