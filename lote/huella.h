// The digest that tells whether a cover was made from the same inputs:
// SHA-256 over the five answers, the bytes of the three fonts and the
// picture's bytes (or, for a folder of pictures, each entry's name and bytes).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/fallo.h"
#include "portada/contrato.h"

// The digests of files already read in this run, keyed by what stat(2) says
// of them (device, inode, size, modification time), so that fonts and
// pictures shared by many rows are read once.
// Set when `ruta` is a FIFO, a socket or a device, none of which a row may
// read (opening one can wait for ever): "RUTA: es una FIFO, no un fichero",
// "... es un socket ...", "... es un dispositivo ...".
std::optional<Fallo> NoEsFichero(const std::string& ruta);

class HuellasFicheros {
 public:
  // The file's SHA-256 in hex. Failures: "open RUTA: reason", "read RUTA:
  // reason", and NoEsFichero's; it never waits for a writer.
  Resultado<std::string> De(const std::string& ruta);

 private:
  std::map<std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t>, std::string> hechas_;
};

// The digest of one row's inputs, in hex (the answers in dialogue order). `fuentes` is the folder with the
// three fonts, `imagen` the picture file or folder, both as paths to open.
// Failures are those of reading the inputs: "open RUTA: reason" for a font or
// picture that is missing or cannot be opened, "read RUTA: reason".
Resultado<std::string> HuellaFila(const Respuestas& respuestas, const std::string& fuentes,
                                  const std::string& imagen, HuellasFicheros& cache);

// The digest of a row that also makes the press PDF: the row's digest and
// the printer's profile's (`perfil`, its SHA-256 in hex; "" for the PDF in
// RGB). Never the row's own digest, so that turning --imprenta on or off, or
// changing the profile, makes the row again.
std::string HuellaConImprenta(const std::string& huella, const std::string& perfil);
