/*
 * Computes the spine's width in millimetres from the first source that is complete, then checks it
 * and rounds it to pixels. The page count is checked first, even when a given width makes it
 * irrelevant to the result. Errors return at once, while warnings gather in the result.
 */
#include "imprenta/lomo.h"

#include <cmath>

#include "base/numero.h"
#include "portada/pagina.h"

double MmPorPagina(Papel papel) { return papel == Papel::blanco ? 0.0572 : 0.0635; }

std::optional<Papel> PapelDeNombre(std::string_view nombre) {
  if (nombre == "blanco") return Papel::blanco;
  if (nombre == "crema") return Papel::crema;
  return std::nullopt;
}

Resultado<Lomo> CalcularLomo(const DatosLomo& d) {
  Lomo l;
  if (d.paginas) {
    const long n = *d.paginas;
    if (n < 1 || n > kPaginasMaximas)
      return Fallo{"un libro de " + std::to_string(n) + " páginas no se puede imprimir (de 1 a " +
                   std::to_string(kPaginasMaximas) + ")"};
    if (n < kPaginasMinimas)
      l.avisos.push_back("aviso: un libro de " + std::to_string(n) + (n == 1 ? " página" : " páginas") +
                         " es muy fino: las imprentas piden al menos " + std::to_string(kPaginasMinimas));
  }
  // Two pages share a leaf: 200 pages at 100 micrometres are 100 leaves, 10 mm. With no complete
  // source the width stays 0 and is refused below.
  if (d.lomoMm)
    l.mm = *d.lomoMm;
  else if (d.paginas && d.papel)
    l.mm = static_cast<double>(*d.paginas) * MmPorPagina(*d.papel);
  else if (d.paginas && d.grosorMicras)
    l.mm = static_cast<double>(*d.paginas) / 2 * *d.grosorMicras / 1000;
  if (!std::isfinite(l.mm) || l.mm <= 0) return Fallo{"un lomo de " + Decimal(l.mm, 2) + " mm no vale"};
  if (l.mm > kLomoMaximo)
    return Fallo{"un lomo de " + Decimal(l.mm, 2) + " mm es demasiado grueso (a lo sumo " + Decimal(kLomoMaximo, 0) +
                 " mm)"};
  if (l.mm > kLomoGrueso)
    l.avisos.push_back("aviso: un lomo de " + Decimal(l.mm, 2) + " mm es muy grueso (más de " +
                       Decimal(kLomoGrueso, 0) + " mm)");
  // 300 white pages are 17.16 mm, 202.68 pixels, so 203.
  l.px = std::max(1, static_cast<int>(std::lround(l.mm * pppPagina / 25.4)));
  return l;
}
