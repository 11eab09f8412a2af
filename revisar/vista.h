// The preview: the painted cover at a quarter of its size, with the review's
// findings drawn over it.
#pragma once

#include <fcntl.h>
#include <string>

#include "base/fallo.h"
#include "lienzo/lienzo.h"
#include "revisar/revision.h"

inline constexpr int vistaAncho = 620, vistaAlto = 877;  // the page over 4, each way

// The page scaled to 620 × 877, each pixel the rounded mean of a 4 × 4 block.
Resultado<Lienzo> Reducir(const Lienzo& pagina);

// The preview of `r` over `pagina` (the page the review painted): the band
// (cyan), the subtitle's room (green) and the picture's room (magenta)
// outlined; what is cut, hidden or outside its box filled in translucent red;
// each missing glyph boxed in orange; each finding that has a place marked
// with its number on a badge (red for errors, orange for warnings, blue for
// notes); a red frame round the whole when the cover would not be made. The
// numbers are in the first of the cover's fonts that loads from the working
// folder open as `carpeta` (AT_FDCWD: the working directory).
Resultado<Lienzo> HacerVista(const Revision& r, const Lienzo& pagina, int carpeta = AT_FDCWD);

// HacerVista written as a PNG at `ruta` by the program's own writer (`ruta`
// as the command line names it, from the working directory).
Resultado<void> EscribirVista(const Revision& r, const Lienzo& pagina, const std::string& ruta, int carpeta = AT_FDCWD);
