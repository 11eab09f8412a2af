/*
 * Sends a message to standard error under the program's name.
 */
#include "lote/aviso.h"

#include <unistd.h>

#include "base/linea_ordenes.h"

void Avisar(std::string_view texto) { Decir(kNombreLote, STDERR_FILENO, texto); }
