// The gamut's measure: how far the printer's profile takes each colour from
// the screen's, against Ghostscript's CMYK profile (a real press condition)
// and the tests' own.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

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

std::vector<MedidaGama> Medir(const PerfilCmyk& p, Intento in, std::vector<Color> colores) {
  Resultado<std::vector<MedidaGama>> m = MedirGama(p, in, colores);
  EXPECT_TRUE(m) << m.fallo().texto;
  return m ? *m : std::vector<MedidaGama>(colores.size());
}

// Colours the press prints stay within a ΔE2000 of 1, black included (the
// compensation takes it to the printer's own); the cover's red and green
// do not; the page's white takes no ink at all.
TEST(Gama, LoQueLaImprentaAlcanzaYLoQueNo) {
  const PerfilCmyk p = Ghostscript();
  ASSERT_FALSE(p.bytes.empty()) << "no Ghostscript CMYK profile (libgs-common)";
  const std::vector<Color> dentro{colorBlanco, colorAzul, colorAmarillo, colorNegro, Color{128, 128, 128, 255},
                                  Color{25, 25, 25, 255}};
  const std::vector<MedidaGama> m = Medir(p, Intento::relativo, dentro);
  for (size_t i = 0; i < dentro.size(); ++i)
    EXPECT_LT(m[i].deltaE2000, 1) << int{dentro[i].r} << " " << int{dentro[i].g} << " " << int{dentro[i].b};
  EXPECT_EQ(m[0].cmyk, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_NEAR(m[3].lab[0], m[3].labImpreso[0], 1);  // black aimed at the printer's black, not L* 0
  EXPECT_GT(m[3].lab[0], 5);

  const std::vector<MedidaGama> fuera = Medir(p, Intento::relativo, {colorRojo, colorVerde, Color{0, 0, 255, 255}});
  for (const MedidaGama& g : fuera) {
    EXPECT_GE(g.deltaE2000, 3);
    EXPECT_GE(g.deltaE76, g.deltaE2000);  // so for these saturated colours
  }
  EXPECT_GT(fuera[1].cmyk[0], 200);  // the green is mostly cyan
}

// The absolute intent converts without black-point compensation: black is
// measured against L* 0, and the printer's black is far from it.
TEST(Gama, SinCompensacionElNegroQuedaLejos) {
  const PerfilCmyk p = Ghostscript();
  ASSERT_FALSE(p.bytes.empty()) << "no Ghostscript CMYK profile (libgs-common)";
  const std::vector<MedidaGama> m = Medir(p, Intento::absoluto, {colorNegro});
  EXPECT_NEAR(m[0].lab[0], 0, 0.01);
  EXPECT_GT(m[0].deltaE2000, 5);
}

TEST(Gama, ConElPerfilDePruebaYSinColores) {
  Resultado<PerfilCmyk> p = ComprobarPerfilCmyk(PerfilCmykDePrueba(), "prueba.icc");
  ASSERT_TRUE(p) << p.fallo().texto;
  const std::vector<MedidaGama> m = Medir(*p, Intento::relativo, {colorBlanco, colorRojo});
  EXPECT_EQ(m[0].cmyk, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_LT(m[0].deltaE2000, 1);
  EXPECT_GT(m[1].deltaE2000, 3);
  Resultado<std::vector<MedidaGama>> nada = MedirGama(*p, Intento::relativo, {});
  ASSERT_TRUE(nada);
  EXPECT_TRUE(nada->empty());
}

}  // namespace
