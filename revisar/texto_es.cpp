#include "revisar/texto_es.h"

#include <cmath>
#include <cstdio>

#include "base/numero.h"
#include "tipografia/utf8.h"

std::string Cita(std::string_view s, size_t maximo) {
  std::string r = "«";
  size_t caracteres = 0;
  for (size_t i = 0; i < s.size();) {
    if (caracteres == maximo) {
      r += "…";
      break;
    }
    const PuntoCodigo p = LeerPunto(s, i);
    const unsigned char c = static_cast<unsigned char>(s[i]);
    char b[8];
    if (p.invalido()) {
      std::snprintf(b, sizeof b, "\\x%02X", c);
      r += b;
    } else if (c == '\r') {
      r += "\\r";
    } else if (c == '\t') {
      r += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(b, sizeof b, "\\x%02X", c);
      r += b;
    } else {
      r.append(s.substr(i, p.largo));
    }
    i += p.largo;
    ++caracteres;
  }
  return r + "»";
}

std::string Enumerar(const std::vector<std::string>& partes) {
  std::string r;
  for (size_t i = 0; i < partes.size(); ++i) {
    if (i > 0) r += i + 1 == partes.size() ? " y " : ", ";
    r += partes[i];
  }
  return r;
}

std::string NombrePunto(char32_t c) {
  char b[16];
  std::snprintf(b, sizeof b, "U+%04X", static_cast<unsigned>(c));
  return b;
}
