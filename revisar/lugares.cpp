/*
 * Words a box's rows and columns inclusively, hence each − 1.
 */
#include "revisar/lugares.h"

#include <string>

std::string FilasDe(const Caja& c) { return "filas " + Filas(c.y0, c.y1 - 1); }
std::string ColumnasDe(const Caja& c) { return "columnas " + Filas(c.x0, c.x1 - 1); }
