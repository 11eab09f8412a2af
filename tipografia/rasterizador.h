// The FreeType side of a face, used by tipografia/fuente.cpp only: FreeType
// decodes the glyph outlines (simple and composite) in font units, without
// hinting, from the face's own bytes, and rasterises the outlines that the
// program has scaled and placed. Metrics, kerning and the character map are
// the program's own (tipografia/truetype.h).
#pragma once

#include <cstdint>
#include <span>

#include "lienzo/fallo.h"

struct CaraFreeType;

// Opens the font in `bytes` (which must outlive the face) with FreeType's
// TrueType driver, first font of a collection. Fails with "truetype: invalid
// TrueType format: " and FreeType's reason.
Resultado<CaraFreeType*> AbrirCaraFreeType(std::span<const uint8_t> bytes);
void CerrarCaraFreeType(CaraFreeType* cara);
