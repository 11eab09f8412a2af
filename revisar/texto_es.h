// Spanish wording shared by the report's lines: numbers with a decimal comma,
// answers shown so that every byte can be seen, lists joined with "y".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/numero.h"

// An answer or a line as the report shows it, between « and »: control
// characters as \r, \t or \xNN, bytes that are not UTF-8 as \xNN; cut after
// `maximo` characters with "…".
std::string Cita(std::string_view s, size_t maximo = 60);
// A line of a block, whole up to `maximo` characters; past that its first
// and last characters, `maximo` in all, around "…", so that both ends of the
// line (where it breaks) can be seen.
std::string CitaLinea(std::string_view s, size_t maximo = 200);

// "a", "a y b", "a, b y c".
std::string Enumerar(const std::vector<std::string>& partes);

// "U+00F1".
std::string NombrePunto(char32_t c);
