// The title and the subtitle on the real Roboto: where their lines land on
// the page, what is cut off, what the top bar covers, and the font failures.
//
// Lines are made of "H" (and "l", "I"), whose strokes end flat on the
// baseline: with the glyph placed on a whole row b, row b − 1 is inked and
// row b is not.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "apoyo/fixturas.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"

namespace {

// This file's composition: its page and its theme colour.
Composicion portada;
Lienzo& brenilla = portada.pagina;
Color& colorTema = portada.tema;

}  // namespace

namespace {

// The smallest run of "H" wider than half the block at `size` pixels: one
// such word fits a line, two do not.
std::string Palabra(int size) {
  Lienzo l = std::move(*NuevoLienzo(1, 1));
  EXPECT_TRUE(CargarFuente(l, kRoboto, size).ok());
  std::string p = "H";
  while (MedirTexto(l, p) <= 1100) p += 'H';
  return p;
}

// `n` such words, one a line.
std::string Palabras(int size, int n) {
  const std::string p = Palabra(size);
  std::string t = p;
  for (int i = 1; i < n; ++i) t += " " + p;
  return t;
}

// The page as the composition leaves it before the title: white, with the
// band in the theme colour; the fonts in ./fuentes/ of a fresh working folder.
class Bloques : public ::testing::Test {
 protected:
  void SetUp() override {
    PonerFuentes(carpeta_.ruta());
    char* cwd = getcwd(nullptr, 0);
    antes_ = cwd;
    std::free(cwd);
    ASSERT_EQ(chdir(carpeta_.ruta().c_str()), 0);
    Resultado<Lienzo> l = NuevoLienzo(pagAncho, pagAlto);
    ASSERT_TRUE(l.ok());
    brenilla = std::move(*l);
    Fondo();
  }
  // White with the band; with `todo`, the whole page in the theme colour, so
  // that white title text shows outside the band too.
  static void Fondo(bool todo = false) {
    DibujaRectanguloColor(portada, todo ? colorTema : colorBlanco, 0, 0, pagAncho, pagAlto);
    DibujaRectanguloColor(portada, colorTema, 0, 200, pagAncho, AltoAreaTitulo);
  }
  void TearDown() override { ASSERT_EQ(chdir(antes_.c_str()), 0); }

  // Whether row y has a pixel in [x0, x1) that differs from its column 0,
  // which no text reaches (every line starts at x = 150).
  static bool HayTinta(int y, int x0 = 0, int x1 = pagAncho) {
    const Color fondo = brenilla.ColorEn(0, y);
    for (int x = x0; x < x1; ++x)
      if (brenilla.ColorEn(x, y) != fondo) return true;
    return false;
  }
  static int PrimeraColumnaConTinta(int y) {
    const Color fondo = brenilla.ColorEn(0, y);
    for (int x = 0; x < pagAncho; ++x)
      if (brenilla.ColorEn(x, y) != fondo) return x;
    return -1;
  }

