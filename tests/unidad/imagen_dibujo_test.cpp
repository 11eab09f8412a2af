// Drawing a picture onto the page: the value of each kind of pixel, source-over
// on the 16-bit scale, the copy path for opaque pictures, the anchor and the
// clipping at the page's edges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "apoyo/azar.h"
#include "apoyo/carpeta.h"
#include "lienzo/cifras.h"
#include "lienzo/formato_ajeno.h"
#include "lienzo/imagen.h"

namespace {

// A page whose every pixel is `fondo` (set, not composited).
Lienzo Pagina(int ancho, int alto, Color fondo) {
  Lienzo l = std::move(*NuevoLienzo(ancho, alto));
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x) std::memcpy(l.pixel(x, y), &fondo, 4);
  return l;
}

// A 1 × 1 picture of kind `tipo` with the given samples (16-bit ones as numbers).
Imagen Pixel(Muestra tipo, const std::vector<uint32_t>& muestras) {
  Imagen img = std::move(*NuevaImagen(1, 1, tipo));
  for (size_t i = 0; i < muestras.size(); ++i) {
    if (BytesPorMuestra(tipo) == 1) {
      img.fila(0)[i] = static_cast<uint8_t>(muestras[i]);
    } else {
      const uint16_t v = static_cast<uint16_t>(muestras[i]);
      std::memcpy(img.fila(0) + 2 * i, &v, 2);
    }
  }
  return img;
}

struct CasoValor {
  const char* nombre;
  Muestra tipo;
  std::vector<uint32_t> muestras;
  Color pagina, esperado;
  friend void PrintTo(const CasoValor& c, std::ostream* os) { *os << c.nombre; }
};

class ValorDePixel : public ::testing::TestWithParam<CasoValor> {};

// One picture pixel on the middle pixel of a 3 × 3 page.
TEST_P(ValorDePixel, SobreLaPagina) {
  const CasoValor& c = GetParam();
  Lienzo l = Pagina(3, 3, c.pagina);
  DibujarImagenAnclada(l, Pixel(c.tipo, c.muestras), 1, 1, 0, 0);
  EXPECT_EQ(l.ColorEn(1, 1), c.esperado);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x)
      if (x != 1 || y != 1) {
        EXPECT_EQ(l.ColorEn(x, y), c.pagina) << x << ", " << y;
      }
}

