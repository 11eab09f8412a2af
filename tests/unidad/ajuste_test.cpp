// The word wrap and the placement of a wrapped block, without fonts: the
// measure is 10 pixels a character (a code point, or an invalid byte).
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tipografia/ajuste.h"
#include "tipografia/utf8.h"

namespace {

using Lineas = std::vector<std::string>;

size_t Caracteres(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += LeerPunto(s, i).largo) ++n;
  return n;
}

double DiezPorCaracter(std::string_view s) { return 10.0 * static_cast<double>(Caracteres(s)); }

// Ten a character, less 10 for every blank followed by an "x": only the
// joined string shows the pair that a break would fall between.
double ConParBlancoX(std::string_view s) {
  double m = DiezPorCaracter(s);
  for (size_t i = 0; i + 1 < s.size(); ++i)
    if (s[i] == ' ' && s[i + 1] == 'x') m -= 10;
  return m;
}

struct CasoPartir {
  const char* nombre;
  std::string texto;
  double ancho;
  Lineas esperado;
  double (*medir)(std::string_view) = DiezPorCaracter;
};

void PrintTo(const CasoPartir& c, std::ostream* os) { *os << c.nombre; }

class Partir : public ::testing::TestWithParam<CasoPartir> {};

TEST_P(Partir, Lineas) {
  const CasoPartir& c = GetParam();
  EXPECT_EQ(PartirEnLineas(c.texto, c.ancho, c.medir), c.esperado);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Partir,
    ::testing::Values(
        CasoPartir{"TextoVacio", "", 100, {}},
        CasoPartir{"SoloBlancos", "   ", 100, {""}},
        CasoPartir{"SoloBlancosMasAnchosQueElAncho", "      ", 30, {""}},
        // A measure equal to the width is no break; one pixel more breaks.
        CasoPartir{"CabeJusto", "abcde fghij", 110, {"abcde fghij"}},
        CasoPartir{"UnPixelDeMas", "abcde fghij", 109, {"abcde", "fghij"}},
        // Words while they fit, the blanks between them measured.
        CasoPartir{"PalabrasMientrasCaben", "ab cd ef gh ij", 50, {"ab cd", "ef gh", "ij"}},
        // A word wider than the width stands alone, first or after others.
        CasoPartir{"PalabraAnchaPrimero", "abcdefgh ij kl", 50, {"abcdefgh", "ij kl"}},
        CasoPartir{"PalabraAnchaEnMedio", "ab cd abcdefgh ij", 50, {"ab cd", "abcdefgh", "ij"}},
        CasoPartir{"PalabraAnchaAlFinal", "ab abcdefgh", 50, {"ab", "abcdefgh"}},
        CasoPartir{"DosPalabrasAnchas", "abcdefgh ijklmnop", 50, {"abcdefgh", "ijklmnop"}},
        // Several blanks inside a line stay and count; at a break they go.
        CasoPartir{"BlancosDentroSeQuedan", "ab   cd", 70, {"ab   cd"}},
        CasoPartir{"BlancosEnElCorteDesaparecen", "ab   cd", 60, {"ab", "cd"}},
        CasoPartir{"BlancosDelFinalNoSeMiden", "abcde     ", 50, {"abcde"}},
        // Every white-space code point separates words and is trimmed.
        CasoPartir{"Tabulador", "ab\tcd", 30, {"ab", "cd"}},
        CasoPartir{"EspacioDuro", "ab\u00A0cd", 30, {"ab", "cd"}},
        CasoPartir{"SiguienteLinea", "ab\u0085cd", 30, {"ab", "cd"}},
        CasoPartir{"EspacioEstrechoDuro", "ab\u202Fcd", 30, {"ab", "cd"}},
        CasoPartir{"EspacioIdeografico", "ab\u3000cd", 30, {"ab", "cd"}},
        CasoPartir{"EspacioOgham", "ab\u1680cd", 30, {"ab", "cd"}},
        CasoPartir{"SeparadorDeParrafo", "ab\u2029cd", 30, {"ab", "cd"}},
        CasoPartir{"RecorteDeBlancosUnicode", "\u3000\u2000ab\u00A0cd\u205F\u2028", 100, {"ab\u00A0cd"}},
        // Neither zero-width characters nor invalid bytes separate words.
        CasoPartir{"EspacioDeAnchoCero", "ab\u200Bcd ef", 50, {"ab\u200Bcd", "ef"}},
        CasoPartir{"MarcaDeOrden", "ab\uFEFFcd ef", 50, {"ab\uFEFFcd", "ef"}},
        CasoPartir{"UnionDePalabras", "ab\u2060cd ef", 50, {"ab\u2060cd", "ef"}},
        CasoPartir{"SeparadorMongol", "ab\u180Ecd ef", 50, {"ab\u180Ecd", "ef"}},
        CasoPartir{"BytesInvalidos", "\xff\xfe ab\x85" "cd", 30, {"\xff\xfe", "ab\x85" "cd"}},
        CasoPartir{"PrefijoCortadoAntesDeBlanco", "ab\xC2 cd", 40, {"ab\xC2", "cd"}},
        // A carriage return left at the end is a trailing blank run.
        CasoPartir{"RetornoDeCarro", "abc def\r", 70, {"abc def"}},
        CasoPartir{"RetornoDeCarroTrasCorte", "abc def\r", 50, {"abc", "def"}},
        // Leading blanks change the breaks: the word after a blank run is not
        // measured, and the blanks in front of a line count in its measures.
        CasoPartir{"TresPalabras", "abc def ghi", 50, {"abc", "def", "ghi"}},
        CasoPartir{"TresPalabrasConBlancoDelante", " abc def ghi", 50, {"abc def", "ghi"}},
        CasoPartir{"BlancosDelanteYDetras", " abc def   ", 100, {"abc def", ""}},
        CasoPartir{"BlancosDetrasQueCaben", " abc def  ", 100, {"abc def"}},
        // Line feeds start source lines; an empty one gives no line, one of
        // blanks alone gives an empty line.
        CasoPartir{"SaltoDeLinea", "abc\ndef", 100, {"abc", "def"}},
        CasoPartir{"DosSaltosSeguidos", "abc\n\ndef", 100, {"abc", "def"}},
        CasoPartir{"LineaDeBlancosEntreSaltos", "abc\n  \ndef", 100, {"abc", "", "def"}},
        CasoPartir{"SoloSaltos", "\n\n", 100, {}},
        CasoPartir{"CadaLineaEmpiezaVacia", "abcd\nef gh", 50, {"abcd", "ef gh"}},
        // A source line that begins with blanks wider than the width: the
        // blanks make an empty line of their own and no word is lost.
        CasoPartir{"BlancosAnchosDelante", "      abc", 50, {"", "abc"}},
        CasoPartir{"BlancosAnchosDelanteYMasPalabras", "      abc def ghi", 50, {"", "abc def", "ghi"}},
        // The measure is of the joined string: a pair across the joint counts.
        CasoPartir{"MedidaDelTextoUnido", "ab xy", 40, {"ab xy"}, ConParBlancoX},
        CasoPartir{"MedidaDelTextoUnidoSinPar", "ab yy", 40, {"ab", "yy"}, ConParBlancoX}),
    [](const ::testing::TestParamInfo<CasoPartir>& i) { return std::string(i.param.nombre); });

