// The checks for brenilla-imprenta's wrap (--cubierta): what the back, the
// spine and the barcode would make of the wrap's options and of
// contracubierta.txt, measured with the wrap's own functions
// (imprenta/cubierta.h). Every finding begins "para la cubierta: ", and
// none has a place on the front's preview.
#pragma once

#include "imprenta/cubierta.h"
#include "portada/portada.h"
#include "revisar/hallazgo.h"

// Reads ./contracubierta.txt of the working folder. Errors for a spine, an
// ISBN or a back text brenilla-imprenta would refuse (its own messages);
// warnings for a thin book, a thick spine and a title with its author too
// long for the spine; notes for a spine too thin for text, a missing ISBN,
// and the sizes the wrap takes.
void RevisarCubierta(const OpcionesCubierta& op, const Respuestas& r, Hallazgos& h);
