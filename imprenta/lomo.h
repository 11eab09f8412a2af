// The spine's width: the printer's own figure, or the page count times the
// thickness of a page (of the paper named, or half a leaf's thickness).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"

enum class Papel { blanco, crema };

// Millimetres a page: 0.0572 on white paper, 0.0635 on cream.
double MmPorPagina(Papel papel);
// The paper of the option's word, "blanco" or "crema"; nothing for another.
std::optional<Papel> PapelDeNombre(std::string_view nombre);

// What the options say of the book's thickness.
struct DatosLomo {
  std::optional<long> paginas;
  std::optional<Papel> papel;
  std::optional<double> grosorMicras;  // one leaf (two pages), in micrometres
  std::optional<double> lomoMm;        // the printer's figure: it wins
};

inline constexpr long kPaginasMinimas = 24, kPaginasMaximas = 2000;  // fewer: a warning; more: an error
inline constexpr double kLomoGrueso = 80;   // mm; thicker: a warning
inline constexpr double kLomoMaximo = 200;  // mm; thicker: an error
inline constexpr double kLomoSinTexto = 6;  // mm; thinner: no text on the spine

struct Lomo {
  double mm = 0;                 // as computed or given, unrounded: the trim's figure
  int px = 0;                    // at 300 ppp, rounded to whole pixels (at least 1)
  std::vector<std::string> avisos;  // warnings to give, each a whole line without the program's name
};

// The spine of `d`, whose options have passed LeerOpciones' checks (a page
// count with a paper or a thickness, or a spine). Failures:
//   un libro de N páginas no se puede imprimir (de 1 a 2000)
//   un lomo de X mm es demasiado grueso (a lo sumo 200 mm)
//   un lomo de X mm no vale
// Warnings: "aviso: un libro de N páginas es muy fino: las imprentas piden
// al menos 24" and "aviso: un lomo de X mm es muy grueso (más de 80 mm)".
Resultado<Lomo> CalcularLomo(const DatosLomo& d);
