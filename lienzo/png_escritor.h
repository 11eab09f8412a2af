// The PNG writer.
//
// The file holds the signature, IHDR, the image data in IDAT chunks and IEND,
// nothing else. IHDR: the surface's size, bit depth 8, colour type 2 (RGB)
// when every pixel is opaque and 6 (RGBA, straight alpha) otherwise, no
// interlace. The rows are filtered with the adaptive choice per row and
// compressed at deflate level 6 as one zlib stream.
//
// The stream is made in bands (see png_taller.h): each band is compressed on
// its own, and the bands are joined into one stream (each band's last block
// is made non-final and an empty stored block is appended, as a sync flush
// would end it). Each band goes into an IDAT chunk of its own. The file is
// the same byte for byte whatever the number of threads.
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"
#include "lienzo/png_taller.h"

// Writes the surface as the file `ruta` (relative to the working directory),
// whole or not at all where it can (see base/fichero_entero.h). Failures: "open
// RUTA: reason" when the file cannot be made or opened (nothing is written),
// "write RUTA: reason" for the first write that fails (the encoding stops
// there), for a failed flush, close or rename, and "write RUTA: cannot
// allocate memory" when not even one thread's memory can be had. `hilos`: the
// threads that filter and compress (the caller's among them); 0 means one for
// each CPU the process may run on; fewer when memory runs short.
//
// With `conforme`, the file is kept only if that says yes: it is asked once,
// before anything at the path is changed for good (before a file written in
// place is cut, else before the new file takes the path), and as soon as the
// writer fails; its failure comes first, the older file then left as it was.
//
// A relative `ruta` is taken from the folder open as `carpeta` instead of the
// working directory, when given: the file, its temporary and the rename all
// go through that descriptor.
Resultado<void> GuardarPng(const std::string& ruta, const Lienzo& lienzo, int hilos = 0,
                           const std::function<Resultado<void>()>& conforme = {}, int carpeta = AT_FDCWD);

// The same file, made in memory (empty if the encoder fails, which only a
// lack of memory can cause).
std::vector<uint8_t> CodificarPng(const Lienzo& lienzo, int hilos = 0);
