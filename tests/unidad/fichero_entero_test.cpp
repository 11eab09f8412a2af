// Files replaced whole, several at once in one process: a signal removes
// every temporary in flight, the handlers stay while any is, and threads
// replacing files side by side each leave their own file whole. A file may
// be replaced in a folder open as a descriptor, away from the working
// directory.
#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "base/fichero.h"
#include "base/fichero_entero.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Temporales(const std::string& carpeta) {
  std::vector<std::string> t;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().filename().string().rfind('.', 0) == 0) t.push_back(e.path().filename().string());
  return t;
}

// `prefijo` and the number `i` (appended: g++ 12 sees overlaps that are not
// there in a literal + std::string at -O3).
std::string Con(std::string prefijo, int i) {
  prefijo += std::to_string(i);
  return prefijo;
}

std::string Leer(const std::string& ruta) {
  const std::vector<uint8_t> b = LeerBytes(ruta);
  return std::string(b.begin(), b.end());
}

// The handler SIGTERM has now.
void (*ManejadorTerm())(int) {
  struct sigaction a{};
  sigaction(SIGTERM, nullptr, &a);
  return a.sa_handler;
}

// A child opens `n` files of `carpeta` (each an older "viejo N" there),
// writes half of each and is ended by SIGTERM with all of them in flight.
TEST(VariosALaVez, UnaSenalBorraTodosLosTemporalesEnCurso) {
  CarpetaTemporal c;
  constexpr int n = 5;
  for (int i = 0; i < n; ++i) EscribirFichero(c / (Con("f", i)), Con("viejo ", i));
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    signal(SIGTERM, SIG_DFL);
    std::vector<FicheroEntero> abiertos;
    for (int i = 0; i < n; ++i) {
      Resultado<FicheroEntero> f = FicheroEntero::Abrir(c / (Con("f", i)));
      if (!f || !EscribirEntero(f->fd(), "a medias")) _exit(2);
      abiertos.push_back(std::move(*f));
    }
    if (Temporales(c.ruta()).size() != n) _exit(3);
    raise(SIGTERM);
    _exit(4);
  }
  // A handler that raised the signal into itself again would never end.
  int estado = 0;
  pid_t fin = 0;
  for (int i = 0; i < 2000 && (fin = waitpid(hijo, &estado, WNOHANG)) == 0; ++i) usleep(10000);
  if (fin == 0) {
    kill(hijo, SIGKILL);
    waitpid(hijo, &estado, 0);
    FAIL() << "the child did not end within 20 s of its SIGTERM";
  }
  ASSERT_EQ(fin, hijo);
  ASSERT_TRUE(WIFSIGNALED(estado)) << "exit status " << WEXITSTATUS(estado);
  EXPECT_EQ(WTERMSIG(estado), SIGTERM);
  EXPECT_TRUE(Temporales(c.ruta()).empty()) << Temporales(c.ruta()).front();
  for (int i = 0; i < n; ++i) EXPECT_EQ(Leer(c / (Con("f", i))), Con("viejo ", i));
}

// One finished (or dropped) of two: the other is still guarded; the earlier
// handler comes back with the last.
TEST(VariosALaVez, LosManejadoresQuedanMientrasQuedeUnTemporal) {
  CarpetaTemporal c;
  void (*const antes)(int) = ManejadorTerm();
  {
    Resultado<FicheroEntero> a = FicheroEntero::Abrir(c / "a");
    Resultado<FicheroEntero> b = FicheroEntero::Abrir(c / "b");
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_NE(ManejadorTerm(), antes);
    ASSERT_TRUE(EscribirEntero(a->fd(), "A"));
    ASSERT_TRUE(a->Terminar().ok());
    EXPECT_NE(ManejadorTerm(), antes) << "b's temporary is still in flight";
    ASSERT_EQ(Temporales(c.ruta()).size(), 1u);
  }  // b dropped unfinished
  EXPECT_EQ(ManejadorTerm(), antes);
  EXPECT_TRUE(Temporales(c.ruta()).empty());
  EXPECT_EQ(Leer(c / "a"), "A");
  EXPECT_FALSE(Existe(c / "b"));
}

