// One run at a time for each output folder and part: a lock file held with
// flock(2) for as long as the run lasts, holding the number of the process
// that holds it, the machine it runs on and the CPUs its children may use,
// so that the runs that share a machine can split its CPUs between them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fallo.h"

// Takes the lock at `ruta` (made when missing; never through a link) and
// writes this process's number and machine in it. Gives its descriptor, to
// be left open until the process ends (children do not inherit it). When
// another process holds it: "otra ejecución (proceso N) trabaja ya en
// `donde`". Taken in turn with the other locks of its folder (Turno).
Resultado<int> TomarCerrojo(const std::string& ruta, const std::string& donde);

// What a lock file says.
struct Ocupante {
  long pid = 0;
  std::string maquina;    // EstaMaquina() of the process that holds it
  std::vector<int> cpus;  // the CPUs its children run on; empty: not said yet
};

// The lock file's text: "PID\nmaquina MAQUINA\ncpus LISTA\n", LISTA as in
// 0-4,7,9-10 (no cpus line without CPUs).
std::string TextoCerrojo(const Ocupante& o);

// The same read back. Lines it does not know are skipped; a CPU list that is
// not one (or names a CPU past 65535) gives no CPUs.
Ocupante LeerCerrojo(std::string_view texto);

// This machine, as the lock files name it: its host name and the running
// kernel's boot id, so that two machines of one name (pods on different
// nodes, say) are told apart.
std::string EstaMaquina();

// The runs whose locks are in `carpeta` (its files named cerrojo-*) and held
// now, but `propio`'s (a file name there): each lock's name and what it
// says, by name. A lock no one holds (its process gone) is left out. Call it
// within a Turno, so that no run is refused its lock while this looks.
std::vector<std::pair<std::string, Ocupante>> Ocupantes(const std::string& carpeta, const std::string& propio);

// While it lives, the locks of `carpeta` are looked at and taken by one
// process at a time: SALIDA/.lote/turno, held with flock. A turn that cannot
// be had within `espera` (a process stopped while it held it) is gone
// without: a turn only keeps the choice tidy, never a run from going on.
class Turno {
 public:
  explicit Turno(const std::string& carpeta, std::chrono::milliseconds espera = std::chrono::seconds(1));
  ~Turno();
  Turno(const Turno&) = delete;
  Turno& operator=(const Turno&) = delete;

 private:
  int fd_ = -1;
};