  CarpetaTemporal carpeta_;
  std::string antes_;
};

// The rows every baseline is drawn on, for 1 to 4 lines.
struct CasoFilas {
  const char* nombre;
  bool titulo;
  std::vector<int> filasBase;
};
void PrintTo(const CasoFilas& c, std::ostream* os) { *os << c.nombre; }

class FilasDeLasLineas : public Bloques, public ::testing::WithParamInterface<CasoFilas> {};

TEST_P(FilasDeLasLineas, CadaLineaSobreSuFila) {
  const CasoFilas& c = GetParam();
  const int size = c.titulo ? 135 : 72;
  const int n = static_cast<int>(c.filasBase.size());
  const Resultado<void> r = c.titulo ? PonerTextoTitulo(portada, Palabras(size, n), 150, size)
                                     : PonerTextoResumen(portada, Palabras(size, n), 150, size);
  ASSERT_TRUE(r.ok()) << r.fallo().texto;
  // Below a baseline the rows stay clear for well over the gap between lines
  // minus the height of an "H" (about 96 pixels at 135, 52 at 72).
  const int claras = c.titulo ? 50 : 25;
  const int alturaH = c.titulo ? 96 : 52;
  for (int i = 0; i < n; ++i) {
    const int b = c.filasBase[i];
    if (b <= 0) continue;  // the whole line lies above the page
    EXPECT_TRUE(HayTinta(b - 1)) << "line " << i << " row " << b - 1;
    for (int y = b; y < b + claras; ++y) ASSERT_FALSE(HayTinta(y)) << "line " << i << " row " << y;
    // Left-aligned at x0 = 150: the "H" begins a few pixels in.
    const int x = PrimeraColumnaConTinta(b - 1);
    EXPECT_GE(x, 150) << "line " << i;
    EXPECT_LT(x, 170) << "line " << i;
  }
  // Nothing above the first line that shows.
  int primera = 0;
  while (c.filasBase[primera] <= 0) ++primera;
  for (int y = c.titulo ? 200 : 0; y < c.filasBase[primera] - alturaH - 3; ++y)
    ASSERT_FALSE(HayTinta(y)) << "row " << y;
  // The block is drawn in the step's colour, which stays current.
  EXPECT_EQ(brenilla.color, c.titulo ? colorTextoTitulo : colorTextoResumen);
  EXPECT_EQ(brenilla.altoLinea, c.titulo ? 101.25 : 54);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, FilasDeLasLineas,
    ::testing::Values(CasoFilas{"Titulo1", true, {711}}, CasoFilas{"Titulo2", true, {635, 787}},
                      CasoFilas{"Titulo3", true, {559, 711, 863}},
                      CasoFilas{"Titulo4", true, {483, 635, 787, 938}}, CasoFilas{"Resumen1", false, {107}},
                      CasoFilas{"Resumen2", false, {67, 148}}, CasoFilas{"Resumen3", false, {26, 107, 188}},
                      CasoFilas{"Resumen4", false, {-14, 67, 148, 229}}),
    [](const ::testing::TestParamInfo<CasoFilas>& i) { return std::string(i.param.nombre); });

TEST_F(Bloques, UnaLineaCortaEmpiezaEnElMargenNoCentrada) {
  ASSERT_TRUE(PonerTextoTitulo(portada, "lIH", 150, 135).ok());
  EXPECT_TRUE(HayTinta(710));
  EXPECT_FALSE(HayTinta(711));
  for (int y = 600; y < 711; ++y) ASSERT_FALSE(HayTinta(y, 400)) << y;  // a short line: nothing further right
  const int x = PrimeraColumnaConTinta(710);
  EXPECT_GE(x, 150);
  EXPECT_LT(x, 170);
}

TEST_F(Bloques, UnaPalabraMasAnchaQueLaPaginaSeCortaEnSuBorde) {
  ASSERT_TRUE(PonerTextoTitulo(portada, std::string(40, 'H') + " lI", 150, 135).ok());
  // The word stands alone on the first of two lines and runs off the page.
  bool hastaElBorde = false;
  for (int y = 545; y < 635; ++y) hastaElBorde = hastaElBorde || HayTinta(y, 2440);
  EXPECT_TRUE(hastaElBorde);
  EXPECT_TRUE(HayTinta(634));
  EXPECT_FALSE(HayTinta(635));
  // "lI", short, on the second line.
  EXPECT_TRUE(HayTinta(786));
  EXPECT_FALSE(HayTinta(787));
  for (int y = 640; y < 787; ++y) ASSERT_FALSE(HayTinta(y, 400)) << y;
}

TEST_F(Bloques, LasLineasPorEncimaDeLaPaginaSeCortan) {
  Fondo(true);
  // Ten title lines: the first baseline on row 27, its "H" from about row −69;
  // the last on row 1394, below the band.
  ASSERT_TRUE(PonerTextoTitulo(portada, Palabras(135, 10), 150, 135).ok());
  EXPECT_TRUE(HayTinta(0));
  EXPECT_TRUE(HayTinta(26));
  for (int y = 27; y < 27 + 50; ++y) ASSERT_FALSE(HayTinta(y)) << y;
  EXPECT_TRUE(HayTinta(1393));
  for (int y = 1394; y < pagAlto; ++y) ASSERT_FALSE(HayTinta(y)) << y;
}

TEST_F(Bloques, UnTituloVacioODeBlancosNoDibujaNadaPeroCargaYPoneElColor) {
  for (const char* titulo : {"", "   ", "\r", "\t\u3000 "}) {
    Fondo();
    brenilla.fuente.reset();  // as a new surface: no face, the start line height
    brenilla.altoLinea = 13;
    std::vector<uint8_t> antes(brenilla.pixeles.datos(), brenilla.pixeles.datos() + brenilla.pixeles.bytes());
    ASSERT_TRUE(PonerTextoTitulo(portada, titulo, 150, 135).ok());
    EXPECT_EQ(brenilla.color, colorTextoTitulo);
    EXPECT_EQ(brenilla.altoLinea, 101.25);
    EXPECT_EQ(std::memcmp(antes.data(), brenilla.pixeles.datos(), antes.size()), 0) << '"' << titulo << '"';
  }
}

TEST_F(Bloques, SinFuenteNadaSePoneNiSeDibuja) {
  std::filesystem::remove(carpeta_ / "fuentes/Roboto.ttf");
  std::vector<uint8_t> antes(brenilla.pixeles.datos(), brenilla.pixeles.datos() + brenilla.pixeles.bytes());
  for (bool titulo : {true, false}) {
    const Resultado<void> r = titulo ? PonerTextoTitulo(portada, "", 150, 135) : PonerTextoResumen(portada, "Hola", 150, 72);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fallo().texto, "open ./fuentes/Roboto.ttf: no such file or directory");
    EXPECT_EQ(brenilla.color, colorTema);  // the band's colour is still current
    EXPECT_EQ(std::memcmp(antes.data(), brenilla.pixeles.datos(), antes.size()), 0);
  }
}

