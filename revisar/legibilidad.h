// Whether the texts can be read and printed: the contrast of every line
// against the page under it, the ink near the page's edges, and the print
// note.
#pragma once

#include <vector>

#include "lienzo/lienzo.h"
#include "portada/portada.h"
#include "revisar/hallazgo.h"
#include "revisar/lugares.h"

struct LineaDeTexto {
  const InformeLinea* linea;
  const Texto* texto;
  int n;  // its number within its text, from 1
};

// `fondo` is the page under the texts (white, the band, the picture) as it
// was before they were drawn; `inf` tells what lies where.
void RevisarContraste(const std::vector<LineaDeTexto>& lineas, const Lienzo& fondo, const InformePortada& inf,
                      Hallazgos& h);
void RevisarBordes(const std::vector<LineaDeTexto>& lineas, Hallazgos& h);
void NotaImpresion(Hallazgos& h);
