// The numbers and texts a finding carries, and their JSON form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numero.h"

// A JSON value: a whole number, a real number, a text, a truth value, a list
// or an object (its fields in order).
struct Valor {
  enum Tipo : uint8_t { entero, real, texto, logico, lista, objeto } tipo = entero;
  int64_t i = 0;
  double d = 0;
  std::string s;
  bool b = false;
  std::vector<Valor> elementos;
  std::vector<std::pair<std::string, Valor>> campos;

  Valor() = default;
  Valor(int v) : tipo(entero), i(v) {}
  Valor(long v) : tipo(entero), i(v) {}
  Valor(long long v) : tipo(entero), i(v) {}
  Valor(unsigned long v) : tipo(entero), i(static_cast<int64_t>(v)) {}
  Valor(unsigned long long v) : tipo(entero), i(static_cast<int64_t>(v)) {}
  Valor(double v) : tipo(real), d(v) {}
  Valor(std::string v) : tipo(texto), s(std::move(v)) {}
  Valor(const char* v) : tipo(texto), s(v) {}
  Valor(bool v) : tipo(logico), b(v) {}
  Valor(std::vector<Valor> v) : tipo(lista), elementos(std::move(v)) {}

  static Valor Objeto(std::vector<std::pair<std::string, Valor>> c) {
    Valor v;
    v.tipo = objeto;
    v.campos = std::move(c);
    return v;
  }
};

// `v` as JSON on one line. Texts come out as valid UTF-8 whatever their
// bytes: a byte that begins no valid sequence becomes U+FFFD; control
// characters, quotes and backslashes are escaped. Real numbers are written
// with up to 4 decimals (below 0.01 with 6 significant digits); a NaN or an
// infinity as null.
void EscribirJson(std::string& salida, const Valor& v);

// A JSON string literal for `s`, as above.
std::string CadenaJson(std::string_view s);
