// The cover picture: a decoded PNG or JPEG and its drawing onto the page
// (lienzo/dibujar_imagen.cpp). Loading is lienzo/cargar_imagen.h.
//
// The decoders hand their rows, as they decode them, to a DestinoFilas: the
// program's is DibujoEnPagina, which composites each row onto the page and
// keeps nothing, so a picture is never held whole; an Imagen, the whole
// picture in memory, is made only where a caller asks for it.
//
// An Imagen keeps the samples the way the file gave them (8 or 16 bits, grey
// or RGB, with or without opacity, or four ink amounts), so that the value of
// a pixel on the 16-bit scale of the compositing rule follows from its kind
// alone (see DibujarImagenAnclada).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "base/fallo.h"
#include "base/fichero.h"
#include "lienzo/lienzo.h"

// The sample layout of a picture, channel order as named; 16-bit samples are
// stored in host byte order.
enum class Muestra : uint8_t {
  gris8,       // PNG grey (1, 2 and 4 bits brought to 8), JPEG one component
  grisAlfa8,   // PNG grey with alpha, or grey with a tRNS value
  rgb8,        // PNG RGB and palette without tRNS, JPEG RGB or YCbCr (converted)
  rgba8,       // PNG RGBA, or RGB / palette with tRNS
  gris16,      // PNG 16-bit grey
  grisAlfa16,  // PNG 16-bit grey with alpha or a tRNS value
  rgb16,       // PNG 16-bit RGB
  rgba16,      // PNG 16-bit RGBA or RGB with a tRNS value
  tinta8,      // JPEG four components: C, M, Y, K ink, 0 no ink, 255 full ink
};

int CanalesDe(Muestra m);        // samples a pixel: 1 to 4
int BytesPorMuestra(Muestra m);  // 1 or 2

struct Imagen {
  int ancho = 0, alto = 0;        // pixels; 0 × 0 for an empty picture
  Muestra tipo = Muestra::rgb8;
  size_t paso = 0;                // bytes a row: ancho × channels × bytes a sample, no padding

  // The samples, rows from the top down. Owned by the picture (malloc'd).
  struct Liberar {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Liberar> datos;

