// The review of a cover before it is made: what brenilla would do with these
// answers in this working folder, read from the cover's own steps.
//
// The review paints the page into a composition with the same steps, in the same
// order, as the cover (PintarFondo, then every Paso), asking each step for its
// report, and draws its conclusions from those reports (revisar/comprobar.h):
// nothing here repeats the wrap, the measures or the anchors.
#pragma once

#include <string>
#include <vector>

#include "imprenta/color.h"
#include "imprenta/cubierta.h"
#include "portada/portada.h"
#include "revisar/hallazgo.h"

struct Revision {
  std::vector<Hallazgo> hallazgos;  // errors first, then warnings, then notes; numbered
  EstadoRevision estado = kRevisionNotas;
  InformePortada informe;           // what the steps drew
};

// Reviews a cover made in `c`'s working folder with `r`. Leaves the
// painted page and the theme colour in `c`; writes
// nothing. Fails only when memory runs short (kSinMemoriaRevision, in
// revisar/pintura.h, and the failure). With `paginaEntera` false
// (no preview wanted) the findings are the same, but the texts and bars are
// drawn on a page of their own, so `c` then holds no whole cover.
// With `perfil`, the printer's CMYK profile, the colours are measured
// against its gamut too (revisar/imprenta.h); a profile LittleCMS cannot
// convert to fails the review.
//
// With `fondo`, the page under the texts is moved there at the end when it
// holds just what the cover paints before its texts: the white page, the
// band and "./imagen.png" wholly loaded (a folder's entry is not kept: the
// others are measured on the same page). Else `fondo` is left as it was.
//
// With `imprenta` (implied by `perfil`) the press PDF is made too: the
// picture's room goes on into its bleed, and the advice on the picture's size
// is one that suits the cover and the PDF both (revisar/imagen.h).
//
// With `cubierta` (brenilla-imprenta's wrap options, --cubierta given) the
// wrap is reviewed too (revisar/cubierta.h).
Resultado<Revision> Revisar(Composicion& c, const Respuestas& r, bool paginaEntera = true,
                            const PerfilCmyk* perfil = nullptr, Lienzo* fondo = nullptr, bool imprenta = false,
                            const OpcionesCubierta* cubierta = nullptr);

// Orders `hallazgos` as the report gives them (errors first, then warnings,
// then notes, each in the order found), numbers them, marks the first error
// as where brenilla stops, and gives the exit status that follows.
Revision Concluir(std::vector<Hallazgo> hallazgos);

// How many findings of each severity: "1 error, 2 avisos, 9 notas", the
// severities with none left out; "ningún hallazgo" when there are none.
std::string Recuento(const Revision& r);
// The report as text: the count line, then one line a finding,
// "N. gravedad: mensaje".
std::string InformeTexto(const Revision& r);
// The report as a JSON array of one object a finding, one a line.
std::string InformeJson(const Revision& r);
