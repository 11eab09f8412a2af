// Decoding PNG pictures with libpng.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fichero.h"
#include "lienzo/imagen.h"

// Decodes the PNG that `flujo` gives (signature included), handing the rows
// to `destino` as they are decoded: top down, or for an Adam7 picture pass
// by pass, each row of a pass with its own pixels at their own spacing.
// Rows are inflated down to the last one the destination's window needs
// (for Adam7, every pass before the last, and the last down to that row);
// past them the rest of the chunks is walked without inflating
// (lienzo/recorrido_png.h). Every checksum is checked, up to and including
// IEND, whatever part the destination wants. Every colour type and depth; only
// IHDR, PLTE, tRNS, IDAT and IEND are interpreted, every other chunk is passed
// over once its checksum has been checked, up to and including IEND. Palettes,
// grey of 1, 2 and 4 bits (× 255, 85, 17) and tRNS are expanded; 16-bit
// samples stay 16-bit; no gamma or colour profile is applied.
// Failures: "png: invalid format: " or "png: unsupported feature: " and
// libpng's words, "unexpected EOF", or the size limits' text.
Resultado<void> LeerPng(FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino);