  uint8_t* fila(int y) { return datos.get() + static_cast<size_t>(y) * paso; }
  const uint8_t* fila(int y) const { return datos.get() + static_cast<size_t>(y) * paso; }
};

// A picture of ancho × alto pixels of kind `tipo`, every sample 0. Fails when
// a side is negative or the memory cannot be had.
Resultado<Imagen> NuevaImagen(int ancho, int alto, Muestra tipo);

// Limits on the size of a picture, checked right after its header is read and
// before its pixels are allocated. A picture beyond them is refused with
// "png: unsupported feature: picture too large (W × H)" or
// "unsupported JPEG feature: picture too large (W × H)".
struct LimitesImagen {
  uint32_t lado = 30000;          // largest width and largest height
  uint64_t pixeles = 100000000;   // largest width × height
};

// True when a picture of ancho × alto pixels is within `limites`.
bool CabeEnLimites(uint64_t ancho, uint64_t alto, const LimitesImagen& limites);
// "W × H", as the decoders' texts give a size.
std::string Medidas(uint64_t ancho, uint64_t alto);

// How one decoding ended; the JPEG decoder alone has the last two.
enum class FinDecodificacion { ok, invalido, noSoportado, finInesperado, demasiadoGrande, sinMemoria, escaneos, componentes };

// The failure text of a decoding that ended as `clase` (not ok, escaneos or
// componentes, which the JPEG decoder words itself): "unexpected EOF", or the
// decoder's `noSoporta` prefix with the library's `mensaje` or the size, or its
// `invalido` prefix with `mensaje`.
Fallo FalloDecodificador(FinDecodificacion clase, std::string_view noSoporta, std::string_view invalido, std::string_view mensaje,
                         uint64_t ancho, uint64_t alto);

// What drawing a picture did, for a caller that checks the layout.
struct InformeImagen {
  int ancho = 0, alto = 0;          // the picture's size
  const char* formato = "";         // "PNG" or "JPEG" (set by whoever loaded it)
  long long x0 = 0, y0 = 0;         // the page point of its top-left corner
  // The page pixels it covers, [vx0, vx1) × [vy0, vy1); empty when none.
  long long vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
  bool translucido = false;         // some covered pixel has an opacity below full
  // A picture fitted to its room (lienzo/encajar.h): its size as stored and
  // its orientation tag; ancho × alto is then its size as fitted, and
  // masDerecha the columns drawn past that on the right from its own
  // further pixels (a bleed). 0 when it is drawn unscaled.
  int anchoFichero = 0, altoFichero = 0, orientacion = 0, masDerecha = 0;
};

// Draws `imagen` unscaled into `lienzo` with the point (ax × width, ay × height)
// of the picture at page point (x, y); each product is truncated toward zero
// before it is subtracted, so (0, 0) puts the top-left corner at (x, y). Each
// covered page pixel, clipped to the page, takes its one picture pixel
// source-over on the 16-bit scale; nothing outside the picture's rectangle is
// touched, and the surface's colour and font stay as they were.
// With `informe`, fills in its size, corner, covered pixels and translucency
// (not its format); the pixels come out the same.
void DibujarImagenAnclada(Lienzo& lienzo, const Imagen& imagen, int x, int y, double ax, double ay,
                          InformeImagen* informe = nullptr);

// The row kernel for opaque 8-bit RGB: `n` pixels of `rgb` written to the page
// pixels at `pagina` at full opacity, with SSSE3 where ConSsse3 (base/cpu.h)
// allows. DibujarImagenAnclada uses it; the tests call it at page addresses
// that a surface never gives, to reach its fallback for them.
void CopiarFilaRgb(uint8_t* pagina, const uint8_t* rgb, size_t n);

// `n` pixels of `muestras` (laid out as `tipo`) composited onto the page
// pixels at `pagina` by the row kernel DibujarImagenAnclada uses.
void ComponerFila(Muestra tipo, uint8_t* pagina, const uint8_t* muestras, size_t n);

// The part of a picture a destination wants: columns [i0, i1), rows [j0, j1).
struct Ventana {
  int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  bool vacia() const { return i0 >= i1 || j0 >= j1; }
};

// Where a picture of ancho × alto pixels lands on a page of paginaAncho ×
// paginaAlto with the point (ax × width, ay × height) of it at page point
// (x, y), as DibujarImagenAnclada places it: its corner (x0, y0) and the
// part of it that falls on the page (empty when none, or when the corner is
// no number or too far out to matter, and then false).
struct SitioEnPagina {
  long long x0 = 0, y0 = 0;
  Ventana ventana;
};
bool SituarEnPagina(int ancho, int alto, int paginaAncho, int paginaAlto, int x, int y, double ax, double ay, SitioEnPagina* s);

// Where a decoder puts the rows it decodes. The calls come from inside the
// decoders' C code: they must neither throw nor fail.
class DestinoFilas {
 public:
  // The picture's size and sample layout, once its header is read, before any
  // row. Sets the part of the picture wanted (a decoder may skip decoding
  // the rest, which it still checks as a file); false when there is no
  // memory to take the picture.
  virtual bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) = 0;
  // `n` pixels of row j, samples packed in `muestras` in the layout given to
  // Empezar: the first in column i, each next one `paso` columns further on.
  // A destination takes what falls in its window from any row it is given.
  virtual void Fila(int j, int i, int paso, int n, const uint8_t* muestras) = 0;
  // Every pixel of the window has been given and rows below it are still
  // to be read (at most once a decoding; never when nothing below is left to
  // read but the file's end, nor for a progressive JPEG, whose scans all
  // come before its first row). What comes after is only read and checked:
  // rows outside the window may still be given, and the decoding may still
  // fail.
  virtual void Visto() {}
  // The eighths of its size, 1 to 8, a JPEG of ancho × alto pixels is to be
  // decoded at (libjpeg's DCT scaling), asked once its header is read,
  // before Empezar, which then gets the size as decoded. 8 (whole) unless a
  // destination wants a smaller picture.
  virtual int Reduccion(int ancho, int alto) {
    (void)ancho, (void)alto;
    return 8;
  }

 protected:
  ~DestinoFilas() = default;
};

// One decoding as both decoders run it: a fresh `Lectura` (its flujo,
// limites and destino set) handed to the decoder's C function `leer`, which
// sets its clase; any ending but ok becomes `fracaso`'s Fallo.
template <typename Lectura>
Resultado<void> Decodificar(FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino,
                            void (*leer)(Lectura*), Fallo (*fracaso)(const Lectura&)) {
  Lectura l{};
  l.flujo = &flujo;
  l.limites = limites;
  l.destino = &destino;
  leer(&l);
  if (l.clase != FinDecodificacion::ok) return fracaso(l);
  return {};
}

// Rows composited onto `lienzo` as DibujarImagenAnclada composites a whole
// picture (placed by the anchor once the size is known), each row as it
// comes; nothing is kept. Fills `informe` when given (not its format).
class DibujoEnPagina final : public DestinoFilas {
 public:
  DibujoEnPagina(Lienzo& lienzo, int x, int y, double ax, double ay, InformeImagen* informe = nullptr);
  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override;
  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override;

 private:
  Lienzo& lienzo_;
  int x_, y_;
  double ax_, ay_;
  InformeImagen* informe_;
  long long x0_ = 0, y0_ = 0;  // the picture's corner on the page
  Ventana ventana_;            // the part on the page, in picture coordinates
  Muestra tipo_ = Muestra::rgb8;
  void (*dibujar_)(uint8_t*, const uint8_t*, size_t) = nullptr;     // a row's pixels
  void (*dibujarUno_)(uint8_t*, const uint8_t*, size_t) = nullptr;  // one pixel
  size_t bpp_ = 0;
  bool conAlfa_ = false;
};
