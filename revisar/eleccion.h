// The picture brenilla would draw: imagen.png, or every entry of imagenes/
// that the random draw could pick, loaded as brenilla loads it.
#pragma once

#include <cstddef>
#include <fcntl.h>
#include <string>
#include <vector>

#include "revisar/hallazgo.h"

struct Eleccion {
  std::string fichImagen;  // the picture painted; empty when none can be
  // From a folder: the entries that load after fichImagen (the first few of
  // them), and how many of those loaded to see load, fichImagen among them.
  std::vector<std::string> otras;
  size_t cargan = 0;
};

// Tells what stops the draw or some of its picks, and notes the draw itself,
// in the working folder open as `carpeta` (AT_FDCWD: the working directory).
Eleccion RevisarEleccion(Hallazgos& h, int carpeta = AT_FDCWD);

// Whether `ruta` (links followed; a relative one taken from the folder open
// as `carpeta`) is a FIFO: opening it to read waits for a writer, so the
// review loads no FIFO, picture or font.
bool EsFifo(const std::string& ruta, int carpeta = AT_FDCWD);
