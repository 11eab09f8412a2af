// The printer's page: the cover painted by its own steps on a page 36 pixels
// larger on every side (geometria.h), with the bleed filled in.
//
// Inside the trim the page is the cover pixel for pixel: every step draws at
// a whole-pixel offset, which leaves the antialiased glyphs as they are. In
// the bleed every element that meets the trim's edge goes on: the white page
// and the band sideways, the picture with its own further pixels (where a
// picture larger than its room is cut at the cover's right or bottom edge)
// and, past those, its last column or row repeated to the raster's edge, the
// two bars outward, up and down. The texts are cut at the trim: the
// bleed is put back after them as the picture left it.
#pragma once

#include <optional>
#include <string>

#include "base/fallo.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/imagen.h"
#include "portada/contrato.h"
#include "portada/portada.h"

// Paints the printer's page into `c`, whose page must be anchoRaster ×
// altoRaster, as ComponerPagina paints the cover (its origin set to the
// trim's corner): yes once painted, no when
// the picture folder could not be used (already reported on standard output),
// a Fallo when a picture or font cannot be loaded ("write brenilla.pdf:
// cannot allocate memory" when the bleed's copy cannot be made). The picture's file is
// still being read and checked by `imagen` when it returns: its outcome
// (Esperar) must be ok before the page is kept.
Resultado<bool> PintarPaginaImprenta(Composicion& c, const Respuestas& respuestas, ImagenEnCurso& imagen);

// What the printer's page lacks of a picture drawn as `im` reports it: the
// columns right of the trim and the rows below it, out of the bleed's 36,
// that the picture meets the edge but has no pixels for (its last column or
// row is repeated there). Below the trim only the columns right of the bottom bar count: the
// bar covers the bleed under its own.
struct FaltaSangrado {
  int columnas = 0, filas = 0;
  int sangrado = 0;  // the bleed, in pixels
};
FaltaSangrado SangradoQueFalta(const InformeImagen& im);
