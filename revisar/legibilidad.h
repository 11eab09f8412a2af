// Whether the texts can be read and printed: the contrast of every line
// against the page under it, the ink near the page's edges, and the print
// note.
#pragma once

#include <functional>
#include <string>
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
//
// With `otras`, the picture is one drawn at random from a folder: the note
// also gives each text's range over the entries, the shown one and those
// `otras.pintar` paints (each in turn; none when it gives null).
struct OtrasImagenes {
  std::vector<std::string> rutas;  // the other entries that load, at most kEntradasContraste − 1
  size_t cargan = 0;               // how many entries load in all, the shown one among them
  // The page under the texts with that entry, and the entry's visible box.
  std::function<const Lienzo*(const std::string& ruta, Caja& visible)> pintar;
};
inline constexpr size_t kEntradasContraste = 8;
void RevisarContraste(const std::vector<LineaDeTexto>& lineas, const Lienzo& fondo, const InformePortada& inf,
                      Hallazgos& h, const OtrasImagenes* otras = nullptr);
void RevisarBordes(const std::vector<LineaDeTexto>& lineas, Hallazgos& h);
void NotaImpresion(Hallazgos& h);
