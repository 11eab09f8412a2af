// Decoding PNG pictures with libpng.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lienzo/imagen.h"

// Decodes the whole PNG in bytes[0, n) (signature included; the caller's
// memory is only read). Every colour type and depth, interlaced or not; only
// IHDR, PLTE, tRNS, IDAT and IEND are interpreted, every other chunk is passed
// over once its checksum has been checked, up to and including IEND. Palettes,
// grey of 1, 2 and 4 bits (× 255, 85, 17) and tRNS are expanded; 16-bit
// samples stay 16-bit; no gamma or colour profile is applied.
// Failures: "png: invalid format: " or "png: unsupported feature: " and
// libpng's words, "unexpected EOF", or the size limits' text.
Resultado<Imagen> DecodificarPng(const uint8_t* bytes, size_t n, const LimitesImagen& limites);
