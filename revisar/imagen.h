// The checks of the picture, on its step's report: cut at the page's edges,
// under the bottom bar, under the foot's texts, small in its room, or
// translucent.
#pragma once

#include <string>

#include "portada/portada.h"
#include "revisar/hallazgo.h"

// `ruta` is the picture drawn; `hayEditorial` and `hayAutor` whether the
// foot's texts were. With `imprenta` the press PDF is made too, whose page
// goes on with the picture 36 pixels past the cover's right and bottom edges
// (its bleed): those columns and rows are not cut, and the size advised is
// the room with them, so that one picture suits the cover and the PDF.
void RevisarImagen(const InformePortada& inf, const std::string& ruta, bool hayEditorial, bool hayAutor,
                   Hallazgos& h, bool imprenta = false);

// A JPEG's Exif orientation tag (`orientacion`, 1 to 8): brenilla draws the
// picture as stored, so any tag but 1 is a warning that says how the picture
// comes out turned or mirrored, and how to fix it.
void RevisarOrientacion(const InformeImagen& im, const std::string& ruta, int orientacion, Hallazgos& h);