constexpr Color kBlanco{255, 255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Tabla, ValorDePixel,
    ::testing::Values(
        // The worked values over white.
        CasoValor{"RojoMedio", Muestra::rgba8, {255, 0, 0, 128}, kBlanco, {255, 127, 127, 255}},
        CasoValor{"NegroMedio", Muestra::rgba8, {0, 0, 0, 128}, kBlanco, {127, 127, 127, 255}},
        CasoValor{"AzulCuarto", Muestra::rgba8, {0, 0, 255, 64}, kBlanco, {191, 191, 255, 255}},
        CasoValor{"NegroCasiTransparente", Muestra::rgba8, {0, 0, 0, 1}, kBlanco, {254, 254, 254, 255}},
        CasoValor{"Mezcla", Muestra::rgba8, {100, 150, 200, 200}, kBlanco, {133, 173, 212, 255}},
        CasoValor{"Transparente", Muestra::rgba8, {9, 9, 9, 0}, {10, 20, 30, 40}, {10, 20, 30, 40}},
        CasoValor{"Opaco", Muestra::rgba8, {9, 8, 7, 255}, {10, 20, 30, 40}, {9, 8, 7, 255}},
        // Translucent page pixels take their share too.
        CasoValor{"SobrePaginaTranslucida", Muestra::rgba8, {200, 100, 50, 100}, {10, 20, 30, 40}, {84, 51, 37, 124}},
        CasoValor{"SobrePaginaVacia", Muestra::rgba8, {255, 0, 0, 128}, {0, 0, 0, 0}, {128, 0, 0, 128}},
        CasoValor{"GrisAlfa8", Muestra::grisAlfa8, {0, 128}, kBlanco, {127, 127, 127, 255}},
        CasoValor{"Gris8", Muestra::gris8, {77}, {1, 2, 3, 4}, {77, 77, 77, 255}},
        CasoValor{"Rgb8", Muestra::rgb8, {1, 2, 3}, {0, 0, 0, 0}, {1, 2, 3, 255}},
        // 16-bit samples give their high byte, never rounded up.
        CasoValor{"Rgb16", Muestra::rgb16, {32767, 65535, 255}, {0, 0, 0, 0}, {127, 255, 0, 255}},
        CasoValor{"Gris16", Muestra::gris16, {32767}, kBlanco, {127, 127, 127, 255}},
        CasoValor{"Rgba16", Muestra::rgba16, {65535, 0, 0, 32768}, kBlanco, {255, 127, 127, 255}},
        CasoValor{"Rgba16SobreTranslucida", Muestra::rgba16, {65535, 1000, 30000, 40000}, {10, 20, 30, 40},
                  {160, 10, 83, 171}},
        CasoValor{"GrisAlfa16", Muestra::grisAlfa16, {0, 32768}, kBlanco, {127, 127, 127, 255}},
        // Ink amounts, 0 none and 255 full.
        CasoValor{"TintaRoja", Muestra::tinta8, {0, 255, 255, 0}, kBlanco, {255, 0, 0, 255}},
        CasoValor{"TintaNegraMedia", Muestra::tinta8, {0, 0, 0, 128}, kBlanco, {127, 127, 127, 255}},
        CasoValor{"TintaCian", Muestra::tinta8, {128, 0, 0, 0}, {0, 0, 0, 0}, {127, 255, 255, 255}},
        CasoValor{"TintaMezcla", Muestra::tinta8, {200, 10, 60, 30}, kBlanco, {48, 217, 172, 255}}));

// A picture of random samples.
Imagen Aleatoria(int ancho, int alto, Muestra tipo, uint32_t semilla) {
  Imagen img = std::move(*NuevaImagen(ancho, alto, tipo));
  for (int y = 0; y < alto; ++y)
    for (size_t i = 0; i < img.paso; ++i) img.fila(y)[i] = static_cast<uint8_t>(Azar(semilla));
  return img;
}

TEST(Composicion, UnaPaginaOpacaSigueOpaca) {
  for (Muestra tipo : {Muestra::grisAlfa8, Muestra::rgba8, Muestra::grisAlfa16, Muestra::rgba16}) {
    Lienzo l = Pagina(40, 30, {3, 200, 90, 255});
    DibujarImagenAnclada(l, Aleatoria(40, 30, tipo, 5), 0, 0, 0, 0);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) ASSERT_EQ(l.ColorEn(x, y).a, 255) << static_cast<int>(tipo);
  }
}

