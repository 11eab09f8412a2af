// Whether brenilla could write its cover in the current folder.
#pragma once

#include <fcntl.h>
#include <optional>

#include "base/fallo.h"

// The failure brenilla would meet writing "brenilla.png" in the current
// folder by the rules of base/fichero_entero.h ("open brenilla.png: is a
// directory", "... permission denied", "... read-only file system"; "write
// brenilla.png: no space left on device" for the full device), or none.
// Creates, changes and leaves nothing. The folder is the one open as
// `carpeta` (AT_FDCWD: the working directory), here and below.
std::optional<Fallo> FalloAlEscribirPortada(int carpeta = AT_FDCWD);

// Whether "brenilla.png" (links followed) is a FIFO: brenilla opens it and
// then waits, once the pipe is full, for someone to read the cover.
bool PortadaEsFifo(int carpeta = AT_FDCWD);
