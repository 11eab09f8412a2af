// Numbers and capitals drawn without a font, for labels that must show
// whatever fonts the working folder has: the ten digits as 3 × 5 bitmaps (the
// contact sheets' row numbers, the preview's badges when no cover font
// loads); the letters as 5 × 7 capitals with the Spanish accents (the
// preview's names of the rooms); and whole labels at 3 × 5, letters, digits
// and a little punctuation (the contact sheets' titles, legends and tiles).
#pragma once

#include <string>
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

// Labels of any UTF-8 text: letters drawn as capitals (the Spanish accented
// ones as their bare letter, Ñ with its bar, ¿ and ¡ their own), digits,
// blanks and - _ . , : ; / ( ) + ' # as themselves, anything else (invalid
// bytes too) as one "?". Every character takes 4 × escala across; the label
// is that times n, less escala, wide and 5 × escala tall.
int AnchoRotulo(std::string_view texto, int escala);
// Draws `texto` so, its left edge at `izquierda`, its top at `arriba`.
void DibujarRotulo(Lienzo& l, std::string_view texto, int izquierda, int arriba, int escala, Color c);
// `texto` cut, at a character, to what fits in `ancho` pixels at `escala`,
// ending in ".." when cut.
std::string RotuloQueCabe(std::string_view texto, int ancho, int escala);
