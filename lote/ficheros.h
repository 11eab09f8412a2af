// The files brenilla-lote reads and replaces.
#pragma once

#include <string>
#include <string_view>

#include "base/fallo.h"

// The file's contents (up to 16 MiB), or "" when it cannot be read.
std::string LeerTexto(const std::string& ruta);

// Writes `texto` at `ruta` whole or not at all (base/fichero_entero.h).
Resultado<void> EscribirTexto(const std::string& ruta, std::string_view texto);

// True when the file at `ruta` is a whole PNG: a regular file that starts
// with the PNG signature and ends with the IEND chunk.
bool PortadaEntera(const std::string& ruta);

// `ruta` inside `carpeta` unless it is absolute (or `carpeta` is "" or ".").
std::string Unir(const std::string& carpeta, const std::string& ruta);
