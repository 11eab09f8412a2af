// Numbers as the programs write them: a fixed number of decimals at most, no
// trailing zeros, no bare point, -0 as 0.
#pragma once

#include <string>

// 2.50 → "2.5", 3.0 → "3" (`decimales` at most).
std::string DecimalConPunto(double v, int decimales);

// The same with a decimal comma, as Spanish writes it: 2.5 → "2,5", 33.64 →
// "33,6" (one decimal by default).
std::string Decimal(double v, int decimales = 1);
