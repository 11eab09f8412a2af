#include "lote/hijos.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <string_view>
#include <utility>
#include <unistd.h>

#include "base/errores.h"
#include "base/fallo.h"
#include "base/fichero.h"
#include "lote/cerrojo.h"

namespace {

// `carpeta` + "/" + `nombre`, built by appending (string concatenation here
// trips a false -Wrestrict in g++ 12 at -O3).
std::string EnCarpeta(std::string_view carpeta, std::string_view nombre) {
  std::string r;
  r.reserve(carpeta.size() + 1 + nombre.size());
  r.append(carpeta);
  if (r.empty() || r.back() != '/') r.push_back('/');
  r.append(nombre);
  return r;
}

bool Ejecutable(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(ruta.c_str(), X_OK) == 0;
}

}  // namespace

std::string BuscarPrograma(const std::string& nombre) {
  char propio[4096];
  const ssize_t n = ::readlink("/proc/self/exe", propio, sizeof propio - 1);
  if (n > 0) {
    const std::string_view propia(propio, static_cast<size_t>(n));
    const std::string ruta = EnCarpeta(propia.substr(0, propia.find_last_of('/')), nombre);
    if (Ejecutable(ruta)) return ruta;
  }
  const char* path = std::getenv("PATH");
  std::string resto = path ? path : "/usr/local/bin:/usr/bin:/bin";
  for (size_t inicio = 0; inicio <= resto.size();) {
    size_t fin = resto.find(':', inicio);
    if (fin == std::string::npos) fin = resto.size();
    const std::string_view carpeta = std::string_view(resto).substr(inicio, fin - inicio);
    const std::string ruta = EnCarpeta(carpeta.empty() ? "." : carpeta, nombre);
    if (Ejecutable(ruta)) return ruta;
    inicio = fin + 1;
  }
  return {};
}

std::vector<int> Porcion(const std::vector<int>& permitidas, size_t puesto, size_t partes) {
  const size_t n = permitidas.size();
  if (n == 0 || partes <= 1) return permitidas;
  puesto %= partes;
  if (partes > n) return {permitidas[puesto % n]};
  const size_t desde = puesto * n / partes, hasta = (puesto + 1) * n / partes;
  return std::vector<int>(permitidas.begin() + static_cast<std::ptrdiff_t>(desde),
                          permitidas.begin() + static_cast<std::ptrdiff_t>(hasta));
}

