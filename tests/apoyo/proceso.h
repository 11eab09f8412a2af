// Running the built program as a user would: in a working directory, with
// answers on standard input, capturing both output streams and the status.
#pragma once

#include <string>
#include <sys/types.h>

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
  bool sinPrivilegios = false;   // run as the user "nobody" (uid/gid 65534)
  size_t limiteMemoria = 0;      // RLIMIT_AS in bytes, 0 = none
  bool cerrarSalida = false;     // standard output is a pipe whose reader is gone
  bool entradaCerrada = false;   // standard input cannot be read (fd closed)
  const char* salidaHacia = nullptr;  // standard output goes to this file instead of a pipe
  const char* programa = nullptr;  // default: the built program
};

// Runs the program in `carpeta` with `entrada` as its standard input.
Ejecucion Ejecutar(const std::string& carpeta, const std::string& entrada,
                   const OpcionesEjecucion& opciones = {});

// The path of the built program.
const char* RutaPrograma();

// True when the tests are built with AddressSanitizer (address-space limits
// then cannot be used).
bool ConSanitizadores();
