// Whether brenilla could write its cover in the current folder.
#pragma once

#include <optional>

#include "base/fallo.h"

// The failure brenilla would meet writing "brenilla.png" in the current
// folder by the rules of base/fichero_entero.h ("open brenilla.png: is a
// directory", "... permission denied", "... read-only file system"; "write
// brenilla.png: no space left on device" for the full device), or none.
// Creates, changes and leaves nothing.
std::optional<Fallo> FalloAlEscribirPortada();

// Whether "brenilla.png" (links followed) is a FIFO: brenilla opens it and
// then waits, once the pipe is full, for someone to read the cover.
bool PortadaEsFifo();
