// The review of a cover before it is made: what brenilla would do with these
// answers in this working folder, read from the cover's own steps.
//
// The review paints the page into `brenilla` with the same steps, in the same
// order, as the cover (PintarFondo, then every Paso), asking each step for its
// report, and draws its conclusions from those reports: nothing here repeats
// the wrap, the measures or the anchors. Positions are page pixels, origin at
// the top-left corner, y downwards; a box is [x0, x1) × [y0, y1).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "portada/portada.h"
#include "revisar/valor.h"

enum class Gravedad { error, aviso, nota };
const char* NombreGravedad(Gravedad g);  // "error", "aviso", "nota"

struct Caja {
  long long x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool vacia() const { return x0 >= x1 || y0 >= y1; }
};
Caja Interseccion(const Caja& a, const Caja& b);

// What the preview draws for a finding.
struct Marca {
  enum Tipo { rojo, glifo } tipo = rojo;  // a translucent red fill; a box around a missing glyph
  Caja caja;
};

struct Hallazgo {
  int n = 0;                 // its number in the report, from 1
  std::string clase;         // a stable ASCII id: "titulo_fuera_banda"
  Gravedad gravedad = Gravedad::nota;
  std::string mensaje;       // one Spanish line: what, where, what to do
  std::string resumen;       // "con el título fuera de la banda": counts covers in a batch
  std::vector<std::pair<std::string, Valor>> campos;  // its numbers
  std::vector<Marca> marcas;
  bool hayAncla = false;     // where its number goes on the preview
  long long anclaX = 0, anclaY = 0;
};

struct Revision {
  std::vector<Hallazgo> hallazgos;  // errors first, then warnings, then notes; numbered
  int estado = 0;                   // 0 notes only, 1 warnings, 2 the cover would not be made
  InformePortada informe;           // what the steps drew
};

// Reviews a cover made in the current working folder with `r`. Leaves the
// painted page in `brenilla` and the theme colour in `colorTema`; writes
// nothing. Fails only when the page cannot be had. With `paginaEntera` false
// (no preview wanted) the findings are the same, but the texts and bars are
// drawn on a page of their own, so `brenilla` then holds no whole cover.
Resultado<Revision> Revisar(const Respuestas& r, bool paginaEntera = true);

// The report as text: one line a finding, "N. gravedad: mensaje".
std::string InformeTexto(const Revision& r);
// The report as a JSON array of one object a finding.
std::string InformeJson(const Revision& r);

// The failure brenilla would meet writing "brenilla.png" in the current
// folder by the rules of base/fichero_entero.h ("open brenilla.png: is a
// directory", "... permission denied", "... read-only file system"), or none.
// Creates, changes and leaves nothing.
std::optional<Fallo> FalloAlEscribirPortada();
