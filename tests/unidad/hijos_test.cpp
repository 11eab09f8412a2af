// brenilla-lote's command line, its children and the processor's CPUs, in
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "base/cpu.h"
#include "base/hilo.h"
#include "lote/hijos.h"
#include "lote/opciones.h"

namespace fs = std::filesystem;

namespace {

Resultado<Opciones> Leer(std::vector<std::string> args) {
  args.insert(args.begin(), "brenilla-lote");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return LeerOpciones(static_cast<int>(args.size()), argv.data());
}

TEST(Opciones, LasQueValen) {
  Resultado<Opciones> o = Leer({"cat.csv", "--fuentes", "f", "salida/", "-j3", "--parte", "2/5", "--rehacer",
                                "--hoja=h.png"});
  ASSERT_TRUE(o) << o.fallo().texto;
  EXPECT_EQ(o->accion, Accion::correr);
  EXPECT_EQ(o->catalogo, "cat.csv");
  EXPECT_EQ(o->salida, "salida");  // no trailing slash
  EXPECT_EQ(o->fuentes, "f");
  EXPECT_EQ(o->hoja, "h.png");
  EXPECT_EQ(o->hilos, 3);
  EXPECT_EQ(o->parteK, 2);
  EXPECT_EQ(o->parteN, 5);
  EXPECT_TRUE(o->hayParte && o->rehacer);

  o = Leer({"--unir", "salida", "-j", "2"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->accion, Accion::unir);
  EXPECT_EQ(o->salida, "salida");
  // After "--" a name that starts with a dash is a folder.
  o = Leer({"cat.csv", "--", "-salida"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->salida, "-salida");
  // --help and --version win over anything wrong on the line; read twice,
  // the line is read from its start.
  for (int vez = 0; vez < 2; ++vez) {
    o = Leer({"--otra", "--help"});
    ASSERT_TRUE(o);
    EXPECT_EQ(o->accion, Accion::ayuda);
  }
  o = Leer({"-j", "0", "--version"});
  ASSERT_TRUE(o);
  EXPECT_EQ(o->accion, Accion::version);
}

TEST(Opciones, LasQueNoDicenPorQue) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
      {{"c", "s", "--fuentes"}, "falta el valor de --fuentes"},
      {{"c", "s", "--hoja"}, "falta el valor de --hoja"},
      {{"c", "s", "-j"}, "falta el valor de -j"},
      {{"c", "s", "--parte"}, "falta el valor de --parte"},
      {{"c", "s", "-j", "0"}, "-j necesita un número positivo: 0"},
      {{"c", "s", "-jdos"}, "-j necesita un número positivo: dos"},
      {{"c", "s", "--parte", "3/3"}, "--parte necesita K/N con 0 <= K < N: 3/3"},
      {{"c", "s", "--parte", "1"}, "--parte necesita K/N con 0 <= K < N: 1"},
      {{"c", "s", "--otra"}, "opción desconocida: --otra"},
      {{"c", "s", "-x"}, "opción desconocida: -x"},
      {{"c"}, "se necesitan un catálogo y una carpeta de salida"},
      {{"c", "s", "t"}, "se necesitan un catálogo y una carpeta de salida"},
      {{"--unir"}, "--unir necesita una carpeta de salida"},
      {{"--unir", "s", "--rehacer"}, "--unir solo admite --hoja y -j"},
      // The first thing wrong is the one said.
      {{"c", "s", "--otra", "-j", "0"}, "opción desconocida: --otra"},
  };
  for (const auto& [args, fallo] : casos) {
    SCOPED_TRACE(fallo);
    Resultado<Opciones> o = Leer(args);
    ASSERT_FALSE(o);
    EXPECT_EQ(o.fallo().texto, fallo);
  }
}

TEST(Cpus, LaListaEsLaMascaraDelProceso) {
  const std::vector<int> cpus = CpusPermitidas();
  ASSERT_EQ(cpus.size(), static_cast<size_t>(CpusDisponibles()));
  EXPECT_TRUE(std::is_sorted(cpus.begin(), cpus.end()));
  cpu_set_t s;
  ASSERT_EQ(sched_getaffinity(0, sizeof s, &s), 0);
  for (int c : cpus) EXPECT_TRUE(CPU_ISSET(c, &s)) << c;
}

TEST(Cpus, LasPartesDeUnaMaquinaNoSeAmontonan) {
  // Three parts of five children on twelve CPUs, none measured busier than
  // another: each part starts past the others' CPUs, so the fifteen children
  // cover all twelve, none with more than two.
  std::vector<int> enCpu(12, 0);
  for (int k = 0; k < 3; ++k) {
    std::vector<int> hijos(12, 0);
    const std::vector<unsigned long long> libre(12, 0);
    const size_t inicio = InicioDeParte(k, 5, 12);
    for (int n = 0; n < 5; ++n) {
      const size_t c = ElegirCpu(hijos, libre, inicio);
      ++hijos[c];
      ++enCpu[c];
    }
    EXPECT_EQ(std::count(hijos.begin(), hijos.end(), 1), 5) << "part " << k << " put two children on one CPU";
  }
  EXPECT_EQ(std::count(enCpu.begin(), enCpu.end(), 0), 0);
  EXPECT_EQ(*std::max_element(enCpu.begin(), enCpu.end()), 2);
  EXPECT_EQ(InicioDeParte(0, 5, 12), 0u);
  EXPECT_EQ(InicioDeParte(2, 5, 12), 10u);
  EXPECT_EQ(InicioDeParte(3, 4, 0), 0u);

  // The fewest of our children first; among those the idlest; then the
  // first from the start on, wrapping round.
  EXPECT_EQ(ElegirCpu({1, 0, 1, 0}, {9, 0, 9, 0}, 2), 3u);
  EXPECT_EQ(ElegirCpu({0, 0, 0, 0}, {0, 5, 0, 7}, 0), 3u);
  EXPECT_EQ(ElegirCpu({0, 0, 0, 0}, {0, 5, 0, 5}, 2), 3u);
  EXPECT_EQ(ElegirCpu({0, 0, 0, 0}, {0, 5, 0, 5}, 0), 1u);
  EXPECT_EQ(ElegirCpu({0, 0}, {0, 0}, 7), 1u);
}

TEST(Hilos, CadaHiloTomaSuParteYNoMasDeLosPedidos) {
  for (int pedidos : {1, 3, 8}) {
    SCOPED_TRACE(pedidos);
    std::atomic<size_t> siguiente{0};
    std::vector<int> hechas(200, 0);
    std::mutex mu;
    std::set<pthread_t> hilos;
    const int corrieron = TrabajarEnHilos(pedidos, [&] {
      {
        std::lock_guard<std::mutex> lk(mu);
        hilos.insert(pthread_self());
      }
      for (size_t j; (j = siguiente++) < hechas.size();) ++hechas[j];
    });
    EXPECT_EQ(corrieron, pedidos);
    EXPECT_EQ(hilos.size(), static_cast<size_t>(pedidos));
    EXPECT_TRUE(hilos.count(pthread_self()));  // the caller's among them
    EXPECT_EQ(std::count(hechas.begin(), hechas.end(), 1), 200);
  }
}

TEST(Opciones, LaCodificacionDelCatalogo) {
  const std::pair<const char*, Codificacion> casos[] = {
      {"windows-1252", Codificacion::windows1252}, {"Windows-1252", Codificacion::windows1252},
      {"CP1252", Codificacion::windows1252},       {"utf-8", Codificacion::utf8},
      {"UTF8", Codificacion::utf8},
  };
  for (const auto& [valor, codificacion] : casos) {
    Resultado<Opciones> o = Leer({"c", "s", "--codificacion", valor});
    ASSERT_TRUE(o) << valor;
    EXPECT_EQ(o->codificacion, codificacion) << valor;
  }
  EXPECT_EQ(Leer({"c", "s"})->codificacion, Codificacion::utf8);
  for (const char* valor : {"latin1", "iso-8859-1", "", "windows1252x"}) {
    Resultado<Opciones> o = Leer({"c", "s", "--codificacion", valor});
    ASSERT_FALSE(o) << valor;
    EXPECT_EQ(o.fallo().texto, std::string("--codificacion necesita utf-8 o windows-1252: ") + valor);
  }
  Resultado<Opciones> unir = Leer({"--unir", "s", "--codificacion", "cp1252"});
  ASSERT_FALSE(unir);
  EXPECT_EQ(unir.fallo().texto, "--unir solo admite --hoja y -j");
}

// Runs `programa` with `args` in `t`, in.txt as its input, and waits for it.
struct Fin {
  int estado = -1, errArranque = -1;
};
Fin Correr(const CarpetaTemporal& t, const std::string& programa, std::vector<std::string> args) {
  Lanzamiento l;
  l.programa = programa;
  l.argumentos = std::move(args);
  l.carpeta = t.ruta();
  l.entrada = "in.txt";
  l.salida = "out.txt";
  l.errores = "err.txt";
  Hijo h = Lanzar(l);
  if (h.pid <= 0) return {};
  Fin f;
  int st = 0;
  waitpid(h.pid, &st, 0);
  f.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  f.errArranque = FalloDeArranque(h);
  EXPECT_EQ(h.tuberia, -1);
  return f;
}

TEST(Lanzar, UnProgramaQueNoArrancaNoEsUnoQueAcabaCon127) {
  CarpetaTemporal t;
  EscribirFichero(t / "in.txt", std::string("hola\n"));
  EXPECT_EQ(Correr(t, "/no/hay/tal", {}).errArranque, ENOENT);
  EXPECT_EQ(Correr(t, "/no/hay/tal", {}).estado, 127);
  EscribirFichero(t / "sin_permiso", std::string("#!/bin/sh\n"));
  EXPECT_EQ(Correr(t, t / "sin_permiso", {}).errArranque, EACCES);
  const Fin f = Correr(t, "/bin/sh", {"-c", "exit 127"});
  EXPECT_EQ(f.estado, 127);
  EXPECT_EQ(f.errArranque, 0);
  // The three streams are the files asked for.
  const Fin cat = Correr(t, "/bin/sh", {"-c", "cat; echo aviso >&2"});
  EXPECT_EQ(cat.estado, 0);
  EXPECT_EQ(LeerBytes(t / "out.txt"), LeerBytes(t / "in.txt"));
  EXPECT_EQ(LeerBytes(t / "err.txt"), (std::vector<uint8_t>{'a', 'v', 'i', 's', 'o', '\n'}));
}

TEST(Lanzar, LoQueFaltaParaArrancarSeDice) {
  // The program is there; what is not is the working folder, or a file in it.
  CarpetaTemporal t;
  EscribirFichero(t / "fichero", std::string("x"));
  fs::create_directory(t / "sin_entrada");
  const std::pair<std::string, std::string> casos[] = {
      {t / "no_esta", "falta la carpeta de trabajo " + (t / "no_esta")},
      {t / "no_esta/tampoco", "falta la carpeta de trabajo " + (t / "no_esta/tampoco")},
      {t / "fichero", "la carpeta de trabajo " + (t / "fichero") + " no es una carpeta"},
      {t / "sin_entrada", "open " + (t / "sin_entrada/in.txt") + ": no such file or directory"},
  };
  for (const auto& [carpeta, fallo] : casos) {
    Lanzamiento l;
    l.programa = "/bin/true";
    l.carpeta = carpeta;
    l.entrada = "in.txt";
    l.salida = "out.txt";
    l.errores = "err.txt";
    const Hijo h = Lanzar(l);
    EXPECT_EQ(h.pid, -1) << carpeta;
    EXPECT_EQ(h.fallo, fallo);
  }
  EXPECT_FALSE(fs::exists(t / "sin_entrada/out.txt"));
}

TEST(Lanzar, ConLaEntradaDelPadreCerradaElHijoLeeLaSuya) {
  // With descriptor 0 closed the child's input file opens on 0 itself, close
  // on exec: the child must still have it.
  CarpetaTemporal t;
  EscribirFichero(t / "in.txt", std::string("las respuestas\n"));
  const int guardada = fcntl(0, F_DUPFD_CLOEXEC, 10);
  ASSERT_GE(guardada, 0);
  close(0);
  const Fin f = Correr(t, "/bin/cat", {});
  dup2(guardada, 0);
  close(guardada);
  EXPECT_EQ(f.estado, 0);
  EXPECT_EQ(LeerBytes(t / "out.txt"), LeerBytes(t / "in.txt"));
}

}  // namespace
