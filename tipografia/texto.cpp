// Loading a face into the surface, and the walk along one line of text that
// measuring and drawing share.
#include "tipografia/texto.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <new>
#include <optional>
#include <vector>

#include "base/fichero.h"
#include "tipografia/fuente.h"
#include "tipografia/utf8.h"

namespace {

// Pen arithmetic is 32-bit 1/64 pixel; sums are formed in 64 bits and held
// at the 32-bit limits, so that no text is long enough to overflow them.
int32_t Sumar(int32_t a, int64_t b) { return Saturar(a + b); }

int32_t Kerning(const Fuente& f, uint32_t izquierdo, uint32_t derecho) {
  if (f.tablas.numPares == 0) return 0;
  return Escalar(f, KerningDe(f.tablas, izquierdo, derecho));
}

// Walks `s` by code points and gives `paso` each character's glyph with its
// measures and the kerning between it and the previous character's glyph (0
// when there is none), then the character itself and the byte it begins at.
// `paso` says whether the character becomes the previous one; `hayPrevio`
// and `previo` carry that across calls.
template <class Paso>
void Recorrer(const Fuente& f, std::string_view s, bool& hayPrevio, uint32_t& previo, Paso paso) {
  for (size_t i = 0; i < s.size();) {
    const size_t desde = i;
    const PuntoCodigo c = LeerPunto(s, i);
    i += c.largo;
    const uint32_t glifo = GlifoDe(f, c.valor);
    const int32_t kern = hayPrevio ? Kerning(f, previo, glifo) : 0;
    if (paso(MedirGlifo(f, glifo), glifo, kern, c, desde)) {
      previo = glifo;
      hayPrevio = true;
    }
  }
}

// Adds one drawn glyph to a line's report: its box to the ink, and the
// character itself when it is drawn as glyph 0 or is an invalid byte.
void Anotar(InformeLinea& informe, const MedidaGlifo& m, uint32_t glifo, const PuntoCodigo& c, size_t byte,
            int64_t xq, int64_t yq, double altoLinea) {
  const CajaPagina caja = CajaEnPagina(m, xq, yq);
  if (!m.vacio) {
    if (!informe.hayTinta) {
      informe.x0 = caja.x0, informe.y0 = caja.y0, informe.x1 = caja.x1, informe.y1 = caja.y1;
    } else {
      informe.x0 = std::min(informe.x0, caja.x0), informe.y0 = std::min(informe.y0, caja.y0);
      informe.x1 = std::max(informe.x1, caja.x1), informe.y1 = std::max(informe.y1, caja.y1);
    }
    informe.hayTinta = true;
  }
  const bool invalido = c.invalido();
  if (glifo != 0 && !invalido) return;
  CaracterAusente a{c.valor, byte, invalido, glifo == 0, 0, 0, 0, 0};
  a.avance = static_cast<int>((m.avance + 32) >> 6);
  if (!m.vacio) {
    a.x0 = caja.x0, a.y0 = caja.y0, a.x1 = caja.x1, a.y1 = caja.y1;
  } else if (a.sinGlifo && m.avance > 0) {
    a.enBlanco = true;
    a.x0 = static_cast<int>(std::clamp<int64_t>(xq >> 6, INT32_MIN, INT32_MAX));
    a.x1 = static_cast<int>(std::clamp<int64_t>((xq + m.avance + 63) >> 6, INT32_MIN, INT32_MAX));
    a.y1 = static_cast<int>(yq >> 6);
    a.y0 = a.y1 - static_cast<int>(std::lround(altoLinea));
  }
  informe.ausentes.push_back(a);
}

}  // namespace

Resultado<void> CargarFuente(Lienzo& lienzo, const std::string& ruta, double tamano, int carpeta) {
  Resultado<std::vector<uint8_t>> bytes = LeerFichero(ruta, nullptr, kMaximoFichero, carpeta);
  if (!bytes) return bytes.fallo();
  // The face's own memory (its tables, its glyph cache, FreeType's) short:
  // the same text as a font file too large for the memory left.
  std::optional<Resultado<std::shared_ptr<const Fuente>>> fuente;
  try {
    fuente.emplace(AbrirFuente(std::move(*bytes), tamano));
  } catch (const std::bad_alloc&) {
    return FalloSistema("read", ruta, ENOMEM);
  }
  if (!*fuente) return fuente->fallo();
  lienzo.fuente = std::move(**fuente);
  lienzo.altoLinea = tamano * 72 / 96;
  return {};
}

