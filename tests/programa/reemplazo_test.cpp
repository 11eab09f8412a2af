// The cover replaced whole or not at all, through the built program: each
// case runs in a folder of its own where an older good cover lies, and ends
// either with a new cover that decodes whole or with the older one byte for
// byte, and never with a temporary ".brenilla.png.*" left behind. Interrupts
// at several points of the write, a full disk, file-size, address-space and
// stack limits, standard output sent into the cover, concurrent runs, and the
// links that are written through.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <memory>
#include <sched.h>
#include <stdexcept>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"

namespace {

constexpr uid_t kNadie = 65534;

std::string Leer(const std::string& ruta) {
  const std::vector<uint8_t> b = LeerBytes(ruta);
  return std::string(b.begin(), b.end());
}

// The temporaries a run left in `carpeta`.
std::vector<std::string> Temporales(const std::string& carpeta) {
  std::vector<std::string> r;
  if (DIR* d = opendir(carpeta.c_str())) {
    while (const dirent* e = readdir(d))
      if (std::strncmp(e->d_name, ".brenilla.png.", 14) == 0) r.emplace_back(e->d_name);
    closedir(d);
  }
  return r;
}

// The size of the temporary in `carpeta`, or -1 while there is none.
off_t TamanoTemporal(const std::string& carpeta) {
  for (const std::string& n : Temporales(carpeta)) {
    struct stat st;
    if (stat((carpeta + "/" + n).c_str(), &st) == 0) return st.st_size;
  }
  return -1;
}

// ---------------------------------------------------------------- runs

// How one run is started. Standard input is a file of answers; both outputs
// go to files outside the working folder.
struct Arranque {
  std::string respuestas = LineasRespuestas("", "", "", "", "V");
  rlim_t limiteMemoria = 0, limiteFichero = 0, limitePila = 0;  // 0: unchanged
  bool unaCpu = false;          // pinned to one CPU of the test's mask
  bool comoNadie = false;       // as the user nobody (the test runs as root)
  mode_t mascara = 022;         // the umask
  bool salidaEnPortada = false;  // standard output opened on brenilla.png, as `> brenilla.png`
  bool intIgnorada = false;     // started with SIGINT ignored
};

struct Fin {
  int estado = -1;  // exit status, or -1 when ended by a signal
  int senal = 0;
  std::string salida, errores;
};

// One run of the built program, started at once and waited for later.
class Corrida {
 public:
  Corrida(const std::string& carpeta, const Arranque& a) {
    EscribirFichero(salidas_ / "entrada", a.respuestas);
    cpu_set_t mascara;
    CPU_ZERO(&mascara);
    sched_getaffinity(0, sizeof mascara, &mascara);
    int cpu = 0;
    while (cpu < CPU_SETSIZE - 1 && !CPU_ISSET(cpu, &mascara)) ++cpu;
    const std::string programa = a.comoNadie ? CopiaParaNadie(RutaPrograma()) : RutaPrograma();
    pid_ = fork();
    if (pid_ != 0) return;
    const int in = open((salidas_ / "entrada").c_str(), O_RDONLY);
    const int out = a.salidaEnPortada ? open((carpeta + "/brenilla.png").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666)
                                      : open((salidas_ / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open((salidas_ / "errores").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(124);
    if (chdir(carpeta.c_str()) != 0) _exit(126);
    umask(a.mascara);
    if (a.unaCpu) {
      cpu_set_t una;
      CPU_ZERO(&una);
      CPU_SET(cpu, &una);
      sched_setaffinity(0, sizeof una, &una);
    }
    const std::pair<int, rlim_t> limites[] = {
        {RLIMIT_AS, a.limiteMemoria}, {RLIMIT_FSIZE, a.limiteFichero}, {RLIMIT_STACK, a.limitePila}};
    for (const auto& [recurso, valor] : limites) {
      const rlimit r{valor, valor};
      if (valor && setrlimit(recurso, &r) != 0) _exit(123);
    }
    const rlimit sinCore{0, 0};  // SIGQUIT and SIGXCPU leave no core file in the folder
    setrlimit(RLIMIT_CORE, &sinCore);
    if (a.comoNadie && (setgroups(0, nullptr) || setgid(kNadie) || setuid(kNadie))) _exit(125);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ}) signal(s, SIG_DFL);
    if (a.intIgnorada) signal(SIGINT, SIG_IGN);
    execl(programa.c_str(), programa.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  Corrida(const Corrida&) = delete;
  Corrida& operator=(const Corrida&) = delete;
  ~Corrida() {
    if (pid_ > 0 && !esperado_) {
      kill(pid_, SIGKILL);
      Esperar();
    }
  }

  pid_t pid() const { return pid_; }

  Fin Esperar() {
    int st = 0;
    while (waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    esperado_ = true;
    Fin f;
    if (WIFEXITED(st)) f.estado = WEXITSTATUS(st);
    if (WIFSIGNALED(st)) f.senal = WTERMSIG(st);
    f.salida = Leer(salidas_ / "salida");
    f.errores = Leer(salidas_ / "errores");
    return f;
  }

  // Stops the run once its temporary holds at least `bytes` bytes. False
  // when the run ended first.
  bool DetenerAlPasar(const std::string& carpeta, off_t bytes) {
    for (;;) {
      const off_t n = TamanoTemporal(carpeta);
      if (n >= bytes) {
        kill(pid_, SIGSTOP);
        return true;
      }
      int st;
      if (waitpid(pid_, &st, WNOHANG) == pid_) {
        esperado_ = true;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }

 private:
  CarpetaTemporal salidas_;
  pid_t pid_ = -1;
  bool esperado_ = false;
};

Fin Correr(const std::string& carpeta, const Arranque& a = {}) { return Corrida(carpeta, a).Esperar(); }

// ---------------------------------------------------------------- covers

// A picture of noise fills most of the room below the band, so that the
// cover is several megabytes and takes a while to write.
const std::vector<uint8_t>& PngDeRuido() {
  static const std::vector<uint8_t> png = [] {
    constexpr uint32_t kLado = 1500;
    std::vector<uint8_t> rgba(size_t{kLado} * kLado * 4);
    uint32_t x = 12345;
    for (size_t i = 0; i < rgba.size(); ++i) {
      x = x * 1664525u + 1013904223u;
      rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(x >> 24);
    }
    return HacerPng(kLado, kLado, rgba);
  }();
  return png;
}

// The older good cover that every case starts from: made once, blue.
const std::vector<uint8_t>& PortadaAnterior() {
  static const std::vector<uint8_t> bytes = [] {
    CarpetaPortada c;
    const Fin f = Correr(c.ruta(), Arranque{.respuestas = LineasRespuestas("Antes", "", "", "", "A")});
    if (f.estado != 0) throw std::runtime_error("the older cover could not be made: " + f.errores);
    return LeerBytes(c / "brenilla.png");
  }();
  return bytes;
}

// A working folder with the fonts, a picture and the older cover.
struct Trabajo : CarpetaDeTrabajo {
  explicit Trabajo(bool ruido = false) {
    if (ruido) Poner("imagen.png", PngDeRuido());
    Poner("brenilla.png", PortadaAnterior());
  }
  const std::string& ruta() const { return carpeta.ruta(); }
};

// The size of the cover that the noise picture and the usual answers make.
off_t TamanoConRuido() {
  static const off_t tamano = [] {
    Trabajo t(true);
    if (Correr(t.ruta()).estado != 0) throw std::runtime_error("the noise cover could not be made");
    return static_cast<off_t>(LeerBytes(t / "brenilla.png").size());
  }();
  return tamano;
}

// The file at `ruta` is a whole cover whose bars have the colour `tema`.
void EsPortadaEntera(const std::string& ruta, Color tema) {
  const PngLeido p = LeerPngFichero(ruta);
  ASSERT_TRUE(p.valido) << ruta << ": " << p.error;
  EXPECT_EQ(p.ancho, 2480u);
  EXPECT_EQ(p.alto, 3508u);
  EXPECT_EQ(p.En(60, 0), tema);
  EXPECT_EQ(p.En(2419, 3507), tema);
}

void SinTemporales(const std::string& carpeta) { EXPECT_EQ(Temporales(carpeta), std::vector<std::string>{}); }

// A failed run: its text and status 1, the older cover untouched.
void FalloConPortadaAnterior(const std::string& carpeta, const Fin& f, const std::string& texto) {
  EXPECT_EQ(f.senal, 0) << f.errores;
  EXPECT_EQ(f.estado, 1);
  EXPECT_EQ(f.errores, texto + "\n");
  EXPECT_TRUE(TerminaCon(f.salida, kProgreso)) << f.salida;
  EXPECT_TRUE(LeerBytes(carpeta + "/brenilla.png") == PortadaAnterior()) << "the older cover changed";
  SinTemporales(carpeta);
}

void PortadaNueva(const Trabajo& t, const Fin& f, Color tema = colorVerde) {
  EXPECT_EQ(f.senal, 0) << f.errores;
  EXPECT_EQ(f.estado, 0) << f.errores;
  EXPECT_EQ(f.errores, "");
  EsPortadaEntera(t / "brenilla.png", tema);
  SinTemporales(t.ruta());
}

bool EsRoot() { return geteuid() == 0; }

// ---------------------------------------------------------------- interrupts

struct CasoSenal {
  const char* nombre;
  int senal;
  double parte;  // of the cover's size written when the signal comes
  friend void PrintTo(const CasoSenal& c, std::ostream* os) { *os << c.nombre; }
};

class Interrumpida : public ::testing::TestWithParam<CasoSenal> {};

TEST_P(Interrumpida, LaPortadaAnteriorQuedaYElTemporalSeBorra) {
  const CasoSenal& c = GetParam();
  const off_t tamano = TamanoConRuido();
  ASSERT_GT(tamano, 1 << 20);
  Trabajo t(true);
  Corrida corrida(t.ruta(), Arranque{.unaCpu = true});
  ASSERT_TRUE(corrida.DetenerAlPasar(t.ruta(), static_cast<off_t>(c.parte * static_cast<double>(tamano))))
      << "the run ended before its temporary reached " << c.parte << " of the cover";
  ASSERT_EQ(Temporales(t.ruta()).size(), 1u);
  kill(corrida.pid(), c.senal);
  kill(corrida.pid(), SIGCONT);
  const Fin f = corrida.Esperar();
  EXPECT_EQ(f.senal, c.senal) << "status " << f.estado << ": " << f.errores;
  EXPECT_EQ(f.errores, "");
  EXPECT_TRUE(TerminaCon(f.salida, kProgreso)) << f.salida;
  EXPECT_TRUE(LeerBytes(t / "brenilla.png") == PortadaAnterior()) << "the older cover changed";
  if (c.senal == SIGKILL) {
    EXPECT_EQ(Temporales(t.ruta()).size(), 1u) << "a killed run cannot remove its temporary";
  } else {
    SinTemporales(t.ruta());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Senales, Interrumpida,
    ::testing::Values(CasoSenal{"IntAlCrearElTemporal", SIGINT, 0}, CasoSenal{"IntAUnTercio", SIGINT, 1.0 / 3},
                      CasoSenal{"TermADosTercios", SIGTERM, 2.0 / 3}, CasoSenal{"TermAlCrearElTemporal", SIGTERM, 0},
                      CasoSenal{"HupALaMitad", SIGHUP, 0.5}, CasoSenal{"KillALaMitad", SIGKILL, 0.5},
                      CasoSenal{"QuitALaMitad", SIGQUIT, 0.5}, CasoSenal{"Usr1ALaMitad", SIGUSR1, 0.5},
                      CasoSenal{"AlrmALaMitad", SIGALRM, 0.5}, CasoSenal{"XcpuALaMitad", SIGXCPU, 0.5}),
    [](const ::testing::TestParamInfo<CasoSenal>& i) { return std::string(i.param.nombre); });

// A run started with SIGINT ignored (as a shell starts a job in the
// background) keeps ignoring it, and makes its cover.
TEST(Interrumpida, UnaSenalIgnoradaAlEmpezarSigueIgnorada) {
  const off_t mitad = TamanoConRuido() / 2;
  Trabajo t(true);
  Corrida corrida(t.ruta(), Arranque{.unaCpu = true, .intIgnorada = true});
  ASSERT_TRUE(corrida.DetenerAlPasar(t.ruta(), mitad));
  kill(corrida.pid(), SIGINT);
  kill(corrida.pid(), SIGCONT);
  const Fin f = corrida.Esperar();
  PortadaNueva(t, f);
}

// ---------------------------------------------------------------- the table

struct Caso {
  const char* nombre;
  std::function<void(const Trabajo&, Arranque&)> preparar;
  std::string errores;  // empty: a new green cover is made
  std::function<void(const Trabajo&)> despues = nullptr;
  bool soloRoot = false;
  friend void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }
};

// Makes `carpeta` and `fichero` (within it) belong to nobody.
void ParaNadie(const Trabajo& t, Arranque& a) {
  a.comoNadie = true;
  ASSERT_EQ(chown(t.ruta().c_str(), kNadie, kNadie), 0);
  ASSERT_EQ(chown((t / "brenilla.png").c_str(), kNadie, kNadie), 0);
}

mode_t Modo(const std::string& ruta) {
  struct stat st;
  return lstat(ruta.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

class Escritura : public ::testing::TestWithParam<Caso> {};

TEST_P(Escritura, PortadaNuevaEnteraOLaAnteriorIntacta) {
  const Caso& c = GetParam();
  if (c.soloRoot && !EsRoot()) GTEST_SKIP() << "needs root";
  Trabajo t;
  Arranque a;
  c.preparar(t, a);
  if (IsSkipped() || HasFatalFailure()) return;
  const Fin f = Correr(t.ruta(), a);
  if (c.errores.empty()) {
    PortadaNueva(t, f);
    EXPECT_TRUE(TerminaCon(f.salida, kProgreso + kCierre)) << f.salida;
  } else {
    FalloConPortadaAnterior(t.ruta(), f, c.errores);
  }
  if (c.despues) c.despues(t);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Escritura,
    ::testing::Values(
        Caso{"LimiteDeTamanoDeFichero", [](const Trabajo&, Arranque& a) { a.limiteFichero = 4096; },
             "write brenilla.png: file too large"},
        // The main thread's stack, 32 KB: the block walker's tables are on the heap.
        Caso{"PilaDe32KB",
             [](const Trabajo&, Arranque& a) {
               if (ConSanitizadores()) GTEST_SKIP() << "the sanitizers' frames need a larger stack";
               a.limitePila = 32 << 10;
             },
             ""},
        Caso{"ModoDelAnteriorConservado",
             [](const Trabajo& t, Arranque&) { ASSERT_EQ(chmod((t / "brenilla.png").c_str(), 0664), 0); }, "",
             [](const Trabajo& t) { EXPECT_EQ(Modo(t / "brenilla.png"), 0664u); }},
        Caso{"SinAnteriorModoSegunLaMascara",
             [](const Trabajo& t, Arranque& a) {
               ASSERT_EQ(unlink((t / "brenilla.png").c_str()), 0);
               a.mascara = 027;
             },
             "", [](const Trabajo& t) { EXPECT_EQ(Modo(t / "brenilla.png"), 0640u); }},
        // A cover that may not be written is refused, as in place.
        Caso{"PortadaDeSoloLectura",
             [](const Trabajo& t, Arranque& a) {
               ASSERT_EQ(chmod((t / "brenilla.png").c_str(), 0444), 0);
               if (EsRoot()) ParaNadie(t, a);
             },
             "open brenilla.png: permission denied"},
        // A folder that will not take the temporary: the cover, which may be
        // written, is written in place.
        Caso{"CarpetaSinPermisoPortadaEscribible",
             [](const Trabajo& t, Arranque& a) {
               if (EsRoot()) ParaNadie(t, a);
               ASSERT_EQ(chmod(t.ruta().c_str(), 0555), 0);
             },
             ""},
        Caso{"EnlaceSimbolicoSeEscribeAtraves",
             [](const Trabajo& t, Arranque&) {
               ASSERT_EQ(mkdir((t / "otra").c_str(), 0755), 0);
               ASSERT_EQ(rename((t / "brenilla.png").c_str(), (t / "otra/portada.png").c_str()), 0);
               ASSERT_EQ(symlink("otra/portada.png", (t / "brenilla.png").c_str()), 0);
             },
             "",
             [](const Trabajo& t) {
               struct stat st;
               ASSERT_EQ(lstat((t / "brenilla.png").c_str(), &st), 0);
               EXPECT_TRUE(S_ISLNK(st.st_mode));
               EsPortadaEntera(t / "otra/portada.png", colorVerde);
             }},
        Caso{"EnlaceDuroSeEscribeAtraves",
             [](const Trabajo& t, Arranque&) { ASSERT_EQ(link((t / "brenilla.png").c_str(), (t / "copia.png").c_str()), 0); },
             "",
             [](const Trabajo& t) {
               struct stat a, b;
               ASSERT_EQ(stat((t / "brenilla.png").c_str(), &a), 0);
               ASSERT_EQ(stat((t / "copia.png").c_str(), &b), 0);
               EXPECT_EQ(a.st_ino, b.st_ino);
               EXPECT_EQ(a.st_nlink, 2u);
               EsPortadaEntera(t / "copia.png", colorVerde);
             }},
        // Root writing into a user's folder keeps the user's file: in place.
        Caso{"DeOtroDuenoSeEscribeEnSuSitio",
             [](const Trabajo& t, Arranque&) {
               ASSERT_EQ(chown((t / "brenilla.png").c_str(), kNadie, kNadie), 0);
             },
             "",
             [](const Trabajo& t) {
               struct stat st;
               ASSERT_EQ(stat((t / "brenilla.png").c_str(), &st), 0);
               EXPECT_EQ(st.st_uid, kNadie);
             },
             true}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- file systems

struct CasoMontaje {
  const char* nombre;
  bool soloLectura;  // else filled up but for a few pages
  std::string errores;
  friend void PrintTo(const CasoMontaje& c, std::ostream* os) { *os << c.nombre; }
};

class Montaje : public ::testing::TestWithParam<CasoMontaje> {};

// The working folder on a small file system of its own.
TEST_P(Montaje, FallaSinTocarLaPortadaAnterior) {
  const CasoMontaje& c = GetParam();
  if (!EsRoot()) GTEST_SKIP() << "mounting a tmpfs needs root";
  Trabajo t;
  const std::string punto = t / "montaje";
  ASSERT_EQ(mkdir(punto.c_str(), 0755), 0);
  if (mount("tmpfs", punto.c_str(), "tmpfs", 0, "size=4m") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  struct Desmontar {
    std::string p;
    ~Desmontar() { umount2(p.c_str(), MNT_DETACH); }
  } desmontar{punto};
  ASSERT_EQ(symlink("../fuentes", (punto + "/fuentes").c_str()), 0);
  ASSERT_EQ(symlink("../imagen.png", (punto + "/imagen.png").c_str()), 0);
  EscribirFichero(punto + "/brenilla.png", PortadaAnterior());
  if (c.soloLectura) {
    if (mount(nullptr, punto.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
      GTEST_SKIP() << "cannot make the tmpfs read-only: " << std::strerror(errno);
  } else {
    struct statvfs v;
    ASSERT_EQ(statvfs(punto.c_str(), &v), 0);
    const size_t libres = static_cast<size_t>(v.f_bavail) * v.f_frsize;
    ASSERT_GT(libres, size_t{64} << 10);
    EscribirFichero(punto + "/relleno", std::vector<uint8_t>(libres - (size_t{32} << 10), 1));
  }
  FalloConPortadaAnterior(punto, Correr(punto), c.errores);
}

INSTANTIATE_TEST_SUITE_P(Tmpfs, Montaje,
                         ::testing::Values(CasoMontaje{"Lleno", false, "write brenilla.png: no space left on device"},
                                           CasoMontaje{"SoloLectura", true, "open brenilla.png: read-only file system"}),
                         [](const ::testing::TestParamInfo<CasoMontaje>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- memory

// The smallest address-space limit that makes the cover, found by halving;
// just below it the writer cannot have its memory even on one thread, and
// says so with the older cover kept. The helper threads are left out, not
// the cover, when memory is short: the limit is the same on every core count.
TEST(Memoria, JustoBastaOFallaSinTocarLaPortadaAnterior) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  auto hace = [](rlim_t limite, bool unaCpu, Fin* fin = nullptr, std::vector<uint8_t>* bytes = nullptr) {
    Trabajo t;
    const Fin f = Correr(t.ruta(), Arranque{.limiteMemoria = limite, .unaCpu = unaCpu});
    if (fin) *fin = f;
    if (bytes) *bytes = LeerBytes(t / "brenilla.png");
    EXPECT_EQ(f.senal, 0) << "limit " << limite << ": " << f.errores;
    EXPECT_TRUE(f.estado == 0 || f.estado == 1) << f.estado;
    if (f.estado != 0) {
      EXPECT_TRUE(LeerBytes(t / "brenilla.png") == PortadaAnterior()) << "limit " << limite;
    }
    SinTemporales(t.ruta());
    return f.estado == 0;
  };
  constexpr rlim_t kPaso = 128 << 10;
  // Fails (the page alone is 34.8 MB), succeeds.
  rlim_t bajo = 34 << 20, alto = 512 << 20;
  ASSERT_TRUE(hace(alto, false));
  ASSERT_FALSE(hace(bajo, false));
  while (alto - bajo > kPaso) {
    const rlim_t medio = (bajo + alto) / 2 / 4096 * 4096;
    (hace(medio, false) ? alto : bajo) = medio;
  }
  // Just enough, on every CPU and on one: a whole cover.
  for (bool unaCpu : {false, true}) {
    Trabajo t;
    const Fin f = Correr(t.ruta(), Arranque{.limiteMemoria = alto, .unaCpu = unaCpu});
    PortadaNueva(t, f);
  }
  // Not enough: the writer's text.
  Trabajo t;
  const Fin f = Correr(t.ruta(), Arranque{.limiteMemoria = alto - kPaso});
  FalloConPortadaAnterior(t.ruta(), f, "write brenilla.png: cannot allocate memory");
  std::printf("smallest address-space limit that makes the cover: %.1f MiB\n", static_cast<double>(alto) / (1 << 20));
}

// Every address-space limit, in 16 KB steps, from one under which the page
// alone cannot be had up to where the cover is made: each run ends with the
// cover or with a failure's text and status 1 (the older cover kept), never
// killed by an exception nobody caught, whichever allocation is the one that
// fails: the fonts' (the texts' answers long enough to wrap), the picture
// thread's, the writer's.
TEST(Memoria, NingunLimiteLaHaceAbortar) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  const std::string respuestas =
      LineasRespuestas("El \xC3\xBAltimo invierno de los relojeros del norte",
                       "Una novela sobre el tiempo, la memoria y las m\xC3\xA1quinas que nunca olvidan",
                       "Marta Ortega Ruiz", "Ediciones del Faro Azul", "R");
  constexpr rlim_t kPaso = 16 << 10;
  constexpr int kALaVez = 8;
  int hechas = 0;
  // Upwards a batch at a time, until a whole batch makes the cover.
  for (rlim_t limite = 34 << 20; limite < rlim_t{96} << 20 && hechas < kALaVez;) {
    std::vector<std::unique_ptr<Trabajo>> carpetas;
    std::vector<std::unique_ptr<Corrida>> corridas;
    std::vector<rlim_t> limites;
    for (int k = 0; k < kALaVez; ++k, limite += kPaso) {
      carpetas.push_back(std::make_unique<Trabajo>());
      corridas.push_back(std::make_unique<Corrida>(carpetas.back()->ruta(),
                                                   Arranque{.respuestas = respuestas, .limiteMemoria = limite}));
      limites.push_back(limite);
    }
    hechas = 0;
    for (int k = 0; k < kALaVez; ++k) {
      const Fin f = corridas[static_cast<size_t>(k)]->Esperar();
      const std::string& ruta = carpetas[static_cast<size_t>(k)]->ruta();
      ASSERT_EQ(f.senal, 0) << "limit " << limites[static_cast<size_t>(k)] << ": " << f.errores;
      ASSERT_TRUE(f.estado == 0 || f.estado == 1) << "limit " << limites[static_cast<size_t>(k)] << ": " << f.estado;
      if (f.estado == 0) {
        ++hechas;
        continue;
      }
      // One line: ours ("... cannot allocate memory") or a decoder's own words.
      EXPECT_TRUE(f.errores.size() > 1 && f.errores.find('\n') == f.errores.size() - 1)
          << "limit " << limites[static_cast<size_t>(k)] << ": " << f.errores;
      EXPECT_TRUE(LeerBytes(ruta + "/brenilla.png") == PortadaAnterior()) << "limit " << limites[static_cast<size_t>(k)];
      SinTemporales(ruta);
    }
  }
  EXPECT_EQ(hechas, kALaVez) << "no limit under 96 MB made the cover";
}

// ---------------------------------------------------------------- outputs and neighbours

// `brenilla < respuestas > brenilla.png`: the messages go into the file the
// shell opened, which the cover then replaces.
TEST(Salida, EnLaPortadaDejaUnaPortadaEntera) {
  Trabajo t;
  const Fin f = Correr(t.ruta(), Arranque{.salidaEnPortada = true});
  EXPECT_EQ(f.estado, 0) << f.errores;
  EXPECT_EQ(f.errores, "");
  EsPortadaEntera(t / "brenilla.png", colorVerde);
  SinTemporales(t.ruta());
}

// Fifteen runs at once in one folder, each with its own title and colour:
// the cover that stays is whole and is exactly one of theirs.
TEST(Concurrentes, QuedaUnaPortadaEnteraDeUnaDeEllas) {
  constexpr int kRuns = 15;
  const char* colores[] = {"N", "R", "V", "A", "M"};
  std::vector<std::string> respuestas;
  for (int i = 0; i < kRuns; ++i)
    respuestas.push_back(LineasRespuestas("Libro " + std::to_string(i), "", "", "", colores[i % 5]));
  std::vector<std::vector<uint8_t>> esperadas;
  for (const std::string& r : respuestas) {
    CarpetaPortada c;
    ASSERT_EQ(Correr(c.ruta(), Arranque{.respuestas = r}).estado, 0);
    esperadas.push_back(LeerBytes(c / "brenilla.png"));
  }
  Trabajo t;
  std::vector<std::unique_ptr<Corrida>> corridas;
  for (const std::string& r : respuestas) corridas.push_back(std::make_unique<Corrida>(t.ruta(), Arranque{.respuestas = r}));
  for (auto& c : corridas) {
    const Fin f = c->Esperar();
    EXPECT_EQ(f.estado, 0) << f.errores;
    EXPECT_TRUE(TerminaCon(f.salida, kCierre));
  }
  const std::vector<uint8_t> queda = LeerBytes(t / "brenilla.png");
  EXPECT_TRUE(LeerPng(queda).valido);
  int iguales = 0;
  for (const auto& e : esperadas) iguales += e == queda;
  EXPECT_EQ(iguales, 1);
  SinTemporales(t.ruta());
}

}  // namespace
