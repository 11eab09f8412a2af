// One run at a time for each output folder and part: a lock file held with
// flock(2) for as long as the run lasts, holding the number of the process
// that holds it.
#pragma once

#include <string>

#include "base/fallo.h"

// Takes the lock at `ruta` (made when missing; never through a link) and
// writes this process's number in it. Gives its descriptor, to be left open
// until the process ends (children do not inherit it). When another process
// holds it: "otra ejecución (proceso N) trabaja ya en `donde`".
Resultado<int> TomarCerrojo(const std::string& ruta, const std::string& donde);
