#include "lote/aviso.h"

#include <string>
#include <unistd.h>

#include "base/fichero.h"

void Avisar(std::string_view texto) {
  std::string linea = "brenilla-lote: ";
  linea += texto;
  linea.push_back('\n');
  EscribirEntero(STDERR_FILENO, linea);
}
