// The press PDF's objects, written by hand: the page's boxes and content
// (geometria.h), its image XObjects, the output intent, the information
// dictionary and the XMP metadata (metadatos.h), the cross-reference table
// and the trailer with its /ID. One page, PDF 1.6, nothing read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "imprenta/flujo.h"
#include "imprenta/geometria.h"

struct HojaPdf {
  int colores = 3;                               // 3: ICC-based sRGB; 4: DeviceCMYK, identified as PDF/X-4
  const std::vector<uint8_t>* perfil = nullptr;  // the output intent's ICC profile (sRGB's for 3)
  std::string condicion;                         // the output condition's name
  std::string titulo;                            // the title answer as bytes (shown as TextoValido gives it)
  std::time_t fecha = 0;                         // creation and modification
  bool marcas = false;                           // crop marks, the media box grown for them
};

// The file's bytes, gathered into blocks and written to a file descriptor.
// The first write that fails is kept, and everything after it dropped.
class SalidaPdf {
 public:
  explicit SalidaPdf(int fd);
  ~SalidaPdf() = default;
  SalidaPdf(const SalidaPdf&) = delete;
  SalidaPdf& operator=(const SalidaPdf&) = delete;

  // False once a write has failed.
  bool Poner(const void* datos, size_t n);
  bool Poner(const std::string& s) { return Poner(s.data(), s.size()); }
  // Writes what is gathered.
  bool Vaciar();
  size_t posicion() const { return posicion_; }  // bytes put so far
  int error() const { return error_; }           // errno of the first failed write, 0 when none

 private:
  void Escribir(const uint8_t* p, size_t n);
  int fd_;
  int error_ = 0;
  size_t posicion_ = 0;
  std::vector<uint8_t> bloque_;
};

// An image stream's data as it is made: called once with the sink that puts
// each piece on the file as it comes; gives the number of bytes it handed on.
using ImagenPdf = std::function<Resultado<size_t>(const VertedorFlujo&)>;

// One image XObject of the page (altoRaster rows of `ancho` pixels, in the
// document's colours, Flate with PNG predictors): its data either whole, or
// streamed by `verter` with its length an object of its own after it.
struct ImagenHoja {
  int ancho = 0;
  const std::vector<uint8_t>* datos = nullptr;
  ImagenPdf verter;
};

// The page: its boxes, its content stream, and its images, named /Im0,
// /Im1, ... in the order given and written in that order.
struct PaginaPdf {
  CajaPdf media, sangrado, corte;
  std::string contenido;
  std::vector<ImagenHoja> imagenes;
};

// Writes the whole document of one page to `salida`; h.marcas is not read
// (the page's boxes and content are given). The profile h.perfil points at is
// read only once the images are written. Gives an image's failure, or, for a
// failed write, an empty Fallo with salida.error() set.
Resultado<void> EscribirHojaPdf(const HojaPdf& h, const PaginaPdf& pagina, SalidaPdf& salida);

// EscribirHojaPdf to the file `ruta` in the folder open as `carpeta`
// (AT_FDCWD: the working directory), replaced whole or not at all
// (base/fichero_entero.h): "open RUTA: reason", "write RUTA: reason", or an
// image's failure.
Resultado<void> GuardarHojaPdf(const std::string& ruta, const HojaPdf& h, const PaginaPdf& pagina,
                               int carpeta = AT_FDCWD);

// The single cover's page: its raster (anchoRaster wide) from `imagen` on
// the boxes Geometria(h.marcas) gives, with crop marks by h.marcas.
PaginaPdf PaginaUnica(const HojaPdf& h, ImagenPdf imagen);
// EscribirHojaPdf of PaginaUnica.
Resultado<void> EscribirPdf(const HojaPdf& h, SalidaPdf& salida, const ImagenPdf& imagen);

// Drawing an image XObject named `nombre` on the box `i`, as content.
std::string DibujoPdf(const CajaPdf& i, const char* nombre);
// The crop marks as content: at each corner of the trim, a hairline along
// each of its two edges, outside the bleed; and a fold mark above and below
// the trim at each x of `pliegues`.
void PonerMarcasPdf(std::string& c, const CajaPdf& corte, bool cmyk, std::initializer_list<double> pliegues = {});

// A text string as the PDF writes it: a literal string "(...)" for printable
// ASCII, with "\", "(" and ")" escaped; otherwise, and always with
// `utf16`, UTF-16BE with its byte-order mark, in hexadecimal. `utf8` must be
// valid UTF-8 (TextoValido).
std::string CadenaPdf(const std::string& utf8, bool utf16 = false);
// A number as the PDF writes it: at most five decimals, no trailing zeros.
std::string NumeroPdf(double v);
