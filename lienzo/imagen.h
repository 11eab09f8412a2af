// The cover picture: a decoded PNG or JPEG and its drawing onto the page.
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

#include "lienzo/fallo.h"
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

// Loads the picture at `ruta`: opens it ("open RUTA: reason" when it cannot),
// reads it whole (more than kMaximoFichero bytes fail as "read RUTA: file too
// large") and closes it, in every case. The first bytes decide the
// format: 89 50 4E 47 0D 0A 1A 0A is PNG, FF D8 is JPEG; anything else, an
// empty file or one that cannot be read (a folder) gives "image: unknown format".
// Decoding failures carry the decoder's text (DecodificarImagen).
Resultado<Imagen> CargarImagen(const std::string& ruta);

// Decodes a whole PNG or JPEG held in memory; `bytes` stays the caller's.
// Failures begin "png: invalid format: ", "png: unsupported feature: ",
// "invalid JPEG format: ", "unsupported JPEG feature: ", or are
// "unexpected EOF" (the content ends early) or "image: unknown format".
Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites = {});

// Draws `imagen` unscaled into `lienzo` with the point (ax × width, ay × height)
// of the picture at page point (x, y); each product is truncated toward zero
// before it is subtracted, so (0, 0) puts the top-left corner at (x, y). Each
// covered page pixel, clipped to the page, takes its one picture pixel
// source-over on the 16-bit scale; nothing outside the picture's rectangle is
// touched, and the surface's colour and font stay as they were.
void DibujarImagenAnclada(Lienzo& lienzo, const Imagen& imagen, int x, int y, double ax, double ay);

// What drawing a picture did, for a caller that checks the layout.
struct InformeImagen {
  int ancho = 0, alto = 0;          // the picture's size
  const char* formato = "";         // "PNG" or "JPEG"
  long long x0 = 0, y0 = 0;         // the page point of its top-left corner
  // The page pixels it covers, [vx0, vx1) × [vy0, vy1); empty when none.
  long long vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
  bool translucido = false;         // some covered pixel has an opacity below full
};

// Loads the picture at `ruta` as CargarImagen does and draws it onto `lienzo`
// as DibujarImagenAnclada draws it: the same pixels, the same failures. With
// `informe`, fills it in (when the picture fails, what was known by then).
Resultado<void> CargarDibujarImagen(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                    InformeImagen* informe = nullptr);
// The same for a PNG or JPEG held in memory, within `limites`.
Resultado<void> DibujarImagenCodificada(Lienzo& lienzo, const uint8_t* bytes, size_t n, int x, int y, double ax,
                                        double ay, const LimitesImagen& limites = {}, InformeImagen* informe = nullptr);
