// The page's size: A4 at 300 pixels per inch. Plain constants, for the parts
// that place the page without composing it.
#pragma once

inline constexpr int pagAncho = 2480;
inline constexpr int pagAlto = 3508;
inline constexpr int pppPagina = 300, anchoMm = 210, altoMm = 297;
