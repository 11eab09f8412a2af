// Loading the cover picture: the first bytes pick the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/fallo.h"
#include "lienzo/imagen.h"

// Loads the picture at `ruta`: opens it ("open RUTA: reason" when it cannot),
// reads its first bytes, which decide the format: 89 50 4E 47 0D 0A 1A 0A is
// PNG, FF D8 is JPEG; anything else, an empty file or one that cannot be read
// (a folder) gives "image: unknown format" at once. A PNG or a JPEG is read on
// to its end (more than kMaximoFichero bytes fail as "read RUTA: file too
// large") and decoded; decoding failures carry the decoder's text
// (DecodificarImagen). The file is closed in every case. With `formato`, sets
// it to "PNG" or "JPEG" once the signature is known.
Resultado<Imagen> CargarImagen(const std::string& ruta, const char** formato = nullptr);

// Decodes a whole PNG or JPEG held in memory; `bytes` stays the caller's.
// Failures begin "png: invalid format: ", "png: unsupported feature: ",
// "invalid JPEG format: ", "unsupported JPEG feature: ", or are
// "unexpected EOF" (the content ends early) or "image: unknown format".
Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites = {});
