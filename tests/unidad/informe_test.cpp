// The reports that the drawing steps give when asked: the same pixels as
// without, and boxes that hold what was drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/fixturas.h"
#include "lienzo/imagen.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"

namespace {

// The result of NuevoLienzo is dereferenced unchecked, so w and h must be sizes it accepts. The
// ground is opaque white, against which the dark ink and pictures of these tests show as changed
// bytes.
Lienzo Blanca(int w, int h) {
  Lienzo l = std::move(*NuevoLienzo(w, h));
  RellenarRectangulo(l, Color{255, 255, 255, 255}, 0, 0, w, h);
  return l;
}

bool MismosPixeles(const Lienzo& a, const Lienzo& b) {
  // Only the byte count of a is used, so both pages must have the same size.
  return std::memcmp(a.pixeles.datos(), b.pixeles.datos(), a.pixeles.bytes()) == 0;
}

// Every pixel that differs between the pages lies in [x0, x1) × [y0, y1).
void CambiosDentro(const Lienzo& antes, const Lienzo& despues, int x0, int y0, int x1, int y1) {
  int cambios = 0;
  for (int y = 0; y < antes.alto; ++y)
    for (int x = 0; x < antes.ancho; ++x)
      if (std::memcmp(antes.pixel(x, y), despues.pixel(x, y), 4) != 0) {
        ++cambios;
        // EXPECT rather than ASSERT, so one run names every stray pixel by its coordinates.
        EXPECT_TRUE(x >= x0 && x < x1 && y >= y0 && y < y1) << x << ", " << y;
      }
  // Without this, a drawing step that left the page blank would pass: no change, so none outside
  // the box.
  EXPECT_GT(cambios, 0);
}

// prueba.ttf at 100 px: one unit is 0.1 px. "A" is the box (0, 0)–(500, 700),
// advance 600; glyph 0 is (50, 0)–(450, 500); the pair A + glyph 0 kerns −30.
TEST(InformeLinea, DaElTextoLaPlumaLaTintaYLosGlifosAusentes) {
  // vacia gets no font and no text; it is the blank page against which the ink on con is found at
  // the end.
  Lienzo sin = Blanca(200, 100), con = Blanca(200, 100), vacia = Blanca(200, 100);
  for (Lienzo* l : {&sin, &con}) {
    ASSERT_TRUE(CargarFuente(*l, Fixtura("prueba.ttf"), 100).ok());
    l->color = Color{0, 0, 0, 255};
  }
  const std::string s = "AZ\xFF";  // Z is not in the map; 0xFF is no UTF-8
  DibujarTextoAnclado(sin, s, 10, 80, 0, 0);
  InformeLinea inf;
  // Old content, to show that the call replaces the text instead of appending to it.
  inf.texto = "left over";
  DibujarTextoAnclado(con, s, 10, 80, 0, 0, &inf);
  EXPECT_TRUE(MismosPixeles(sin, con));

  EXPECT_EQ(inf.texto, s);
  EXPECT_EQ(inf.plumaX, 10);
  EXPECT_EQ(inf.base, 80);
  EXPECT_EQ(inf.ancho, MedirTexto(con, s));
  EXPECT_EQ(inf.color, (Color{0, 0, 0, 255}));
  // A from x = 10, then glyph 0 at 10 + 60 − 3 = 67 and at 67 + 50 = 117.
  ASSERT_TRUE(inf.hayTinta);
  EXPECT_EQ(inf.x0, 10);
  // A is 700 units tall, 70 px, so its top row is 80 − 70 = 10.
  EXPECT_EQ(inf.y0, 10);
  // The right edge is exclusive: the last glyph 0 starts at 117 and its box ends 450 units, 45 px,
  // further on.
  EXPECT_EQ(inf.x1, 117 + 45);
  EXPECT_EQ(inf.y1, 80);
  ASSERT_EQ(inf.ausentes.size(), 2u);
  EXPECT_EQ(inf.ausentes[0].punto, U'Z');
  // Offsets count bytes of the string: A is at 0, Z at 1 and the bad byte at 2.
  EXPECT_EQ(inf.ausentes[0].byte, 1u);
  EXPECT_TRUE(inf.ausentes[0].sinGlifo);
  EXPECT_FALSE(inf.ausentes[0].invalido);
  // The box is that of the glyph 0 drawn in place of Z: 67 + 5 to 67 + 45 across, 80 − 50 to 80
  // down.
  EXPECT_EQ(inf.ausentes[0].x0, 72);
  EXPECT_EQ(inf.ausentes[0].y0, 30);
  EXPECT_EQ(inf.ausentes[0].x1, 112);
  EXPECT_EQ(inf.ausentes[0].y1, 80);
  // A byte that does not decode is reported as the replacement character, with invalido telling it
  // from a valid character the font lacks.
  EXPECT_EQ(inf.ausentes[1].punto, U'\uFFFD');
  EXPECT_EQ(inf.ausentes[1].byte, 2u);
  EXPECT_TRUE(inf.ausentes[1].invalido);
  // The second glyph 0 starts at 117, and its ink 5 px later.
  EXPECT_EQ(inf.ausentes[1].x0, 122);
  CambiosDentro(vacia, con, inf.x0, inf.y0, inf.x1, inf.y1);
}

TEST(InformeLinea, UnaLineaSinTintaNoTieneCaja) {
  Lienzo l = Blanca(50, 50);
  ASSERT_TRUE(CargarFuente(l, Fixtura("prueba.ttf"), 100).ok());
  InformeLinea inf;
  DibujarTextoAnclado(l, "  ", 5, 40, 0, 0, &inf);  // blanks: empty glyphs
  EXPECT_FALSE(inf.hayTinta);
  EXPECT_TRUE(inf.ausentes.empty());
  // The width comes from the advances, so two blanks measure 50 px though they leave no ink.
  EXPECT_EQ(inf.ancho, 50);
}

TEST(InformeBloque, EsElBloqueQueSeDibuja) {
  Lienzo sin = Blanca(400, 300), con = Blanca(400, 300);
  for (Lienzo* l : {&sin, &con}) {
    ASSERT_TRUE(CargarFuente(*l, kRoboto, 30).ok());
    // Not fully opaque: blended twice, the same glyphs would come out darker, so an extra drawing
    // pass made for the report would show in the comparison.
    l->color = Color{0, 0, 0, 230};
  }
  const std::string texto = "uno dos tres cuatro cinco seis siete ocho nueve diez once doce";
  DibujarTextoAjustado(sin, texto, 200, 150, 0.5, 0.5, 300, 1.5);
  InformeBloque inf;
  DibujarTextoAjustado(con, texto, 200, 150, 0.5, 0.5, 300, 1.5, kLineasGuardadas, &inf);
  EXPECT_TRUE(MismosPixeles(sin, con));

  const std::vector<std::string_view> lineas = PartirConFuente(texto, 300, con);
  ASSERT_GT(lineas.size(), 2u);
  // ASSERT, because the loop below indexes inf.lineas by the positions of lineas.
  ASSERT_EQ(inf.lineas.size(), lineas.size());
  EXPECT_EQ(inf.n, lineas.size());
  const PosicionBloque b = ColocarBloqueDe(lineas.size(), con.altoLinea, 200, 150, 0.5, 0.5, 300, 1.5);
  EXPECT_EQ(inf.x0, b.x0);
  EXPECT_EQ(inf.arriba, b.arriba);
  EXPECT_EQ(inf.paso, b.paso);
  // This is the wrapping width that was asked for, not the width of the longest line.
  EXPECT_EQ(inf.ancho, 300);
  EXPECT_EQ(inf.altoLinea, 22.5);
  for (size_t i = 0; i < lineas.size(); ++i) {
    EXPECT_EQ(inf.lineas[i].texto, lineas[i]);
    EXPECT_EQ(inf.lineas[i].plumaX, b.x0);
    // The baseline on the nearest whole row below the slot's top.
    const double base = b.arriba + static_cast<double>(i) * b.paso + con.altoLinea;
    // Halves go up, also below zero: 37.5 gives 38 and −2.5 gives −2, where std::round would give
    // −3.
    EXPECT_EQ(inf.lineas[i].base, static_cast<int>(std::floor(base + 0.5))) << i;
  }
}

// A text of more lines than are kept is wrapped twice; the report still has them all.
TEST(InformeBloque, TambienCuandoLasLineasNoSeGuardan) {
  Lienzo l = Blanca(100, 100);
  ASSERT_TRUE(CargarFuente(l, kRoboto, 10).ok());
  InformeBloque a, b;
  // A wrapping width of 1 px puts each word on a line of its own, hence six lines.
  DibujarTextoAjustado(l, "a b c d e f", 50, 50, 0.5, 0.5, 1, 1.5, kLineasGuardadas, &a);
  // Six lines against a limit of 2 kept takes the other path; texts and baselines must match those
  // of the first call.
  DibujarTextoAjustado(l, "a b c d e f", 50, 50, 0.5, 0.5, 1, 1.5, 2, &b);
  ASSERT_EQ(a.lineas.size(), 6u);
  ASSERT_EQ(b.lineas.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(a.lineas[i].texto, b.lineas[i].texto);
    EXPECT_EQ(a.lineas[i].base, b.lineas[i].base);
  }
}

// Past kLineasInforme lines only the last is kept beside the first ones.
TEST(InformeBloque, GuardaLasPrimerasLineasYLaUltima) {
  Lienzo l = Blanca(100, 100);
  ASSERT_TRUE(CargarFuente(l, kRoboto, 10).ok());
  std::string texto;
  const size_t n = kLineasInforme + 10;
  // The number in each word tells which line it became, and the trailing space must not add a line
  // to the count.
  for (size_t i = 0; i < n; ++i) texto.append("w").append(std::to_string(i)).append(" ");
  InformeBloque inf;
  DibujarTextoAjustado(l, texto, 50, 50, 0.5, 0.5, 1, 1.5, kLineasGuardadas, &inf);
  EXPECT_EQ(inf.n, n);
  ASSERT_EQ(inf.lineas.size(), kLineasInforme);
  EXPECT_EQ(inf.lineas.back().texto, "w" + std::to_string(kLineasInforme - 1));
  EXPECT_EQ(inf.ultima.texto, "w" + std::to_string(n - 1));
  // The last line's baseline follows from its true index, n − 1, not from its place among the kept
  // lines.
  const double base = inf.arriba + static_cast<double>(n - 1) * inf.paso + l.altoLinea;
  EXPECT_EQ(inf.ultima.base, static_cast<int>(std::floor(base + 0.5)));
  // Within the cap the last line is the last one kept.
  InformeBloque pocas;
  DibujarTextoAjustado(l, "a b c", 50, 50, 0.5, 0.5, 1, 1.5, kLineasGuardadas, &pocas);
  EXPECT_EQ(pocas.ultima.texto, "c");
  EXPECT_EQ(pocas.ultima.base, pocas.lineas.back().base);
}

Imagen Rgba(int w, int h, uint8_t alfa) {
  Imagen im = std::move(*NuevaImagen(w, h, Muestra::rgba8));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are reached through fila, so nothing is assumed about how they follow one another in
      // memory.
      uint8_t* p = im.fila(y) + 4 * x;
      p[0] = 10, p[1] = 20, p[2] = 30, p[3] = alfa;
    }
  return im;
}

