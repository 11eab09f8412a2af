// The publisher and the author at the foot of the cover, and the reports of
// fonts that cannot be loaded, through the built program.
//
// Most runs put the fixture prueba.ttf (tests/fuentes/hacer_fuentes.py) in
// place of "Sketch.ttf" and "Bebas.ttf": its "I" is a rectangle of 250 × 750
// units of 1000 with an advance of 300, so 25 × 75 pixels at the publisher's
// 100 and 18 × 54 at the author's 72; its "p" hangs 2000 units below the
// baseline.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "apoyo/carpeta.h"
#include "apoyo/fixturas.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"
#include "lienzo/componer.h"

namespace {

namespace fs = std::filesystem;

constexpr Color kBlanco = colorBlanco;

struct Pie : CarpetaDeTrabajo {
  explicit Pie(bool fixturas = true) {
    if (fixturas) {
      Copiar(Fixtura("prueba.ttf"), "Sketch.ttf");
      Copiar(Fixtura("prueba.ttf"), "Bebas.ttf");
    }
  }
  void Copiar(const std::string& desde, const std::string& nombre) {
    fs::copy_file(desde, carpeta / ("fuentes/" + nombre), fs::copy_options::overwrite_existing);
  }
  Ejecucion Correr(const std::string& autor, const std::string& editorial, const std::string& color,
                   const OpcionesEjecucion& op = {}) {
    return CarpetaDeTrabajo::Correr(LineasRespuestas("", "", autor, editorial, color), op);
  }
  PngLeido Portada(const std::string& autor, const std::string& editorial, const std::string& color) {
    const Ejecucion e = Correr(autor, editorial, color);
    EXPECT_EQ(e.estado, 0) << e.errores;
    EXPECT_EQ(e.errores, "");
    PngLeido p = CarpetaDeTrabajo::Portada();
    EXPECT_TRUE(p.valido) << p.error;
    return p;
  }
};

struct CasoColor {
  std::string letra;
  Color editorial, autor;
};

class ColorDelPie : public ::testing::TestWithParam<CasoColor> {};

// Each "I" stands with its origin at the start of its baseline: the publisher
// at (140, 3378), the author at (1652, 3378).
TEST_P(ColorDelPie, LasIEnSuSitio) {
  const CasoColor& c = GetParam();
  Pie t;
  const PngLeido p = t.Portada("I", "I", c.letra);
  ASSERT_TRUE(p.valido);
  struct Caja {
    uint32_t x0, y0, x1, y1;
    Color color;
  };
  for (const Caja& k : {Caja{140, 3303, 164, 3377, c.editorial}, Caja{1652, 3324, 1669, 3377, c.autor}}) {
    for (uint32_t y = k.y0; y <= k.y1; ++y)
      for (uint32_t x = k.x0; x <= k.x1; ++x) ASSERT_EQ(p.En(x, y), k.color) << x << "," << y;
    for (uint32_t y : {k.y0, (k.y0 + k.y1) / 2, k.y1}) {
      EXPECT_EQ(p.En(k.x0 - 1, y), kBlanco) << y;
      EXPECT_EQ(p.En(k.x1 + 1, y), kBlanco) << y;
    }
    EXPECT_EQ(p.En(k.x0 + 5, k.y0 - 1), kBlanco);
    EXPECT_EQ(p.En(k.x0 + 5, k.y1 + 1), kBlanco);  // row 3378 lies below the baseline
  }
}

INSTANTIATE_TEST_SUITE_P(
    Letras, ColorDelPie,
    ::testing::Values(CasoColor{"M", colorAmarillo, colorNegro}, CasoColor{"R", colorRojo, colorRojo},
                      CasoColor{"N", colorNegro, colorNegro}, CasoColor{"V", colorVerde, colorVerde},
                      CasoColor{"A", colorAzul, colorAzul}, CasoColor{"", colorAzul, colorAzul},
                      CasoColor{"m", colorAzul, colorAzul}),
    [](const ::testing::TestParamInfo<CasoColor>& i) {
      return i.param.letra.empty() ? std::string("Vacia") : i.param.letra == "m" ? "Minuscula" : i.param.letra;
    });

TEST(Pie, ElAutorPasaPorEncimaDelEditorYLaBarraPorEncimaDeAmbos) {
  Pie t;
  // 70 I's of the publisher reach past x = 2200; the author's "p" hangs 144
  // pixels below the baseline, into the bottom bar.
  const PngLeido p = t.Portada("Ip", std::string(70, 'I'), "M");
  ASSERT_TRUE(p.valido);
  // The publisher's 51st I stands at 1640 to 1664, under the author's at 1652 to 1669.
  EXPECT_EQ(p.En(1645, 3350), colorAmarillo);
  EXPECT_EQ(p.En(1652, 3350), colorNegro);
  EXPECT_EQ(p.En(1664, 3350), colorNegro);
  EXPECT_EQ(p.En(1655, 3310), colorAmarillo);  // above the author's I
  // The "p" at 1673.5 (I's advance is 1382/64): rows 3378 to 3487 black, the
  // bar's rows 3488 to 3507 yellow.
  EXPECT_EQ(p.En(1680, 3378), colorNegro);
  EXPECT_EQ(p.En(1680, 3487), colorNegro);
  EXPECT_EQ(p.En(1680, 3488), colorAmarillo);
  EXPECT_EQ(p.En(1680, 3507), colorAmarillo);
}

TEST(Pie, ElTextoSeCortaEnElBordeDerecho) {
  Pie t;
  // 60 I's of the author run to x = 2950; the publisher's 100 to 3140.
  const PngLeido p = t.Portada(std::string(60, 'I'), std::string(100, 'I'), "R");
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(p.En(2479, 3350), colorRojo);  // the author's 39th I, from 2472.5
  EXPECT_EQ(p.En(2470, 3320), colorRojo);  // the publisher's 78th, 2450 to 2474, taller
  EXPECT_EQ(p.En(2470, 3300), kBlanco);
}

TEST(Pie, ConLasFuentesDeDebian) {
  // DejaVu Sans Condensed Bold as the author: its "l" is a rectangle from 155
  // to 477 units of 2048 and up to 1556, that is 349/64 to 1073/64 pixels
  // from the pen and 3501/64 high at 72 pixels.
  Pie t(false);
  const PngLeido p = t.Portada("l", "Editorial", "M");
  ASSERT_TRUE(p.valido);
  const auto negro = [](uint8_t m) {
    uint8_t b[4] = {255, 255, 255, 255};
    ComponerTramo(b, 1, m, colorNegro);
    return Color{b[0], b[1], b[2], b[3]};
  };
  EXPECT_EQ(p.En(1656, 3350), kBlanco);
  EXPECT_EQ(p.En(1657, 3350), negro(140));  // 0.546875 of the pixel
  for (uint32_t x = 1658; x <= 1667; ++x) EXPECT_EQ(p.En(x, 3350), colorNegro) << x;
  EXPECT_EQ(p.En(1668, 3350), negro(196));  // 0.765625
  EXPECT_EQ(p.En(1669, 3350), kBlanco);
  EXPECT_EQ(p.En(1662, 3322), kBlanco);
  EXPECT_EQ(p.En(1662, 3323), negro(180));  // 0.703125
  EXPECT_EQ(p.En(1662, 3324), colorNegro);
  EXPECT_EQ(p.En(1662, 3377), colorNegro);
  EXPECT_EQ(p.En(1662, 3378), kBlanco);
  // Cabin Sketch as the publisher: ink from x = 140 on, none before, and
  // every pixel of it yellow composited over white at some coverage.
  std::vector<Color> mezclas;
  for (int m = 1; m < 256; ++m) {
    uint8_t b[4] = {255, 255, 255, 255};
    ComponerTramo(b, 1, static_cast<uint8_t>(m), colorAmarillo);
    mezclas.push_back(Color{b[0], b[1], b[2], b[3]});
  }
  size_t tinta = 0;
  for (uint32_t y = 3200; y < 3488; ++y)
    for (uint32_t x = 0; x < 1600; ++x) {
      const Color c = p.En(x, y);
      if (c == kBlanco) continue;
      ASSERT_GE(x, 140u) << y;
      ASSERT_NE(std::find(mezclas.begin(), mezclas.end(), c), mezclas.end()) << x << "," << y;
      ++tinta;
    }
  EXPECT_GT(tinta, 1000u);
}

TEST(Pie, TextosVaciosNoDibujanNada) {
  Pie t;
  const PngLeido p = t.Portada("", "", "V");
  ASSERT_TRUE(p.valido);
  for (uint32_t y = 3200; y < 3488; ++y)
    for (uint32_t x = 0; x < 2480; ++x) ASSERT_EQ(p.En(x, y), kBlanco) << x << "," << y;
}

struct CasoFallo {
  const char* nombre;
  void (*preparar)(Pie&);
  std::string autor, editorial;
  std::string error;
  bool sinPrivilegios = false;
  friend void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }
};

