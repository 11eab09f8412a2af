// The paperback's wrap, "brenilla-cubierta.pdf": back | spine | front on one
// page, each panel A4 tall, with the bleed around the whole.
//
// The page has two raster images at 300 ppp: the front's, the very raster
// of brenilla.pdf (the cover pixel for pixel inside its trim), and the
// back's and spine's, drawn after it and so over the front's left bleed, its
// right edge on the front's trim. The back is painted and compressed before
// the front is, so that the two rasters are never held at once. The
// barcode's box, bars and digits lie over the raster as vector paths, in
// black ink alone in a CMYK file; the file needs no font.
//
// In the back's and spine's raster (geometria of GeometriaCubierta) the
// back's trim begins at column sangradoTrasera and row sangradoPx; the spine
// takes the last `lomo.px` columns. Every element of the back is placed in
// the back's own coordinates (its trim's top-left corner at 0, 0) as the
// front's are in the cover's.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"
#include "imprenta/color.h"
#include "imprenta/flujo.h"
#include "imprenta/geometria.h"
#include "imprenta/isbn.h"
#include "imprenta/lomo.h"
#include "lienzo/lienzo.h"
#include "portada/contrato.h"
#include "portada/portada.h"

inline constexpr const char* kFicheroCubierta = "brenilla-cubierta.pdf";
inline constexpr const char* kFicheroContracubierta = "./contracubierta.txt";
inline constexpr size_t kMaximoContracubierta = size_t{64} << 10;  // bytes; the back holds a few thousand characters

// The back's raster has one pixel more of bleed on its outer side than the
// front's: its trim lies up to 1.2 pixels off its pixel grid.
inline constexpr int sangradoTrasera = sangradoPx + 1;

// The back's layout, in its own pixels.
inline constexpr int anchoCajaCodigo = 600, altoCajaCodigo = 360;  // the barcode's white box: 2 × 1.2 in
inline constexpr int margenCajaCodigo = 75;                        // from the trim and the spine: 0.25 in
inline constexpr int cajaCodigoX = pagAncho - margenCajaCodigo - anchoCajaCodigo;
inline constexpr int cajaCodigoY = pagAlto - margenCajaCodigo - altoCajaCodigo;
inline constexpr int arribaContra = abajoBanda + margenBloque;      // the back text's room: below the band
inline constexpr int abajoContra = cajaCodigoY - margenBloque;      // and above the barcode's box
inline constexpr int tamContraMaximo = tamResumen, tamContraMinimo = 36;
inline constexpr int editorialTraseraX = margenBloque;  // the publisher at the back's foot
// The spine's text: at least 1.6 mm clear across, 20 mm at each end.
inline constexpr int margenLomoPx = 19, margenPuntasLomoPx = 236;
inline constexpr double moduloCodigoMm = 0.33;  // the EAN-13's module at 100 %

// The back text of `bytes` (read from `ruta`): UTF-8, a leading byte-order
// mark dropped, carriage returns before line feeds dropped; paragraphs split
// by lines of blanks alone, the lines of one joined by a space, each
// stripped of blanks at both ends. None at all is allowed. Failures:
//   RUTA: no es texto UTF-8 (línea N)
//   RUTA: demasiado largo para la contracubierta: N bytes (a lo sumo 65536)
Resultado<std::vector<std::string>> ParrafosContracubierta(std::string_view bytes, const std::string& ruta);
// ./contracubierta.txt read and split; its absence or any failure to read it
// fails as LeerFichero says ("open ./contracubierta.txt: no such file or
// directory").
Resultado<std::vector<std::string>> LeerContracubierta();

// What the wrap needs beyond the five answers.
struct PedidoCubierta {
  Lomo lomo;
  std::optional<Isbn> isbn;              // none: the barcode's box is left white
  bool ascendente = false;               // the spine's text read bottom to top
  std::vector<std::string> contra;       // the back text's paragraphs
};

// The wrap's boxes and its two rasters' places, in points.
struct GeometriaCubierta {
  CajaPdf media, sangrado, corte;
  CajaPdf frente;           // the front's raster, anchoRaster × altoRaster
  CajaPdf trasera;          // the back's and spine's raster
  int anchoTrasera = 0;     // its columns: sangradoTrasera + pagAncho + the spine's
  double lomoX0 = 0, lomoX1 = 0;  // the spine's edges on the trim
};
GeometriaCubierta GeometriaDeCubierta(const Lomo& lomo, bool marcas);

// The back text's size: the largest whole pixel size from tamContraMaximo
// down to tamContraMinimo at which the paragraphs, wrapped to the back's
// width with the title's font (`lienzo`'s current face is replaced), fit
// between the band and the barcode's box; 0 for no text. When none fits,
// the failure says by how many lines at the smallest size:
//   contracubierta.txt: el texto no cabe en la contracubierta: sobran N líneas a 36 px
Resultado<int> TamanoContracubierta(Lienzo& lienzo, const std::vector<std::string>& parrafos);

