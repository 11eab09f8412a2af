// The characters a text's font draws as its missing-glyph box, from the
// lines of that text as its step reported them.
#pragma once

#include <vector>

#include "revisar/hallazgo.h"
#include "revisar/lugares.h"

void RevisarGlifos(const std::vector<const InformeLinea*>& lineas, const Texto& t, Hallazgos& h);
