/*
 * Starts a program in a child process, over pipes or on a pseudo-terminal, and gathers its output,
 * status and peak memory. Lanzar builds the environment and argument arrays before it forks, so
 * the child has only descriptors, limits and identity to set before execve, and returns a Lanzado
 * holding this side's descriptors. Recoger moves data through them until all are closed, then
 * reaps the child and sets pid to -1, so a second call returns an empty result. Ejecutar does both
 * with no time limit.
 */
#include "apoyo/proceso.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef BRENILLA_EXE
#error "BRENILLA_EXE must name the built program"
#endif

const char* RutaPrograma() { return BRENILLA_EXE; }

// GCC defines __SANITIZE_ADDRESS__, while Clang answers through __has_feature. The two tests are
// nested because a compiler without __has_feature could not parse its call in the same condition.
bool ConSanitizadores() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#else
  return false;
#endif
#else
  return false;
#endif
}

namespace {

constexpr uid_t kNadie = 65534;

// The copies made by CopiaParaNadie, removed when the tests end.
class CopiasAlcanzables {
 public:
  ~CopiasAlcanzables() {
    // The error_code form of remove_all reports a failure here instead of throwing out of a
    // destructor.
    std::error_code e;
    for (const auto& [original, copia] : copias_) fs::remove_all(fs::path(copia).parent_path(), e);
  }
  // The reference returned stays good while other programs are added, since a std::map does not
  // move its elements; Lanzar keeps a c_str() taken from it.
  const std::string& De(const std::string& programa) {
    auto it = copias_.find(programa);
    if (it != copias_.end()) return it->second;
    std::string carpeta = (fs::temp_directory_path() / "brenilla-programa-XXXXXX").string();
    if (!mkdtemp(carpeta.data())) throw std::runtime_error("mkdtemp failed");
    const std::string copia = carpeta + "/" + fs::path(programa).filename().string();
    fs::copy_file(programa, copia);
    // mkdtemp makes the folder with mode 0700, which would keep any other user from reaching the
    // copy.
    if (chmod(carpeta.c_str(), 0755) || chmod(copia.c_str(), 0755)) throw std::runtime_error("chmod " + copia);
    return copias_.emplace(programa, copia).first->second;
  }

 private:
  std::map<std::string, std::string> copias_;
};

}  // namespace

const std::string& CopiaParaNadie(const std::string& programa) {
  static CopiasAlcanzables copias;
  return copias.De(programa);
}

Lanzado Lanzar(const std::string& carpeta, const std::string& entrada, const OpcionesEjecucion& op) {
  const char* programa = op.programa ? op.programa : RutaPrograma();
  const bool comoNadie = op.sinPrivilegios && geteuid() == 0;
  if (comoNadie) programa = CopiaParaNadie(programa).c_str();
  // Under an address-space limit, one malloc arena for every thread: each
  // further arena reserves 64 MiB (128 MiB while it is being aligned), so
  // the encoder's helper threads would otherwise meet the limit by chance,
  // on a machine of many CPUs, before the program's own allocations do.
  std::vector<std::string> entorno;
  const auto quitada = [&](const char* v) {
    if (op.limiteMemoria && std::strncmp(v, "MALLOC_ARENA_MAX=", 17) == 0) return true;
    // The '=' makes the whole name match: with "COLUMNS" in the list, "COLUMNS=80" goes and
    // "COLUMNS_X=1" stays.
    for (const std::string& n : op.sinVariables)
      if (std::strncmp(v, n.c_str(), n.size()) == 0 && v[n.size()] == '=') return true;
    return false;
  };
  for (char** v = environ; *v; ++v)
    if (!quitada(*v)) entorno.emplace_back(*v);
  if (op.limiteMemoria) entorno.emplace_back("MALLOC_ARENA_MAX=1");
  // Filled only once entorno is complete: a later emplace_back could move the strings and leave
  // these pointers dangling.
  std::vector<char*> punteros;
  for (std::string& v : entorno) punteros.push_back(v.data());
  punteros.push_back(nullptr);

  Lanzado l;
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  // Close-on-exec keeps the pipe ends out of the program, dup2's copies excepted. Were it to
  // inherit in[1], it would hold its own standard input open and never see the end of it.
  if (!op.terminal && (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC))) return l;
  std::vector<char*> argv{const_cast<char*>(programa)};
  for (const std::string& a : op.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int maestro = -1;
  winsize w{};
  w.ws_row = 24;
  w.ws_col = op.columnas;
  const pid_t pid = op.terminal ? forkpty(&maestro, nullptr, nullptr, op.columnas ? &w : nullptr) : fork();
  if (pid == 0) {
    if (op.grupoPropio && !op.terminal) setpgid(0, 0);  // on a terminal, a session of its own already
    if (op.terminal) {
      if (op.entradaCerrada) ::close(STDIN_FILENO);
    } else {
      if (op.entradaCerrada) {
        ::close(STDIN_FILENO);
      } else {
        dup2(in[0], STDIN_FILENO);
      }
      if (op.salidaHacia) {
        // Opened before the chdir, so a relative path starts from the caller's directory; without
        // O_CREAT, the file must exist already.
        const int fd = open(op.salidaHacia, O_WRONLY);
        if (fd < 0) _exit(124);
        dup2(fd, STDOUT_FILENO);
      } else {
        dup2(out[1], STDOUT_FILENO);
      }
      dup2(err[1], STDERR_FILENO);
    }
    // Done after the redirections, which would otherwise fill the closed numbers again. A value of
    // 5 (bits 0 and 2) closes standard input and standard error.
    for (int k = 0; k < 3; ++k)
      if (op.cerrados & (1 << k)) ::close(k);
    if (chdir(carpeta.c_str()) != 0) _exit(126);
    // The mode is changed before the switch to kNadie, who need not own the folder and then could
    // not change it.
    if (op.modoCarpeta && chmod(".", *op.modoCarpeta) != 0) _exit(123);
    if (op.limiteMemoria) {
      rlimit r{op.limiteMemoria, op.limiteMemoria};
      setrlimit(RLIMIT_AS, &r);
    }
    // The user goes last: once setuid has given up root, the groups could no longer be changed.
    if (comoNadie && (setgroups(0, nullptr) || setgid(kNadie) || setuid(kNadie))) _exit(125);
    // An ignored signal stays ignored across exec, and Recoger ignores SIGPIPE in this process, so
    // a program started after it would inherit that.
    signal(SIGPIPE, SIG_DFL);
    if (op.sinHup) signal(SIGHUP, SIG_IGN);
    execve(programa, argv.data(), punteros.data());
    // _exit runs no destructors or exit handlers, so a failed child does not delete the copies its
    // parent still uses.
    _exit(127);
  }
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      if (fd >= 0) ::close(fd);
    return l;
  }
  l.pid = pid;
  l.grupo = op.grupoPropio || op.terminal;
  // Parent and child both make this call because either may run first. If the program has already
  // started, this one fails, but the child has by then made its own.
  if (op.grupoPropio && !op.terminal) setpgid(pid, pid);  // before any signal is sent to the group
  if (op.terminal) {
    // The terminal is both ways: what is to be typed is written to it at once.
    l.salida = maestro;
    if (!op.entradaCerrada && !entrada.empty()) (void)!write(maestro, entrada.data(), entrada.size());
    return l;
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  l.entrada = in[1];
  l.salida = out[0];
  l.errores = err[0];
  if (op.cerrarSalida || op.salidaHacia) {
    ::close(l.salida);
    l.salida = -1;
  }
  if (op.entradaCerrada || entrada.empty()) {
    ::close(l.entrada);
    l.entrada = -1;
  } else {
    // POLLOUT promises only some room. A blocking write of a long remainder could stall here while
    // the program waits for its outputs to be drained.
    fcntl(l.entrada, F_SETFL, O_NONBLOCK);
    l.porEscribir = entrada;
  }
  return l;
}