// The opaque 8-bit copy and the general rule give the same page: RGB as it
// stands, as RGBA at full opacity (copied row by row), as RGBA whose rows
// each hold one translucent pixel (composited pixel by pixel), and as 16-bit
// samples (× 257).
TEST(Composicion, CopiaYReglaGeneralDanLoMismo) {
  const int w = 37, h = 11;
  const Imagen rgb = Aleatoria(w, h, Muestra::rgb8, 9);
  Imagen rgba = std::move(*NuevaImagen(w, h, Muestra::rgba8));
  Imagen mixta = std::move(*NuevaImagen(w, h, Muestra::rgba8));
  Imagen rgb16 = std::move(*NuevaImagen(w, h, Muestra::rgb16));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < 4; ++c) {
        const uint8_t v = c < 3 ? rgb.fila(y)[3 * x + c] : 255;
        rgba.fila(y)[4 * x + c] = v;
        mixta.fila(y)[4 * x + c] = (c == 3 && x == (y * 5) % w) ? 0 : v;
        if (c < 3) {
          const uint16_t v16 = static_cast<uint16_t>(v * 257);
          std::memcpy(rgb16.fila(y) + 2 * (3 * x + c), &v16, 2);
        }
      }
    }
  }
  const Color fondo{50, 60, 70, 255};
  Lienzo a = Pagina(w + 4, h + 4, fondo), b = Pagina(w + 4, h + 4, fondo), c = Pagina(w + 4, h + 4, fondo),
         d = Pagina(w + 4, h + 4, fondo);
  DibujarImagenAnclada(a, rgb, 2, 2, 0, 0);
  DibujarImagenAnclada(b, rgba, 2, 2, 0, 0);
  DibujarImagenAnclada(c, mixta, 2, 2, 0, 0);
  DibujarImagenAnclada(d, rgb16, 2, 2, 0, 0);
  for (int y = 0; y < h + 4; ++y) {
    for (int x = 0; x < w + 4; ++x) {
      const bool dentro = x >= 2 && y >= 2 && x < w + 2 && y < h + 2;
      const Color esperado =
          dentro ? Color{rgb.fila(y - 2)[3 * (x - 2)], rgb.fila(y - 2)[3 * (x - 2) + 1], rgb.fila(y - 2)[3 * (x - 2) + 2], 255}
                 : fondo;
      ASSERT_EQ(a.ColorEn(x, y), esperado) << x << ", " << y;
      ASSERT_EQ(b.ColorEn(x, y), esperado) << x << ", " << y;
      ASSERT_EQ(d.ColorEn(x, y), esperado) << x << ", " << y;
      const bool hueco = dentro && x - 2 == ((y - 2) * 5) % w;
      ASSERT_EQ(c.ColorEn(x, y), hueco ? fondo : esperado) << x << ", " << y;
    }
  }
}

// Each pixel of the picture is its own colour, so that a misplaced one shows.
Imagen Numerada(int ancho, int alto) {
  Imagen img = std::move(*NuevaImagen(ancho, alto, Muestra::rgb8));
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x) {
      uint8_t* p = img.fila(y) + 3 * x;
      p[0] = static_cast<uint8_t>(x + 1);
      p[1] = static_cast<uint8_t>(y + 1);
      p[2] = 200;
    }
  return img;
}

struct CasoAncla {
  const char* nombre;
  int x, y;
  double ax, ay;
  long long x0, y0;  // where the picture's top-left corner lands; a far corner draws nothing
  friend void PrintTo(const CasoAncla& c, std::ostream* os) { *os << c.nombre; }
};

class Ancla : public ::testing::TestWithParam<CasoAncla> {};

// A 5 × 3 picture on a 10 × 8 page of another colour: every page pixel is
// either its picture pixel or untouched.
TEST_P(Ancla, EsquinaYRecorte) {
  const CasoAncla& c = GetParam();
  const Color fondo{1, 2, 3, 255};
  Lienzo l = Pagina(10, 8, fondo);
  l.color = Color{9, 9, 9, 9};
  DibujarImagenAnclada(l, Numerada(5, 3), c.x, c.y, c.ax, c.ay);
  EXPECT_EQ(l.color, (Color{9, 9, 9, 9}));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      const long long i = x - c.x0, j = y - c.y0;
      const Color esperado = (i >= 0 && i < 5 && j >= 0 && j < 3)
                                 ? Color{static_cast<uint8_t>(i + 1), static_cast<uint8_t>(j + 1), 200, 255}
                                 : fondo;
      ASSERT_EQ(l.ColorEn(x, y), esperado) << x << ", " << y;
    }
  }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr long long kFuera = 1LL << 40;