// Past the registry's places a further temporary is refused, nothing made;
// a place given back is taken again.
TEST(VariosALaVez, MasDeLosQueCabenSeRehusan) {
  CarpetaTemporal c;
  std::vector<FicheroEntero> abiertos;
  for (int i = 0; i < 64; ++i) {
    Resultado<FicheroEntero> f = FicheroEntero::Abrir(c / (Con("f", i)));
    ASSERT_TRUE(f.ok()) << i << ": " << f.fallo().texto;
    abiertos.push_back(std::move(*f));
  }
  Resultado<FicheroEntero> otro = FicheroEntero::Abrir(c / "otro");
  ASSERT_FALSE(otro.ok());
  EXPECT_EQ(otro.fallo().texto, std::string("open ").append(c / "otro").append(": too many open files"));
  EXPECT_EQ(Temporales(c.ruta()).size(), 64u);
  abiertos.pop_back();
  EXPECT_TRUE(FicheroEntero::Abrir(c / "otro").ok());
}

// Threads replacing files of their own over and over: each ends whole, with
// its last content, and no temporary is left.
TEST(VariosALaVez, HilosQueReemplazanCadaUnoElSuyo) {
  CarpetaTemporal c;
  constexpr int hilos = 8, vueltas = 40;
  std::vector<std::thread> h;
  std::vector<int> fallos(hilos, 0);
  for (int t = 0; t < hilos; ++t)
    h.emplace_back([&, t] {
      const std::string ruta = c / (Con("h", t));
      for (int v = 0; v < vueltas; ++v) {
        Resultado<FicheroEntero> f = FicheroEntero::Abrir(ruta);
        if (!f || !EscribirEntero(f->fd(), Con(Con("", t) + ":", v)) || !f->Terminar()) ++fallos[t];
      }
    });
  for (std::thread& x : h) x.join();
  for (int t = 0; t < hilos; ++t) {
    EXPECT_EQ(fallos[t], 0) << t;
    EXPECT_EQ(Leer(c / (Con("h", t))), Con(Con("", t) + ":", vueltas - 1));
  }
  EXPECT_TRUE(Temporales(c.ruta()).empty());
}

// ---------------------------------------------------------------- in a folder by descriptor

// The working directory made `carpeta` while it lives.
class EnCarpeta {
 public:
  explicit EnCarpeta(const std::string& carpeta) {
    char antes[PATH_MAX];
    if (getcwd(antes, sizeof antes)) antes_ = antes;
    EXPECT_EQ(chdir(carpeta.c_str()), 0);
  }
  ~EnCarpeta() { EXPECT_EQ(chdir(antes_.c_str()), 0); }

 private:
  std::string antes_;
};

// The temporary made through a folder's descriptor, which the caller closes
// at once, away from the working directory: a signal still removes it from
// that folder.
TEST(EnSuCarpeta, UnaSenalBorraElTemporalDeLaCarpeta) {
  CarpetaTemporal c, otra;
  EscribirFichero(c / "f", "viejo");
  const pid_t hijo = fork();
  ASSERT_GE(hijo, 0);
  if (hijo == 0) {
    signal(SIGTERM, SIG_DFL);
    const int carpeta = open(c.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carpeta < 0 || chdir(otra.ruta().c_str()) != 0) _exit(2);
    Resultado<FicheroEntero> f = FicheroEntero::Abrir("f", {}, carpeta);
    close(carpeta);
    if (!f || !EscribirEntero(f->fd(), "a medias")) _exit(3);
    if (Temporales(c.ruta()).size() != 1) _exit(4);
    raise(SIGTERM);
    _exit(5);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(hijo, &estado, 0), hijo);
  ASSERT_TRUE(WIFSIGNALED(estado)) << "exit status " << WEXITSTATUS(estado);
  EXPECT_EQ(WTERMSIG(estado), SIGTERM);
  EXPECT_TRUE(Temporales(c.ruta()).empty());
  EXPECT_EQ(Leer(c / "f"), "viejo");
  EXPECT_TRUE(fs::is_empty(otra.ruta()));
}

