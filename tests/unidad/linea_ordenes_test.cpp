// The tools' one reading of a command line, and their one way of saying a
// line: on a table of its own, every rule with the line that shows it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/linea_ordenes.h"

namespace {

enum : int { kBandera, kFichero, kNumero, kAncho };

// One option of each kind: a flag, a value by long name, a short letter with
// a value and no long name, a short letter for the help, a value that may be
// left out.
constexpr Opcion kTabla[] = {
    {"bandera", false, kBandera},
    {"fichero", true, kFichero},
    {"", true, kNumero, 'n'},
    {"ancho", true, kAncho, '\0', true},
    {"help", false, kOpcionAyuda, 'h'},
    {"version", false, kOpcionVersion},
};

constexpr Programa kPrueba{"prueba", "uso: prueba [--bandera] [--fichero F] [-n N] [UNO]\n", kTabla, 1, 3};

std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"prueba"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return argv;
}

Lectura Leer(const std::vector<std::string>& args) {
  const std::vector<const char*> argv = Argv(args);
  return LeerLinea(kTabla, static_cast<int>(argv.size() - 1), argv.data());
}

// The options found, written back as "clave=valor" for comparing.
std::vector<std::string> Dadas(const Lectura& l) {
  std::vector<std::string> v;
  for (const Dada& d : l.dadas) v.push_back(std::to_string(d.clave) + "=" + d.valor);
  return v;
}

struct Caso {
  std::vector<std::string> args;
  std::vector<std::string> dadas;
  std::vector<std::string> sueltos;
  Pedida pedida;
  const char* fallo;  // "" : none
};

TEST(LineaOrdenes, LasReglas) {
  const Pedida nada = Pedida::nada, ayuda = Pedida::ayuda, version = Pedida::version;
  const std::vector<Caso> casos = {
      {{}, {}, {}, nada, ""},
      // Whole names, a value after "=" or as the next argument, in any order
      // with the arguments.
      {{"uno", "--bandera", "--fichero", "f", "--fichero=g", "dos"}, {"0=", "1=f", "1=g"}, {"uno", "dos"}, nada, ""},
      {{"--band"}, {}, {}, nada, "opción desconocida: --band"},
      {{"--fich", "f"}, {}, {"f"}, nada, "opción desconocida: --fich"},
      {{"--banderas"}, {}, {}, nada, "opción desconocida: --banderas"},
      {{"--bandera=1"}, {}, {}, nada, "opción desconocida: --bandera=1"},
      {{"--=f"}, {}, {}, nada, "opción desconocida: --=f"},  // the letter without a long name has none
      // A missing value: none left, or an empty one.
      {{"--fichero"}, {}, {}, nada, "a --fichero le falta su valor"},
      {{"--fichero="}, {}, {}, nada, "a --fichero le falta su valor"},
      {{"--fichero", ""}, {}, {}, nada, "a --fichero le falta su valor"},
      {{"-n"}, {}, {}, nada, "a -n le falta su valor"},
      // A value that may be left out comes only after "=".
      {{"--ancho", "--ancho=8"}, {"3=", "3=8"}, {}, nada, ""},
      {{"--ancho", "8"}, {"3="}, {"8"}, nada, ""},
      {{"--ancho="}, {}, {}, nada, "a --ancho le falta su valor"},
      // The next argument is the value, whatever it looks like.
      {{"--fichero", "--bandera"}, {"1=--bandera"}, {}, nada, ""},
      {{"--fichero", "--help"}, {"1=--help"}, {}, nada, ""},
      // Short letters: only the table's, a value joined or apart, flags run
      // together before one.
      {{"-n4", "-n", "5"}, {"2=4", "2=5"}, {}, nada, ""},
      {{"-hn4"}, {"2=4"}, {}, ayuda, ""},
      {{"-b"}, {}, {}, nada, "opción desconocida: -b"},
      {{"-nx"}, {"2=x"}, {}, nada, ""},
      {{"-xn4"}, {}, {}, nada, "opción desconocida: -x"},
      // "--" ends the options; "-" is an argument.
      {{"--", "--bandera", "-n"}, {}, {"--bandera", "-n"}, nada, ""},
      {{"-", "--bandera"}, {"0="}, {"-"}, nada, ""},
      // The first thing wrong is kept, and what follows it is not taken...
      {{"--bandera", "--otra", "--fichero", "f", "-x"}, {"0="}, {}, nada, "opción desconocida: --otra"},
      // ... but --help and --version are found anywhere, the first one said.
      {{"--otra", "--version", "--help"}, {}, {}, version, "opción desconocida: --otra"},
      {{"--fichero", "f", "--help"}, {"1=f"}, {}, ayuda, ""},
      {{"--help=1"}, {}, {}, nada, "opción desconocida: --help=1"},
      {{"--", "--help"}, {}, {"--help"}, nada, ""},
  };
  for (const Caso& c : casos) {
    std::string linea;
    for (const std::string& a : c.args) linea += " [" + a + "]";
    SCOPED_TRACE(linea);
    const Lectura l = Leer(c.args);
    EXPECT_EQ(Dadas(l), c.dadas);
    EXPECT_EQ(l.sueltos, c.sueltos);
    EXPECT_EQ(l.pedida, c.pedida);
    EXPECT_EQ(l.fallo ? l.fallo->texto : "", c.fallo);
  }
}