INSTANTIATE_TEST_SUITE_P(
    Tabla, Ancla,
    ::testing::Values(CasoAncla{"EsquinaSuperiorIzquierda", 2, 1, 0, 0, 2, 1},
                      // 0.5 × 5 = 2.5 and 0.5 × 3 = 1.5, truncated to 2 and 1.
                      CasoAncla{"Centro", 5, 4, 0.5, 0.5, 3, 3},
                      // −2.5 and −1.5 truncate toward zero: −2 and −1.
                      CasoAncla{"AnclaNegativa", 0, 0, -0.5, -0.5, 2, 1},
                      CasoAncla{"EsquinaInferiorDerecha", 10, 8, 1, 1, 5, 5},
                      CasoAncla{"CortadaALaDerechaYAbajo", 8, 6, 0, 0, 8, 6},
                      CasoAncla{"CortadaALaIzquierdaYArriba", -3, -2, 0, 0, -3, -2},
                      CasoAncla{"JustoFueraALaDerecha", 10, 0, 0, 0, 10, 0},
                      CasoAncla{"JustoFueraALaIzquierda", -5, 0, 0, 0, -5, 0},
                      CasoAncla{"JustoFueraAbajo", 0, 8, 0, 0, 0, 8},
                      CasoAncla{"MuyLejos", 2147483647, -2147483647 - 1, 0, 0, kFuera, kFuera},
                      CasoAncla{"AnclaEnorme", 0, 0, 1e300, -1e300, kFuera, kFuera},
                      CasoAncla{"AnclaNoNumerica", 0, 0, kNaN, 0, kFuera, kFuera}));

// On the real page, a 1 × 1 picture at the program's corner changes exactly
// page pixel (200, 1320).
TEST(Composicion, UnPixelCambiaUnPixel) {
  Lienzo l = Pagina(2480, 3508, kBlanco);
  DibujarImagenAnclada(l, Pixel(Muestra::rgb8, {10, 20, 30}), 200, 1320, 0, 0);
  const Color cambiado{10, 20, 30, 255};
  for (int y = 0; y < l.alto; ++y) {
    const uint8_t* f = l.fila(y);
    for (int x = 0; x < l.ancho; ++x, f += 4) {
      const Color c{f[0], f[1], f[2], f[3]};
      if (x == 200 && y == 1320) {
        ASSERT_EQ(c, cambiado);
      } else if (c != kBlanco) {
        FAIL() << "pixel " << x << ", " << y << " changed";
      }
    }
  }
}

TEST(Composicion, UnaImagenSinPixelesNoDibujaNada) {
  Lienzo l = Pagina(4, 4, kBlanco);
  for (auto [w, h] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{3, 0}}) {
    DibujarImagenAnclada(l, std::move(*NuevaImagen(w, h, Muestra::rgb8)), 0, 0, 0.5, 0.5);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) ASSERT_EQ(l.ColorEn(x, y), kBlanco);
  }
}

}  // namespace