Ejecucion Recoger(Lanzado& l, std::chrono::milliseconds limite) {
  Ejecucion r;
  if (l.pid < 0) return r;
  using Reloj = std::chrono::steady_clock;
  // The limit counts from this call, not from Lanzar.
  const Reloj::time_point hasta = Reloj::now() + limite;
  size_t escrito = 0;
  int& fdIn = l.entrada;
  int& fdOut = l.salida;
  int& fdErr = l.errores;
  // Feeds standard input and drains both outputs at once, so that neither
  // side waits on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  while (fdIn >= 0 || fdOut >= 0 || fdErr >= 0) {
    pollfd p[3];
    int n = 0;
    if (fdIn >= 0) p[n++] = {fdIn, POLLOUT, 0};
    if (fdOut >= 0) p[n++] = {fdOut, POLLIN, 0};
    if (fdErr >= 0) p[n++] = {fdErr, POLLIN, 0};
    int espera = -1;
    if (limite.count() > 0) {
      const auto quedan = std::chrono::duration_cast<std::chrono::milliseconds>(hasta - Reloj::now()).count();
      // Waits are cut into pieces of at most a minute, which also keeps the value within an int:
      // with 90000 ms left, poll waits 60000 and the next turn takes the rest.
      espera = quedan > 0 ? static_cast<int>(std::min<long long>(quedan, 60000)) : 0;
      if (quedan <= 0) {
        r.agotado = true;
        // A negative pid sends the signal to the whole process group. What was read before the
        // limit stays in the result.
        kill(l.grupo ? -l.pid : l.pid, SIGKILL);
        for (int* fd : {&fdIn, &fdOut, &fdErr})
          if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
          }
        break;
      }
    }
    if (poll(p, static_cast<nfds_t>(n), espera) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // Any event counts, not just the one asked for: a hang-up or error must also reach the read
      // or write below, which then closes the descriptor.
      if (!p[i].revents) continue;
      if (p[i].fd == fdIn) {
        const ssize_t k = write(fdIn, l.porEscribir.data() + escrito, l.porEscribir.size() - escrito);
        if (k > 0) escrito += static_cast<size_t>(k);
        // A program that has closed its input (EPIPE) will take no more, so the rest counts as
        // written and the descriptor is closed instead of being polled again.
        if (k < 0 && errno != EAGAIN && errno != EINTR) escrito = l.porEscribir.size();
        if (escrito == l.porEscribir.size()) {
          ::close(fdIn);
          fdIn = -1;
        }
      } else {
        char buf[65536];
        const ssize_t k = read(p[i].fd, buf, sizeof buf);
        if (k > 0) {
          (p[i].fd == fdOut ? r.salida : r.errores).append(buf, static_cast<size_t>(k));
        } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
          // A terminal's reader gets EIO once every writer has closed it.
          ::close(p[i].fd);
          (p[i].fd == fdOut ? fdOut : fdErr) = -1;
        }
      }
    }
  }
  int st = 0;
  rusage uso{};
  // wait4 gives the usage of this child alone, where RUSAGE_CHILDREN would give the largest peak
  // of all children reaped so far.
  while (wait4(l.pid, &st, 0, &uso) < 0 && errno == EINTR) {
  }
  l.pid = -1;
  r.picoKB = uso.ru_maxrss;
  if (WIFEXITED(st)) r.estado = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.senal = WTERMSIG(st);
  return r;
}

Ejecucion Ejecutar(const std::string& carpeta, const std::string& entrada, const OpcionesEjecucion& op) {
  Lanzado l = Lanzar(carpeta, entrada, op);
  return Recoger(l);
}
