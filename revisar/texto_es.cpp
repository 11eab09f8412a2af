/*
 * Turns raw text into the wording of the report. Cita and CitaLinea count the characters with
 * Caracteres, then copy a range of them through Tramo, which hands each to Escapar. The walks
 * advance by the length LeerPunto gives, so a cut falls between characters, not inside one.
 * Enumerar and NombrePunto stand apart and just format.
 */
#include "revisar/texto_es.h"

#include <cmath>
#include <cstdio>

#include "base/numero.h"
#include "tipografia/utf8.h"

namespace {

// One character as the report shows it.
void Escapar(std::string_view s, size_t i, const PuntoCodigo& p, std::string& r) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  char b[8];
  if (p.invalido() || (c < 0x20 && c != '\r' && c != '\t') || c == 0x7F) {
    std::snprintf(b, sizeof b, "\\x%02X", c);
    r += b;
  } else if (c == '\r') {
    r += "\\r";
  } else if (c == '\t') {
    r += "\\t";
  } else {
    r.append(s.substr(i, p.largo));
  }
}

// The characters of `s` from the `desde`-th to before the `hasta`-th, shown.
std::string Tramo(std::string_view s, size_t desde, size_t hasta) {
  std::string r;
  size_t n = 0;
  for (size_t i = 0; i < s.size() && n < hasta; ++n) {
    const PuntoCodigo p = LeerPunto(s, i);
    if (n >= desde) Escapar(s, i, p, r);
    i += p.largo;
  }
  return r;
}

size_t Caracteres(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += LeerPunto(s, i).largo;
  return n;
}

}  // namespace

std::string Cita(std::string_view s, size_t maximo) {
  const size_t n = Caracteres(s);
  return "«" + Tramo(s, 0, maximo) + (n > maximo ? "…" : "") + "»";
}

std::string CitaLinea(std::string_view s, size_t maximo) {
  const size_t n = Caracteres(s);
  if (n <= maximo) return "«" + Tramo(s, 0, n) + "»";
  // With an odd limit the tail gets the extra character: a `maximo` of 5 shows 2, then 3.
  const size_t cabeza = maximo / 2, cola = maximo - cabeza;
  return "«" + Tramo(s, 0, cabeza) + "…" + Tramo(s, n - cola, n) + "»";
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
  // At least four digits, more when needed: 0xF1 gives U+00F1, 0x1F600 gives U+1F600.
  std::snprintf(b, sizeof b, "U+%04X", static_cast<unsigned>(c));
  return b;
}
