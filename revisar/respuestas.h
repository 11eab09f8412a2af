// The checks of the answers themselves: carriage returns left by CR LF line
// ends, the colour letter, and bytes that are not UTF-8.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "portada/contrato.h"
#include "revisar/hallazgo.h"

// With `casa`, the house colour given in place of the colour answer.
void RevisarRespuestas(const Respuestas& r, Hallazgos& h, const Color* casa = nullptr);

// Bytes that are not UTF-8 in the four texts, and how each drawn text shows
// them: `dibujadas` holds each text's lines as the steps reported them, by
// its key (none when its font failed).
void RevisarUtf8(const Respuestas& r, const std::map<std::string, std::vector<const InformeLinea*>>& dibujadas,
                 Hallazgos& h);
