// Decoding JPEG pictures with libjpeg-turbo.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/fichero.h"
#include "lienzo/imagen.h"

// Decodes the JPEG that `flujo` gives, handing `destino` the rows of the part
// it wants as they are decoded, top down, each row from the first column of
// the block that holds the window's first column (a row may begin before
// the window and end after it). A file of one scan is decoded down to the
// window's last row and walked from there to its end of image, not decoded
// (lienzo/recorrido_jpeg.h); a file of several scans (progressive) is read
// whole, every scan through, before its first row.
// Baseline, extended sequential and progressive, 8-bit samples.
// - One component gives gris8.
// - Three components give rgb8: stored as RGB when there is no JFIF (APP0)
//   marker and either an Adobe (APP14) marker with transform 0 or the
//   component names 'R', 'G', 'B'; otherwise YCbCr, converted (JFIF, full
//   range) with each chroma sample repeated over its block, not interpolated.
// - Four components (CMYK or YCCK) give tinta8, ink = 255 − stored value.
// Other application markers (profiles, orientation) change nothing and no
// warning is printed. Failures: "invalid JPEG format: " or
// "unsupported JPEG feature: " and libjpeg's words; "unexpected EOF" when the
// content ends early (a cut picture is never half drawn); the size limits'
// text; more than 100 scans is refused. The walk below the window fails
// with libjpeg's words for the same markers out of place, and with
// "Corrupt JPEG data: 64 zero bytes in a row" and "Corrupt JPEG data:
// extraneous bytes after the end of image".
Resultado<void> LeerJpeg(FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino);
