#include "apoyo/proceso.h"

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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

#ifndef BRENILLA_EXE
#error "BRENILLA_EXE must name the built program"
#endif

const char* RutaPrograma() { return BRENILLA_EXE; }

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
    std::error_code e;
    for (const auto& [original, copia] : copias_) fs::remove_all(fs::path(copia).parent_path(), e);
  }
  const std::string& De(const std::string& programa) {
    auto it = copias_.find(programa);
    if (it != copias_.end()) return it->second;
    std::string carpeta = (fs::temp_directory_path() / "brenilla-programa-XXXXXX").string();
    if (!mkdtemp(carpeta.data())) throw std::runtime_error("mkdtemp failed");
    const std::string copia = carpeta + "/" + fs::path(programa).filename().string();
    fs::copy_file(programa, copia);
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

Ejecucion Ejecutar(const std::string& carpeta, const std::string& entrada, const OpcionesEjecucion& op) {
  const char* programa = op.programa ? op.programa : RutaPrograma();
  const bool comoNadie = op.sinPrivilegios && geteuid() == 0;
  if (comoNadie) programa = CopiaParaNadie(programa).c_str();
  // Under an address-space limit, one malloc arena for every thread: each
  // further arena reserves 64 MiB (128 MiB while it is being aligned), so
  // the encoder's helper threads would otherwise meet the limit by chance,
  // on a machine of many CPUs, before the program's own allocations do.
  std::vector<std::string> entorno;
  for (char** v = environ; *v; ++v)
    if (!op.limiteMemoria || std::strncmp(*v, "MALLOC_ARENA_MAX=", 17) != 0) entorno.emplace_back(*v);
  if (op.limiteMemoria) entorno.emplace_back("MALLOC_ARENA_MAX=1");
  std::vector<char*> punteros;
  for (std::string& v : entorno) punteros.push_back(v.data());
  punteros.push_back(nullptr);

  int in[2], out[2], err[2];
  if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) return {};
  std::vector<char*> argv{const_cast<char*>(programa)};
  for (const std::string& a : op.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (op.entradaCerrada) {
      ::close(STDIN_FILENO);
    } else {
      dup2(in[0], STDIN_FILENO);
    }
    if (op.salidaHacia) {
      const int fd = open(op.salidaHacia, O_WRONLY);
      if (fd < 0) _exit(124);
      dup2(fd, STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    if (chdir(carpeta.c_str()) != 0) _exit(126);
    if (op.modoCarpeta && chmod(".", *op.modoCarpeta) != 0) _exit(123);
    if (op.limiteMemoria) {
      rlimit r{op.limiteMemoria, op.limiteMemoria};
      setrlimit(RLIMIT_AS, &r);
    }
    if (comoNadie && (setgroups(0, nullptr) || setgid(kNadie) || setuid(kNadie))) _exit(125);
    signal(SIGPIPE, SIG_DFL);
    execve(programa, argv.data(), punteros.data());
    _exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (op.cerrarSalida || op.salidaHacia) ::close(out[0]);

  Ejecucion r;
  size_t escrito = 0;
  int fdIn = in[1];
  if (op.entradaCerrada || entrada.empty()) {
    ::close(fdIn);
    fdIn = -1;
  } else {
    fcntl(fdIn, F_SETFL, O_NONBLOCK);
  }
  int fdOut = (op.cerrarSalida || op.salidaHacia) ? -1 : out[0], fdErr = err[0];
  // Feeds standard input and drains both outputs at once, so that neither
  // side waits on a full pipe.
  signal(SIGPIPE, SIG_IGN);
  while (fdIn >= 0 || fdOut >= 0 || fdErr >= 0) {
    pollfd p[3];
    int n = 0;
    if (fdIn >= 0) p[n++] = {fdIn, POLLOUT, 0};
    if (fdOut >= 0) p[n++] = {fdOut, POLLIN, 0};
    if (fdErr >= 0) p[n++] = {fdErr, POLLIN, 0};
    if (poll(p, static_cast<nfds_t>(n), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      if (!p[i].revents) continue;
      if (p[i].fd == fdIn) {
        const ssize_t k = write(fdIn, entrada.data() + escrito, entrada.size() - escrito);
        if (k > 0) escrito += static_cast<size_t>(k);
        if (k < 0 && errno != EAGAIN && errno != EINTR) escrito = entrada.size();
        if (escrito == entrada.size()) {
          ::close(fdIn);
          fdIn = -1;
        }
      } else {
        char buf[65536];
        const ssize_t k = read(p[i].fd, buf, sizeof buf);
        if (k > 0) {
          (p[i].fd == fdOut ? r.salida : r.errores).append(buf, static_cast<size_t>(k));
        } else if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
          ::close(p[i].fd);
          (p[i].fd == fdOut ? fdOut : fdErr) = -1;
        }
      }
    }
  }
  int st = 0;
  rusage uso{};
  while (wait4(pid, &st, 0, &uso) < 0 && errno == EINTR) {
  }
  r.picoKB = uso.ru_maxrss;
  if (WIFEXITED(st)) r.estado = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.senal = WTERMSIG(st);
  return r;
}
