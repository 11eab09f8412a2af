// What a row's children left in its working folder, and what it means for
// the row.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lote/registro.h"
#include "portada/contrato.h"

// The review's findings, from the files its run left in `trabajo`, into
// `r.revision`: as the review gave them when it ended with one of its own
// statuses; nothing when it found the cover would not be made (the cover's
// own failure will tell) or the run was `interrumpida`; else one
// revision_fallida finding with the status it ended with, or, when the
// review wrote more than 16 MB, one that says so.
void LeerRevision(const std::string& trabajo, bool interrumpida, RegistroFila& r);

// What brenilla's end (wait status `estado`; `errArranque`, the errno of a
// child that could not become `brenilla`, else 0) means for the row: its
// failure's text, or "" when the cover was made, which is then renamed to
// `destino`.
std::string FalloDeHijo(const std::string& trabajo, const std::string& brenilla, int estado, int errArranque,
                        const std::string& destino);

// A row's inputs as the catalogue (or --fuentes) names them.
struct EntradasDadas {
  std::string imagen;    // the picture file (a folder's entry drawn)
  std::string fuentes;   // the fonts' folder
};

// `fallo`, a failure of brenilla's in the working folder, told with the
// row's own inputs: "./imagen.png" and "./fuentes" become the paths given; a
// picture's failure that names no file begins with the picture
// ("fotos/x.png: unexpected EOF"), and a
// picture file of a format often met is named by it ("fotos/x.png: es una
// imagen WebP, no PNG ni JPEG"); a font's, with the first of the three fonts
// that fails so ("fuentes/Sketch.ttf: truetype: ..."). Any other text, ""
// too, stays as it is.
std::string NombrarEntradas(const std::string& fallo, const EntradasDadas& dadas);

// `texto` told with the row's own inputs: each path `desde` of `cambios`
// (the whole text, quoted as the review quotes paths, «./imagen.png», or
// standing alone) becomes its `hacia`.
std::string NombrarEnTexto(std::string texto, const std::vector<std::pair<std::string, std::string>>& cambios);

// The review's findings `revision` told so, every text they hold.
void NombrarEnRevision(nlohmann::ordered_json& revision,
                       const std::vector<std::pair<std::string, std::string>>& cambios);
