// brenilla: composes the front cover of a book as one PNG.
//
// The entry point and the dialogue: the page, the banner, the five questions,
// the theme colour, then the composition (portada/) and the closing line.
#include <csignal>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "base/fichero.h"
#include "portada/contrato.h"
#include "portada/portada.h"

namespace {

// Writes `texto` and one line feed on `fd`, whole. A failed write (a closed
// pipe, a full device) is ignored.
void Decir(int fd, std::string_view texto) { EscribirLinea(fd, texto); }

}  // namespace

int main() {
  // Messages whose reader has gone must not end the run, and a file-size
  // limit is a failed write ("file too large") that removes what was written.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);

  Resultado<Respuestas> dialogo = Dialogar(pagAncho, pagAlto);
  if (!dialogo) {
    Decir(STDERR_FILENO, dialogo.fallo().texto);
    return kEstadoFallo;
  }
  Respuestas& r = *dialogo;

  Resultado<bool> hecho =
      ComponerPagina(std::move(r.titulo), std::move(r.subtitulo), std::move(r.autor), std::move(r.editorial));
  if (!hecho) {
    Decir(STDERR_FILENO, hecho.fallo().texto);
    return kEstadoFallo;
  }
  // No picture to draw: the reason is on standard output, where it has
  // always been, and no cover is made.
  if (!*hecho) return kEstadoFallo;
  Decir(STDOUT_FILENO, kLineaFinal);
  return kEstadoHecha;
}
