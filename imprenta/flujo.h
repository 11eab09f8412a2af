// The raster of the PDF as its image stream holds it.
//
// A PDF image under /FlateDecode with /DecodeParms << /Predictor 15 /Colors N
// /BitsPerComponent 8 /Columns W >> holds PNG-filtered rows in one zlib
// stream: the same bytes the PNG writer puts in IDAT. They are made the same
// way, by the PNG writer's band workshop (lienzo/png_taller.h): the adaptive
// row filter, deflate in 128 bands joined into one stream, on every CPU; the
// bytes are the same whatever the number of threads. The PDF's stream is
// deflated at level 4, not the PNG's 6: some 2 % larger, and about a third
// less of the PDF's CPU time for an RGB page, a fifth for a CMYK one (see
// README's press section).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"

// The deflate level of the PDF's image stream.
inline constexpr int kNivelPdf = 4;

// The zlib stream, whole.
struct FlujoImagen {
  std::vector<uint8_t> bytes;
  int colores = 0;  // samples a pixel: 3 or 4
};

// Where the stream's bytes go as they are made, in order: false stops the
// compression (the sink keeps its own reason).
using VertedorFlujo = std::function<bool(const uint8_t* datos, size_t n)>;

// The surface's rows with `colores` bytes a pixel: 3 takes R, G, B of each
// pixel (the alpha left out), 4 the four samples as they stand (CMYK samples
// kept in a surface's four channels), handed to `verter` band by band as the
// workshop completes them: the zlib header, each band's deflate data at
// level `nivel`, the Adler-32. `hilos` as for GuardarPng (0: one for each CPU). Gives the bytes
// handed on; fails as "write RUTA: cannot allocate memory" with `ruta` for a
// lack of memory, and with an empty Fallo when `verter` said no. With
// `soltar`, the memory of the rows already compressed goes back to the system
// as the stream goes on, so that the two are not held whole at once: the
// surface's pixels are then spent (zeros, or what they were), to be freed.
Resultado<size_t> VerterRaster(Lienzo& lienzo, int colores, int hilos, const std::string& ruta, bool soltar,
                               int nivel, const VertedorFlujo& verter);

// The same stream gathered whole in memory; at the PNG's level its bytes
// are the PNG's IDAT data.
Resultado<FlujoImagen> ComprimirRaster(Lienzo& lienzo, int colores, int hilos, const std::string& ruta,
                                       bool soltar = false, int nivel = kNivelPdf);
