// brenilla-estudio: serves the page that composes the cover in the browser,
// over one working folder, on the loopback interface only.
#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "base/fallo.h"
#include "base/fichero.h"
#include "estudio/estudio.h"
#include "portada/contrato.h"

namespace {

constexpr const char* kPrograma = "brenilla-estudio";
constexpr int kEstadoFalla = 1, kEstadoMalUso = 64;

constexpr const char* kUso = "uso: brenilla-estudio [--puerto N] [CARPETA]\n";
constexpr const char* kAyuda =
    "uso: brenilla-estudio [--puerto N] [CARPETA]\n"
    "\n"
    "Abre en el navegador la página que compone la portada de CARPETA (la carpeta actual si no\n"
    "se da): las cinco respuestas, la imagen y el color, con la vista y los hallazgos de la\n"
    "revisión al día, y la portada y su PDF a un clic. Escribe una línea con la dirección de la\n"
    "página, que lleva una clave, y sirve solo en 127.0.0.1 hasta Ctrl-C o SIGTERM.\n"
    "\n"
    "  --puerto N   el puerto (0, el de omisión, toma uno libre)\n"
    "  --help       esta ayuda\n"
    "  --version    la versión\n"
    "\n"
    "Estado: 0 al cerrarse, 1 la carpeta no sirve o el puerto no se puede abrir, 64 mal uso.\n"
    "Más en brenilla-estudio(1).\n";

void Decir(int fd, const std::string& s) { EscribirEntero(fd, s); }

int Falla(int estado, const std::string& que) {
  Decir(STDERR_FILENO, std::string(kPrograma) + ": " + que + "\n" + (estado == kEstadoMalUso ? kUso : ""));
  return estado;
}

struct Opciones {
  int puerto = 0;
  std::optional<std::string> carpeta;
};

std::optional<int> LeerPuerto(const std::string& v) {
  if (v.empty() || v.size() > 5 || v.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const int n = std::stoi(v);
  if (n > 65535) return std::nullopt;
  return n;
}

// The command line; an exit status when the run ends there.
std::optional<int> LeerOpciones(int argc, char** argv, Opciones& op) {
  bool soloCarpeta = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!soloCarpeta && a == "--") {
      soloCarpeta = true;
    } else if (!soloCarpeta && a == "--help") {
      Decir(STDOUT_FILENO, kAyuda);
      return 0;
    } else if (!soloCarpeta && a == "--version") {
      Decir(STDOUT_FILENO, std::string(kPrograma) + " " + BRENILLA_VERSION + "\n");
      return 0;
    } else if (!soloCarpeta && (a == "--puerto" || a.rfind("--puerto=", 0) == 0)) {
      std::string v;
      if (a == "--puerto") {
        if (i + 1 >= argc) return Falla(kEstadoMalUso, "a --puerto le falta el número");
        v = argv[++i];
      } else {
        v = a.substr(9);
      }
      const std::optional<int> p = LeerPuerto(v);
      if (!p) return Falla(kEstadoMalUso, "puerto no válido: " + v + " (de 0 a 65535)");
      op.puerto = *p;
    } else if (!soloCarpeta && a.size() > 1 && a[0] == '-') {
      return Falla(kEstadoMalUso, "opción desconocida: " + a);
    } else if (op.carpeta) {
      return Falla(kEstadoMalUso, "sobra un argumento: " + a);
    } else {
      op.carpeta = a;
    }
  }
  return std::nullopt;
}

// Opens the folder as `fd`, takes its lock and checks its fonts. An exit
// status when it cannot; the descriptor, which every file of the folder is
// opened through and which holds the lock, stays open for the whole run.
std::optional<int> AbrirCarpeta(const Opciones& op, int& fd) {
  const std::string nombre = op.carpeta.value_or(".");
  // Entered as a working directory would be (searchable), then opened.
  const int camino = ::open(nombre.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (camino < 0 || ::faccessat(camino, ".", X_OK, 0) != 0) {
    const int e = errno;
    if (camino >= 0) ::close(camino);
    return Falla(kEstadoFalla, "no se puede entrar en la carpeta " + nombre + ": " + RazonSistema(e));
  }
  fd = ::openat(camino, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int e = errno;
  ::close(camino);
  if (fd < 0) return Falla(kEstadoFalla, "no se puede abrir la carpeta " + nombre + ": " + RazonSistema(e));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    return Falla(kEstadoFalla, errno == EWOULDBLOCK ? "ya hay un estudio abierto en la carpeta " + nombre
                                                    : "no se puede cerrar la carpeta " + nombre + " a otros estudios: " +
                                                          RazonSistema(errno));
  for (const char* fuente : kFuentes) {
    const std::string ruta = std::string(kCarpetaFuentes) + "/" + fuente;
    if (::faccessat(fd, ruta.c_str(), R_OK, 0) != 0)
      return Falla(kEstadoFalla, "la carpeta " + nombre + " no sirve para una portada: falta la fuente " + ruta + ": " +
                                     RazonSistema(errno));
  }
  return std::nullopt;
}

int Principal(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  Opciones op;
  if (std::optional<int> fin = LeerOpciones(argc, argv, op)) return *fin;
  int carpeta = -1;
  if (std::optional<int> fin = AbrirCarpeta(op, carpeta)) return *fin;

  // Ctrl-C and SIGTERM are taken by a thread of their own, blocked in every
  // other: the server then stops, the requests in flight end (their files
  // replaced whole or not at all), and the run ends with status 0.
  sigset_t fin;
  sigemptyset(&fin);
  sigaddset(&fin, SIGINT);
  sigaddset(&fin, SIGTERM);
  sigaddset(&fin, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &fin, nullptr);

  const std::string clave = NuevaClave();
  if (clave.empty()) return Falla(kEstadoFalla, "getrandom: " + RazonSistema(errno));
  httplib::Server servidor;
  const int puerto = op.puerto == 0 ? servidor.bind_to_any_port("127.0.0.1")
                                    : (servidor.bind_to_port("127.0.0.1", op.puerto) ? op.puerto : -1);
  if (puerto <= 0)
    return Falla(kEstadoFalla, "no se puede abrir el puerto " + std::to_string(op.puerto) + " en 127.0.0.1");
  Estudio estudio(clave, puerto, carpeta);
  estudio.Montar(servidor);

  // The server can only be stopped once it listens: a signal that comes
  // before waits for that (or for the listening to have failed).
  std::atomic<bool> acabado{false};
  std::thread senales([&] {
    int s = 0;
    sigwait(&fin, &s);
    while (!servidor.is_running() && !acabado.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    servidor.stop();
  });
  if (!EscribirEntero(STDOUT_FILENO, "http://127.0.0.1:" + std::to_string(puerto) + "/?clave=" + clave + "\n")) {
    ::kill(::getpid(), SIGTERM);
  }
  servidor.listen_after_bind();
  // Ended by something else than a signal: the signal thread is woken.
  acabado = true;
  ::kill(::getpid(), SIGTERM);
  senales.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // One malloc arena for the whole process: each of the pool's workers would
  // otherwise keep an arena of its own with the few megabytes a preview
  // freed, and the idle studio would grow with every worker a new
  // connection reaches (some 4 MB each). The workers spend their time
  // painting and encoding, not allocating: one arena costs them nothing
  // measurable.
  ::mallopt(M_ARENA_MAX, 1);
  try {
    return Principal(argc, argv);
  } catch (const std::bad_alloc&) {
    EscribirEntero(STDERR_FILENO, "brenilla-estudio: cannot allocate memory\n");
    return kEstadoFalla;
  }
}
