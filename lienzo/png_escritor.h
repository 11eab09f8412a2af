// The PNG writer.
//
// The file holds the signature, IHDR, the image data in IDAT chunks and IEND,
// nothing else. IHDR: the surface's size, bit depth 8, colour type 2 (RGB)
// when every pixel is opaque and 6 (RGBA, straight alpha) otherwise, no
// interlace. The rows are filtered with the adaptive choice per row and
// compressed at deflate level 6 as one zlib stream.
//
// The stream is made in bands: the filtered rows are cut into a fixed number
// of bands of rows, each band is compressed on its own, and the bands are
// joined into one stream (each band's last block is made non-final and an
// empty stored block is appended, as a sync flush would). Each band goes into
// an IDAT chunk of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/fallo.h"
#include "lienzo/lienzo.h"

// Writes the surface at `ruta` (relative to the working directory): opened for
// reading and writing, created with permission bits 0666 (less the umask) or
// cut to length zero. Failures: "open RUTA: reason" when the file cannot be
// opened (nothing is written), "write RUTA: reason" for the first write that
// fails (the encoding stops there; what was written stays) and for a failed
// close. The file is closed in every case.
Resultado<void> GuardarPng(const std::string& ruta, const Lienzo& lienzo);

// The same file, made in memory.
std::vector<uint8_t> CodificarPng(const Lienzo& lienzo);
