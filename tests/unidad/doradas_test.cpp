// Golden lines: one line in each of the example's three fonts (Debian's
// Roboto Regular, Cabin Sketch Regular and DejaVu Sans Condensed Bold, which
// scripts/setup lays out as ejemplo/fuentes/Roboto.ttf, Sketch.ttf and
// Bebas.ttf), at the cover's sizes and colours, drawn on a small page whose
// pixels must equal those of tests/doradas/NAME.png byte for byte. They catch
// a drift in the glyphs' coverage, e.g. after an upgrade of FreeType or of
// the fonts.
//
// After a change meant to alter the drawing, look at the new lines and write
// them anew with
//   BRENILLA_REHACER_DORADAS=1 build/tests/prueba_texto --gtest_filter='Doradas*'
// (the tests then write tests/doradas/*.png and pass), and commit them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "lienzo/lienzo.h"
#include "tipografia/texto.h"

namespace {

constexpr int kAncho = 640, kAlto = 120, kX = 12, kBase = 90;

struct CasoDorado {
  const char* nombre;  // tests/doradas/NAME.png
  const char* fuente;
  double tamano;
  Color fondo, tinta;
  const char* texto;
  friend void PrintTo(const CasoDorado& c, std::ostream* os) { *os << c.nombre; }
};

class Doradas : public ::testing::TestWithParam<CasoDorado> {};

TEST_P(Doradas, LaLineaEsLaGuardada) {
  const CasoDorado& c = GetParam();
  Lienzo l = std::move(*NuevoLienzo(kAncho, kAlto));
  RellenarRectangulo(l, c.fondo, 0, 0, kAncho, kAlto);
  ASSERT_TRUE(CargarFuente(l, c.fuente, c.tamano).ok()) << c.fuente;
  ASSERT_LT(MedirTexto(l, c.texto), kAncho - 2 * kX);  // the line fits: nothing cut off
  l.color = c.tinta;
  DibujarTextoAnclado(l, c.texto, kX, kBase, 0, 0);
  // Some ink, and some of it only partly covered: a blank line would match a blank file.
  size_t tinta = 0, borde = 0;
  for (int y = 0; y < kAlto; ++y)
    for (int x = 0; x < kAncho; ++x) {
      const Color p = l.ColorEn(x, y);
      if (p != c.fondo) ++tinta;
      if (p != c.fondo && p != Color{c.tinta.r, c.tinta.g, c.tinta.b, 255}) ++borde;
    }
  EXPECT_GT(tinta, 1000u);
  EXPECT_GT(borde, 100u);
  const std::vector<uint8_t> pixeles(l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes());

  const std::string ruta = std::string(BRENILLA_FUENTES_PRUEBA) + "/doradas/" + c.nombre + ".png";
  if (const char* rehacer = std::getenv("BRENILLA_REHACER_DORADAS"); rehacer && std::string(rehacer) == "1") {
    EscribirFichero(ruta, HacerPng(kAncho, kAlto, pixeles));
    return;
  }
  const PngLeido dorada = LeerPngFichero(ruta);
  ASSERT_TRUE(dorada.valido) << ruta << ": " << dorada.error;
  ASSERT_EQ(dorada.ancho, static_cast<uint32_t>(kAncho));
  ASSERT_EQ(dorada.alto, static_cast<uint32_t>(kAlto));
  size_t distintos = 0, primero = 0;
  for (size_t i = pixeles.size(); i-- > 0;)
    if (pixeles[i] != dorada.rgba[i]) ++distintos, primero = i;
  EXPECT_EQ(distintos, 0u) << "bytes differ from " << ruta << ", the first at pixel (" << primero / 4 % kAncho
                           << ", " << primero / 4 / kAncho << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Ejemplo, Doradas,
    ::testing::Values(
        // The title's font and colour over the band (white at 230 over blue).
        CasoDorado{"roboto_72", kRoboto, 72, {60, 92, 153, 255}, {255, 255, 255, 230}, "El último invierno"},
        // The publisher's: Cabin Sketch at 100 in the theme colour.
        CasoDorado{"sketch_100", kCabinSketch, 100, {255, 255, 255, 255}, {202, 31, 0, 255}, "Faro Azul"},
        // The author's: DejaVu Sans Condensed Bold at 72, black on a yellow cover.
        CasoDorado{"bebas_72", kDejaVuCondensadaNegrita, 72, {255, 255, 255, 255}, {0, 0, 0, 255}, "Marta Ortega"}),
    [](const ::testing::TestParamInfo<CasoDorado>& i) { return std::string(i.param.nombre); });

}  // namespace