namespace {

// The cells of DibujarLetras's drawing of `texto` at scale 1, row by row.
std::vector<std::string> Dibujo(std::string_view texto) {
  const int w = AnchoLetras(texto, 1), h = AltoLetras(1);
  Lienzo l = std::move(*NuevoLienzo(w, h));
  RellenarRectangulo(l, Color{255, 255, 255, 255}, 0, 0, w, h);
  DibujarLetras(l, texto, 0, 0, 1, Color{0, 0, 0, 255});
  std::vector<std::string> filas;
  for (int y = 0; y < h; ++y) {
    std::string f;
    for (int x = 0; x < w; ++x) f += l.pixel(x, y)[0] == 0 ? '#' : '.';
    filas.push_back(f);
  }
  return filas;
}

// The preview's own capitals: an accented letter is its plain letter with the
// accent in the two rows above; lower case is drawn as upper case; what the
// face lacks is a blank of a letter's width, never a box.
TEST(Letras, MayusculasConAcentoSinFuente) {
  EXPECT_EQ(Dibujo("TI"), (std::vector<std::string>{
                              "...........", "...........", "#####..###.", "..#.....#..", "..#.....#..",
                              "..#.....#..", "..#.....#..", "..#.....#..", "..#....###."}));
  const std::vector<std::string> conAcento = Dibujo("Í"), sin = Dibujo("I");
  EXPECT_EQ(conAcento[0], "...#.");
  EXPECT_EQ(conAcento[1], "..#..");
  EXPECT_EQ(std::vector<std::string>(conAcento.begin() + 2, conAcento.end()),
            std::vector<std::string>(sin.begin() + 2, sin.end()));
  EXPECT_EQ(Dibujo("subtítulo"), Dibujo("SUBTÍTULO"));
  EXPECT_EQ(Dibujo("ñ"), Dibujo("Ñ"));
  EXPECT_NE(Dibujo("Ñ"), Dibujo("N"));
  EXPECT_EQ(Dibujo("A\xffZ"), Dibujo("A Z"));        // a stray byte is a blank
  EXPECT_EQ(Dibujo("A\u20acZ"), Dibujo("A Z"));      // as is what the face lacks
  EXPECT_EQ(AnchoLetras("HUECO", 2), 5 * 12 - 2);
  EXPECT_EQ(AnchoLetras("", 2), 0);
}

TEST(FormatoAjeno, SeReconocePorSusPrimerosBytes) {
  const std::pair<std::string, std::string_view> casos[] = {
      {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "WebP"},
      {std::string("RIFF\x24\0\0\0WAVEfmt ", 16), ""},  // a sound
      {std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24), "HEIC"},
      {std::string("\0\0\0\x18" "ftypmif1\0\0\0\0mif1hevc", 24), "HEIC"},
      {std::string("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28), "AVIF"},
      {std::string("\0\0\0\x18" "ftypmif1\0\0\0\0mif1avif", 24), "AVIF"},
      {std::string("\0\0\0\x14" "ftypmif1\0\0\0\0mif1", 20), "HEIF"},
      {std::string("\0\0\0\x18" "ftypisom\0\0\0\0isomavc1", 24), ""},  // a video
      // A compatible brand past the box's own size is not the file's.
      {std::string("\0\0\0\x10" "ftypisom\0\0\0\0avif", 20), ""},
      {"GIF87a", "GIF"},
      {"GIF89a\x01", "GIF"},
      {"GIF90a", ""},
      {std::string("II*\0", 4), "TIFF"},
      {std::string("MM\0*", 4), "TIFF"},
      {std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "BMP"},
      {std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x7c\0\0\0", 18), "BMP"},
      {"BM, a text that begins so", ""},
      {std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0", 17), ""},  // cut short
      {"\x89PNG\r\n\x1a\n", ""},
      {"\xff\xd8\xff\xe0", ""},
      // A JPEG whose first bytes happen to read as a box of brands.
      {std::string("\xff\xd8\xff\xe0" "ftypIF\0\x01\x01\0\0\x01" "heic", 20), ""},
      {std::string("\0\0\x10\x04" "ftypheic\0\0\0\0mif1heic", 24), ""},  // a box too large to be one
      {"", ""},
  };
  for (const auto& [bytes, formato] : casos)
    EXPECT_EQ(FormatoAjeno(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), formato) << bytes;

  // From a file: its start alone; nothing from what is not a regular file.
  CarpetaTemporal t;
  EscribirFichero(t / "foto.png", std::string("GIF89a") + std::string(1 << 20, 'x'));
  EXPECT_EQ(FormatoAjenoDe(t / "foto.png"), "GIF");
  EXPECT_EQ(FormatoAjenoDe(t / "no_esta.png"), "");
  EXPECT_EQ(FormatoAjenoDe(t.ruta()), "");
  ASSERT_EQ(::mkfifo((t / "tubo.png").c_str(), 0600), 0);
  EXPECT_EQ(FormatoAjenoDe(t / "tubo.png"), "");  // and it does not wait for a writer
  EXPECT_EQ(NoEsPngNiJpeg("WebP"), "es una imagen WebP, no PNG ni JPEG");
}

}  // namespace
