#include "portada/programa.h"

#include <string_view>
#include <unistd.h>
#include <utility>

#include "base/fichero.h"
#include "lienzo/png_escritor.h"
#include "portada/portada.h"

namespace {

// Writes `texto` and one line feed on `fd`, whole. A failed write (a closed
// pipe, a full device) is ignored.
void Decir(int fd, std::string_view texto) { EscribirLinea(fd, texto); }

int Fallida(const Fallo& f) {
  Decir(STDERR_FILENO, f.texto);
  return kEstadoFallo;
}

int Hecha() {
  Decir(STDOUT_FILENO, kLineaFinal);
  return kEstadoHecha;
}

}  // namespace

int HacerPortada(const Respuestas* dadas) {
  Resultado<Respuestas> dialogo = Dialogar(pagAncho, pagAlto, dadas);
  if (!dialogo) return Fallida(dialogo.fallo());
  Respuestas& r = *dialogo;

  Resultado<bool> hecho =
      ComponerPagina(std::move(r.titulo), std::move(r.subtitulo), std::move(r.autor), std::move(r.editorial));
  if (!hecho) return Fallida(hecho.fallo());
  // No picture to draw: the reason is on standard output, where it has
  // always been, and no cover is made.
  if (!*hecho) return kEstadoFallo;
  return Hecha();
}

int HacerPortadaSobre(Lienzo fondo, const Respuestas& r) {
  brenilla = std::move(fondo);
  Dialogo(&r);
  for (Paso paso : pasosPortada) {
    if (paso == Paso::imagen) continue;  // on the page already
    if (Resultado<void> d = DarPaso(paso, kImagenFija, r); !d) return Fallida(d.fallo());
  }
  if (Resultado<void> g = GuardarPng(kFicheroPortada, brenilla); !g) return Fallida(g.fallo());
  return Hecha();
}
