// brenilla: composes the front cover of a book as one PNG.
//
// The entry point: the dialogue, the composition and the closing line are
// brenilla's run (portada/programa.h), on the program's default composition.
#include <csignal>
#include <optional>
#include <string>
#include <string_view>

#include "base/linea_ordenes.h"
#include "portada/programa.h"

namespace {

// The program's default composition: its page and its theme colour (set by
// the dialogue), alive for the whole run.
Composicion portada;

constexpr Programa kBrenilla{"brenilla", "uso: brenilla < respuestas.txt\n", {}, -1, kEstadoFallo};

std::string Ayuda() {
  return std::string(kBrenilla.uso) +
         "\n"
         "Hace la portada de un libro, " + kFicheroPortada + " en la carpeta actual, con las cinco respuestas\n"
         "de la entrada estándar (título, subtítulo, autor, editorial, color), o las pregunta en la\n"
         "terminal. Las fuentes son fuentes/Roboto.ttf, fuentes/Sketch.ttf y fuentes/Bebas.ttf; la\n"
         "imagen, imagen.png o una de la carpeta imagenes/.\n"
         "\n"
         "  --help     esta ayuda\n"
         "  --version  la versión\n"
         "\n"
         "Solo cuentan como primer argumento; cualquier otro argumento no cuenta.\n"
         "Estado: 0 hecha, 1 la imagen, una fuente o la portada no se pudo cargar o escribir.\n"
         "Más en brenilla(1).\n";
}

// --help or --version as the first argument, exactly; every other argument
// is ignored, and so are those two anywhere else.
Pedida PedidaDe(int argc, char** argv) {
  if (argc < 2) return Pedida::nada;
  const std::string_view primero = argv[1];
  if (primero == "--help") return Pedida::ayuda;
  if (primero == "--version") return Pedida::version;
  return Pedida::nada;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages whose reader has gone must not end the run, and a file-size
  // limit is a failed write ("file too large") that removes what was written.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  // Nothing is read or written in the folder for these two.
  if (const Pedida p = PedidaDe(argc, argv); p != Pedida::nada) return *Atender(kBrenilla, p, std::nullopt, Ayuda);
  return HacerPortada(portada);
}
