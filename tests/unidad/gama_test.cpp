// The gamut's measure: the page's own CMYK for each colour, and how far the
// printer's profile takes it from the screen's.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "base/fichero.h"
#include "imprenta/gama.h"
#include "portada/portada.h"
#include "tests/apoyo/perfil_cmyk.h"

namespace {

PerfilCmyk Ghostscript() {
  const std::string ruta = PerfilCmykDeGhostscript();
  if (ruta.empty()) return {};
  Resultado<PerfilCmyk> p = LeerPerfilCmyk(ruta);
  return p ? *p : PerfilCmyk{};
}

TEST(Gama, Mide) {
  const PerfilCmyk p = Ghostscript();
  if (p.bytes.empty()) GTEST_SKIP() << "no Ghostscript profile";
  const std::array colores{colorRojo, colorVerde, colorAzul, colorAmarillo, colorNegro, colorBlanco, Color{25, 25, 25, 255}, Color{255,0,0,255}, Color{0,0,255,255}, Color{128,128,128,255}};
  Resultado<std::vector<MedidaGama>> m = MedirGama(p, Intento::relativo, colores);
  ASSERT_TRUE(m) << m.fallo().texto;
  for (size_t i = 0; i < colores.size(); ++i) {
    const MedidaGama& g = (*m)[i];
    printf("%d %d %d -> %d %d %d %d  L %.1f %.1f %.1f / %.1f %.1f %.1f  dE00 %.2f dE76 %.2f\n", colores[i].r, colores[i].g, colores[i].b, g.cmyk[0], g.cmyk[1], g.cmyk[2], g.cmyk[3], g.lab[0], g.lab[1], g.lab[2], g.labImpreso[0], g.labImpreso[1], g.labImpreso[2], g.deltaE2000, g.deltaE76);
  }
}

}  // namespace