TEST(InformeImagen, DaLoQueCubreYSiHayTransparencia) {
  struct {
    const char* nombre;
    int w, h, x, y;
    int translucidoX, translucidoY;  // one pixel at opacity 100, or −1
    // The visible part in page coordinates, ends exclusive, cut to the 100 × 100 page: 50 + 80 =
    // 130 becomes 100. With nothing visible all four are 0.
    long long vx0, vy0, vx1, vy1;
    // Only visible pixels count: (29, 19) lands on (39, 24) and makes it true; (60, 70) lands on
    // (110, 110), off the page, and does not.
    bool translucido;
  } casos[] = {
      {"Cabe", 30, 20, 10, 5, -1, -1, 10, 5, 40, 25, false},
      {"CortadaALaDerechaYAbajo", 80, 90, 50, 40, -1, -1, 50, 40, 100, 100, false},
      {"TranslucidaDentro", 30, 20, 10, 5, 29, 19, 10, 5, 40, 25, true},
      {"TranslucidaFueraDeLaPagina", 80, 90, 50, 40, 60, 70, 50, 40, 100, 100, false},
      {"FueraDeLaPagina", 10, 10, 120, 0, 0, 0, 0, 0, 0, 0, false},
  };
  for (const auto& c : casos) {
    Imagen im = Rgba(c.w, c.h, 255);
    if (c.translucidoX >= 0) im.fila(c.translucidoY)[4 * c.translucidoX + 3] = 100;
    Lienzo sin = Blanca(100, 100), con = Blanca(100, 100);
    DibujarImagenAnclada(sin, im, c.x, c.y, 0, 0);
    InformeImagen inf;
    // Set by the caller beforehand; the drawing step must leave it as it is.
    inf.formato = "PNG";
    DibujarImagenAnclada(con, im, c.x, c.y, 0, 0, &inf);
    EXPECT_TRUE(MismosPixeles(sin, con)) << c.nombre;
    // Size and position are those of the whole picture, even when it is cut or lies off the page.
    EXPECT_EQ(inf.ancho, c.w) << c.nombre;
    EXPECT_EQ(inf.alto, c.h) << c.nombre;
    EXPECT_STREQ(inf.formato, "PNG") << c.nombre;
    EXPECT_EQ(inf.x0, c.x) << c.nombre;
    EXPECT_EQ(inf.y0, c.y) << c.nombre;
    EXPECT_EQ(inf.vx0, c.vx0) << c.nombre;
    EXPECT_EQ(inf.vy0, c.vy0) << c.nombre;
    EXPECT_EQ(inf.vx1, c.vx1) << c.nombre;
    EXPECT_EQ(inf.vy1, c.vy1) << c.nombre;
    EXPECT_EQ(inf.translucido, c.translucido) << c.nombre;
  }
}

}  // namespace
