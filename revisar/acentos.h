// Accents kept apart from their letters: decomposed text (as copied from some
// PDFs and from macOS) gives a letter and then a combining mark, which the
// cover draws as two glyphs, the letter whole ("i" with its dot) and the mark
// over it.
#pragma once

#include <string>

#include "portada/contrato.h"
#include "revisar/hallazgo.h"

// The one code point that `base` followed by the combining mark `marca`
// composes to in Latin text ("i" + U+0301 is "í"), or 0 when there is none in
// the table.
char32_t Compuesta(char32_t base, char32_t marca);

// One warning for each of the four texts that has combining marks
// (U+0300–U+036F) after a letter.
void RevisarAcentos(const Respuestas& r, Hallazgos& h);
