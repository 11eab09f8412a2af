// The cover painted into a composition step by step as brenilla paints it, each
// step reporting what it drew, and what stops brenilla on the way.
#pragma once

#include <fcntl.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/errores.h"
#include "base/fallo.h"
#include "portada/portada.h"
#include "revisar/hallazgo.h"

struct Pintura {
  std::map<Paso, bool> hecho;                  // the step drew (its font or picture loaded)
  std::vector<std::pair<Paso, Fallo>> fallos;  // in the order brenilla meets them
  std::vector<std::pair<Paso, const char*>> fifos;  // steps not taken: their font is a FIFO
  Lienzo fondo;                                // the page under the texts: white, the band, the picture
};

// Whether `f` is a shortage of memory: a page that could not be had ("page:
// cannot allocate N bytes"), or a step's "...: cannot allocate memory".
bool FaltaMemoria(const Fallo& f);

// Paints every step with `fichImagen` (none when empty) into `c`,
// reporting into `informe`. The texts' reports do not depend on the pixels
// they are drawn over, so with `paginaEntera` false they go onto a surface
// that holds no pixels and the page under them is kept as it is instead of
// copied. Fails when a page cannot be had, or when a step fails for want of
// this process's own memory (which says nothing of brenilla's).
Resultado<Pintura> Pintar(Composicion& c, const Respuestas& r, const std::string& fichImagen,
                          InformePortada& informe, bool paginaEntera);

// The steps' failures, each told once (the title and the subtitle share a
// font), and whether brenilla.png could be written in the working folder
// open as `carpeta`.
void RevisarFallos(const Pintura& p, const std::string& fichImagen, Hallazgos& h, int carpeta = AT_FDCWD);
