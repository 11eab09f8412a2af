// Reading a whole file into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/fallo.h"

// Which step of LeerFichero failed.
enum class PasoLectura { abrir, leer };

// Opens `ruta` for reading, reads it to its end and closes it (in every case).
// On failure `*donde` (when given) says whether opening or reading failed; a
// folder opens and then fails to read ("read RUTA: is a directory").
Resultado<std::vector<uint8_t>> LeerFichero(const std::string& ruta, PasoLectura* donde = nullptr);
