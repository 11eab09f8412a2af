// What `ajustar` did to the texts, as a note: the sizes they are set at and
// the ones given opaque black or white to be read.
#pragma once

#include "portada/portada.h"
#include "revisar/hallazgo.h"

void NotaAjuste(const AjusteTextos& a, const Respuestas& r, Hallazgos& h);

// What a warning of a foot text that is still cut adds under `ajustar`: the
// size it would need, past the 60 % it may go down to. Empty without it.
std::string NecesitaTam(const std::optional<AjusteTextos>& a, bool editorial);