TEST(Partir, MideSiempreElTextoPendienteUnidoAlSiguienteTramo) {
  std::vector<std::string> medidos;
  const MedidaTexto medir = [&](std::string_view s) {
    medidos.emplace_back(s);
    return DiezPorCaracter(s);
  };
  EXPECT_EQ(PartirEnLineas("ab  cd ef", 60, medir), (Lineas{"ab  cd", "ef"}));
  // The blank run that ends the source line is never measured.
  EXPECT_EQ(medidos, (Lineas{"ab", "ab  cd", "ab  cd ef"}));
}

TEST(Partir, EspaciosEnBlancoExactamenteLos25) {
  const std::vector<char32_t> blancos = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,
                                         0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                         0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028,
                                         0x2029, 0x202F, 0x205F, 0x3000};
  size_t n = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    const bool esperado = std::find(blancos.begin(), blancos.end(), c) != blancos.end();
    ASSERT_EQ(EsBlanco(c), esperado) << std::hex << static_cast<uint32_t>(c);
    n += esperado;
  }
  EXPECT_EQ(n, 25u);
}

// Random texts of short words, blanks of several kinds and line feeds: the
// words of the lines, in order, are the words of the text, whatever the
// width; and in source lines that begin with a word, every line fits the
// width or is a single word.
TEST(Partir, NingunaPalabraSePierdeNiSeParte) {
  const std::vector<std::string> piezas = {"a", "bc", "def", "ghij", "\xff", " ", "  ", "\t", "\u3000", "\n"};
  const auto palabras = [](const std::vector<std::string>& textos) {
    std::vector<std::string> p;
    for (const std::string& t : textos) {
      std::string actual;
      for (size_t i = 0; i < t.size();) {
        const PuntoCodigo c = LeerPunto(t, i);
        if (EsBlanco(c.valor)) {
          if (!actual.empty()) p.push_back(std::move(actual));
          actual.clear();
        } else {
          actual.append(t, i, c.largo);
        }
        i += c.largo;
      }
      if (!actual.empty()) p.push_back(std::move(actual));
    }
    return p;
  };
  std::mt19937 azar(12345);
  for (int vuelta = 0; vuelta < 3000; ++vuelta) {
    std::string texto;
    const int largo = static_cast<int>(azar() % 16);
    for (int k = 0; k < largo; ++k) texto += piezas[azar() % piezas.size()];
    const double ancho = static_cast<double>(azar() % 80);
    const Lineas lineas = PartirEnLineas(texto, ancho, DiezPorCaracter);
    ASSERT_EQ(palabras(lineas), palabras({texto})) << '"' << texto << "\" at " << ancho;

    // Source lines that begin with a word.
    size_t linea = 0;
    for (size_t inicio = 0; inicio <= texto.size();) {
      size_t fin = texto.find('\n', inicio);
      if (fin == std::string::npos) fin = texto.size();
      const std::string fuente = texto.substr(inicio, fin - inicio);
      const Lineas suyas = PartirEnLineas(fuente, ancho, DiezPorCaracter);
      ASSERT_LE(linea + suyas.size(), lineas.size());
      for (size_t k = 0; k < suyas.size(); ++k) ASSERT_EQ(lineas[linea + k], suyas[k]);
      linea += suyas.size();
      if (!fuente.empty() && !EsBlanco(LeerPunto(fuente, 0).valor)) {
        for (const std::string& l : suyas) {
          EXPECT_FALSE(l.empty()) << '"' << fuente << '"';
          EXPECT_TRUE(DiezPorCaracter(l) <= ancho || palabras({l}).size() == 1)
              << '"' << l << "\" from \"" << fuente << "\" at " << ancho;
        }
      }
      inicio = fin + 1;
    }
    EXPECT_EQ(linea, lineas.size());
  }
}