// The same measure told whole: the size the back text is set at (0 for no
// text, or when it does not fit at tamContraMinimo), and when it does not,
// the lines over at tamContraMinimo and the largest whole pixel size under
// it at which it would fit (0 when none down to tamContraCabeMinimo does).
inline constexpr int tamContraCabeMinimo = 8;
struct MedidaContracubierta {
  int tam = 0;
  long sobran = 0;
  int cabria = 0;
};
Resultado<MedidaContracubierta> MedirContracubierta(Lienzo& lienzo, const std::vector<std::string>& parrafos);

// The spine's text size for title and author `r` on `lomo`: the largest
// whole pixel size that fits both ways, 0 for none (a spine under
// kLomoSinTexto, no title nor author, or a size under tamLomoMinimo).
// `lienzo`'s current face is replaced.
inline constexpr int tamLomoMinimo = 8;
inline constexpr int largoLomoPx = pagAlto - 2 * margenPuntasLomoPx;  // the room along the spine
Resultado<int> TamanoLomo(Lienzo& lienzo, const Respuestas& r, const Lomo& lomo);
// The same with no smallest size: what the text would take, 0 for none.
Resultado<int> TamanoLomoPosible(Lienzo& lienzo, const Respuestas& r, const Lomo& lomo);
// The length of the spine's line (title, gap, author) at `tam` pixels.
Resultado<double> LargoLomo(Lienzo& lienzo, const Respuestas& r, int tam);

// Paints the back and the spine for `r` in theme colour `tema` into a new
// surface of GeometriaCubierta's anchoTrasera × altoRaster. Fails as a font
// fails to load, as the back text does not fit, or for memory ("write
// brenilla-cubierta.pdf: cannot allocate memory").
Resultado<Lienzo> PintarTrasera(const Respuestas& r, Color tema, const PedidoCubierta& p);

// PintarTrasera's surface converted (for a CMYK file) and compressed as the
// image stream takes it, the surface freed as it goes.
Resultado<FlujoImagen> HacerTrasera(const Respuestas& r, Color tema, const PedidoCubierta& p, ConversionCmyk* cmyk);

// What the wrap's file is made of beyond the rasters.
struct DocumentoCubierta {
  std::string titulo;              // the title answer as bytes
  ConversionCmyk* cmyk = nullptr;  // to the printer's profile; null: RGB tagged sRGB
  bool marcas = false;             // crop and fold marks, the media box grown for them
  std::time_t fecha = 0;
};

// Writes the wrap to `ruta`, whole or not at all: `trasera` (HacerTrasera's,
// in the same colours), then `frente` (PintarPaginaImprenta's) converted
// and compressed as it goes onto the file, its pixels freed; the barcode and
// its digits as paths. `conforme` is asked once the front is converted,
// before anything at the path changes. Failures as GuardarPdf's, and the
// digits' font's.
Resultado<void> GuardarCubierta(const std::string& ruta, const FlujoImagen& trasera, Lienzo& frente,
                                const PedidoCubierta& p, const DocumentoCubierta& doc,
                                const std::function<Resultado<void>()>& conforme = {});

// ---------------------------------------------------------------- the run

// brenilla-imprenta's options for the wrap, numbered past every character so
// that they take no short option.
enum OpcionCubierta : int {
  kOpcionCubierta = 0x100,
  kOpcionPaginas,
  kOpcionPapel,
  kOpcionGrosor,
  kOpcionLomo,
  kOpcionIsbn,
  kOpcionLomoAscendente,
};
struct OpcionesCubierta {
  bool activa = false;  // --cubierta
  DatosLomo lomo;
  std::optional<std::string> isbn;
  bool ascendente = false;
  std::vector<std::string> dadas;  // the wrap's options given ("--paginas"), for the check without --cubierta

  // Takes option `c` (an OpcionCubierta) with its value: the usage error's
  // text when the value is not one.
  std::optional<std::string> Tomar(int c, const char* valor);
  // Once every option is read: the usage error of a combination that says
  // too little or too much.
  std::optional<std::string> Comprobar() const;
};

// The wrap's run once the options are read and the profile is: the spine,
// the ISBN and the back text checked (a failure said on standard error with
// status 1, before any question), the dialogue and both panels as brenilla-
// imprenta makes brenilla.pdf, and the file. The status to end with. The
// front's composition takes `portada` as brenilla.pdf's does, and the spine
// and the back the theme colour it ends with.
int CorrerCubierta(const OpcionesCubierta& op, ConversionCmyk* cmyk, bool marcas,
                   const OpcionesPortada& portada = {});
