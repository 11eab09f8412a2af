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
//
// A pool of threads shares the work: first one pass over the rows (is the
// page opaque, which rows repeat the one above), then the bands, filtered and
// compressed, written in band order as they complete. The cut into bands is
// fixed, so the file is the same byte for byte whatever the number of
// threads. Memory beyond the surface: per thread a compressor, a band of
// filtered rows and scratch rows (about 1.1 MB in all for a cover), plus the
// compressed bands not yet written (fewer than two per thread); a band's
// compressed bytes are freed once they are written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"

// Writes the surface at `ruta` (relative to the working directory): opened for
// reading and writing, created with permission bits 0666 (less the umask) or
// cut to length zero. Failures: "open RUTA: reason" when the file cannot be
// opened (nothing is written), "write RUTA: reason" for the first write that
// fails (the encoding stops there; what was written stays) and for a failed
// close. The file is closed in every case. `hilos`: the threads that filter
// and compress (the caller's among them); 0 means one for each CPU the process
// may run on. Never more than there are bands, nor more than 16 (to bound the
// memory).
Resultado<void> GuardarPng(const std::string& ruta, const Lienzo& lienzo, int hilos = 0);

// The same file, made in memory (empty if the encoder fails, which only a
// lack of memory can cause).
std::vector<uint8_t> CodificarPng(const Lienzo& lienzo, int hilos = 0);

// The cut into bands, the same on every machine: a surface of `alto` rows has
// BandasPng(alto) bands (128, or one a row when it has fewer rows); band k
// holds rows [FilaInicialBanda(alto, k), FilaInicialBanda(alto, k + 1)).
int BandasPng(int alto);
int FilaInicialBanda(int alto, int k);

// The CPUs this process may run on (its affinity mask), at least 1.
int CpusDisponibles();
