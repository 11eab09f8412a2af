#include "imprenta/sangrado.h"

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>
#include <zlib.h>

#include "imprenta/geometria.h"
#include "portada/portada.h"

namespace {

// The bleed's pixels: the strips of rows above and below the trim, and the
// strips of columns left and right of it between them, one after the other.
// About 1.7 MB for the printer's page, kept deflated while the texts are
// drawn (the white page and the band are runs of one colour; only the
// picture's strips stay large): the copy is alive at the run's peak of memory.
class Bordes {
 public:
  explicit Bordes(Lienzo& l) : l_(l) {}

  // False when zlib, or the copy, has no memory for it.
  bool Guardar() {
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) return false;
    bool bien = true;
    try {
      copia_.clear();
      copia_.reserve(size_t{64} << 10);
      Recorrer([&](uint8_t* p, size_t n) {
        z.next_in = p;
        z.avail_in = static_cast<uInt>(n);
        while (bien && z.avail_in > 0) bien = Deflactar(z, Z_NO_FLUSH);
      });
      while (bien && Deflactar(z, Z_FINISH) && z.avail_out == 0) {
      }
      copia_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
      bien = false;
    }
    deflateEnd(&z);
    return bien;
  }
  void Restaurar() {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return;
    z.next_in = copia_.data();
    z.avail_in = static_cast<uInt>(copia_.size());
    Recorrer([&](uint8_t* p, size_t n) {
      z.next_out = p;
      z.avail_out = static_cast<uInt>(n);
      while (z.avail_out > 0 && inflate(&z, Z_NO_FLUSH) == Z_OK) {
      }
    });
    inflateEnd(&z);
    std::vector<uint8_t>().swap(copia_);
  }

 private:
  // One call of deflate, its output appended to the copy; false on an error.
  bool Deflactar(z_stream& z, int modo) {
    uint8_t salida[16384];
    z.next_out = salida;
    z.avail_out = sizeof salida;
    const int r = deflate(&z, modo);
    copia_.insert(copia_.end(), salida, salida + (sizeof salida - z.avail_out));
    return r == Z_OK || r == Z_STREAM_END || r == Z_BUF_ERROR;
  }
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

// Where the picture reaches the trim's right or bottom edge without the
// pixels to fill the bleed beyond it, its last column (or row), as the page
// shows it, is continued to the raster's edge; the corner beyond both takes
// the last row as continued. Only the bleed changes: the columns and rows
// continued lie past the trim.
void ContinuarImagen(Lienzo& l, const InformeImagen& im) {
  if (im.vx0 >= im.vx1 || im.vy0 >= im.vy1) return;
  const long long derecha = im.x0 + im.ancho + im.masDerecha, abajo = im.y0 + im.alto;
  const long long corteDerecho = sangradoPx + pagAncho, corteInferior = sangradoPx + pagAlto;
  long long x1 = im.vx1;  // the columns the picture now covers end here
  if (derecha >= corteDerecho && derecha < l.ancho) {
    for (long long y = im.vy0; y < im.vy1; ++y) {
      const uint8_t* ultimo = l.pixel(static_cast<int>(derecha - 1), static_cast<int>(y));
      for (long long x = derecha; x < l.ancho; ++x) std::memcpy(l.pixel(static_cast<int>(x), static_cast<int>(y)), ultimo, 4);
    }
    x1 = l.ancho;
  }
  if (abajo >= corteInferior && abajo < l.alto) {
    const size_t bytes = static_cast<size_t>(x1 - im.vx0) * 4;
    const uint8_t* ultima = l.pixel(static_cast<int>(im.vx0), static_cast<int>(abajo - 1));
    for (long long y = abajo; y < l.alto; ++y)
      std::memcpy(l.pixel(static_cast<int>(im.vx0), static_cast<int>(y)), ultima, bytes);
  }
}

// The cover's hooks, and the bleed: the picture continued into it and the
// bleed kept aside once it is drawn, put back before the bars.
class GanchosImprenta : public GanchosPortada {
 public:
  GanchosImprenta(ImagenEnCurso& imagen, Bordes& bordes) : GanchosPortada(imagen, &dibujo_), bordes_(bordes) {}
  bool Antes(Composicion&, Paso paso) override {
    if (paso == Paso::barras) bordes_.Restaurar();  // the texts end at the trim
    return true;
  }
  Resultado<void> Despues(Composicion& c, Paso paso, const Resultado<void>* hecho) override {
    if (paso != Paso::imagen || !hecho || !*hecho) return GanchosPortada::Despues(c, paso, hecho);
    // Drawn on the whole page, the bleed included, and continued where it
    // has no pixels for it.
    ContinuarImagen(c.pagina, dibujo_);
    if (!bordes_.Guardar()) return FalloSistema("write", "brenilla.pdf", ENOMEM);
    return {};
  }

 private:
  Bordes& bordes_;
  InformeImagen dibujo_;
};

}  // namespace

Resultado<bool> PintarPaginaImprenta(Composicion& c, const Respuestas& respuestas, ImagenEnCurso& imagen) {
  c.origen = OrigenPortada{sangradoPx, sangradoPx};
  // A fitted picture fills the right bleed with its own further pixels.
  if (c.encaje != ModoEncaje::no) c.encajeMasDerecha = sangradoPx;
  PintarFondo(c);
  const std::optional<std::string> fichImagen = ElegirImagen(c.salida, c.carpeta);
  if (!fichImagen) return false;

  Bordes bordes(c.pagina);
  GanchosImprenta ganchos(imagen, bordes);
  if (Resultado<void> r = PintarPasos(c, *fichImagen, respuestas, ganchos); !r) {
    if (Resultado<void> ri = imagen.Esperar(); !ri) return ri.fallo();
    return r.fallo();
  }
  // The bars go on outward, to the raster's edges.
  DibujaRectanguloColor(c, c.tema, c.origen.x + margenBarra, 0, pagAncho - 2 * margenBarra, sangradoPx);
  DibujaRectanguloColor(c, c.tema, c.origen.x + margenBarra, c.origen.y + pagAlto, pagAncho - 2 * margenBarra,
                        sangradoPx);
  return true;
}

FaltaSangrado SangradoQueFalta(const InformeImagen& im) {
  FaltaSangrado f;
  f.sangrado = sangradoPx;
  if (im.ancho <= 0 || im.alto <= 0) return f;
  const long long derecha = im.x0 + im.ancho + im.masDerecha, abajo = im.y0 + im.alto;
  if (derecha >= pagAncho) f.columnas = static_cast<int>(std::max<long long>(0, sangradoPx - (derecha - pagAncho)));
  if (abajo >= pagAlto && derecha > pagAncho - margenBarra)
    f.filas = static_cast<int>(std::max<long long>(0, sangradoPx - (abajo - pagAlto)));
  return f;
}
