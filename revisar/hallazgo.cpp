/*
 * Creates findings and gives the checks the boxes and short texts they complete them with. Anadir
 * fills a finding from its kind's row and returns it, and the caller then adds fields, marks and
 * an anchor. Rojo and Anclar both keep to the page, the first by clipping and the second by
 * clamping.
 */
#include "revisar/hallazgo.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "portada/portada.h"
#include "revisar/texto_es.h"

// Boxes that do not meet give an inverted one, which vacia() reports: [0, 10) and [20, 30) give x0
// = 20, x1 = 10.
Caja Interseccion(const Caja& a, const Caja& b) {
  return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Hallazgo& Hallazgos::Anadir(IdHallazgo clase, bool sinRemedio, std::string mensaje) {
  const ClaseHallazgo& c = clase.clase();
  // The reference returned points into the vector, so a later Anadir may invalidate it.
  Hallazgo& h = lista_.emplace_back();
  h.clase = std::string(c.id);
  h.gravedad = sinRemedio ? c.sinRemedio : c.gravedad;
  h.resumen = std::string(c.resumen);
  h.mensaje = std::move(mensaje);
  return h;
}

void Anclar(Hallazgo& h, long long x, long long y) {
  h.hayAncla = true;
  h.anclaX = std::clamp<long long>(x, 0, pagAncho - 1);
  h.anclaY = std::clamp<long long>(y, 0, pagAlto - 1);
}

void Rojo(Hallazgo& h, const Caja& c) {
  const Caja v = Interseccion(c, {0, 0, pagAncho, pagAlto});
  if (!v.vacia()) h.marcas.push_back({Marca::rojo, v});
}

Caja TintaDe(const InformeLinea& l) { return {l.x0, l.y0, l.x1, l.y1}; }

Caja HuecoDe(const InformeLinea& l, double altoLinea) {
  return {static_cast<long long>(std::floor(l.plumaX)), static_cast<long long>(std::floor(l.base - altoLinea)),
          static_cast<long long>(std::ceil(l.plumaX + l.ancho)), l.base};
}

std::string Px(double v) { return Decimal(v, 0) + " px"; }

std::string Filas(long long a, long long b) { return std::to_string(a) + "–" + std::to_string(b); }

std::string Lineas(const std::vector<int>& v) {
  std::vector<std::string> t;
  for (size_t i = 0; i < v.size() && i < 12; ++i) t.push_back(std::to_string(v[i]));
  if (v.size() > 12) t.push_back("otras " + std::to_string(v.size() - 12));
  return (v.size() == 1 ? "la línea " : "las líneas ") + Enumerar(t);
}
