/*
 * Formats with snprintf, then trims the text; the comma is swapped in last.
 */
#include "base/numero.h"

#include <cstdio>

std::string DecimalConPunto(double v, int decimales) {
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", decimales, v);
  std::string t = b;
  // Without a point the zeros count: "100" must stay as it is.
  if (t.find('.') != std::string::npos) {
    while (t.back() == '0') t.pop_back();
    if (t.back() == '.') t.pop_back();
  }
  if (t == "-0") t = "0";
  return t;
}

std::string Decimal(double v, int decimales) {
  std::string t = DecimalConPunto(v, decimales);
  for (char& c : t)
    if (c == '.') c = ',';
  return t;
}
