// brenilla's run as a whole, from the dialogue to the closing line and the
// exit status: the program itself, and the second half of a row of
// brenilla-lote, whose review has read the answers and may have painted the
// page's ground already.
#pragma once

#include "lienzo/lienzo.h"
#include "portada/contrato.h"
#include "portada/portada.h"

// The dialogue, the composition `c` and the closing line; failures on its
// `errores` (a picture folder that cannot be used on its `salida`), as
// brenilla gives them on standard error and standard output. With `dadas`, the answers are not read (Dialogar).
// Gives brenilla's exit status.
int HacerPortada(Composicion& c, const Respuestas* dadas = nullptr);

// The same run on `fondo`, a page of the cover's size already holding what
// the composition paints before the texts (the white page, the band and
// "./imagen.png", wholly loaded) for the answers `r`: the dialogue's lines,
// the remaining steps, the file and the closing line, each as HacerPortada
// gives it then.
int HacerPortadaSobre(Composicion& c, Lienzo fondo, const Respuestas& r);