ElectorCpu::ElectorCpu(std::vector<int> permitidas, std::string carpeta, std::string propio)
    : permitidas_(std::move(permitidas)), carpeta_(std::move(carpeta)), propio_(std::move(propio)) {
  if (permitidas_.size() == 1 && permitidas_[0] < 0) permitidas_.clear();
  reparto_ = permitidas_;
  if (!carpeta_.empty() && !propio_.empty())
    fd_ = ::open(EnCarpeta(carpeta_, propio_).c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  Repartir();
}

ElectorCpu::ElectorCpu(ElectorCpu&& o) noexcept
    : permitidas_(std::move(o.permitidas_)),
      reparto_(std::move(o.reparto_)),
      carpeta_(std::move(o.carpeta_)),
      propio_(std::move(o.propio_)),
      fd_(std::exchange(o.fd_, -1)),
      ultimaMirada_(o.ultimaMirada_),
      ultimaEscrita_(std::move(o.ultimaEscrita_)) {}

ElectorCpu::~ElectorCpu() {
  if (fd_ >= 0) ::close(fd_);
}

void ElectorCpu::Repartir() {
  ultimaMirada_ = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
  if (fd_ < 0 || permitidas_.empty()) return;
  // Once the run is under way (its lock written) a look never keeps a
  // child waiting long.
  const Turno turno(carpeta_, std::chrono::milliseconds(ultimaEscrita_.empty() ? 1000 : 20));
  Ocupante yo;
  yo.pid = ::getpid();
  yo.maquina = EstaMaquina();
  // This run and those on this machine, by their locks' names.
  std::vector<std::string> aqui{propio_};
  for (const auto& [nombre, o] : Ocupantes(carpeta_, propio_))
    if (o.maquina == yo.maquina) aqui.push_back(nombre);
  std::sort(aqui.begin(), aqui.end());
  const size_t puesto = static_cast<size_t>(std::find(aqui.begin(), aqui.end(), propio_) - aqui.begin());
  std::vector<int> nuevo = Porcion(permitidas_, puesto, aqui.size());
  yo.cpus = nuevo;
  const std::string texto = TextoCerrojo(yo);
  if (nuevo == reparto_ && ultimaEscrita_ == texto) return;
  reparto_ = std::move(nuevo);
  // A text that cannot be written only leaves the others an older share.
  if (::pwrite(fd_, texto.data(), texto.size(), 0) == static_cast<ssize_t>(texto.size()))
    (void)::ftruncate(fd_, static_cast<off_t>(texto.size()));
  ultimaEscrita_ = texto;
}

const std::vector<int>& ElectorCpu::Tomar() {
  const long long ahora = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
  if (ahora - ultimaMirada_ >= 250) Repartir();
  return reparto_;
}

namespace {

// What a child needs, made before the fork: after it, nothing but system
// calls.
struct Preparado {
  std::vector<std::string> args;
  std::vector<char*> argv;
  std::string carpeta;
  int fd[3] = {-1, -1, -1};

  ~Preparado() {
    for (int f : fd)
      if (f >= 0) ::close(f);
  }
  bool Abrir(const Lanzamiento& l) {
    args.push_back(l.programa);
    args.insert(args.end(), l.argumentos.begin(), l.argumentos.end());
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    carpeta = l.carpeta;
    fd[0] = ::open(EnCarpeta(l.carpeta, l.entrada).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd[0] < 0) return Falta(EnCarpeta(l.carpeta, l.entrada));
    fd[1] = ::open(EnCarpeta(l.carpeta, l.salida).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd[1] < 0) return Falta(EnCarpeta(l.carpeta, l.salida));
    fd[2] = ::open(EnCarpeta(l.carpeta, l.errores).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd[2] < 0) return Falta(EnCarpeta(l.carpeta, l.errores));
    return true;
  }
  // What is missing when `ruta` could not be opened: the working folder
  // itself, or that file. Keeps errno.
  bool Falta(const std::string& ruta) {
    const int err = errno;
    struct stat st;
    if (err == ENOENT && ::stat(carpeta.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
      fallo = kFaltaTrabajo + carpeta;
    else if (err == ENOTDIR && ::stat(carpeta.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      fallo = kLaCarpetaDeTrabajo + carpeta + kNoEsUnaCarpeta;
    else
      fallo = FalloSistema("open", ruta, err).texto;
    errno = err;
    return false;
  }
  std::string fallo;
  // In the child: the three streams (a descriptor that already is its
  // stream loses its close-on-exec flag, which dup2 would keep), the folder,
  // the program. When any fails, its errno goes down `aviso` (when open).
  [[noreturn]] void Ejecutar(int aviso) const {
    bool bien = true;
    for (int k = 0; k < 3 && bien; ++k)
      bien = fd[k] == k ? ::fcntl(k, F_SETFD, 0) == 0 : ::dup2(fd[k], k) == k;
    if (bien && ::chdir(carpeta.c_str()) == 0) ::execv(argv[0], argv.data());
    const int err = errno;
    if (aviso >= 0 && ::write(aviso, &err, sizeof err) < 0) ::_exit(127);
    ::_exit(127);
  }
};

// The child's signals as a program expects them: the caught ones back to
// their default, the ignored ones left so, SIGPIPE by default, none blocked.
void SenalesDeHijo() {
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGCHLD}) {
    struct sigaction a;
    if (::sigaction(s, nullptr, &a) == 0 && !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN) continue;
    ::signal(s, SIG_DFL);
  }
  ::signal(SIGPIPE, SIG_DFL);
  sigset_t nada;
  sigemptyset(&nada);
  ::sigprocmask(SIG_SETMASK, &nada, nullptr);
}

// The mask for `cpus`, as large as the largest CPU's number needs; none
// when `cpus` is empty.
struct MascaraCpu {
  cpu_set_t* set = nullptr;
  size_t tam = 0;
  explicit MascaraCpu(const std::vector<int>& cpus) {
    const int mayor = cpus.empty() ? -1 : *std::max_element(cpus.begin(), cpus.end());
    if (mayor < 0 || !(set = CPU_ALLOC(mayor + 1))) return;
    tam = CPU_ALLOC_SIZE(mayor + 1);
    CPU_ZERO_S(tam, set);
    for (int c : cpus)
      if (c >= 0) CPU_SET_S(static_cast<size_t>(c), tam, set);
  }
  ~MascaraCpu() {
    if (set) CPU_FREE(set);
  }
  MascaraCpu(const MascaraCpu&) = delete;
  MascaraCpu& operator=(const MascaraCpu&) = delete;
};

// In a child just forked from `padre`: killed when the thread that forked
// it ends (which also goes with the process), and gone at once when that has
// already happened, before the request took hold. Each child is in a group
// of its own, so without this a parent killed outright would leave them
// running, writing into their working folders while a resumed run starts.
void MorirConElPadre(pid_t padre) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != padre) ::_exit(127);
}

}  // namespace

Hijo Lanzar(const Lanzamiento& l) {
  Preparado preparado;
  if (!preparado.Abrir(l)) return Hijo{-1, -1, preparado.fallo};
  const MascaraCpu mascara(l.cpus);
  int tubo[2];
  if (::pipe2(tubo, O_CLOEXEC) != 0) return Hijo{-1, -1, "pipe2: " + RazonSistema(errno)};

  // Called on the thread that lives as long as the run: the children die
  // with that thread.
  const pid_t padre = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) {
    const int err = errno;
    ::close(tubo[1]);
    if (pid < 0) {
      ::close(tubo[0]);
      errno = err;
      return Hijo{-1, -1, "fork: " + RazonSistema(err)};
    }
    ::setpgid(pid, pid);  // as the child does: no race either way
    return Hijo{pid, tubo[0], {}};
  }

  // The child: its own group, its CPUs, the signals as a program expects them.
  ::close(tubo[0]);
  MorirConElPadre(padre);
  ::setpgid(0, 0);
  if (mascara.set) ::sched_setaffinity(0, mascara.tam, mascara.set);
  SenalesDeHijo();
  preparado.Ejecutar(tubo[1]);
}

int FalloDeArranque(Hijo& h) {
  if (h.tuberia < 0) return 0;
  int err = 0;
  ssize_t n;
  while ((n = ::read(h.tuberia, &err, sizeof err)) < 0 && errno == EINTR) {
  }
  ::close(h.tuberia);
  h.tuberia = -1;
  return n == static_cast<ssize_t>(sizeof err) ? err : 0;
}
