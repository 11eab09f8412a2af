// Numbers and capitals drawn without a font, for labels that must show
// whatever fonts the working folder has: the ten digits as 3 × 5 bitmaps (the
// contact sheets' row numbers, the preview's badges when no cover font
// loads), and the letters as 5 × 7 capitals with the Spanish accents (the
// preview's names of the rooms).
#pragma once

#include <string_view>

#include "lienzo/color.h"
#include "lienzo/lienzo.h"

// Draws the digits of `cifras` (other characters are skipped, taking no
// room), each bitmap cell an `escala` × `escala` square of `c`, one blank
// cell between digits: the whole is 4 × escala × n − escala wide and
// 5 × escala tall, its top at `arriba`, centred on `centroX`.
void DibujarCifras(Lienzo& l, std::string_view cifras, int centroX, int arriba, int escala, Color c);

// The width and height of `texto` drawn by DibujarLetras at `escala`.
int AnchoLetras(std::string_view texto, int escala);
inline int AltoLetras(int escala) { return 9 * escala; }

// Draws the UTF-8 `texto` in capitals: A–Z (lower case drawn as upper case),
// Á É Í Ó Ú Ü Ñ (and their lower case) with the accent in two rows above the
// letter, the digits, blanks and "-"; each cell an `escala` × `escala`
// square of `c`, one blank column between letters, anything else a blank.
// The whole is AnchoLetras wide and AltoLetras tall (accent rows included),
// its top-left corner at (izquierda, arriba).
void DibujarLetras(Lienzo& l, std::string_view texto, int izquierda, int arriba, int escala, Color c);
