/*
 * Keeps runs apart with flock(2) on lock files: a file counts only while a process holds its lock,
 * so one left behind by a finished run blocks nobody. TomarCerrojo takes its lock within a Turno
 * and then writes the text TextoCerrojo builds; Ocupantes tries each other lock in the folder and
 * reads the held ones back through LeerCerrojo. That trial briefly takes free locks, so its caller
 * needs a Turno of its own on that folder.
 */
#include "lote/cerrojo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "base/errores.h"
#include "lote/ficheros.h"

namespace {

// The process number written in the lock file, or 0 when there is none yet.
long Dueno(int fd) {
  char texto[24];
  const ssize_t n = ::pread(fd, texto, sizeof texto, 0);
  long pid = 0;
  // The bound is tested before each step, so the result stays under 1000000000 and fits a 32-bit
  // long; a failed read gives 0.
  for (ssize_t i = 0; i < n && texto[i] >= '0' && texto[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (texto[i] - '0');
  return pid;
}

std::string CarpetaDe(const std::string& ruta) {
  const size_t barra = ruta.find_last_of('/');
  if (barra == std::string::npos) return ".";
  return barra == 0 ? "/" : ruta.substr(0, barra);
}

// The whole text of the file open at `fd`, up to 4 KB.
std::string Texto(int fd) {
  std::string t(4096, '\0');
  ssize_t n;
  while ((n = ::pread(fd, t.data(), t.size(), 0)) < 0 && errno == EINTR) {
  }
  t.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return t;
}

// "0-4,7" into its CPUs, in increasing order without repeats; empty when it
// is not such a list.
std::vector<int> LeerLista(std::string_view s) {
  std::vector<int> cpus;
  constexpr long kMayor = 65535;
  size_t i = 0;
  // Stops at the first value past 65535, so `v` never exceeds 655359 however many digits follow;
  // no digits at all is a failure too.
  const auto numero = [&](long& v) {
    const size_t desde = i;
    v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v <= kMayor) v = v * 10 + (s[i++] - '0');
    return i > desde && v <= kMayor;
  };
  while (i < s.size()) {
    long a, b;
    if (!numero(a)) return {};
    b = a;
    if (i < s.size() && s[i] == '-') {
      ++i;
      if (!numero(b) || b < a) return {};
    }
    for (long c = a; c <= b; ++c) cpus.push_back(static_cast<int>(c));
    if (i < s.size() && s[i++] != ',') return {};
    // Refuses "4,": its comma is already consumed, so the loop would end as if the list were
    // whole.
    if (i == s.size() && s.back() == ',') return {};
  }
  std::sort(cpus.begin(), cpus.end());
  cpus.erase(std::unique(cpus.begin(), cpus.end()), cpus.end());
  return cpus;
}

std::string Lista(const std::vector<int>& cpus) {
  std::string s;
  for (size_t i = 0; i < cpus.size();) {
    // `i` to `j` is one run of consecutive CPUs, so 0,1,2,3,4,7 gives "0-4,7"; this needs `cpus`
    // sorted without repeats.
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!s.empty()) s += ',';
    s += std::to_string(cpus[i]);
    if (j > i) s.append("-").append(std::to_string(cpus[j]));
    i = j + 1;
  }
  return s;
}

}  // namespace

Resultado<int> TomarCerrojo(const std::string& ruta, const std::string& donde) {
  const Turno turno(CarpetaDe(ruta));
  // No O_TRUNC: another run may hold this file, and its text must survive for Dueno to read.
  const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return FalloSistema("open", ruta, errno);
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    const int err = errno;
    // A holder that has not written its number yet gives 0, and the message then leaves the
    // process out.
    const long pid = err == EWOULDBLOCK ? Dueno(fd) : 0;
    ::close(fd);
    if (err != EWOULDBLOCK) return FalloSistema("flock", ruta, err);
    return Fallo{kOtraEjecucion + (pid > 0 ? kProceso + std::to_string(pid) + ")" : std::string()) + kTrabajaEn +
                 donde};
  }
  Ocupante yo;
  yo.pid = ::getpid();
  yo.maquina = EstaMaquina();
  const std::string texto = TextoCerrojo(yo);
  // Emptied first, or the tail of a longer earlier text would remain after the new one.
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, texto.data(), texto.size(), 0) != static_cast<ssize_t>(texto.size())) {
    const int err = errno;
    ::close(fd);
    return FalloSistema("write", ruta, err);
  }
  return fd;
}

