// Numbers drawn without a font: the ten digits as 3 × 5 bitmaps, for labels
// that must show whatever fonts the working folder has (the contact sheets'
// row numbers, the preview's badges when no cover font loads).
#pragma once

#include <string_view>

#include "lienzo/color.h"
#include "lienzo/lienzo.h"

// Draws the digits of `cifras` (other characters are skipped, taking no
// room), each bitmap cell an `escala` × `escala` square of `c`, one blank
// cell between digits: the whole is 4 × escala × n − escala wide and
// 5 × escala tall, its top at `arriba`, centred on `centroX`.
void DibujarCifras(Lienzo& l, std::string_view cifras, int centroX, int arriba, int escala, Color c);
