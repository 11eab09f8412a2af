// Running the built program as a user would: in a working directory, with
// answers on standard input, capturing both output streams and the status.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

struct Ejecucion {
  std::string salida;   // standard output
  std::string errores;  // standard error
  int estado = -1;      // exit status, or -1 when ended by a signal
  int senal = 0;        // the signal that ended it, if any
  // Its peak resident memory in kilobytes (getrusage's ru_maxrss). Linux
  // counts the pages the child had before exec, a copy of this process's
  // own at the fork: a test that reads it keeps itself small when it runs.
  long picoKB = 0;
};

struct OpcionesEjecucion {
  // Run without root's power over file modes. As root: as the user nobody
  // (uid/gid 65534), from a copy of the program in a folder nobody can
  // reach; as anyone else: as that user, whom the modes bind already.
  bool sinPrivilegios = false;
  // The working folder's mode, set once the program is in it: a folder that
  // cannot be searched can still be its working folder.
  std::optional<mode_t> modoCarpeta;
  size_t limiteMemoria = 0;      // RLIMIT_AS in bytes, 0 = none
  bool cerrarSalida = false;     // standard output is a pipe whose reader is gone
  bool entradaCerrada = false;   // standard input cannot be read (fd closed)
  const char* salidaHacia = nullptr;  // standard output goes to this file instead of a pipe
  const char* programa = nullptr;  // default: the built program
  std::vector<std::string> argumentos;  // after the program's name
};

// Runs the program in `carpeta` with `entrada` as its standard input.
Ejecucion Ejecutar(const std::string& carpeta, const std::string& entrada,
                   const OpcionesEjecucion& opciones = {});

// The path of the built program.
const char* RutaPrograma();

// A copy of `programa` that the user nobody can run, for a build folder
// where only root can go (a clone under /root): in a folder of its own under
// the temporary folder, made once for each program and removed when the
// tests end.
const std::string& CopiaParaNadie(const std::string& programa);

// True when the tests are built with AddressSanitizer (address-space limits
// then cannot be used).
bool ConSanitizadores();

// The program's lines on standard output around the encoding: before it, and
// after a cover is written.
inline const std::string kProgreso = "Generando Brenilla. Espere por favor....\n";
inline const std::string kCierre = "Se ha generado 'brenilla.png\n";

// Whether `s` ends with `fin`.
inline bool TerminaCon(std::string_view s, std::string_view fin) { return s.ends_with(fin); }
