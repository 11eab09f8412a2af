// brenilla-lote's command line, its children and the processor's CPUs, in
// process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "base/cpu.h"
#include "base/hilo.h"
#include "lote/cerrojo.h"
#include "lote/ficheros.h"
#include "lote/hijos.h"
#include "lote/opciones.h"

namespace fs = std::filesystem;

namespace {

LineaLeida<Opciones> Linea(std::vector<std::string> args) {
  args.insert(args.begin(), "brenilla-lote");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return LeerOpciones(static_cast<int>(args.size()), argv.data());
}

// The options of a line that asks for neither the help nor the version.
Resultado<Opciones> Leer(std::vector<std::string> args) {
  LineaLeida<Opciones> l = Linea(std::move(args));
  EXPECT_EQ(l.pedida, Pedida::nada);
  if (l.fallo) return *l.fallo;
  return l.opciones;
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
  for (int vez = 0; vez < 2; ++vez) EXPECT_EQ(Linea({"--otra", "--help"}).pedida, Pedida::ayuda);
  EXPECT_EQ(Linea({"-j", "0", "--version"}).pedida, Pedida::version);
  EXPECT_EQ(Linea({"c", "s", "-h"}).pedida, Pedida::ayuda);
}

TEST(Opciones, LasQueNoDicenPorQue) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> casos = {
      {{"c", "s", "--fuentes"}, "a --fuentes le falta su valor"},
      {{"c", "s", "--hoja"}, "a --hoja le falta su valor"},
      {{"c", "s", "-j"}, "a -j le falta su valor"},
      {{"c", "s", "--parte"}, "a --parte le falta su valor"},
      {{"c", "s", "-j", "0"}, "-j necesita un número positivo: 0"},
      {{"c", "s", "-jdos"}, "-j necesita un número positivo: dos"},
      {{"c", "s", "--parte", "3/3"}, "--parte necesita K/N con 0 <= K < N: 3/3"},
      {{"c", "s", "--parte", "1"}, "--parte necesita K/N con 0 <= K < N: 1"},
      {{"c", "s", "--otra"}, "opción desconocida: --otra"},
      {{"c", "s", "-x"}, "opción desconocida: -x"},
      {{"c", "s", "--reh"}, "opción desconocida: --reh"},  // no abbreviations
      {{"c", "s", "--rehacer=si"}, "opción desconocida: --rehacer=si"},
      {{"c", "s", "--perfil="}, "a --perfil le falta su valor"},
      {{"c"}, "se necesitan un catálogo y una carpeta de salida"},
      {{"c", "s", "t"}, "se necesitan un catálogo y una carpeta de salida"},
      {{"--unir"}, "--unir necesita una carpeta de salida"},
      {{"--unir", "s", "--rehacer"}, "--unir solo admite --hoja, --hoja-avisos y -j"},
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

TEST(Cpus, CadaParteTomaUnaPorcionDistinta) {
  const std::vector<int> quince = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  struct Caso {
    size_t partes;
    std::vector<std::vector<int>> porciones;
  };
  const std::vector<Caso> casos = {
      {1, {quince}},
      {3, {{0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {10, 11, 12, 13, 14}}},
      {2, {{0, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12, 13, 14}}},
      {4, {{0, 1, 2}, {3, 4, 5, 6}, {7, 8, 9, 10}, {11, 12, 13, 14}}},
  };
  for (const Caso& c : casos)
    for (size_t k = 0; k < c.partes; ++k) EXPECT_EQ(Porcion(quince, k, c.partes), c.porciones[k]) << c.partes << " " << k;
  // More runs than CPUs: one each, round the CPUs; the CPUs' own numbers.
  EXPECT_EQ(Porcion({3, 9}, 2, 3), std::vector<int>{3});
  EXPECT_EQ(Porcion({3, 9}, 1, 3), std::vector<int>{9});
  EXPECT_EQ(Porcion({3, 9, 20, 21}, 1, 2), (std::vector<int>{20, 21}));
  EXPECT_TRUE(Porcion({}, 0, 3).empty());
}

// A lock file as another run leaves it.
void Cerrojo(const std::string& ruta, const std::string& texto) { EscribirFichero(ruta, texto); }

TEST(Cpus, LasPartesQueCompartenMaquinaSeRepartenSusCpus) {
  CarpetaTemporal t;
  const std::string d = t.ruta();
  const std::vector<int> doce = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  const std::string aqui = EstaMaquina();
  ASSERT_FALSE(aqui.empty());

  // Alone (a stale lock of this machine, its process gone, and a held one of
  // another machine do not count): every CPU, and its lock says so.
  Cerrojo(d + "/cerrojo-parte-1-de-3", "99999999\nmaquina " + aqui + "\ncpus 0-11\n");
  Resultado<int> otra = TomarCerrojo(d + "/cerrojo-parte-2-de-3", "otra");
  ASSERT_TRUE(otra);
  Cerrojo(d + "/cerrojo-parte-2-de-3", "77\nmaquina otra-maquina 1234\ncpus 0-11\n");
  Resultado<int> propio = TomarCerrojo(d + "/cerrojo-parte-0-de-3", "la parte 0/3");
  ASSERT_TRUE(propio);
  {
    ElectorCpu solo(doce, d, "cerrojo-parte-0-de-3");
    EXPECT_EQ(solo.Tomar(), doce);
    const Ocupante o = LeerCerrojo(LeerTexto(d + "/cerrojo-parte-0-de-3"));
    EXPECT_EQ(o.pid, getpid());
    EXPECT_EQ(o.maquina, aqui);
    EXPECT_EQ(o.cpus, doce);
  }

  // A part that starts while another holds every CPU takes its slice; the
  // other sees it at its next look and keeps the rest.
  ElectorCpu primera(doce, d, "cerrojo-parte-0-de-3");
  Resultado<int> segunda = TomarCerrojo(d + "/cerrojo-parte-1-de-3", "la parte 1/3");
  ASSERT_TRUE(segunda);
  ElectorCpu luego(doce, d, "cerrojo-parte-1-de-3");
  EXPECT_EQ(luego.Reparto(), (std::vector<int>{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(primera.Reparto(), doce);
  primera.Repartir();
  EXPECT_EQ(primera.Reparto(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(LeerCerrojo(LeerTexto(d + "/cerrojo-parte-1-de-3")).cpus, luego.Reparto());

  // Once one has gone, its lock free, the one left takes every CPU again.
  close(*segunda);
  primera.Repartir();
  EXPECT_EQ(primera.Reparto(), doce);
  close(*propio);
  close(*otra);
}

TEST(Cpus, LasPartesQueEmpiezanALaVezNoTomanLasMismas) {
  // Three parts that take their locks and look at the others at once, on
  // three threads: once each has looked again, their shares are disjoint
  // and cover every CPU.
  CarpetaTemporal t;
  const std::vector<int> doce = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  std::vector<std::optional<ElectorCpu>> electores(3);
  std::vector<int> fds(3, -1);
  TrabajarEnHilos(3, [&, siguiente = std::make_shared<std::atomic<int>>(0)] {
    const int k = (*siguiente)++;
    const std::string nombre = "cerrojo-parte-" + std::to_string(k) + "-de-3";
    Resultado<int> c = TomarCerrojo(t / nombre, "la parte");
    if (!c) return;
    fds[static_cast<size_t>(k)] = *c;
    electores[static_cast<size_t>(k)].emplace(doce, t.ruta(), nombre);
  });
  std::vector<int> todas;
  for (size_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(electores[k]) << k;
    electores[k]->Repartir();
    EXPECT_EQ(electores[k]->Reparto(), Porcion(doce, k, 3)) << k;
    todas.insert(todas.end(), electores[k]->Reparto().begin(), electores[k]->Reparto().end());
  }
  std::sort(todas.begin(), todas.end());
  EXPECT_EQ(todas, doce);
  for (int fd : fds) close(fd);
}

TEST(Cerrojo, SuTextoSeLeeComoSeEscribio) {
  Ocupante o;
  o.pid = 4321;
  o.maquina = "nodo7 5f0c-arranque";
  o.cpus = {0, 1, 2, 3, 7, 9, 10};
  EXPECT_EQ(TextoCerrojo(o), "4321\nmaquina nodo7 5f0c-arranque\ncpus 0-3,7,9-10\n");
  const Ocupante l = LeerCerrojo(TextoCerrojo(o));
  EXPECT_EQ(l.pid, 4321);
  EXPECT_EQ(l.maquina, o.maquina);
  EXPECT_EQ(l.cpus, o.cpus);
  // What an older run wrote, the pid alone; lists that are not lists.
  EXPECT_EQ(LeerCerrojo("812\n").pid, 812);
  EXPECT_TRUE(LeerCerrojo("812\n").maquina.empty());
  for (const char* mala : {"cpus 3-1\n", "cpus 1,,2\n", "cpus 1,\n", "cpus x\n", "cpus 70000\n", "cpus -2\n"})
    EXPECT_TRUE(LeerCerrojo(std::string("1\n") + mala).cpus.empty()) << mala;
  EXPECT_EQ(LeerCerrojo("1\ncpus 5,1-2,2\n").cpus, (std::vector<int>{1, 2, 5}));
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
  for (const char* valor : {"latin1", "iso-8859-1", "windows1252x"}) {
    Resultado<Opciones> o = Leer({"c", "s", "--codificacion", valor});
    ASSERT_FALSE(o) << valor;
    EXPECT_EQ(o.fallo().texto, std::string("--codificacion necesita utf-8 o windows-1252: ") + valor);
  }
  EXPECT_EQ(Leer({"c", "s", "--codificacion", ""}).fallo().texto, "a --codificacion le falta su valor");
  Resultado<Opciones> unir = Leer({"--unir", "s", "--codificacion", "cp1252"});
  ASSERT_FALSE(unir);
  EXPECT_EQ(unir.fallo().texto, "--unir solo admite --hoja, --hoja-avisos y -j");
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

TEST(Lanzar, ElHijoCorreEnLasCpusDadas) {
  CarpetaTemporal t;
  EscribirFichero(t / "in.txt", std::string());
  const std::vector<int> cpus = CpusPermitidas();
  ASSERT_FALSE(cpus.empty());
  if (cpus[0] < 0) GTEST_SKIP() << "no affinity mask";
  // Every other CPU the process may use: a set, not one CPU.
  std::vector<int> dadas;
  for (size_t i = 0; i < cpus.size(); i += 2) dadas.push_back(cpus[i]);
  Lanzamiento l;
  l.programa = "/bin/grep";
  l.argumentos = {"^Cpus_allowed_list", "/proc/self/status"};
  l.carpeta = t.ruta();
  l.entrada = "in.txt";
  l.salida = "out.txt";
  l.errores = "err.txt";
  l.cpus = dadas;
  Hijo h = Lanzar(l);
  ASSERT_GT(h.pid, 0);
  int st = 0;
  waitpid(h.pid, &st, 0);
  FalloDeArranque(h);
  Ocupante o;
  o.cpus = dadas;
  const std::string lista = TextoCerrojo(o).substr(TextoCerrojo(o).rfind("cpus ") + 5);
  const std::vector<uint8_t> salida = LeerBytes(t / "out.txt");
  EXPECT_EQ(std::string(salida.begin(), salida.end()), "Cpus_allowed_list:\t" + lista);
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