// The real measure: a line whose measure equals the width stays whole, one
// pixel less breaks it; kerning across the joint counts.
TEST(PartirConRoboto, MedidaIgualAlAnchoNoCorta) {
  Lienzo l = std::move(*NuevoLienzo(1, 1));
  ASSERT_TRUE(CargarFuente(l, kRoboto, 135).ok());
  const MedidaTexto medir = [&](std::string_view s) { return MedirTexto(l, s); };
  for (const std::string texto : {"Hola mundo", "AV VA To Ty", "Título largo"}) {
    const double w = medir(texto);
    EXPECT_EQ(PartirEnLineas(texto, w, medir), std::vector<std::string>{texto}) << texto;
    EXPECT_GT(PartirEnLineas(texto, w - 1, medir).size(), 1u) << texto;
  }
}

// The page's wrap carries the pending line's measure run by run instead of
// measuring the joined string anew; on random text (kerned pairs, glyphs that
// fail to load, invalid UTF-8, blanks of several kinds, line feeds, sums past
// the 32-bit limit at a million pixels to the em) it gives the same lines, as
// views into the text.
TEST(PartirConFuente, LasMismasLineasQueMedirElTextoUnido) {
  const std::vector<std::string> piezas = {"A", "V", "AV", "To", "I", "G", "F", "N", "Hola", "\xFF", "\xE2\x82",
                                           "\xC3\xB1", " ", "  ", "\t", "\r", "\xC2\xA0", "\xE3\x80\x80", "\n"};
  std::mt19937 azar(77);
  for (const auto& [fuente, tamano, anchoMaximo] :
       {std::tuple(std::string(kDejaVuCondensadaNegrita), 72.0, 800u), std::tuple(Fixtura("prueba.ttf"), 100.0, 400u),
        std::tuple(Fixtura("prueba.ttf"), 1e6, 40000000u)}) {
    Lienzo l = std::move(*NuevoLienzo(1, 1));
    ASSERT_TRUE(CargarFuente(l, fuente, tamano).ok());
    const MedidaTexto medir = [&](std::string_view s) { return MedirTexto(l, s); };
    for (int vuelta = 0; vuelta < 3000; ++vuelta) {
      std::string texto;
      for (int k = static_cast<int>(azar() % 40); k > 0; --k) texto += piezas[azar() % piezas.size()];
      const double ancho = static_cast<double>(azar() % anchoMaximo);
      const std::vector<std::string_view> vistas = PartirConFuente(texto, ancho, l);
      ASSERT_EQ(std::vector<std::string>(vistas.begin(), vistas.end()), PartirEnLineas(texto, ancho, medir))
          << fuente << " at " << tamano << ": \"" << texto << "\" in " << ancho;
      for (std::string_view v : vistas) {
        ASSERT_GE(v.data(), texto.data());
        ASSERT_LE(v.data() + v.size(), texto.data() + texto.size());
      }
    }
  }
}

// A text of more lines than the block keeps is wrapped twice, to count its
// lines and then to draw them; the page is the same as when they are kept.
TEST(DibujarTextoAjustado, ContarYVolverAPartirDibujaLoMismo) {
  const std::string texto =
      "  Un t\xC3\xADtulo que ocupa varias l\xC3\xADneas de la banda, con palabras AV To y un "
      "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH demasiado ancho   \xFF fin\n\n  \notra";
  const auto pagina = [&](size_t guardadas) {
    Lienzo l = std::move(*NuevoLienzo(2480, 1400));
    RellenarRectangulo(l, colorAzul, 0, 0, l.ancho, l.alto);
    EXPECT_TRUE(CargarFuente(l, kRoboto, 135).ok());
    l.color = colorTextoTitulo;
    DibujarTextoAjustado(l, texto, 1240, 660, 0.5, 0.5, 2180, 1.5, guardadas);
    return std::vector<uint8_t>(l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes());
  };
  const std::vector<uint8_t> guardadas = pagina(kLineasGuardadas);
  for (size_t g : {0, 1, 4}) EXPECT_EQ(pagina(g), guardadas) << g << " kept";
}

// ---------------------------------------------------------------- the program

// The fonts and no picture: each test puts its own.
struct Trabajo : CarpetaDeTrabajo {
  Trabajo() : CarpetaDeTrabajo(false) {}
};