// Replaced and dropped through the descriptor, each as in the working
// directory: the working directory, which holds files of the same names,
// is not touched.
TEST(EnSuCarpeta, ReemplazaYDescartaEnLaCarpeta) {
  CarpetaTemporal c, otra;
  EscribirFichero(c / "f", "viejo");
  EscribirFichero(otra / "f", "ajeno");
  const int carpeta = open(c.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(carpeta, 0);
  EnCarpeta en(otra.ruta());
  {
    Resultado<FicheroEntero> f = FicheroEntero::Abrir("f", {}, carpeta);
    ASSERT_TRUE(f.ok()) << f.fallo().texto;
    ASSERT_TRUE(EscribirEntero(f->fd(), "a medias"));
  }  // dropped
  EXPECT_EQ(Leer(c / "f"), "viejo");
  Resultado<FicheroEntero> f = FicheroEntero::Abrir("f", {}, carpeta);
  ASSERT_TRUE(f.ok()) << f.fallo().texto;
  close(carpeta);
  ASSERT_TRUE(EscribirEntero(f->fd(), "nuevo"));
  ASSERT_TRUE(f->Terminar().ok());
  EXPECT_EQ(Leer(c / "f"), "nuevo");
  EXPECT_EQ(Leer(otra / "f"), "ajeno");
  EXPECT_TRUE(Temporales(c.ruta()).empty());
  EXPECT_TRUE(Temporales(otra.ruta()).empty());
}

// A chain of links read through the descriptor, each relative target taken
// from its own link's folder: the file at its end is replaced whole, the
// links stay links; the same names in the working directory are not used.
TEST(EnSuCarpeta, SinRomperSigueLosEnlacesDesdeLaCarpeta) {
  CarpetaTemporal c, otra;
  for (const CarpetaTemporal* d : {&c, &otra}) {
    fs::create_directory(*d / "sub");
    EscribirFichero(*d / "sub/real", d == &c ? "viejo" : "ajeno");
    fs::create_symlink("sub/medio", *d / "enlace");
    fs::create_symlink("real", *d / "sub/medio");
  }
  const int carpeta = open(c.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(carpeta, 0);
  EnCarpeta en(otra.ruta());
  Resultado<FicheroEntero> f = FicheroEntero::AbrirSinRomper("enlace", carpeta);
  close(carpeta);
  ASSERT_TRUE(f.ok()) << f.fallo().texto;
  ASSERT_EQ(Temporales(c / "sub").size(), 1u) << "the temporary goes beside the file it replaces";
  ASSERT_TRUE(EscribirEntero(f->fd(), "nuevo"));
  ASSERT_TRUE(f->Terminar().ok());
  EXPECT_EQ(Leer(c / "sub/real"), "nuevo");
  EXPECT_TRUE(fs::is_symlink(c / "enlace"));
  EXPECT_TRUE(fs::is_symlink(c / "sub/medio"));
  EXPECT_EQ(Leer(otra / "sub/real"), "ajeno");
  EXPECT_TRUE(Temporales(c / "sub").empty());
}

// A link that leads nowhere through the descriptor (its target missing, or
// a loop) is opened as Abrir opens it: the missing target is created where
// the link points, the loop fails naming the path as given.
TEST(EnSuCarpeta, SinRomperUnEnlaceQueNoLlegaANada) {
  CarpetaTemporal c, otra;
  fs::create_symlink("nada", c / "colgante");
  fs::create_symlink("bucle", c / "bucle");
  const int carpeta = open(c.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(carpeta, 0);
  EnCarpeta en(otra.ruta());
  Resultado<FicheroEntero> f = FicheroEntero::AbrirSinRomper("colgante", carpeta);
  ASSERT_TRUE(f.ok()) << f.fallo().texto;
  ASSERT_TRUE(EscribirEntero(f->fd(), "nuevo"));
  ASSERT_TRUE(f->Terminar().ok());
  EXPECT_EQ(Leer(c / "nada"), "nuevo");
  Resultado<FicheroEntero> b = FicheroEntero::AbrirSinRomper("bucle", carpeta);
  close(carpeta);
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.fallo().texto, "open bucle: too many levels of symbolic links");
  EXPECT_TRUE(fs::is_empty(otra.ruta()));
}

}  // namespace