// ---------------------------------------------------------------- the block

struct Linea {
  std::string texto;
  double x0, arriba;
  friend bool operator==(const Linea&, const Linea&) = default;
};

struct Bloque {
  double altoLinea, x, y, ax, ay, ancho, espaciado;
  std::vector<Linea> Colocar(const Lineas& lineas) const {
    std::vector<Linea> dibujadas;
    ColocarBloque(lineas, altoLinea, x, y, ax, ay, ancho, espaciado,
                  [&](const std::string& t, double x0, double arriba) { dibujadas.push_back({t, x0, arriba}); });
    return dibujadas;
  }
};

// The title and the subtitle of the cover: 135 and 72 pixels (altoLinea
// 101.25 and 54), centred on (1240, 660) and (1240, 80), 2180 wide, spacing 1.5.
const Bloque kTitulo{101.25, 1240, 660, 0.5, 0.5, 2180, 1.5};
const Bloque kResumen{54, 1240, 80, 0.5, 0.5, 2180, 1.5};

struct CasoBloque {
  const char* nombre;
  Bloque bloque;
  std::vector<double> basesEsperadas;  // every baseline, top line first
  double arribaEsperada;               // the top of the first slot
};

void PrintTo(const CasoBloque& c, std::ostream* os) { *os << c.nombre; }

class Colocar : public ::testing::TestWithParam<CasoBloque> {};

