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
#include "base/lineas.h"
#include "lienzo/lienzo.h"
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

  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho, pagAlto);
  if (!pagina) {
    Decir(STDERR_FILENO, pagina.fallo().texto);
    return kEstadoFallo;
  }
  brenilla = std::move(*pagina);

  Decir(STDOUT_FILENO, kCabecera);
  LectorLineas leer(STDIN_FILENO);
  Respuestas r = LeerRespuestas(leer, STDOUT_FILENO);

  colorTema = ElegirColorTema(r.color);
  Decir(STDOUT_FILENO, kEspera);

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
