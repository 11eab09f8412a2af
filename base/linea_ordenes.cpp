/*
 * Turns argv into a Lectura by a table of options, and writes the messages and gives the statuses
 * that can end a run. A Lector walks the words once: bare words are collected, dashed ones looked
 * up by long name or by letter, and what is found goes through Tomar or Mal, which set the
 * options, the request and the failure. The index i_ is shared, so that an option can consume the
 * word after it. Atender then puts a request for help or version before a failure.
 */
#include "base/linea_ordenes.h"

#include <cstring>
#include <unistd.h>

#include "base/fichero.h"

bool Decir(std::string_view programa, int fd, std::string_view texto) {
  // The 2 is for ": " and the 1 for the line feed: a name of 8 bytes and a text of 20 make 31,
  // which fits in `corta`. Memory is allocated only above 512.
  const size_t n = programa.size() + 2 + texto.size() + 1;
  char corta[512];
  std::string larga;
  char* linea = corta;
  if (n > sizeof corta) {
    larga.resize(n);
    linea = larga.data();
  }
  char* q = linea;
  std::memcpy(q, programa.data(), programa.size());
  q += programa.size();
  *q++ = ':';
  *q++ = ' ';
  if (!texto.empty()) std::memcpy(q, texto.data(), texto.size());
  q += texto.size();
  *q = '\n';
  return EscribirEntero(fd, std::string_view(linea, n));
}

int MalUso(const Programa& p, std::string_view texto) {
  std::string todo;
  todo.reserve(p.nombre.size() + texto.size() + p.uso.size() + 3);
  todo.append(p.nombre).append(": ").append(texto).append("\n").append(p.uso);
  EscribirEntero(STDERR_FILENO, todo);
  return kEstadoMalUso;
}

std::string OpcionDesconocida(std::string_view palabra) { return "opción desconocida: " + std::string(palabra); }

std::string FaltaValor(std::string_view opcion) { return "a " + std::string(opcion) + " le falta su valor"; }

std::string SobraArgumento(std::string_view argumento) { return "sobra un argumento: " + std::string(argumento); }

namespace {

const Opcion* Larga(std::span<const Opcion> tabla, std::string_view nombre) {
  for (const Opcion& o : tabla)
    if (!o.nombre.empty() && o.nombre == nombre) return &o;
  return nullptr;
}

const Opcion* Corta(std::span<const Opcion> tabla, char letra) {
  for (const Opcion& o : tabla)
    if (o.corta != '\0' && o.corta == letra) return &o;
  return nullptr;
}

// One line, read argument by argument.
class Lector {
 public:
  Lector(std::span<const Opcion> tabla, int argc, const char* const* argv) : tabla_(tabla), argc_(argc), argv_(argv) {}

  Lectura Leer() {
    bool opciones = true;
    for (i_ = 1; i_ < argc_; ++i_) {
      const std::string_view a = argv_[i_];
      // The size test comes first, so that a[0] here and a[1] below exist; it also makes "" and
      // "-" plain arguments.
      if (!opciones || a.size() < 2 || a[0] != '-') {
        l_.sueltos.emplace_back(a);
      } else if (a == "--") {
        opciones = false;
      } else if (a[1] == '-') {
        LeerLarga(a);
      } else {
        LeerCortas(a);
      }
    }
    // Leaves l_ moved from, so a Lector serves for one line.
    return std::move(l_);
  }

 private:
  // "--nombre", "--nombre=valor", "--nombre valor".
  void LeerLarga(std::string_view a) {
    const std::string_view cuerpo = a.substr(2);
    // For "--vista=F" this is 5 and the name is "vista"; without "=" it is npos and substr takes
    // the whole body. Only the first "=" splits, so a value may hold others.
    const size_t igual = cuerpo.find('=');
    const Opcion* o = Larga(tabla_, cuerpo.substr(0, igual));
    if (!o || (!o->conValor && igual != std::string_view::npos)) return Mal(OpcionDesconocida(a));
    if (!o->conValor) return Tomar(*o, "");
    const std::string nombre = "--" + std::string(o->nombre);
    if (igual != std::string_view::npos) return ConValor(*o, nombre, cuerpo.substr(igual + 1));
    if (o->valorTrasIgual) return Tomar(*o, "");
    if (i_ + 1 >= argc_) return Mal(FaltaValor(nombre));
    // The next word is the value whatever it looks like, "--" and "--help" included; moving i_
    // keeps Leer from reading it again as an option.
    ConValor(*o, nombre, argv_[++i_]);
  }

  // "-j4", "-j 4", "-hj4": letters that take no value may be run together;
  // one that takes a value takes the rest of the word, or the next argument.
  void LeerCortas(std::string_view a) {
    // In "-hj4", h is taken, then j takes "4" and ends the word. An unknown letter ends it too,
    // but the letters before it have already counted.
    for (size_t j = 1; j < a.size(); ++j) {
      const Opcion* o = Corta(tabla_, a[j]);
      if (!o) return Mal(OpcionDesconocida(std::string("-") + a[j]));
      if (!o->conValor) {
        Tomar(*o, "");
        continue;
      }
      const std::string nombre = std::string("-") + a[j];
      if (j + 1 < a.size()) return ConValor(*o, nombre, a.substr(j + 1));
      if (i_ + 1 >= argc_) return Mal(FaltaValor(nombre));
      return ConValor(*o, nombre, argv_[++i_]);
    }
  }

  void ConValor(const Opcion& o, const std::string& nombre, std::string_view valor) {
    if (valor.empty()) return Mal(FaltaValor(nombre));
    Tomar(o, valor);
  }

  void Tomar(const Opcion& o, std::string_view valor) {
    // These two are tested before l_.fallo, so that they count even after a mistake.
    if (o.clave == kOpcionAyuda || o.clave == kOpcionVersion) {
      if (l_.pedida == Pedida::nada) l_.pedida = o.clave == kOpcionAyuda ? Pedida::ayuda : Pedida::version;
    } else if (!l_.fallo) {
      l_.dadas.push_back(Dada{o.clave, std::string(valor)});
    }
  }

  // Only the first thing wrong is kept; the rest of the line is still read
  // for --help and --version.
  void Mal(std::string texto) {
    if (!l_.fallo) l_.fallo = Fallo{std::move(texto)};
  }

  std::span<const Opcion> tabla_;
  int argc_;
  const char* const* argv_;
  int i_ = 1;
  Lectura l_;
};

}  // namespace

Lectura LeerLinea(std::span<const Opcion> tabla, int argc, const char* const* argv) {
  return Lector(tabla, argc, argv).Leer();
}

std::optional<int> Atender(const Programa& p, Pedida pedida, const std::optional<Fallo>& fallo, std::string (*ayuda)()) {
  // The request is looked at before the failure: "--otra --help" prints the help and gives 0, not
  // 64.
  switch (pedida) {
    case Pedida::ayuda: return EscribirEntero(STDOUT_FILENO, ayuda()) ? 0 : p.salidaPerdida;
    case Pedida::version: {
      std::string linea(p.nombre);
      linea.append(" " BRENILLA_VERSION);
      return EscribirLinea(STDOUT_FILENO, linea) ? 0 : p.salidaPerdida;
    }
    case Pedida::nada: break;
  }
  if (fallo) return MalUso(p, fallo->texto);
  return std::nullopt;
}

std::string_view NombreDeOpcion(std::span<const Opcion> tabla, int clave) {
  for (const Opcion& o : tabla)
    if (o.clave == clave) return o.nombre;
  return {};
}