void SeguirMedida(const Lienzo& lienzo, MedidaParcial& m, std::string_view pieza) {
  if (!lienzo.fuente) return;
  // A glyph that fails to load counts with advance 0 and still becomes the
  // previous character.
  int32_t total = m.total;
  Recorrer(*lienzo.fuente, pieza, m.hayPrevio, m.previo,
           [&](const MedidaGlifo& g, uint32_t, int32_t kern, const PuntoCodigo&, size_t) {
    total = Sumar(Sumar(total, kern), g.estado == MedidaGlifo::carga ? g.avance : 0);
    return true;
  });
  m.total = total;
}

double MedirTexto(const Lienzo& lienzo, std::string_view s) {
  MedidaParcial m;
  SeguirMedida(lienzo, m, s);
  return ValorMedida(m);
}

void DibujarTextoAnclado(Lienzo& lienzo, std::string_view s, double x, double y, double ax, double ay,
                         InformeLinea* informe) {
  if (!lienzo.fuente) return;
  const Fuente& f = *lienzo.fuente;
  const double w = MedirTexto(lienzo, s), h = lienzo.altoLinea;
  const double x0 = x - ax * w, y0 = y + ay * h;
  // The pen in 1/64 pixel, the fraction dropped towards zero.
  int32_t pluma = ParteEntera(x0 * 64);
  // Every glyph's origin: x at the nearest quarter pixel, y (the same for the
  // whole line) at the nearest whole pixel, halfway going to the larger one.
  const int64_t yq = (int64_t{ParteEntera(y0 * 64)} + 32) & ~int64_t{63};
  if (informe) *informe = InformeLinea{std::string(s), x0, y0, w, lienzo.color, static_cast<int>(yq >> 6), false, 0, 0, 0, 0, {}};
  // Glyphs stacked on one spot (zero advances, or kerning that cancels them)
  // would be composited onto the same pixels again and again. Once drawing
  // glyph g at pen x = xq has changed no pixel, drawing it there again cannot
  // either as long as no pixel has changed since: it is the same operation on
  // the same pixels (the line's y and colour are fixed). Such draws are left
  // out. quieto[g] == generacion marks g as found so at the spot xAnterior
  // with no change since; a change, or a move to another spot, starts a new
  // generation. Only a glyph drawn where the one before it was is marked, so
  // that ordinary text never needs the marks.
  std::vector<uint64_t> quieto;
  uint64_t generacion = 1;
  int64_t xAnterior = INT64_MIN;
  bool hayPrevio = false;
  uint32_t previo = 0;
  Recorrer(f, s, hayPrevio, previo,
           [&](const MedidaGlifo& m, uint32_t glifo, int32_t kern, const PuntoCodigo& c, size_t byte) {
    // The kerning stays in the pen even when the glyph fails to load; that
    // glyph is then skipped and the previous character stays as it was.
    pluma = Sumar(pluma, kern);
    if (m.estado != MedidaGlifo::carga) return false;
    const int64_t xq = (int64_t{pluma} + 8) & ~int64_t{15};
    if (informe) Anotar(*informe, m, glifo, c, byte, xq, yq, lienzo.altoLinea);
    const bool mismoSitio = xq == xAnterior;
    if (!mismoSitio) {
      ++generacion;
      xAnterior = xq;
    }
    if (!mismoSitio || glifo >= quieto.size() || quieto[glifo] != generacion) {
      if (DibujarGlifo(lienzo, f, glifo, xq, yq)) {
        ++generacion;
      } else if (mismoSitio) {
        if (quieto.empty()) quieto.resize(f.medidas.size());
        if (glifo < quieto.size()) quieto[glifo] = generacion;
      }
    }
    pluma = Sumar(pluma, m.avance);
    return true;
  });
}
