// A cover's thumbnail, for the contact sheets: the page shrunk 16 times,
// each pixel the mean of a 16 × 16 block of its RGB (only whole blocks;
// opacity dropped), the same bytes the sheet gets by decoding the cover.
// The row's child leaves it beside the cover while it still holds the page,
// so that a sheet need not decode the cover again.
//
// The file: "brenilla miniatura 1\n", "ANCHO ALTO\n", the cover's file as it
// was when written, "BYTES INODO SEGUNDOS NANOSEGUNDOS\n" (its size, inode
// and modification time), then ANCHO × ALTO × 3 bytes of RGB, row by row. A
// thumbnail is the cover's only while that file is the one there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "lienzo/lienzo.h"
#include "portada/pagina.h"

inline constexpr int kReduccionMiniatura = 16;
inline constexpr int kAnchoMiniatura = pagAncho / kReduccionMiniatura;  // 155
inline constexpr int kAltoMiniatura = pagAlto / kReduccionMiniatura;    // 219

// The RGB of `pagina`'s thumbnail, kAnchoMiniatura × kAltoMiniatura × 3
// bytes; empty unless `pagina` is of the cover's size.
std::vector<uint8_t> ReducirPagina(const Lienzo& pagina);

// Writes the thumbnail of `pagina` at `ruta` (never through a link) for the
// cover at `portada`, just written from it. Nothing when it cannot: the
// sheet then decodes the cover.
void DejarMiniatura(const Lienzo& pagina, const char* portada, const char* ruta);

// The file's text for `rgb` and the cover's status `st`.
std::string TextoMiniatura(const std::vector<uint8_t>& rgb, const struct stat& st);

// The RGB of a thumbnail file's text, when it is one of the cover whose
// status is `st`; otherwise nothing.
std::optional<std::string_view> LeerMiniatura(std::string_view texto, const struct stat& st);
