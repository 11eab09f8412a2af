#include "base/fichero_entero.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/errores.h"
#include "base/fichero.h"

namespace {

// ---------------------------------------------------------------- signals

// The signals that end a run from outside while a temporary exists: every
// one whose default action ends the process and that comes from outside it
// (Ctrl-C and Ctrl-\\, kill, a closed terminal, a timer, a CPU-time limit).
constexpr int kSenales[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};
constexpr int kNumSenales = sizeof kSenales / sizeof kSenales[0];

// The temporaries in flight in the process, as many at once as there are
// places, one a file being replaced, whatever thread writes it. The handler
// may only use what is safe in a signal handler: it reads each place's state
// (a lock-free atomic) and, for a live one, the path written there before the
// state said so; it takes no lock. Everything else is changed under the
// mutex, the signals held back on the changing thread. The handlers are
// installed while any place is taken and the earlier ones put back once none
// is.
constexpr int kPlazas = 64;
static_assert(std::atomic<int>::is_always_lock_free);

struct RegistroTemporales {
  enum : int { libre = 0, reservada = 1, viva = 2 };
  struct Plaza {
    std::atomic<int> estado{libre};
    int carpeta;  // the folder `ruta` is taken from (AT_FDCWD: the working directory)
    char ruta[PATH_MAX];
  };
  Plaza plazas[kPlazas];
  std::mutex cambios;   // never taken by the handler
  int tomadas = 0;      // places not free, under `cambios`
  struct sigaction antes[kNumSenales];
  bool instalado[kNumSenales];
};
RegistroTemporales gRegistro;

extern "C" void AlRecibirSenal(int senal) {
  for (RegistroTemporales::Plaza& p : gRegistro.plazas)
    if (p.estado.load(std::memory_order_acquire) == RegistroTemporales::viva) ::unlinkat(p.carpeta, p.ruta, 0);
  // The signal is blocked while this runs: raised again with the earlier
  // disposition, it ends the process (or reaches the earlier handler) as
  // soon as this returns.
  for (int i = 0; i < kNumSenales; ++i)
    if (kSenales[i] == senal) ::sigaction(senal, &gRegistro.antes[i], nullptr);
  ::raise(senal);
}

// Those signals held back on this thread while it lives: the temporary's
// existence, the flag and the handlers change together.
class SenalesRetenidas {
 public:
  SenalesRetenidas() {
    sigset_t s;
    sigemptyset(&s);
    for (int senal : kSenales) sigaddset(&s, senal);
    pthread_sigmask(SIG_BLOCK, &s, &antes_);
  }
  ~SenalesRetenidas() { pthread_sigmask(SIG_SETMASK, &antes_, nullptr); }
  SenalesRetenidas(const SenalesRetenidas&) = delete;
  SenalesRetenidas& operator=(const SenalesRetenidas&) = delete;

