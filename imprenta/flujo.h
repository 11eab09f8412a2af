// The raster of the PDF as its image stream holds it.
//
// A PDF image under /FlateDecode with /DecodeParms << /Predictor 15 /Colors N
// /BitsPerComponent 8 /Columns W >> holds PNG-filtered rows in one zlib
// stream: the same bytes the PNG writer puts in IDAT. They are made the same
// way, by the PNG writer's band workshop (lienzo/png_taller.h): the adaptive
// row filter, deflate level 6 in 128 bands joined into one stream, on every
// CPU; the bytes are the same whatever the number of threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"

// The zlib stream, whole.
struct FlujoImagen {
  std::vector<uint8_t> bytes;
  int colores = 0;  // samples a pixel: 3 or 4
};

// The surface's rows with `colores` bytes a pixel: 3 takes R, G, B of each
// pixel (the alpha left out), 4 the four samples as they stand (CMYK samples
// kept in a surface's four channels). `hilos` as for GuardarPng (0: one for
// each CPU). Fails only for a lack of memory, as "write RUTA: cannot allocate
// memory" with `ruta`. With `soltar`, the memory of the rows already
// compressed goes back to the system as the compressed data grows, so that
// the two are not held whole at once: the surface's pixels are then spent
// (zeros, or what they were), to be freed.
Resultado<FlujoImagen> ComprimirRaster(Lienzo& lienzo, int colores, int hilos, const std::string& ruta,
                                       bool soltar = false);