class FuenteFallida : public ::testing::TestWithParam<CasoFallo> {};

TEST_P(FuenteFallida, SeInformaEnErroresYNoSeEscribeLaPortada) {
  const CasoFallo& c = GetParam();
  Pie t;
  c.preparar(t);
  OpcionesEjecucion op;
  op.sinPrivilegios = c.sinPrivilegios;
  const Ejecucion e = t.Correr(c.autor, c.editorial, "A", op);
  EXPECT_EQ(e.estado, 1);
  EXPECT_EQ(e.errores, c.error + "\n");
  EXPECT_TRUE(TerminaCon(e.salida, kProgreso)) << e.salida;
  EXPECT_FALSE(Existe(t.carpeta / "brenilla.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FuenteFallida,
    ::testing::Values(
        CasoFallo{"SinSketch", [](Pie& t) { fs::remove(t.carpeta / "fuentes/Sketch.ttf"); }, "", "",
                  "open ./fuentes/Sketch.ttf: no such file or directory"},
        // The publisher comes first: the author's font is not even read.
        CasoFallo{"SinNinguna",
                  [](Pie& t) {
                    fs::remove(t.carpeta / "fuentes/Sketch.ttf");
                    fs::remove(t.carpeta / "fuentes/Bebas.ttf");
                  },
                  "Autor", "Editorial", "open ./fuentes/Sketch.ttf: no such file or directory"},
        CasoFallo{"SketchEsCarpeta",
                  [](Pie& t) {
                    fs::remove(t.carpeta / "fuentes/Sketch.ttf");
                    fs::create_directory(t.carpeta / "fuentes/Sketch.ttf");
                  },
                  "", "Editorial", "read ./fuentes/Sketch.ttf: is a directory"},
        CasoFallo{"SketchSinPermiso", [](Pie& t) { chmod((t.carpeta / "fuentes/Sketch.ttf").c_str(), 0); }, "", "",
                  "open ./fuentes/Sketch.ttf: permission denied", true},
        CasoFallo{"SinBebas", [](Pie& t) { fs::remove(t.carpeta / "fuentes/Bebas.ttf"); }, "", "Editorial",
                  "open ./fuentes/Bebas.ttf: no such file or directory"},
        CasoFallo{"BebasCff", [](Pie& t) { t.Copiar(kBebasNeueCff, "Bebas.ttf"); }, "Autor", "",
                  "truetype: invalid TrueType format: bad TTF version"},
        CasoFallo{"BebasKernNuevo", [](Pie& t) { t.Copiar(Fixtura("kern_version1.ttf"), "Bebas.ttf"); }, "", "",
                  "truetype: unsupported TrueType feature: kern version: 1"},
        CasoFallo{"SketchCoberturaDeKern", [](Pie& t) { t.Copiar(Fixtura("kern_cobertura.ttf"), "Sketch.ttf"); },
                  "", "", "truetype: unsupported TrueType feature: kern coverage: 0x0003"}),
    [](const ::testing::TestParamInfo<CasoFallo>& i) { return std::string(i.param.nombre); });

}  // namespace