std::string TextoCerrojo(const Ocupante& o) {
  // Built by appending (concatenation trips a false -Wrestrict in g++ 12).
  std::string t = std::to_string(o.pid);
  t.append("\nmaquina ").append(o.maquina).append("\n");
  if (!o.cpus.empty()) t.append("cpus ").append(Lista(o.cpus)).append("\n");
  return t;
}

Ocupante LeerCerrojo(std::string_view texto) {
  Ocupante o;
  size_t inicio = 0;
  for (int linea = 0; inicio < texto.size(); ++linea) {
    size_t fin = texto.find('\n', inicio);
    if (fin == std::string_view::npos) fin = texto.size();
    const std::string_view l = texto.substr(inicio, fin - inicio);
    inicio = fin + 1;
    if (linea == 0) {
      for (size_t i = 0; i < l.size() && l[i] >= '0' && l[i] <= '9' && o.pid < 100000000; ++i)
        o.pid = o.pid * 10 + (l[i] - '0');
    } else if (l.rfind("maquina ", 0) == 0) {
      o.maquina = std::string(l.substr(8));
    } else if (l.rfind("cpus ", 0) == 0) {
      o.cpus = LeerLista(l.substr(5));
    }
  }
  return o;
}

std::string EstaMaquina() {
  // One byte is held back from gethostname, which may leave a cut name without its terminator.
  char nombre[256] = {};
  if (::gethostname(nombre, sizeof nombre - 1) != 0) nombre[0] = '\0';
  std::string arranque = LeerTexto("/proc/sys/kernel/random/boot_id");
  while (!arranque.empty() && (arranque.back() == '\n' || arranque.back() == ' ')) arranque.pop_back();
  std::string m = nombre;
  // A blank parts the name from the boot id, and a line feed would end the lock file's line.
  for (char& c : m)
    if (c == ' ' || c == '\n') c = '_';
  if (!arranque.empty()) m.append(" ").append(arranque);
  return m;
}

std::vector<std::pair<std::string, Ocupante>> Ocupantes(const std::string& carpeta, const std::string& propio) {
  std::vector<std::pair<std::string, Ocupante>> hay;
  DIR* d = ::opendir(carpeta.c_str());
  if (!d) return hay;
  std::vector<std::string> nombres;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n.rfind("cerrojo-", 0) == 0 && n != propio) nombres.push_back(n);
  }
  ::closedir(d);
  std::sort(nombres.begin(), nombres.end());
  for (const std::string& n : nombres) {
    const std::string ruta = carpeta + "/" + n;
    // O_NONBLOCK keeps a FIFO of that name from stalling the open.
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // Shared, so two lookers do not take each other for a holder; only an exclusive lock refuses
    // it.
    int r;
    while ((r = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    const bool tomado = r != 0 && errno == EWOULDBLOCK;
    if (tomado) hay.push_back({n, LeerCerrojo(Texto(fd))});
    ::close(fd);  // a lock this took goes with it
  }
  return hay;
}

Turno::Turno(const std::string& carpeta, std::chrono::milliseconds espera) {
  fd_ = ::open((carpeta + "/turno").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ < 0) return;
  const auto hasta = std::chrono::steady_clock::now() + espera;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // The deadline is checked only after a failed try, so even an `espera` of zero tries once.
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= hasta) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Turno::~Turno() {
  if (fd_ >= 0) ::close(fd_);
}
