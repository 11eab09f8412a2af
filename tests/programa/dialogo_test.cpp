// The dialogue, end to end: the built program run in a fresh working folder
// with piped answers.
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <pty.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "base/lineas.h"
#include "portada/portada.h"

namespace {

const std::string kPreguntas =
    "GENERADOR DE BRENILLAS PARA LIBROS\n"
    "T\xC3\xADtulo: \n"
    "SubT\xC3\xADtulo: \n"
    "Autor: \n"
    "Editorial: \n"
    "Color de Brenilla [ N:Negro, R:Rojo, V:Verde, A:Azul, M:Amarillo ] \n" +
    kProgreso;

using Trabajo = CarpetaDeTrabajo;

std::string Leido(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Every path under `carpeta`.
std::set<std::string> Entradas(const std::string& carpeta) {
  std::set<std::string> r;
  for (const auto& e : std::filesystem::recursive_directory_iterator(carpeta)) r.insert(e.path().string());
  return r;
}

TEST(Dialogo, UnaEjecucionCompletaEscribeLasPreguntasYElCierre) {
  Trabajo t;
  const Ejecucion e = t.Correr(LineasRespuestas("Un titulo", "Un subtitulo", "Autora", "Editorial", "R"));
  EXPECT_EQ(e.estado, 0);
  EXPECT_EQ(e.salida, kPreguntas + kCierre);
  EXPECT_EQ(e.errores, "");
  const PngLeido p = t.Portada();
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_EQ(p.En(0, 200), colorRojo);
}

// The band pixel (5, 600) lies left of any title text; it shows the theme.
struct CasoColor {
  std::string entrada;
  Color esperado;
  friend void PrintTo(const CasoColor& c, std::ostream* os) {
    *os << '"';
    for (char ch : c.entrada) {
      if (ch == '\n') *os << "\\n";
      else if (ch == '\r') *os << "\\r";
      else *os << ch;
    }
    *os << "\" -> (" << int{c.esperado.r} << ", " << int{c.esperado.g} << ", " << int{c.esperado.b} << ")";
  }
};

class ColorDeTema : public ::testing::TestWithParam<CasoColor> {};

TEST_P(ColorDeTema, LaBandaTomaElColorElegido) {
  Trabajo t;
  const Ejecucion e = t.Correr(GetParam().entrada);
  ASSERT_EQ(e.estado, 0) << e.errores;
  EXPECT_EQ(e.salida, kPreguntas + kCierre);
  const PngLeido p = t.Portada();
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_EQ(p.En(5, 600), GetParam().esperado);
  EXPECT_EQ(p.En(60, 0), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Respuestas, ColorDeTema,
    ::testing::Values(CasoColor{"t\ns\na\ne\nN\n", colorNegro}, CasoColor{"t\ns\na\ne\nR\n", colorRojo},
                      CasoColor{"t\ns\na\ne\nV\n", colorVerde}, CasoColor{"t\ns\na\ne\nA\n", colorAzul},
                      CasoColor{"t\ns\na\ne\nM\n", colorAmarillo},
                      // Anything but the five letters alone gives the default.
                      CasoColor{"t\ns\na\ne\nr\n", colorAzul}, CasoColor{"t\ns\na\ne\n R\n", colorAzul},
                      CasoColor{"t\ns\na\ne\nR \n", colorAzul}, CasoColor{"t\ns\na\ne\nRV\n", colorAzul},
                      CasoColor{"t\ns\na\ne\nRojo\n", colorAzul}, CasoColor{"t\ns\na\ne\n\n", colorAzul},
                      // CR LF line ends leave a carriage return in the answer.
                      CasoColor{"t\r\ns\r\na\r\ne\r\nR\r\n", colorAzul},
                      // A last line without a line feed is the whole answer.
                      CasoColor{"t\ns\na\ne\nN", colorNegro},
                      // Input that ends early: the missing answers are empty.
                      CasoColor{"t\ns\na\n", colorAzul}, CasoColor{"", colorAzul},
                      // Lines after the fifth are never used.
                      CasoColor{"t\ns\na\ne\nV\nN\nR\n", colorVerde}));

TEST(Dialogo, EntradaQueNoSePuedeLeerDaRespuestasVacias) {
  Trabajo t;
  OpcionesEjecucion op;
  op.entradaCerrada = true;
  const Ejecucion e = t.Correr("", op);
  EXPECT_EQ(e.estado, 0);
  EXPECT_EQ(e.salida, kPreguntas + kCierre);
  EXPECT_EQ(t.Portada().En(5, 600), colorAzul);
}

TEST(Dialogo, UnaSalidaQueNoSePuedeEscribirNoDetieneLaEjecucion) {
  // A pipe whose reader has gone, and a full device.
  for (bool tuberia : {true, false}) {
    Trabajo t;
    OpcionesEjecucion op;
    if (tuberia) {
      op.cerrarSalida = true;
    } else {
      op.salidaHacia = "/dev/full";
    }
    const Ejecucion e = t.Correr(LineasRespuestas("t", "s", "a", "e", "V"), op);
    EXPECT_EQ(e.senal, 0) << tuberia;
    EXPECT_EQ(e.estado, 0) << tuberia;
    EXPECT_EQ(e.errores, "") << tuberia;
    const PngLeido p = t.Portada();
    ASSERT_TRUE(p.valido) << p.error;
    EXPECT_EQ(p.En(5, 600), colorVerde);
  }
}

// --help or --version as the first argument, exactly, is answered on
// standard output, with nothing read or written in the folder; any other
// argument is ignored: the cover is the one made without arguments.
TEST(Dialogo, SoloAyudaYVersionPrimerasCuentan) {
  const std::string respuestas = LineasRespuestas("t", "s", "a", "e", "N");
  Trabajo sola;
  ASSERT_EQ(sola.Correr(respuestas).estado, 0);
  const std::string portada = Leido(sola.carpeta / "brenilla.png");
  const std::vector<std::vector<std::string>> ignorados = {
      {"-x", "N"}, {"x", "--help"}, {"--help=1"}, {"-h"}, {"--HELP"}, {"--", "--help"}, {"--versio"}, {""}};
  for (const std::vector<std::string>& args : ignorados) {
    SCOPED_TRACE(args[0]);
    Trabajo t;
    OpcionesEjecucion op;
    op.argumentos = args;
    const Ejecucion e = t.Correr(respuestas, op);
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.salida, kPreguntas + kCierre);
    EXPECT_EQ(Leido(t.carpeta / "brenilla.png"), portada);
  }
  const struct {
    std::vector<std::string> args;
    std::string salida;  // its start
  } respondidos[] = {
      {{"--help"}, "uso: brenilla < respuestas.txt\n\n"},
      {{"--help", "--version", "x"}, "uso: brenilla < respuestas.txt\n\n"},
      {{"--version"}, "brenilla " BRENILLA_VERSION "\n"},
      {{"--version", "--help"}, "brenilla " BRENILLA_VERSION "\n"},
  };
  for (const auto& r : respondidos) {
    SCOPED_TRACE(r.args.size() > 1 ? r.args[0] + " " + r.args[1] : r.args[0]);
    Trabajo t;
    const std::set<std::string> antes = Entradas(t.carpeta.ruta());
    OpcionesEjecucion op;
    op.argumentos = r.args;
    const Ejecucion e = t.Correr(respuestas, op);
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.salida.rfind(r.salida, 0), 0u) << e.salida;
    if (r.args[0] == "--version") {
      EXPECT_EQ(e.salida, r.salida);
    }
    EXPECT_EQ(e.errores, "");
    EXPECT_EQ(Entradas(t.carpeta.ruta()), antes);  // no cover, no temporary
  }
  // A help that cannot be written is a failed run.
  Trabajo t;
  OpcionesEjecucion op;
  op.argumentos = {"--help"};
  op.salidaHacia = "/dev/full";
  EXPECT_EQ(t.Correr(respuestas, op).estado, 1);
}

// ---------------------------------------------------------------- the reader

struct Tuberia {
  int fd[2];
  Tuberia() { EXPECT_EQ(pipe(fd), 0); }
  ~Tuberia() {
    close(fd[0]);
    if (fd[1] >= 0) close(fd[1]);
  }
  void Escribir(const std::string& s) { ASSERT_EQ(write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  void CerrarEscritura() {
    close(fd[1]);
    fd[1] = -1;
  }
};

TEST(LectorLineas, GuardaLoLeidoDeMasParaLaSiguienteLinea) {
  Tuberia t;
  t.Escribir("uno\r\ndos\n\ntres sin fin");
  t.CerrarEscritura();
  LectorLineas leer(t.fd[0]);
  EXPECT_EQ(leer.Linea(), "uno\r");
  EXPECT_EQ(leer.Linea(), "dos");
  EXPECT_EQ(leer.Linea(), "");
  EXPECT_EQ(leer.Linea(), "tres sin fin");
  EXPECT_EQ(leer.Linea(), "");
  EXPECT_EQ(leer.Linea(), "");
}

TEST(LectorLineas, UnaLineaMasLargaQueElBufferLlegaEntera) {
  Tuberia t;
  std::string larga(10000, 'x');
  larga[0] = 'A';
  larga[4095] = 'B';
  larga[4096] = 'C';
  larga.back() = 'Z';
  LectorLineas leer(t.fd[0]);
  std::thread escritor([&] {
    t.Escribir(larga + "\n\xC3\x91\xFF\xFEu\n");
    t.CerrarEscritura();
  });
  EXPECT_EQ(leer.Linea(), larga);
  EXPECT_EQ(leer.Linea(), "\xC3\x91\xFF\xFEu");  // bytes pass through unchanged
  escritor.join();
}

TEST(LectorLineas, ElFinDeEntradaDeUnTerminalNoSeRecuerda) {
  // At a terminal the end-of-input key ends one answer; the next question
  // reads the terminal again.
  int amo, esclavo;
  if (openpty(&amo, &esclavo, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "no pseudo-terminal to be had here (openpty: " << std::strerror(errno) << ")";
  LectorLineas leer(esclavo);
  const std::string teclas = "ab\x04\x04" "cd\n";
  ASSERT_EQ(write(amo, teclas.data(), teclas.size()), static_cast<ssize_t>(teclas.size()));
  EXPECT_EQ(leer.Linea(), "ab");  // "ab" then an end of input at the start of the line
  EXPECT_EQ(leer.Linea(), "cd");
  close(amo);
  close(esclavo);
}

}  // namespace
