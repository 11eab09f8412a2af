// A finding of the review and the list the checks add them to: each kind's
// severity and summary phrase come from its row in revisar/clases.
//
// Positions are page pixels, origin at the top-left corner, y downwards; a
// box is [x0, x1) × [y0, y1).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "revisar/clases.h"
#include "revisar/json.h"
#include "tipografia/texto.h"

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
  Json campos = Json::object();  // its numbers, in order
  std::vector<Marca> marcas;
  // An error brenilla itself stops at (the wrap's are brenilla-imprenta
  // --cubierta's): the first of those is the run's first failure.
  bool deBrenilla = true;
  bool hayAncla = false;     // where its number goes on the preview
  long long anclaX = 0, anclaY = 0;
};

// The findings in the order the checks make them.
class Hallazgos {
 public:
  // A finding of kind `clase` (its row's severity and summary).
  Hallazgo& Anadir(IdHallazgo clase, std::string mensaje) { return Anadir(clase, false, std::move(mensaje)); }
  // The same; with `sinRemedio`, at the row's severity for a case that no
  // run can get past (every entry the draw could pick is affected).
  Hallazgo& Anadir(IdHallazgo clase, bool sinRemedio, std::string mensaje);
  std::vector<Hallazgo>& lista() { return lista_; }

 private:
  std::vector<Hallazgo> lista_;
};

// Puts the finding's number on the preview at (x, y), kept on the page.
void Anclar(Hallazgo& h, long long x, long long y);
// Marks the part of `c` on the page in red.
void Rojo(Hallazgo& h, const Caja& c);

// A line's ink box, and its slot: altoLinea above its baseline, across its
// measured width.
Caja TintaDe(const InformeLinea& l);
Caja HuecoDe(const InformeLinea& l, double altoLinea);

// "120 px".
std::string Px(double v);
// "200–1119".
std::string Filas(long long a, long long b);
// "la línea 3", "las líneas 1, 2 y 9"; past twelve, the first ones and how many more.
std::string Lineas(const std::vector<int>& v);
