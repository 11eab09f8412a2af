// The checks of the two wrapped blocks, on the steps' reports: the title
// against its band, the subtitle against the room between the top bar and
// the band, and the lines of either that are too wide or empty.
#pragma once

#include "revisar/hallazgo.h"
#include "tipografia/ajuste.h"

void RevisarTitulo(const InformeBloque& b, Hallazgos& h);
void RevisarSubtitulo(const InformeBloque& b, Hallazgos& h);