TEST_P(Colocar, ArribaYLineasBase) {
  const CasoBloque& c = GetParam();
  Lineas lineas;
  for (size_t i = 0; i < c.basesEsperadas.size(); ++i) lineas.push_back(std::string(i + 1, 'l'));
  const std::vector<Linea> dibujadas = c.bloque.Colocar(lineas);
  ASSERT_EQ(dibujadas.size(), lineas.size());
  EXPECT_EQ(dibujadas[0].arriba, c.arribaEsperada);
  const double x0 = c.bloque.x - c.bloque.ancho * c.bloque.ax;
  for (size_t i = 0; i < dibujadas.size(); ++i) {
    EXPECT_EQ(dibujadas[i].texto, lineas[i]);
    EXPECT_EQ(dibujadas[i].x0, x0) << i;
    // Each line is drawn anchored at the top of its slot: its baseline is
    // altoLinea lower. Every value is a multiple of 1/64, so they are exact.
    EXPECT_EQ(dibujadas[i].arriba + c.bloque.altoLinea, c.basesEsperadas[i]) << "line " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Colocar,
    ::testing::Values(
        CasoBloque{"Titulo1", kTitulo, {710.625}, 609.375},
        CasoBloque{"Titulo2", kTitulo, {634.6875, 786.5625}, 533.4375},
        CasoBloque{"Titulo3", kTitulo, {558.75, 710.625, 862.5}, 457.5},
        CasoBloque{"Titulo4", kTitulo, {482.8125, 634.6875, 786.5625, 938.4375}, 381.5625},
        CasoBloque{"Resumen1", kResumen, {107}, 53},
        CasoBloque{"Resumen2", kResumen, {66.5, 147.5}, 12.5},
        CasoBloque{"Resumen3", kResumen, {26, 107, 188}, -28},
        CasoBloque{"Resumen4", kResumen, {-14.5, 66.5, 147.5, 228.5}, -68.5},
        // The fractions apply to the block's width and height: (0, 0) puts
        // the top-left corner of the first slot on (x, y), (1, 1) puts the
        // right end of the width and the last baseline there.
        CasoBloque{"EsquinaSuperiorIzquierda", {50, 100, 200, 0, 0, 300, 2}, {250, 350, 450}, 200},
        CasoBloque{"EsquinaInferiorDerecha", {50, 400, 450, 1, 1, 300, 2}, {250, 350, 450}, 200}),
    [](const ::testing::TestParamInfo<CasoBloque>& i) { return std::string(i.param.nombre); });

// The positions of a long title, where it leaves the band (rows 200 to 1119)
// and the page.
TEST(Colocar, TituloLargoSaleDeLaBandaYDeLaPagina) {
  struct Fila {
    size_t n;
    double arriba, primeraBase, ultimaBase;
  };
  for (const Fila& f : {Fila{6, 229.6875, 330.9375, 1090.3125}, Fila{7, 153.75, 255.0, 1166.25},
                        Fila{8, 77.8125, 179.0625, 1242.1875}, Fila{9, 1.875, 103.125, 1318.125},
                        Fila{10, -74.0625, 27.1875, 1394.0625}}) {
    const std::vector<Linea> d = kTitulo.Colocar(Lineas(f.n, "t"));
    ASSERT_EQ(d.size(), f.n);
    EXPECT_EQ(d.front().arriba, f.arriba) << f.n;
    EXPECT_EQ(d.front().arriba + 101.25, f.primeraBase) << f.n;
    EXPECT_EQ(d.back().arriba + 101.25, f.ultimaBase) << f.n;
  }
}

TEST(Colocar, SinLineasNoSeDibujaNada) {
  EXPECT_TRUE(kTitulo.Colocar({}).empty());
}

TEST(Colocar, LasLineasVaciasOcupanSuSitio) {
  const std::vector<Linea> d = kTitulo.Colocar({"abc def", ""});
  EXPECT_EQ(d, (std::vector<Linea>{{"abc def", 150, 533.4375}, {"", 150, 685.3125}}));
  // One line of text and an empty one: the text stands 75.9375 higher than alone.
  EXPECT_EQ(kTitulo.Colocar({"abc def"})[0].arriba - d[0].arriba, 75.9375);
}

}  // namespace
