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

int Fallida(const Composicion& c, const Fallo& f) {
  Decir(c.errores, f.texto);
  return kEstadoFallo;
}

int Hecha(const Composicion& c) {
  Decir(c.salida, kLineaFinal);
  return kEstadoHecha;
}

// The cover's steps after a picture already on the page.
class GanchosSobre : public GanchosPasos {
 public:
  bool Antes(Composicion&, Paso paso) override { return paso != Paso::imagen; }
};

}  // namespace

int HacerPortada(Composicion& c, const Respuestas* dadas) {
  Resultado<Respuestas> dialogo = Dialogar(c, pagAncho, pagAlto, dadas);
  if (!dialogo) return Fallida(c, dialogo.fallo());
  Respuestas& r = *dialogo;

  Resultado<bool> hecho =
      ComponerPagina(c, std::move(r.titulo), std::move(r.subtitulo), std::move(r.autor), std::move(r.editorial));
  if (!hecho) return Fallida(c, hecho.fallo());
  // No picture to draw: the reason is on standard output, where it has
  // always been, and no cover is made.
  if (!*hecho) return kEstadoFallo;
  return Hecha(c);
}

int HacerPortadaSobre(Composicion& c, Lienzo fondo, const Respuestas& r) {
  c.pagina = std::move(fondo);
  Dialogo(c, &r);
  GanchosSobre ganchos;
  if (Resultado<void> d = PintarPasos(c, kImagenFija, r, ganchos); !d) return Fallida(c, d.fallo());
  if (Resultado<void> g = GuardarPng(kFicheroPortada, c.pagina, 0, {}, c.carpeta); !g) return Fallida(c, g.fallo());
  return Hecha(c);
}
