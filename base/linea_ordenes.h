// The command line of the tools, read by one set of rules, and the one way
// they say things.
//
// Each program has one table of options, one row an option. The rules are
// the same for every program:
// - a long option is taken by its whole name only ("--vis" is not
//   "--vista"); its value follows as the next argument or after "="
//   ("--vista F", "--vista=F"), or, where it is optional, only after "="
//   ("--ebook", "--ebook=800"); an empty value is a missing one; an option
//   without a value written with "=" ("--json=1") is unknown;
// - a short letter exists only where the table gives one ("-j 4", "-j4");
//   letters that take no value may be run together ("-hj4");
// - "--" ends the options: every argument after it is an argument; "-" is
//   an argument;
// - options and arguments may come in any order;
// - --help or --version anywhere on the line (not as another option's
//   value) wins over anything wrong on it, the first of them said;
// - otherwise the first thing wrong on the line is said, in one of three
//   wordings ("opción desconocida: --otra", "a --vista le falta su valor",
//   "sobra un argumento: dos") or in the program's own for a value it
//   cannot use, followed by the usage, with status 64.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fallo.h"

inline constexpr int kEstadoMalUso = 64;

// The keys of --help and --version, which every table lists.
inline constexpr int kOpcionAyuda = -1;
inline constexpr int kOpcionVersion = -2;

// One row of a program's table.
struct Opcion {
  std::string_view nombre;  // the long name, without "--" ("" for a short letter alone)
  bool conValor;            // takes a value
  int clave;                // the program's own key for it (kOpcionAyuda, kOpcionVersion for those two)
  char corta = '\0';        // the short letter the program documents, if any
  bool valorTrasIgual = false;  // its value is optional and comes only after "=" ("--ebook", "--ebook=800")
};

// A program, named once: every message of it, and its command line.
struct Programa {
  std::string_view nombre;           // "brenilla-revisar": the start of each message
  std::string_view uso;              // the usage line(s), each with its line feed
  std::span<const Opcion> opciones;  // its table
  int sueltos;                       // arguments that are not options it takes (-1: any, checked by the program)
  int salidaPerdida;                 // the status when the help or the version cannot be written
};

// Writes "PROGRAMA: texto" and a line feed on `fd` in one write, without
// allocating for lines of up to a few hundred bytes (a message about memory
// that ran short still goes); gives whether all went. `programa` is the
// program's name, as its Programa gives it.
bool Decir(std::string_view programa, int fd, std::string_view texto);

// Bad use: the message on standard error, then the usage. Gives kEstadoMalUso.
int MalUso(const Programa& p, std::string_view texto);

// The three wordings of a line that cannot be read.
std::string OpcionDesconocida(std::string_view palabra);  // the word as written: "--otra", "--json=1", "-x"
std::string FaltaValor(std::string_view opcion);          // "--vista", "-j"
std::string SobraArgumento(std::string_view argumento);

enum class Pedida { nada, ayuda, version };

// An option found on the line, with its value ("" for one that takes none).
struct Dada {
  int clave;
  std::string valor;
};

// A line as the rules read it, before the program looks at the values.
struct Lectura {
  std::vector<Dada> dadas;             // in order, those before the first thing wrong
  std::vector<std::string> sueltos;    // the arguments that are not options, in order
  Pedida pedida = Pedida::nada;        // --help or --version, the first of them
  std::optional<Fallo> fallo;          // the first unknown option or missing value
};

Lectura LeerLinea(std::span<const Opcion> tabla, int argc, const char* const* argv);

// The long name of the table's row for `clave` ("" for none).
std::string_view NombreDeOpcion(std::span<const Opcion> tabla, int clave);

// What a program's command line comes to: its options, or what ends the run
// at once (help or version asked for, a bad use).
template <class T>
struct LineaLeida {
  T opciones{};
  std::vector<std::string> sueltos;
  Pedida pedida = Pedida::nada;
  std::optional<Fallo> fallo;  // bad use: what to say
};

// The line by the program's table. `tomar(clave, valor, opciones)` takes each
// option found, in order, and gives the program's reason when its value
// cannot be used (an std::optional<std::string>); the first reason, unknown
// option or missing value is the bad use said, then an argument too many.
template <class T, class Tomar>
LineaLeida<T> LeerOrdenes(const Programa& p, int argc, const char* const* argv, Tomar&& tomar) {
  Lectura l = LeerLinea(p.opciones, argc, argv);
  LineaLeida<T> r;
  r.pedida = l.pedida;
  for (const Dada& d : l.dadas)
    if (std::optional<std::string> f = tomar(d.clave, d.valor, r.opciones)) {
      r.fallo = Fallo{std::move(*f)};
      break;
    }
  if (!r.fallo) r.fallo = std::move(l.fallo);
  if (!r.fallo && p.sueltos >= 0 && l.sueltos.size() > static_cast<size_t>(p.sueltos))
    r.fallo = Fallo{SobraArgumento(l.sueltos[static_cast<size_t>(p.sueltos)])};
  r.sueltos = std::move(l.sueltos);
  return r;
}

// What ends the run at once: the help (made by `ayuda`) or "NOMBRE VERSION"
// on standard output (status 0, or p.salidaPerdida when it cannot be
// written), or a bad use (MalUso). Nothing when the run goes on.
std::optional<int> Atender(const Programa& p, Pedida pedida, const std::optional<Fallo>& fallo, std::string (*ayuda)());

template <class T>
std::optional<int> Atender(const Programa& p, const LineaLeida<T>& l, std::string (*ayuda)()) {
  return Atender(p, l.pedida, l.fallo, ayuda);
}
