#include "imprenta/sangrado.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imprenta/geometria.h"
#include "portada/portada.h"

namespace {

// The bleed's pixels: the strips of rows above and below the trim, and the
// strips of columns left and right of it between them, one after the other.
// About 1.7 MB for the printer's page.
class Bordes {
 public:
  explicit Bordes(Lienzo& l) : l_(l) {}

  void Guardar() {
    copia_.clear();
    Recorrer([&](uint8_t* p, size_t n) { copia_.insert(copia_.end(), p, p + n); });
  }
  void Restaurar() {
    size_t i = 0;
    Recorrer([&](uint8_t* p, size_t n) {
      std::memcpy(p, copia_.data() + i, n);
      i += n;
    });
  }

 private:
  // f(first byte, bytes) for each piece of the bleed, top to bottom.
  template <class F>
  void Recorrer(F&& f) {
    const size_t s = static_cast<size_t>(sangradoPx) * 4;
    for (int y = 0; y < l_.alto; ++y) {
      if (y < sangradoPx || y >= l_.alto - sangradoPx) {
        f(l_.fila(y), l_.paso());
      } else {
        f(l_.fila(y), s);
        f(l_.fila(y) + l_.paso() - s, s);
      }
    }
  }
  Lienzo& l_;
  std::vector<uint8_t> copia_;
};

}  // namespace

Resultado<bool> PintarPaginaImprenta(const Respuestas& respuestas, ImagenEnCurso& imagen) {
  origenPortada = OrigenPortada{sangradoPx, sangradoPx};
  PintarFondo();
  const std::optional<std::string> fichImagen = ElegirImagen();
  if (!fichImagen) return false;

  Bordes bordes(brenilla);
  for (Paso paso : pasosPortada) {
    if (paso == Paso::imagen) {
      // Drawn on the whole page, the bleed included.
      if (Resultado<void> r = imagen.Empezar(brenilla, *fichImagen, origenPortada.x + imagenX,
                                             origenPortada.y + imagenY, 0, 0);
          !r)
        return r.fallo();
      bordes.Guardar();
      continue;
    }
    if (paso == Paso::barras) bordes.Restaurar();  // the texts end at the trim
    if (Resultado<void> r = DarPaso(paso, *fichImagen, respuestas); !r) {
      if (Resultado<void> ri = imagen.Esperar(); !ri) return ri.fallo();
      return r.fallo();
    }
  }
  // The bars go on outward, to the raster's edges.
  DibujaRectanguloColor(colorTema, origenPortada.x + margenBarra, 0, pagAncho - 2 * margenBarra, sangradoPx);
  DibujaRectanguloColor(colorTema, origenPortada.x + margenBarra, origenPortada.y + pagAlto, pagAncho - 2 * margenBarra,
                        sangradoPx);
  return true;
}

FaltaSangrado SangradoQueFalta(const InformeImagen& im) {
  FaltaSangrado f;
  f.sangrado = sangradoPx;
  if (im.ancho <= 0 || im.alto <= 0) return f;
  const long long derecha = im.x0 + im.ancho, abajo = im.y0 + im.alto;
  if (derecha >= pagAncho) f.columnas = static_cast<int>(std::max<long long>(0, sangradoPx - (derecha - pagAncho)));
  if (abajo >= pagAlto && derecha > pagAncho - margenBarra)
    f.filas = static_cast<int>(std::max<long long>(0, sangradoPx - (abajo - pagAlto)));
  return f;
}
