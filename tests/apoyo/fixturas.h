// The fixture fonts of tests/fuentes/ (made by tests/fuentes/hacer_fuentes.py).
#pragma once

#include <string>

inline std::string Fixtura(const std::string& nombre) {
  return std::string(BRENILLA_FUENTES_PRUEBA) + "/fuentes/" + nombre;
}
