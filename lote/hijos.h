// Running the programs that make and review each cover: never through a
// shell, each child in its working folder, on one CPU.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>


// The path of `nombre`: beside this program's own executable when it is
// there, else the first executable of that name on PATH; empty when none.
std::string BuscarPrograma(const std::string& nombre);

// Where a part starts on the CPUs it may use: part K of N running `hilos`
// children at a time starts past the CPUs that parts 0 … K-1 start on, so
// that parts sharing a machine spread over it instead of piling up on its
// first CPUs. 0 for a run that is not a part.
size_t InicioDeParte(int k, int hilos, size_t cpus);

// The index of the CPU for the next child: one with the fewest of our
// children on it; among those, the one idle longest (`libre`); among those,
// the first from `inicio` on, wrapping round.
size_t ElegirCpu(const std::vector<int>& hijos, const std::vector<unsigned long long>& libre, size_t inicio);

// Chooses the CPU for each new child by ElegirCpu, the idle times read from
// /proc/stat over the last quarter of a second, so that children keep off
// CPUs that other work holds (a pinned benchmark, another part say).
class ElectorCpu {
 public:
  explicit ElectorCpu(std::vector<int> cpus, size_t inicio = 0);
  int Tomar();            // the CPU for the next child
  void Soltar(int cpu);   // that child has ended

 private:
  void Medir();
  std::vector<int> cpus_;
  size_t inicio_;
  std::vector<int> hijos_;                  // our children on each
  std::vector<unsigned long long> previo_, libre_;  // idle time: last reading, and over the last window
  long long ultimaMedida_ = 0;              // ms, steady clock
};

struct Lanzamiento {
  std::string programa;
  std::vector<std::string> argumentos;  // after the program's name
  std::string carpeta;                  // the child's working folder
  std::string entrada, salida, errores; // files for its three streams, in `carpeta`
  int cpu = -1;                         // the one CPU it runs on; -1 for any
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
// the group, -pid, to stop everything it runs) and on `l.cpu`. Never through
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
