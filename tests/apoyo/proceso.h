// Running the built program as a user would: in a working directory, with
// answers on standard input, capturing both output streams and the status.
#pragma once

#include <chrono>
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
  bool agotado = false;  // still running at Recoger's time limit, and killed then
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
  // Descriptors closed as the program starts, bit k for descriptor k (0, 1
  // or 2): the files it opens then take their numbers, and what it writes
  // there is lost.
  int cerrados = 0;
  // Its three standard streams on a new pseudo-terminal of its own session,
  // `columnas` wide (0: one that gives no width); `salida` is all the
  // terminal shows, standard error too, with the line ends it makes.
  bool terminal = false;
  unsigned short columnas = 0;
  bool grupoPropio = false;  // in a process group of its own, killed whole at Recoger's time limit
  bool sinHup = false;       // SIGHUP ignored, as nohup starts it
  std::vector<std::string> sinVariables;  // environment variables taken away ("COLUMNS")
};

// A program started by Lanzar, not yet collected.
struct Lanzado {
  pid_t pid = -1;  // -1: it could not be started
  int entrada = -1, salida = -1, errores = -1;  // this side's ends (-1: none)
  std::string porEscribir;                      // what its standard input is still to be given
  bool grupo = false;                           // it leads a process group of its own
};

// Starts the program in `carpeta` with `entrada` to be its standard input.
Lanzado Lanzar(const std::string& carpeta, const std::string& entrada, const OpcionesEjecucion& opciones = {});

// Gives it its input and takes its outputs until it has closed them, then
// its end. With `limite`, once that long has passed it is killed (its group
// with grupoPropio) and `agotado` set.
Ejecucion Recoger(Lanzado& l, std::chrono::milliseconds limite = std::chrono::milliseconds::zero());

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
