// Faces, measuring and drawing one line, in process on small pages.
//
// Most tests draw opaque white onto a new page, whose pixels are (0, 0, 0, 0):
// every channel of a drawn pixel then equals its coverage byte, so the page is
// the glyph mask. The fixture prueba.ttf (tests/fuentes/hacer_fuentes.py) has
// rectangles for glyphs and 1000 units per em: at 100 pixels one unit is 0.1
// pixel, so "I" is 25 × 75 pixels with an advance of 30.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/fixturas.h"
#include "lienzo/componer.h"
#include "tipografia/fuente.h"
#include "tipografia/texto.h"
#include "tipografia/utf8.h"

namespace {

constexpr Color kBlanco{255, 255, 255, 255};

struct Mesa {
  Lienzo l;
  explicit Mesa(const std::string& fuente, double tamano = 100, int ancho = 100, int alto = 100)
      : l(std::move(*NuevoLienzo(ancho, alto))) {
    const Resultado<void> r = CargarFuente(l, fuente, tamano);
    EXPECT_TRUE(r.ok()) << (r ? "" : r.fallo().texto);
    l.color = kBlanco;
  }
  uint8_t En(int x, int y) const { return l.pixel(x, y)[0]; }
  void Dibujar(std::string_view s, double x, double y, double ax = 0, double ay = 0) {
    DibujarTextoAnclado(l, s, x, y, ax, ay);
  }
  std::vector<uint8_t> Bytes() const { return {l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes()}; }
  bool Vacia() const {
    for (size_t i = 0; i < l.pixeles.bytes(); ++i)
      if (l.pixeles.datos()[i]) return false;
    return true;
  }
  // First and last rows, and first and last columns, with any coverage.
  struct Caja {
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
  };
  Caja Tinta() const {
    Caja c;
    for (int y = 0; y < l.alto; ++y)
      for (int x = 0; x < l.ancho; ++x)
        if (En(x, y)) {
          if (c.y0 < 0) c.y0 = y;
          c.y1 = y;
          if (c.x0 < 0 || x < c.x0) c.x0 = x;
          if (x > c.x1) c.x1 = x;
        }
    return c;
  }
};

const std::string kPrueba = Fixtura("prueba.ttf");

// ---------------------------------------------------------------- compositing

struct CasoComponer {
  Color color, pagina;
  uint8_t m;
  Color esperado;
};

class Componer : public ::testing::TestWithParam<CasoComponer> {};

TEST_P(Componer, PixelResultante) {
  const CasoComponer& c = GetParam();
  uint8_t p[8] = {c.pagina.r, c.pagina.g, c.pagina.b, c.pagina.a, 1, 2, 3, 4};
  ComponerTramo(p, 1, c.m, c.color);
  EXPECT_EQ((Color{p[0], p[1], p[2], p[3]}), c.esperado);
  EXPECT_EQ((Color{p[4], p[5], p[6], p[7]}), (Color{1, 2, 3, 4}));  // the next pixel is not touched
}

INSTANTIATE_TEST_SUITE_P(
    TablaDeTexto, Componer,
    ::testing::Values(CasoComponer{{255, 255, 255, 230}, {60, 92, 153, 255}, 255, {236, 239, 245, 255}},
                      CasoComponer{{255, 255, 255, 230}, {60, 92, 153, 255}, 128, {148, 166, 199, 255}},
                      CasoComponer{{0, 0, 0, 230}, {255, 255, 255, 255}, 255, {25, 25, 25, 255}},
                      CasoComponer{{0, 0, 0, 230}, {255, 255, 255, 255}, 128, {140, 140, 140, 255}},
                      CasoComponer{{202, 31, 0, 255}, {255, 255, 255, 255}, 255, {202, 31, 0, 255}},
                      CasoComponer{{202, 31, 0, 255}, {255, 255, 255, 255}, 128, {229, 143, 127, 255}},
                      CasoComponer{{223, 217, 26, 255}, {255, 255, 255, 255}, 128, {239, 236, 140, 255}},
                      // Coverage 0 leaves the pixel; full coverage of an opaque colour replaces it.
                      CasoComponer{{202, 31, 0, 255}, {7, 8, 9, 10}, 0, {7, 8, 9, 10}},
                      CasoComponer{{202, 31, 0, 255}, {7, 8, 9, 10}, 255, {202, 31, 0, 255}},
                      // A colour brighter than its opacity allows is lowered to it.
                      CasoComponer{{255, 255, 255, 0}, {60, 92, 153, 255}, 255, {60, 92, 153, 255}}));

// ---------------------------------------------------------------- the face

struct CasoTamano {
  double tamano;
  int32_t escala;
  double altoLinea;
};

class Tamano : public ::testing::TestWithParam<CasoTamano> {};

TEST_P(Tamano, EscalaYAltoDeLinea) {
  const CasoTamano& c = GetParam();
  Mesa m(kPrueba, c.tamano);
  ASSERT_TRUE(m.l.fuente);
  EXPECT_EQ(m.l.fuente->escala, c.escala);
  EXPECT_EQ(m.l.altoLinea, c.altoLinea);
}

INSTANTIATE_TEST_SUITE_P(Tamanos, Tamano,
                         ::testing::Values(CasoTamano{135, 8640, 101.25}, CasoTamano{100, 6400, 75},
                                           CasoTamano{72, 4608, 54}));

TEST(Fuente, UnFalloDejaLaSuperficieComoEstaba) {
  Mesa m(kPrueba, 100);
  const auto antes = m.l.fuente;
  for (const char* f : {"kern_version1.ttf", "no-existe.ttf"}) {
    EXPECT_FALSE(CargarFuente(m.l, Fixtura(f), 72).ok());
    EXPECT_EQ(m.l.fuente, antes);
    EXPECT_EQ(m.l.altoLinea, 75);
    EXPECT_EQ(m.l.color, kBlanco);
  }
  // A good load replaces the face and the line height.
  ASSERT_TRUE(CargarFuente(m.l, Fixtura("reemplazo.ttf"), 72).ok());
  EXPECT_NE(m.l.fuente, antes);
  EXPECT_EQ(m.l.altoLinea, 54);
}

struct CasoCarga {
  std::string ruta;
  std::string error;
  friend void PrintTo(const CasoCarga& c, std::ostream* os) { *os << c.ruta; }
};

class CargaFallida : public ::testing::TestWithParam<CasoCarga> {};

TEST_P(CargaFallida, TextoDelFallo) {
  Lienzo l = std::move(*NuevoLienzo(4, 4));
  const Resultado<void> r = CargarFuente(l, GetParam().ruta, 100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fallo().texto, GetParam().error);
  EXPECT_FALSE(l.fuente);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CargaFallida,
    ::testing::Values(
        CasoCarga{Fixtura("no-existe.ttf"), "open " + Fixtura("no-existe.ttf") + ": no such file or directory"},
        CasoCarga{BRENILLA_FUENTES_PRUEBA "/fuentes", "read " BRENILLA_FUENTES_PRUEBA "/fuentes: is a directory"},
        CasoCarga{kBebasNeueCff, "truetype: invalid TrueType format: bad TTF version"},
        CasoCarga{Fixtura("kern_version1.ttf"), "truetype: unsupported TrueType feature: kern version: 1"},
        CasoCarga{Fixtura("kern_cobertura.ttf"), "truetype: unsupported TrueType feature: kern coverage: 0x0003"},
        CasoCarga{Fixtura("cmap_formato6.ttf"), "truetype: unsupported TrueType feature: cmap format: 6"},
        CasoCarga{Fixtura("cmap_mac.ttf"), "truetype: unsupported TrueType feature: no Unicode cmap"},
        CasoCarga{Fixtura("cmap_idioma.ttf"), "truetype: unsupported TrueType feature: cmap language: 1"}));

// ---------------------------------------------------------------- measuring

TEST(Glifo, AvancesEnSesentaicuatroavos) {
  Mesa m(kPrueba, 100);
  const Fuente& f = *m.l.fuente;
  const auto g = [&](char32_t c) { return MedirGlifo(f, GlifoDeCaracter(f.tablas, c)); };
  EXPECT_EQ(g('I').avance, 1920);
  EXPECT_FALSE(g('I').vacio);
  EXPECT_EQ(g(' ').avance, 1600);
  EXPECT_TRUE(g(' ').vacio);
  EXPECT_EQ(g(0x4E00).avance, 3200);  // unmapped: glyph 0
  // "o" has xMin 1 and lsb 0: scaled(1 + 601) − scaled(1) = 3853 − 6, one
  // more than scaled(601).
  EXPECT_EQ(g('o').avance, 3847);
  EXPECT_EQ(g('o').x1, 660);  // scaled(104) − scaled(1)
  EXPECT_EQ(g('G').estado, MedidaGlifo::falla);  // data that cannot be decoded
  EXPECT_EQ(g('F').estado, MedidaGlifo::falla);  // data past the end of "glyf"
  EXPECT_EQ(MedirGlifo(f, 10).estado, MedidaGlifo::falla);  // past the font's glyphs
  EXPECT_EQ(MedirGlifo(f, 0xFFFFFFFF).estado, MedidaGlifo::falla);
}

struct CasoMedida {
  const char* fuente;
  double tamano;
  std::string texto;
  double ancho;
  friend void PrintTo(const CasoMedida& c, std::ostream* os) { *os << c.fuente << " " << ::testing::PrintToString(c.texto); }
};

class Medida : public ::testing::TestWithParam<CasoMedida> {};

TEST_P(Medida, AnchoEnPixeles) {
  const CasoMedida& c = GetParam();
  Mesa m(c.fuente[0] == '/' ? c.fuente : Fixtura(c.fuente), c.tamano);
  EXPECT_EQ(MedirTexto(m.l, c.texto), c.ancho);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Medida,
    ::testing::Values(
        CasoMedida{"prueba.ttf", 100, "", 0}, CasoMedida{"prueba.ttf", 100, "I", 30},
        CasoMedida{"prueba.ttf", 100, "II I", 115},
        // A V is kerned by −50 units, exactly −5 pixels; V A is no pair.
        CasoMedida{"prueba.ttf", 100, "AV", 115}, CasoMedida{"prueba.ttf", 100, "VA", 120},
        // F fails to load: advance 0, kerned on both sides (−10 and −20).
        CasoMedida{"prueba.ttf", 100, "AFV", 90}, CasoMedida{"prueba.ttf", 100, "AGV", 120},
        // Unmapped (U+4E00, CR) and invalid bytes are glyph 0 (50 pixels),
        // and the pair A .notdef (−3 pixels) applies to them.
        CasoMedida{"prueba.ttf", 100, "A\xe4\xb8\x80", 107}, CasoMedida{"prueba.ttf", 100, "\r", 50},
        CasoMedida{"prueba.ttf", 100, "A\xff", 107}, CasoMedida{"prueba.ttf", 100, "\xe2\x82", 100},
        // N has no advance and N N is kerned by −13 units, −83/64 pixel: the
        // fraction is dropped towards minus infinity.
        CasoMedida{"prueba.ttf", 100, "NN", -2}, CasoMedida{"prueba.ttf", 100, "N", 0},
        // A font that maps U+FFFD (to V) and U+000D (to I), without kerning.
        CasoMedida{"reemplazo.ttf", 100, "\xff", 60}, CasoMedida{"reemplazo.ttf", 100, "\r", 30},
        CasoMedida{"reemplazo.ttf", 100, "A\x80V", 180}, CasoMedida{"reemplazo.ttf", 100, "AV", 120},
        // An empty "kern", or one without subtables: no kerning.
        CasoMedida{"kern_vacia.ttf", 100, "AV", 120}, CasoMedida{"kern_sin_subtablas.ttf", 100, "AV", 120},
        // The first font of a collection (the second's I is three times wider).
        CasoMedida{"coleccion.ttc", 100, "I", 30},
        // Debian's fonts at the author's size: DejaVu's A V pair is −139 of
        // 2048 units, −313/64 pixel, on advances of 3209/64; Roboto has no
        // "kern" (3006 + 2934).
        CasoMedida{kDejaVuCondensadaNegrita, 72, "AV", 95}, CasoMedida{kDejaVuCondensadaNegrita, 72, "A", 50},
        CasoMedida{kDejaVu, 100, "AV", 130}, CasoMedida{kRoboto, 72, "AV", 92}));

TEST(Medida, UnTextoEnormeSeSaturaSinDesbordar) {
  Mesa m(kPrueba, 100);
  const std::string largo(1'000'000, 'A');  // 60 million pixels
  EXPECT_EQ(MedirTexto(m.l, largo), 33554431);  // the 32-bit limit, >> 6
  // Drawn from either end it is cut to the page; the glyphs past it cost
  // only their measure.
  m.Dibujar(largo, 0, 80);
  EXPECT_EQ(m.En(0, 50), 255);
  EXPECT_EQ(m.En(99, 50), 255);
  // Anchored at its end, the pen starts at (99 − 33554431) × 64 =
  // −2147477248 and climbs by 3840: glyphs 559239 and 559240 land at 8 and
  // 68 pixels, the rest off the page.
  Mesa n(kPrueba, 100);
  n.Dibujar(largo, 99, 80, 1, 0);
  EXPECT_EQ(n.En(7, 50), 0);
  EXPECT_EQ(n.En(8, 50), 255);
  EXPECT_EQ(n.En(57, 50), 255);
  EXPECT_EQ(n.En(58, 50), 0);
  EXPECT_EQ(n.En(67, 50), 0);
  EXPECT_EQ(n.En(68, 50), 255);
  EXPECT_EQ(n.En(99, 50), 255);
}

// The measure carried along a text in pieces, cut at random code-point
// boundaries of its walk, ends where the measure of the whole text does:
// kerning across the cuts, glyphs that fail to load (G, F) or are past the
// map (glyph 0), invalid and cut-short UTF-8, and, at a million pixels to the
// em, sums that pass the 32-bit limit and are pulled back by kerning.
TEST(Medida, PorPiezasComoEntera) {
  const std::vector<std::string> piezas = {"A", "V", "I", "N", "G", "F", "o", "T", "y", " ", "\r",
                                           "\xC3\xB1", "\xFF", "\x80", "\xE2\x82", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};
  std::mt19937 azar(2024);
  for (const auto& [fuente, tamano] : {std::pair(kPrueba, 100.0), std::pair(kPrueba, 1e6),
                                       std::pair(std::string(kDejaVuCondensadaNegrita), 72.0)}) {
    Mesa m(fuente, tamano);
    for (int vuelta = 0; vuelta < 3000; ++vuelta) {
      std::string texto;
      for (int k = static_cast<int>(azar() % 90); k > 0; --k) texto += piezas[azar() % piezas.size()];
      MedidaParcial parcial;
      std::string cortes;
      for (size_t i = 0, desde = 0; i < texto.size();) {
        i += LeerPunto(texto, i).largo;
        if (i == texto.size() || azar() % 3 == 0) {
          SeguirMedida(m.l, parcial, std::string_view(texto).substr(desde, i - desde));
          cortes += std::to_string(i) + " ";
          desde = i;
        }
      }
      ASSERT_EQ(ValorMedida(parcial), MedirTexto(m.l, texto)) << fuente << " at " << tamano << ", cut at " << cortes;
    }
  }
}

// ---------------------------------------------------------------- drawing

// "I" (25 × 75 pixels) at the four quarter-pixel phases of x = 10.
class Fase : public ::testing::TestWithParam<int> {};

TEST_P(Fase, BordesDeLaI) {
  const int k = GetParam();
  Mesa m(kPrueba, 100, 64, 100);
  m.Dibujar("I", 10 + k / 4.0, 80);
  const uint8_t izquierda[4] = {255, 192, 128, 64}, derecha[4] = {0, 64, 128, 192};
  for (int y : {5, 40, 79}) {
    EXPECT_EQ(m.En(9, y), 0);
    EXPECT_EQ(m.En(10, y), izquierda[k]) << y;
    for (int x = 11; x < 35; ++x) ASSERT_EQ(m.En(x, y), 255) << x << "," << y;
    EXPECT_EQ(m.En(35, y), derecha[k]) << y;
    EXPECT_EQ(m.En(36, y), 0);
  }
  // Rows 5 to 79: the baseline is the top edge of row 80.
  EXPECT_EQ(m.En(20, 4), 0);
  EXPECT_EQ(m.En(20, 80), 0);
  const Mesa::Caja c = m.Tinta();
  EXPECT_EQ(c.y0, 5);
  EXPECT_EQ(c.y1, 79);
  // Opaque white drawn through the mask: every channel, alpha too, is the coverage.
  EXPECT_EQ(m.l.pixel(10, 40)[3], izquierda[k]);
}

INSTANTIATE_TEST_SUITE_P(Cuartos, Fase, ::testing::Values(0, 1, 2, 3));

TEST(Dibujo, FasesDistintasDanMascarasDistintas) {
  Mesa a(kDejaVu, 100, 100, 100), b(kDejaVu, 100, 100, 100);
  a.Dibujar("e", 10, 80);
  b.Dibujar("e", 10.25, 80);
  EXPECT_NE(a.Bytes(), b.Bytes());
  EXPECT_FALSE(a.Vacia());
}

struct CasoPluma {
  double x;
  uint8_t columna20;  // the coverage of column 20, where the I's left edge falls
};

class Pluma : public ::testing::TestWithParam<CasoPluma> {};

// The pen is truncated to 1/64 pixel, then rounded to the nearest quarter
// pixel, halfway going to the larger one.
TEST_P(Pluma, CuartoDePixelMasCercano) {
  Mesa m(kPrueba, 100, 64, 100);
  m.Dibujar("I", GetParam().x, 80);
  EXPECT_EQ(m.En(20, 40), GetParam().columna20);
}

INSTANTIATE_TEST_SUITE_P(Casos, Pluma,
                         ::testing::Values(CasoPluma{20.609375, 128},  // 20.5
                                           CasoPluma{20.625, 64},      // 20.75
                                           CasoPluma{20.375, 128},     // halfway: 20.5
                                           CasoPluma{20.37, 192},      // 1303/64: 20.25
                                           CasoPluma{20.4, 128},       // 1305.6 → 1305/64: 20.5
                                           CasoPluma{20.12, 255},      // 1287/64: 20
                                           CasoPluma{20.125, 192}));   // halfway: 20.25

struct CasoBase {
  double y;
  int ultimaFila;  // "p" hangs 200 pixels below its baseline: its last row is baseline + 199
};

class Base : public ::testing::TestWithParam<CasoBase> {};

TEST_P(Base, FilaEnteraMasCercana) {
  Mesa m(kPrueba, 100, 40, 300);
  m.Dibujar("p", 5, GetParam().y);
  EXPECT_EQ(m.Tinta().y1, GetParam().ultimaFila);
  EXPECT_EQ(m.En(10, GetParam().ultimaFila), 255);
}

INSTANTIATE_TEST_SUITE_P(Casos, Base,
                         ::testing::Values(CasoBase{10.625, 210}, CasoBase{10.5, 210}, CasoBase{10.4, 209},
                                           CasoBase{66.5, 266}, CasoBase{-14.5, 185}, CasoBase{-14.6, 184}));

TEST(Dibujo, ElContornoSeColocaPorSuOrigen) {
  // "o": xMin 1, lsb 0. Its right edge lies at scaled(104) − scaled(1) =
  // 660/64 = 10.3125 pixels from the pen: column 20 has 0.3125 of its area.
  Mesa m(kPrueba, 100, 64, 100);
  m.Dibujar("o", 10, 80);
  EXPECT_EQ(m.En(10, 40), 255);
  EXPECT_EQ(m.En(19, 40), 255);
  EXPECT_EQ(m.En(20, 40), 80);
  EXPECT_EQ(m.En(21, 40), 0);
}

struct CasoLinea {
  const char* fuente;
  double tamano;
  std::string texto;
  // The same line as separate pieces: each text drawn alone with its pen at
  // x + desplazamiento / 64.
  std::vector<std::pair<std::string, int>> piezas;
  friend void PrintTo(const CasoLinea& c, std::ostream* os) { *os << c.fuente << " " << c.texto; }
};

class Linea : public ::testing::TestWithParam<CasoLinea> {};

// A line equals its glyphs drawn one by one where the pen puts them: kerning
// moves the second glyph and everything after it.
TEST_P(Linea, ComoSusPiezas) {
  const CasoLinea& c = GetParam();
  const std::string fuente = c.fuente[0] == '/' ? c.fuente : Fixtura(c.fuente);
  Mesa linea(fuente, c.tamano, 400, 120), piezas(fuente, c.tamano, 400, 120);
  linea.Dibujar(c.texto, 10, 100);
  for (const auto& [texto, desplazamiento] : c.piezas) piezas.Dibujar(texto, 10 + desplazamiento / 64.0, 100);
  EXPECT_FALSE(linea.Vacia());
  EXPECT_EQ(linea.Bytes(), piezas.Bytes());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Linea,
    ::testing::Values(
        CasoLinea{"prueba.ttf", 100, "AVI", {{"A", 0}, {"V", 3840 - 320}, {"I", 3840 - 320 + 3840}}},
        // F fails to load: skipped, its kerning (−640) kept, and the next
        // glyph kerned against A (−320), not against F.
        CasoLinea{"prueba.ttf", 100, "AFV", {{"A", 0}, {"V", 3840 - 640 - 320}}},
        CasoLinea{"prueba.ttf", 100, "AGV", {{"A", 0}, {"V", 3840 - 320}}},
        CasoLinea{"prueba.ttf", 100, "I I", {{"I", 0}, {"I", 1920 + 1600}}},
        // Debian's DejaVu at 72 pixels: A V A, kerned twice by −313/64.
        CasoLinea{kDejaVuCondensadaNegrita, 72, "AVA", {{"A", 0}, {"V", 3209 - 313}, {"A", 2 * (3209 - 313)}}},
        CasoLinea{kDejaVu, 100, "AV", {{"A", 0}, {"V", 4378 - 409}}},
        // Roboto has no "kern": its kerning lives in layout tables, not applied.
        CasoLinea{kRoboto, 72, "AV", {{"A", 0}, {"V", 3006}}}));

TEST(Dibujo, ElKerningCuenta) {
  // Against the case above: DejaVu's V drawn without its kerning lands elsewhere.
  Mesa linea(kDejaVuCondensadaNegrita, 72, 400, 120), sinKerning(kDejaVuCondensadaNegrita, 72, 400, 120);
  linea.Dibujar("AV", 10, 100);
  sinKerning.Dibujar("A", 10, 100);
  sinKerning.Dibujar("V", 10 + 3209 / 64.0, 100);
  EXPECT_NE(linea.Bytes(), sinKerning.Bytes());
}

struct CasoAncla {
  double ax, ay;
  int x0, y1;  // the I's first column and last row
};

class Ancla : public ::testing::TestWithParam<CasoAncla> {};

TEST_P(Ancla, FraccionesDelAnchoYDelAltoDeLinea) {
  // "I" measures 30 and the line height at 100 pixels is 75.
  Mesa m(kPrueba, 100, 100, 200);
  m.Dibujar("I", 50, 50, GetParam().ax, GetParam().ay);
  EXPECT_EQ(m.Tinta().x0, GetParam().x0);
  EXPECT_EQ(m.Tinta().y1, GetParam().y1);
}

INSTANTIATE_TEST_SUITE_P(Casos, Ancla,
                         ::testing::Values(CasoAncla{0, 0, 50, 49}, CasoAncla{0.5, 0, 35, 49},
                                           CasoAncla{1, 0, 20, 49}, CasoAncla{0, 1, 50, 124},
                                           CasoAncla{0.5, 0.5, 35, 87}));  // baseline 87.5 → 88

TEST(Dibujo, ElTextoSeCortaEnLosBordes) {
  Mesa m(kPrueba, 100, 100, 100);
  m.Dibujar("AAAA", 70, 80);  // A: 50 × 70 on an advance of 60
  EXPECT_EQ(m.En(69, 40), 0);
  EXPECT_EQ(m.En(70, 40), 255);
  EXPECT_EQ(m.En(99, 40), 255);
  Mesa n(kPrueba, 100, 100, 100);
  n.Dibujar("AA", -30, 120);  // the first A reaches columns 0 to 19; rows 50 to 99 of 50 to 119
  EXPECT_EQ(n.En(0, 50), 255);
  EXPECT_EQ(n.En(19, 99), 255);
  EXPECT_EQ(n.En(20, 99), 0);
  EXPECT_EQ(n.En(30, 99), 255);
  EXPECT_EQ(n.Tinta().y0, 50);
  // A glyph whose box misses the page draws nothing.
  Mesa o(kPrueba, 100, 100, 100);
  o.Dibujar("p", 10, 100);  // hangs below the last row
  o.Dibujar("I", 10, 0);    // stands above the first
  o.Dibujar("I", 100, 80);
  o.Dibujar("I", -25, 80);
  EXPECT_TRUE(o.Vacia());
}

// Marks of zero advance stack on one spot, where each is composited again
// and again; the line leaves out the draws that can no longer change a pixel.
// Drawn one code point a call (where nothing is ever left out), the page comes
// out the same, byte for byte, with a translucent colour whose blends take
// many rounds to settle.
TEST(Dibujo, GlifosApiladosComoUnoAUno) {
  std::string marcas;
  for (int i = 0; i < 300; ++i) marcas += "\xCC\x81";                  // U+0301
  for (int i = 0; i < 200; ++i) marcas += "\xCC\x80\xCC\x82\xCC\x81";  // U+0300, U+0302, U+0301
  Mesa junta(kRoboto, 135), suelta(kRoboto, 135);
  ASSERT_EQ(MedirTexto(junta.l, marcas), 0);
  for (Mesa* m : {&junta, &suelta}) {
    RellenarRectangulo(m->l, Color{60, 92, 153, 255}, 0, 0, 100, 100);
    m->l.color = Color{255, 255, 255, 30};
  }
  junta.Dibujar(marcas, 40.3, 140);
  for (size_t i = 0; i < marcas.size();) {
    const size_t largo = LeerPunto(marcas, i).largo;
    suelta.Dibujar(std::string_view(marcas).substr(i, largo), 40.3, 140);
    i += largo;
  }
  EXPECT_EQ(junta.Bytes(), suelta.Bytes());
  // The marks are there.
  Mesa fondo(kRoboto, 135);
  RellenarRectangulo(fondo.l, Color{60, 92, 153, 255}, 0, 0, 100, 100);
  EXPECT_NE(junta.Bytes(), fondo.Bytes());
}

TEST(Dibujo, UnTextoVacioNoDibujaNada) {
  Mesa m(kPrueba, 100);
  m.Dibujar("", 10, 80);
  m.Dibujar("", 10, 80, 0.5, 0.5);
  m.Dibujar("N", 10, 80);  // an empty glyph
  EXPECT_TRUE(m.Vacia());
}

TEST(Dibujo, GlifoCeroParaLoQueElMapaNoCubre) {
  // .notdef is a 40 × 50 box starting 5 pixels after the pen.
  Mesa m(kPrueba, 100);
  m.Dibujar("\xff", 10, 80);
  const Mesa::Caja c = m.Tinta();
  EXPECT_EQ(c.x0, 15);
  EXPECT_EQ(c.x1, 54);
  EXPECT_EQ(c.y0, 30);
  EXPECT_EQ(c.y1, 79);
}

}  // namespace
