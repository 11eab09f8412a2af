// Running the programs that make and review each cover: never through a
// shell, each child in its working folder, on the run's share of the CPUs.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>


// The path of `nombre`: beside this program's own executable when it is
// there, else the first executable of that name on PATH; empty when none.
std::string BuscarPrograma(const std::string& nombre);

// The share of `permitidas` that the run at `puesto` (0, 1, ...) of the
// `partes` runs on one machine takes: the puesto-th of `partes` slices in a
// row, as even as they can be; one CPU when there are more runs than CPUs.
std::vector<int> Porcion(const std::vector<int>& permitidas, size_t puesto, size_t partes);

// The CPUs for the run's children, one set for all of them. A run alone on
// its machine gives them every CPU it may use; runs that share an output
// folder and a machine (the parts of one run: their locks in SALIDA/.lote
// name the machine) each take a slice of them, the same one for the same
// runs: the slices go to the runs by their locks' names. The locks are read
// again at most every quarter of a second, as children start, so that a run
// that starts or ends is seen: this run's own lock then says its new share.
class ElectorCpu {
 public:
  // `carpeta` is where the locks are, `propio` this run's (a file there);
  // without them the run is alone. A single -1 in `permitidas` (the mask
  // could not be had): the children run wherever the parent may.
  explicit ElectorCpu(std::vector<int> permitidas, std::string carpeta = {}, std::string propio = {});
  ~ElectorCpu();
  ElectorCpu(ElectorCpu&& o) noexcept;
  ElectorCpu& operator=(ElectorCpu&&) = delete;
  ElectorCpu(const ElectorCpu&) = delete;
  ElectorCpu& operator=(const ElectorCpu&) = delete;

  // The CPUs for the next child (empty: wherever the parent may run).
  const std::vector<int>& Tomar();
  // Reads the locks now and takes the share they give.
  void Repartir();
  const std::vector<int>& Reparto() const { return reparto_; }

 private:
  std::vector<int> permitidas_, reparto_;
  std::string carpeta_, propio_;
  int fd_ = -1;                // this run's lock, for its text
  long long ultimaMirada_ = 0;  // ms, steady clock
  std::string ultimaEscrita_;   // the text last written in it
};

struct Lanzamiento {
  std::string programa;
  std::vector<std::string> argumentos;  // after the program's name
  std::string carpeta;                  // the child's working folder
  std::string entrada, salida, errores; // files for its three streams, in `carpeta`
  std::vector<int> cpus;                // the CPUs it may run on; empty for any
};

// A child once started.
struct Hijo {
  pid_t pid = -1;
  // The read end of a pipe on which the child writes errno when it cannot
  // become its program (a folder it cannot enter, a program it cannot run);
  // it closes unwritten when the program starts.
  int tuberia = -1;
  // When it could not be started (pid -1): why, saying what is missing
  // ("falta la carpeta de trabajo CARPETA", "open CARPETA/respuestas.txt:
  // no such file or directory", "fork: resource temporarily unavailable").
  std::string fallo;
};

// Starts one child for the row, `l`, in a process group of its own (signal
// the group, -pid, to stop everything it runs) and on `l.cpus`. Never through
// a shell; the signals the caller blocked are unblocked, those it catches
// reset to their default (those it ignores stay ignored), SIGPIPE as by
// default. The child is killed (SIGKILL) when the calling thread ends: call
// it on the thread that lives as long as the run. Gives the child, or pid -1
// with errno set and `fallo` told when the files cannot be opened or the
// fork fails.
Hijo Lanzar(const Lanzamiento& l);

// Once the child has ended: the errno it wrote when it could not become its
// program, 0 when it did. Closes the pipe.
int FalloDeArranque(Hijo& h);
