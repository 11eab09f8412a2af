/*
 * Builds the text for a failed system call: ENOENT from "open" on "a.png" gives "open a.png: no
 * such file or directory".
 */
#include "base/fallo.h"

#include <cctype>
#include <cstring>

std::string RazonSistema(int err) {
  std::string razon = std::strerror(err);
  // tolower accepts only unsigned char values or EOF.
  if (!razon.empty())
    razon[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(razon[0])));
  return razon;
}

Fallo FalloSistema(std::string_view operacion, std::string_view ruta, int err) {
  std::string texto;
  texto.reserve(operacion.size() + ruta.size() + 40);
  texto.append(operacion).append(" ").append(ruta).append(": ").append(RazonSistema(err));
  return Fallo{std::move(texto)};
}
