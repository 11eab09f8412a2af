/*
 * Writes a Valor tree as JSON by appending to one string. EscribirJson picks the form from `tipo`,
 * reads the member that goes with it, and calls itself for list elements and object fields. Texts
 * and field names alike go through CadenaJson for quoting.
 */
#include "revisar/valor.h"

#include <cmath>
#include <cstdio>

#include "tipografia/utf8.h"

std::string CadenaJson(std::string_view s) {
  std::string r = "\"";
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Tested first: a stray byte of 0x80 or more would otherwise reach the last branch and be
    // copied raw.
    if (p.invalido()) {
      r += "\xEF\xBF\xBD";
    } else if (c == '"' || c == '\\') {
      r += '\\';
      r += static_cast<char>(c);
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '\r') {
      r += "\\r";
    } else if (c == '\t') {
      r += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      r += b;
    } else {
      // A multi-byte character is copied whole; its first byte is above 0x7F, so no escape above
      // matches it.
      r.append(s.substr(i, p.largo));
    }
    i += p.largo;
  }
  r += '"';
  return r;
}

void EscribirJson(std::string& salida, const Valor& v) {
  switch (v.tipo) {
    case Valor::entero:
      salida += std::to_string(v.i);
      return;
    case Valor::real: {
      if (!std::isfinite(v.d)) {
        salida += "null";
        return;
      }
      // Four decimals, no trailing zeros (2.5, 3); below 0.01, six
      // significant digits (2.00455e-05).
      char b[64];
      // Four decimals would turn 0.00002 into 0; a true zero is kept out of this branch.
      if (v.d != 0 && std::fabs(v.d) < 0.01) {
        std::snprintf(b, sizeof b, "%.6g", v.d);
        salida += b;
        return;
      }
      salida += DecimalConPunto(v.d, 4);
      return;
    }
    case Valor::texto:
      salida += CadenaJson(v.s);
      return;
    case Valor::logico:
      salida += v.b ? "true" : "false";
      return;
    case Valor::lista:
      salida += '[';
      for (size_t k = 0; k < v.elementos.size(); ++k) {
        if (k) salida += ", ";
        EscribirJson(salida, v.elementos[k]);
      }
      salida += ']';
      return;
    case Valor::objeto:
      salida += '{';
      for (size_t k = 0; k < v.campos.size(); ++k) {
        if (k) salida += ", ";
        salida += CadenaJson(v.campos[k].first);
        salida += ": ";
        EscribirJson(salida, v.campos[k].second);
      }
      salida += '}';
      return;
  }
}
