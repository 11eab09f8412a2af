// The cover painted into `brenilla` step by step as brenilla paints it, each
// step reporting what it drew, and what stops brenilla on the way.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "portada/portada.h"
#include "revisar/hallazgo.h"

struct Pintura {
  std::map<Paso, bool> hecho;                  // the step drew (its font or picture loaded)
  std::vector<std::pair<Paso, Fallo>> fallos;  // in the order brenilla meets them
  Lienzo fondo;                                // the page under the texts: white, the band, the picture
};

// Paints every step with `fichImagen` (none when empty) into `brenilla`,
// reporting into `informe`. The texts' reports do not depend on the pixels
// they are drawn over, so with `paginaEntera` false they go onto a fresh
// page and the one under them is kept as it is instead of copied. Fails only
// when a page cannot be had.
Resultado<Pintura> Pintar(const Respuestas& r, const std::string& fichImagen, InformePortada& informe,
                          bool paginaEntera);

// The steps' failures, each told once (the title and the subtitle share a
// font), and whether brenilla.png could be written.
void RevisarFallos(const Pintura& p, const std::string& fichImagen, Hallazgos& h);