TEST(Portada, LaBarraSuperiorCubreElResumen) {
  Trabajo t;
  EscribirFichero(t.carpeta / "imagen.png", HacerPng(2, 2, std::vector<uint8_t>(16, 255)));
  // Three subtitle lines: the first baseline on row 26, its "H" from row −26.
  const Ejecucion e = Ejecutar(t.carpeta.ruta(), LineasRespuestas("", Palabras(72, 3), "", "", "R"));
  ASSERT_EQ(e.estado, 0) << e.errores;
  const PngLeido p = t.Portada();
  ASSERT_TRUE(p.valido) << p.error;
  for (uint32_t y = 0; y < 20; ++y)
    for (uint32_t x = 60; x < 2420; ++x) ASSERT_EQ(p.En(x, y), colorRojo) << x << "," << y;
  const auto tinta = [&](uint32_t y) {
    for (uint32_t x = 150; x < 2420; ++x)
      if (p.En(x, y) != colorBlanco) return true;
    return false;
  };
  for (uint32_t y = 20; y < 26; ++y) EXPECT_TRUE(tinta(y)) << y;
  EXPECT_FALSE(tinta(26));
}

TEST(Portada, UnTituloLargoSaleDeLaBandaSobreLaImagen) {
  Trabajo t;
  const Color rojizo{200, 30, 30, 255};
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 2080 * 200; ++i) rgba.insert(rgba.end(), {rojizo.r, rojizo.g, rojizo.b, 255});
  EscribirFichero(t.carpeta / "imagen.png", HacerPng(2080, 200, rgba));
  const Ejecucion e = Ejecutar(t.carpeta.ruta(), LineasRespuestas(Palabras(135, 10), "", "", "", "V"));
  ASSERT_EQ(e.estado, 0) << e.errores;
  const PngLeido p = t.Portada();
  ASSERT_TRUE(p.valido) << p.error;
  // The picture covers rows 1320 to 1519 from column 200. The tenth line's
  // baseline is on row 1394: white "H" strokes above it, the picture below.
  const auto sobreImagen = [&](uint32_t y) {
    for (uint32_t x = 200; x < 2280; ++x)
      if (p.En(x, y) != rojizo) return true;
    return false;
  };
  for (uint32_t y = 1320; y < 1394; ++y) EXPECT_TRUE(sobreImagen(y)) << y;
  for (uint32_t y = 1394; y < 1520; ++y) EXPECT_FALSE(sobreImagen(y)) << y;
  // The fifth line stands in the band, white over green: baseline on row 635.
  const auto enBanda = [&](uint32_t y) {
    for (uint32_t x = 150; x < 2330; ++x)
      if (p.En(x, y) != colorVerde) return true;
    return false;
  };
  EXPECT_TRUE(enBanda(634));
  EXPECT_FALSE(enBanda(635));
}

struct CasoFuente {
  const char* nombre;
  bool quitar;  // no Roboto.ttf at all, else a file that is no font
};
void PrintTo(const CasoFuente& c, std::ostream* os) { *os << c.nombre; }

class FuenteDelTitulo : public ::testing::TestWithParam<CasoFuente> {};

// A font that cannot be loaded ends the run in the title step with status 1,
// even for an empty title: one line on standard error, no cover, no closing.
TEST_P(FuenteDelTitulo, TerminaConEstado1) {
  Trabajo t;
  EscribirFichero(t.carpeta / "imagen.png", HacerPng(2, 2, std::vector<uint8_t>(16, 255)));
  if (GetParam().quitar) {
    std::filesystem::remove(t.carpeta / "fuentes/Roboto.ttf");
  } else {
    EscribirFichero(t.carpeta / "fuentes/Roboto.ttf", std::string("no es una fuente, solo texto"));
  }
  const Ejecucion e = Ejecutar(t.carpeta.ruta(), LineasRespuestas("", "", "", "", "A"));
  EXPECT_EQ(e.estado, 1);
  if (GetParam().quitar) {
    EXPECT_EQ(e.errores, "open ./fuentes/Roboto.ttf: no such file or directory\n");
  } else {
    ASSERT_FALSE(e.errores.empty());
    EXPECT_EQ(e.errores.find('\n'), e.errores.size() - 1) << e.errores;
  }
  EXPECT_EQ(e.salida.find("Se ha generado"), std::string::npos);
  EXPECT_FALSE(Existe(t.carpeta / "brenilla.png"));
}

INSTANTIATE_TEST_SUITE_P(Tabla, FuenteDelTitulo,
                         ::testing::Values(CasoFuente{"NoExiste", true}, CasoFuente{"NoEsUnaFuente", false}),
                         [](const ::testing::TestParamInfo<CasoFuente>& i) { return std::string(i.param.nombre); });

}  // namespace