 private:
  sigset_t antes_;
};

// A signal that was ignored when the run started stays ignored. Under the
// registry's mutex.
void InstalarManejadores() {
  struct sigaction a{};
  a.sa_handler = AlRecibirSenal;
  sigemptyset(&a.sa_mask);
  for (int senal : kSenales) sigaddset(&a.sa_mask, senal);
  for (int i = 0; i < kNumSenales; ++i) {
    gRegistro.instalado[i] = false;
    if (::sigaction(kSenales[i], nullptr, &gRegistro.antes[i]) != 0) continue;
    if (!(gRegistro.antes[i].sa_flags & SA_SIGINFO) && gRegistro.antes[i].sa_handler == SIG_IGN) continue;
    gRegistro.instalado[i] = ::sigaction(kSenales[i], &a, nullptr) == 0;
  }
}

void RestaurarManejadores() {
  for (int i = 0; i < kNumSenales; ++i)
    if (gRegistro.instalado[i]) ::sigaction(kSenales[i], &gRegistro.antes[i], nullptr);
}

// A place for a temporary about to be made, the handlers installed with the
// first; -1 when every place is taken. Called with the signals held back.
int ReservarPlaza() {
  std::lock_guard<std::mutex> cerrojo(gRegistro.cambios);
  for (int i = 0; i < kPlazas; ++i) {
    RegistroTemporales::Plaza& p = gRegistro.plazas[i];
    if (p.estado.load(std::memory_order_relaxed) != RegistroTemporales::libre) continue;
    p.estado.store(RegistroTemporales::reservada, std::memory_order_relaxed);
    if (gRegistro.tomadas++ == 0) InstalarManejadores();
    return i;
  }
  return -1;
}

// The temporary at `ruta` (shorter than PATH_MAX) in the folder `carpeta`
// exists: from now on a signal removes it.
void AvivarPlaza(int plaza, int carpeta, const std::string& ruta) {
  RegistroTemporales::Plaza& p = gRegistro.plazas[plaza];
  p.carpeta = carpeta;
  std::memcpy(p.ruta, ruta.c_str(), ruta.size() + 1);
  p.estado.store(RegistroTemporales::viva, std::memory_order_release);
}

// The temporary is gone (removed or renamed): its place is free, and the
// earlier handlers are back with the last. Called with the signals held back.
void LiberarPlaza(int plaza) {
  std::lock_guard<std::mutex> cerrojo(gRegistro.cambios);
  gRegistro.plazas[plaza].estado.store(RegistroTemporales::libre, std::memory_order_release);
  if (--gRegistro.tomadas == 0) RestaurarManejadores();
}

// ---------------------------------------------------------------- names

// ".NAME." and six letters or digits drawn at random, in NAME's folder.
std::string NombreTemporal(const std::string& ruta) {
  static const char kLetras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const size_t barra = ruta.rfind('/');
  const size_t base = barra == std::string::npos ? 0 : barra + 1;
  unsigned char azar[6];
  if (getrandom(azar, sizeof azar, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof azar)) {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    uint64_t v = static_cast<uint64_t>(t.tv_nsec) * 0x9E3779B97F4A7C15u ^ static_cast<uint64_t>(getpid()) << 20;
    for (unsigned char& c : azar) {
      c = static_cast<unsigned char>(v);
      v = v >> 8 | v << 56;
    }
  }
  std::string nombre = ruta.substr(0, base) + "." + ruta.substr(base) + ".";
  for (unsigned char c : azar) nombre.push_back(kLetras[c % (sizeof kLetras - 1)]);
  return nombre;
}

// A FIFO is opened for writing only, so that the open waits for a reader and
// what is written reaches it. Opened for reading as well, the process would
// be a reader of its own: a file shorter than the FIFO's buffer would go into
// it, nobody having read it, and be lost at the close, the write reported
// done. (The FIFO swapped for something else meanwhile is opened as that.)
int AbrirEnSuSitio(int carpeta, const std::string& ruta) {
  struct stat st;
  if (::fstatat(carpeta, ruta.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode)) {
    const int fd = ::openat(carpeta, ruta.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0 || (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))) return fd;
    ::close(fd);
  }
  return ::openat(carpeta, ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// A descriptor of its own on the folder `carpeta`, which the caller may close
// while a temporary made in it is in flight; AT_FDCWD stays itself.
int TomarCarpeta(int carpeta) {
  return carpeta == AT_FDCWD ? AT_FDCWD : ::fcntl(carpeta, F_DUPFD_CLOEXEC, 0);
}

void SoltarCarpeta(int carpeta) {
  if (carpeta >= 0) ::close(carpeta);
}

// What the link at `ruta` in `carpeta` leads to at the end of its chain, as
// a path absolute or taken from `carpeta`; none when it leads nowhere (a
// target that is not there, a loop, a chain longer than the kernel follows).
std::optional<std::string> DestinoDeEnlace(int carpeta, std::string ruta) {
  for (int saltos = 0; saltos < 40; ++saltos) {
    struct stat st;
    if (::fstatat(carpeta, ruta.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISLNK(st.st_mode)) return ::fstatat(carpeta, ruta.c_str(), &st, 0) == 0 ? std::optional(ruta) : std::nullopt;
    char destino[PATH_MAX];
    const ssize_t n = ::readlinkat(carpeta, ruta.c_str(), destino, sizeof destino);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof destino) return std::nullopt;
    const std::string objetivo(destino, static_cast<size_t>(n));
    const size_t barra = ruta.rfind('/');
    ruta = objetivo[0] == '/' || barra == std::string::npos ? objetivo : ruta.substr(0, barra + 1) + objetivo;
  }
  return std::nullopt;
}

}  // namespace

bool SeReemplazaEntero(const struct stat& st) {
  return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == ::geteuid();
}

Resultado<FicheroEntero> FicheroEntero::Abrir(const std::string& ruta,
                                              const std::function<Resultado<void>()>& antesEnSuSitio, int carpeta) {
  return AbrirEn(ruta, ruta, true, antesEnSuSitio, carpeta);
}

Resultado<FicheroEntero> FicheroEntero::AbrirSinRomper(const std::string& ruta, int carpeta) {
  std::string destino = ruta;
  struct stat st;
  if (::fstatat(carpeta, ruta.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    std::optional<std::string> real;
    if (carpeta == AT_FDCWD) {
      if (char* r = ::realpath(ruta.c_str(), nullptr)) {
        real = r;
        std::free(r);
      }
    } else {
      real = DestinoDeEnlace(carpeta, ruta);
    }
    if (!real) return Abrir(ruta, {}, carpeta);  // dangling: no older file to tear
    destino = std::move(*real);
  }
  if (::fstatat(carpeta, destino.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return Abrir(ruta, {}, carpeta);
  if (st.st_nlink > 1)
    return Fallo{ruta + kEsFicheroDe + std::to_string(st.st_nlink) + kEnlacesNoSeReemplaza};
  if (st.st_uid != ::geteuid()) return Fallo{ruta + kDeOtroUsuario};
  return AbrirEn(ruta, destino, false, {}, carpeta);
}

Resultado<FicheroEntero> FicheroEntero::AbrirEn(const std::string& ruta, const std::string& destino,
                                                bool enSuSitioSiNoCabe,
                                                const std::function<Resultado<void>()>& antesEnSuSitio,
                                                int carpeta) {
  struct stat st;
  const bool hay = ::fstatat(carpeta, destino.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  const bool reemplazable =
      hay ? SeReemplazaEntero(st) : errno == ENOENT && !destino.empty() && destino.back() != '/';
  if (!reemplazable) {
    if (antesEnSuSitio)
      if (Resultado<void> r = antesEnSuSitio(); !r) return r.fallo();
    const int fd = AbrirEnSuSitio(carpeta, ruta);
    if (fd < 0) return FalloSistema("open", ruta, errno);
    return FicheroEntero(ruta, "", fd);
  }
  // The older file must be one the process may write, as in place.
  Descriptor viejo{hay ? ::openat(carpeta, destino.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC) : -1};
  if (hay && viejo.fd < 0) return FalloSistema("open", ruta, errno);
  const mode_t modo = hay ? st.st_mode & 07777 : 0666;

  std::string temporal;
  int fd = -1, err = 0, plaza = -1;
  const int suya = TomarCarpeta(carpeta);  // the temporary's folder, the file's own while it is in flight
  if (suya == -1) return FalloSistema("open", ruta, errno);
  {
    SenalesRetenidas retenidas;
    plaza = ReservarPlaza();
    if (plaza < 0) err = EMFILE;  // as many temporaries in flight as the registry holds
    for (int intento = 0; plaza >= 0 && intento < 100 && fd < 0; ++intento) {
      temporal = NombreTemporal(destino);
      if (temporal.size() >= PATH_MAX) {
        err = ENAMETOOLONG;
        break;
      }
      fd = ::openat(suya, temporal.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, modo);
      err = fd < 0 ? errno : 0;
      if (fd < 0 && err != EEXIST) break;
    }
    if (fd >= 0) {
      AvivarPlaza(plaza, suya, temporal);
    } else if (plaza >= 0) {
      LiberarPlaza(plaza);
    }
  }
  if (fd < 0) {
    SoltarCarpeta(suya);
    // A folder that will not take the temporary: the file itself is written
    // in place, as it may be.
    if (enSuSitioSiNoCabe && viejo.fd >= 0 && (err == EACCES || err == EPERM)) {
      if (antesEnSuSitio)
        if (Resultado<void> r = antesEnSuSitio(); !r) return r.fallo();
      if (::ftruncate(viejo.fd, 0) != 0) return FalloSistema("open", ruta, errno);
      return FicheroEntero(ruta, "", std::exchange(viejo.fd, -1));
    }
    return FalloSistema("open", ruta, err);
  }
  FicheroEntero f(ruta, temporal, fd, plaza, suya);
  if (destino != ruta) f.destino_ = destino;
  if (hay) {
    // The older file's bits exactly (the umask took some at creation), and
    // its group where the process may give it.
    if (::fchmod(fd, modo) != 0) return FalloSistema("open", ruta, errno);
    struct stat nuevo;
    if (::fstat(fd, &nuevo) == 0 && nuevo.st_gid != st.st_gid && ::fchown(fd, static_cast<uid_t>(-1), st.st_gid) == 0)
      ::fchmod(fd, modo);  // a change of group may clear the set-group-ID bit
  }
  return f;
}

FicheroEntero::FicheroEntero(FicheroEntero&& otro) noexcept
    : ruta_(std::move(otro.ruta_)), temporal_(std::exchange(otro.temporal_, {})), fd_(std::exchange(otro.fd_, -1)),
      plaza_(std::exchange(otro.plaza_, -1)), carpeta_(std::exchange(otro.carpeta_, AT_FDCWD)),
      destino_(std::move(otro.destino_)) {}

FicheroEntero::~FicheroEntero() { Descartar(); }

void FicheroEntero::Descartar() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (temporal_.empty()) return;
  SenalesRetenidas retenidas;
  ::unlinkat(carpeta_, temporal_.c_str(), 0);
  LiberarPlaza(std::exchange(plaza_, -1));
  SoltarCarpeta(std::exchange(carpeta_, AT_FDCWD));
  temporal_.clear();
}

Resultado<void> FicheroEntero::Terminar() {
  // A close that fails may mean the data never reached the disk: it is
  // reported like a failed write.
  const bool temporal = !temporal_.empty();
  if (temporal && ::fsync(fd_) != 0) {
    const int err = errno;
    Descartar();
    return FalloSistema("write", ruta_, err);
  }
  if (::close(std::exchange(fd_, -1)) != 0 && errno != EINTR) {
    const int err = errno;
    Descartar();
    return FalloSistema("write", ruta_, err);
  }
  if (!temporal) return {};
  SenalesRetenidas retenidas;
  if (::renameat(carpeta_, temporal_.c_str(), carpeta_, (destino_.empty() ? ruta_ : destino_).c_str()) != 0) {
    const int err = errno;
    Descartar();
    return FalloSistema("write", ruta_, err);
  }
  LiberarPlaza(std::exchange(plaza_, -1));
  SoltarCarpeta(std::exchange(carpeta_, AT_FDCWD));
  temporal_.clear();
  return {};
}
