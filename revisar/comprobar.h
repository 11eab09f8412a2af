// The review's conclusions from what the steps drew, and nothing else: the
// checks take the cover's report (filled by the steps, or by hand in the
// tests) and the page under the texts, and paint nothing.
#pragma once

#include <string>

#include "lienzo/lienzo.h"
#include "portada/portada.h"
#include "revisar/hallazgo.h"
#include "revisar/legibilidad.h"

// Which steps drew (their picture or font loaded).
struct PasosHechos {
  bool imagen = false, titulo = false, resumen = false, editorial = false, autor = false;
};

// The findings on the layout of `inf`: the blocks, the foot, the picture
// (`ruta`, when drawn), bytes that are not UTF-8 in `r` as the texts drew
// them, the missing glyphs, the contrast of every line over `fondo` (a page
// of pagAncho × pagAlto), the ink near the edges, and the print note.
// With `otras`, the picture is drawn at random from a folder (see
// RevisarContraste); with `imprenta`, the press PDF is made too (see
// RevisarImagen).
void RevisarDibujo(const Respuestas& r, const InformePortada& inf, const PasosHechos& hechos, const Lienzo& fondo,
                   const std::string& ruta, Hallazgos& h, const OtrasImagenes* otras = nullptr,
                   bool imprenta = false);