// The program's own reason for a value it cannot use, the rules' faults and
// an argument too many: the first on the line is said, an argument too many
// only when nothing else is wrong.
TEST(LineaOrdenes, ElPrimerFalloEsElQueSeDice) {
  struct Leidas {
    int numero = 0;
    bool bandera = false;
  };
  const auto tomar = [](int clave, const std::string& valor, Leidas& o) -> std::optional<std::string> {
    if (clave == kBandera) o.bandera = true;
    if (clave != kNumero) return std::nullopt;
    if (valor != "1" && valor != "2") return "-n necesita 1 o 2: " + valor;
    o.numero = valor[0] - '0';
    return std::nullopt;
  };
  const auto leer = [&](const std::vector<std::string>& args) {
    const std::vector<const char*> argv = Argv(args);
    return LeerOrdenes<Leidas>(kPrueba, static_cast<int>(argv.size() - 1), argv.data(), tomar);
  };
  const struct {
    std::vector<std::string> args;
    const char* fallo;
  } casos[] = {
      {{"-n", "3", "--otra"}, "-n necesita 1 o 2: 3"},
      {{"--otra", "-n", "3"}, "opción desconocida: --otra"},
      {{"uno", "dos", "-n", "3"}, "-n necesita 1 o 2: 3"},
      {{"uno", "dos", "--otra"}, "opción desconocida: --otra"},
      {{"uno", "dos", "tres"}, "sobra un argumento: dos"},
      {{"uno", "-n2", "--bandera"}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.fallo);
    const LineaLeida<Leidas> l = leer(c.args);
    EXPECT_EQ(l.fallo ? l.fallo->texto : "", c.fallo);
  }
  const LineaLeida<Leidas> l = leer({"-n2", "uno", "--bandera"});
  EXPECT_EQ(l.opciones.numero, 2);
  EXPECT_TRUE(l.opciones.bandera);
  EXPECT_EQ(l.sueltos, std::vector<std::string>{"uno"});
}

// "NOMBRE: texto" and one line feed, in one write, short or long, and the
// usage after a bad use's line.
TEST(LineaOrdenes, ElMensajeLlevaElNombre) {
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  const std::string largo(3000, 'x');
  ASSERT_TRUE(Decir(kPrueba.nombre, tubo[1], "sin memoria: cannot allocate memory"));
  ASSERT_TRUE(Decir(kPrueba.nombre, tubo[1], largo));
  ASSERT_TRUE(Decir(kPrueba.nombre, tubo[1], ""));
  ::close(tubo[1]);
  std::string leido;
  char b[4096];
  for (ssize_t n; (n = ::read(tubo[0], b, sizeof b)) > 0;) leido.append(b, static_cast<size_t>(n));
  ::close(tubo[0]);
  EXPECT_EQ(leido, "prueba: sin memoria: cannot allocate memory\nprueba: " + largo + "\nprueba: \n");
}

}  // namespace
