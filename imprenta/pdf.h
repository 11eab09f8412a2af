// The press PDF: one page, one raster image, written by documento.h.
//
// The page has the boxes of geometria.h and shows one image XObject at 300
// ppp: the raster with its bleed, its stream the project's own PNG-filtered
// zlib data (flujo.h) written to the file band by band as it is compressed,
// with /FlateDecode and the PNG predictors. In RGB the image is tagged with an ICCBased sRGB profile,
// which is also the output intent; with a CMYK output profile the raster is
// converted to it (color.h), written as DeviceCMYK, and the document is
// identified as PDF/X-4 with that profile as its output intent (the
// identification, dates, title, trapping state and XMP metadata that the
// standard asks for; see README's list of what a validator must still say).
#pragma once

#include <ctime>
#include <fcntl.h>
#include <functional>
#include <string>

#include "base/fallo.h"
#include "imprenta/color.h"
#include "lienzo/lienzo.h"

struct DocumentoPdf {
  std::string titulo;                  // the title answer as bytes (shown as TextoValido gives it)
  ConversionCmyk* cmyk = nullptr;      // to the printer's profile; null: RGB tagged sRGB
  bool marcas = false;                 // crop marks, the media box grown for them
  std::time_t fecha = 0;               // the creation date
};

// Writes the raster `pagina` (anchoRaster × altoRaster, the cover's top-left
// corner at its pixel (sangradoPx, sangradoPx); every pixel opaque) as the
// PDF `ruta`, whole or not at all as GuardarPng writes (base/fichero_entero.h).
// The raster is converted in place for a CMYK profile and its pixels are
// freed once compressed. `hilos` as for GuardarPng. `conforme` is asked once
// the raster is converted, before anything at the path changes; its failure
// is the result, with nothing written. Failures: "open RUTA: reason",
// "write RUTA: reason" (a write, flush, close or rename; "cannot allocate
// memory" when memory runs out), and the colour conversion's "icc ...".
// A relative `ruta` is taken from the folder open as `carpeta` (AT_FDCWD:
// the working directory), as GuardarPng takes it.
Resultado<void> GuardarPdf(const std::string& ruta, Lienzo& pagina, const DocumentoPdf& doc, int hilos = 0,
                           const std::function<Resultado<void>()>& conforme = {}, int carpeta = AT_FDCWD);
