// Decoding JPEG pictures: grey, RGB against YCbCr by the markers and the
// component names, ink, chroma replicated over its block, progressive and
// extended sequential files, markers that change nothing, cut and damaged
// files, the size limits and the scan limit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <algorithm>
#include <cstdio>
#include <jpeglib.h>

#include "apoyo/azar.h"
#include "apoyo/fabrica_imagen.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/imagen.h"

namespace {

Resultado<Imagen> Decodificar(const std::vector<uint8_t>& b, const LimitesImagen& l = {}) {
  return DecodificarImagen(b.data(), b.size(), l);
}

std::string Texto(const Resultado<Imagen>& r) { return r ? std::string("(decoded)") : r.fallo().texto; }

std::vector<uint8_t> Bytes(const Imagen& img) {
  std::vector<uint8_t> v;
  for (int y = 0; y < img.alto; ++y) v.insert(v.end(), img.fila(y), img.fila(y) + img.paso);
  return v;
}

// Every pixel of `img` is within `tolerancia` of `tupla`.
void EsperarPlana(const Imagen& img, const std::vector<int>& tupla, int tolerancia, const std::string& caso) {
  const std::vector<uint8_t> b = Bytes(img);
  ASSERT_EQ(b.size() % tupla.size(), 0u) << caso;
  for (size_t i = 0; i < b.size(); ++i)
    ASSERT_NEAR(b[i], tupla[i % tupla.size()], tolerancia) << caso << " sample " << i;
}

// A picture with some texture, as a photograph has: smooth gradients plus noise.
std::vector<uint8_t> Textura(int ancho, int alto, int canales) {
  std::vector<uint8_t> v;
  uint32_t s = 7;
  for (int y = 0; y < alto; ++y)
    for (int x = 0; x < ancho; ++x)
      for (int c = 0; c < canales; ++c)
        v.push_back(static_cast<uint8_t>((x * (c + 1) + y * (3 - c) + static_cast<int>(Azar(s) % 24)) & 255));
  return v;
}

bool Contiene(const std::vector<uint8_t>& b, std::initializer_list<uint8_t> s) {
  return std::search(b.begin(), b.end(), s.begin(), s.end()) != b.end();
}

TEST(GrisJpeg, UnaComponenteDaGris8) {
  JpegPrueba j;
  j.ancho = 17;
  j.alto = 9;
  j.componentes = 1;
  j.entrada = j.guardado = JCS_GRAYSCALE;
  j.muestras = Repetir({77}, 17 * 9);
  const Resultado<Imagen> r = Decodificar(HacerJpegPrueba(j));
  ASSERT_TRUE(r) << r.fallo().texto;
  EXPECT_EQ(r->tipo, Muestra::gris8);
  EXPECT_EQ(r->ancho, 17);
  EXPECT_EQ(r->alto, 9);
  EXPECT_EQ(r->paso, 17u);
  EsperarPlana(*r, {77}, 0, "grey");
}

// The JFIF conversion of a YCbCr triple, as real numbers.
std::vector<int> DeYCbCr(int y, int cb, int cr) {
  auto recortar = [](double v) { return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, v)))); };
  return {recortar(y + 1.402 * (cr - 128)), recortar(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
          recortar(y + 1.772 * (cb - 128))};
}

// Three components stored without conversion, (200, 30, 90) in every pixel,
// under various markers and names. Read as RGB they give (200, 30, 90); read
// as YCbCr they give that triple's conversion.
struct CasoColor {
  const char* nombre;
  bool jfif, adobe;
  int transformada;  // -1: as libjpeg writes it (0 for RGB)
  std::array<int, 4> ids;
  bool rgb;
  friend void PrintTo(const CasoColor& c, std::ostream* os) { *os << c.nombre; }
};

class ColorJpeg : public ::testing::TestWithParam<CasoColor> {};

TEST_P(ColorJpeg, RgbOYCbCrSegunMarcadoresYNombres) {
  const CasoColor& c = GetParam();
  JpegPrueba j;
  j.ancho = j.alto = 16;
  j.entrada = j.guardado = JCS_RGB;
  j.muestras = Repetir({200, 30, 90}, 256);
  j.jfif = c.jfif;
  j.adobe = c.adobe;
  if (c.transformada >= 0) j.transformada = c.transformada;
  j.ids = c.ids;
  const Resultado<Imagen> r = Decodificar(HacerJpegPrueba(j));
  ASSERT_TRUE(r) << r.fallo().texto;
  EXPECT_EQ(r->tipo, Muestra::rgb8);
  EsperarPlana(*r, c.rgb ? std::vector<int>{200, 30, 90} : DeYCbCr(200, 30, 90), 2, c.nombre);
}

constexpr std::array<int, 4> kRGB{'R', 'G', 'B', 0}, k123{1, 2, 3, 0}, krgb{'r', 'g', 'b', 0};

INSTANTIATE_TEST_SUITE_P(
    Reglas, ColorJpeg,
    ::testing::Values(CasoColor{"AdobeSinTransformar_RGB", false, true, -1, kRGB, true},
                      CasoColor{"AdobeSinTransformar_123", false, true, -1, k123, true},
                      CasoColor{"JfifYAdobe0_RGB", true, true, -1, kRGB, false},
                      CasoColor{"SinMarcadores_RGB", false, false, -1, kRGB, true},
                      CasoColor{"Jfif_RGB", true, false, -1, kRGB, false},
                      // libjpeg alone would take this one for YCbCr.
                      CasoColor{"Adobe1_RGB", false, true, 1, kRGB, true},
                      CasoColor{"Adobe1_123", false, true, 1, k123, false},
                      CasoColor{"SinMarcadores_rgbMinusculas", false, false, -1, krgb, false},
                      CasoColor{"SinMarcadores_123", false, false, -1, k123, false},
                      // An unknown transform is no failure and prints nothing.
                      CasoColor{"AdobeDesconocida_RGB", false, true, 7, kRGB, true},
                      CasoColor{"AdobeDesconocida_123", false, true, 7, k123, false}));

TEST(ColorJpeg, YCbCrNeutroDaGrisYBlanco) {
  for (int y : {128, 255, 0}) {
    JpegPrueba j;
    j.ancho = j.alto = 16;
    j.entrada = j.guardado = JCS_YCbCr;
    j.hLuma = j.vLuma = 2;
    j.muestras = Repetir({static_cast<uint8_t>(y), 128, 128}, 256);
    const Resultado<Imagen> r = Decodificar(HacerJpegPrueba(j));
    ASSERT_TRUE(r) << r.fallo().texto;
    EsperarPlana(*r, {y, y, y}, 0, "Y = " + std::to_string(y));
  }
}

// Ink: stored by libjpeg's writer the Adobe way (0 = full ink), given back
// as amounts of ink. YCCK is converted to CMYK on the way.
TEST(TintaJpeg, CmykYYcckDanCantidadesDeTinta) {
  const std::vector<std::vector<int>> tintas = {{0, 255, 255, 0}, {0, 0, 0, 128}, {200, 10, 60, 30}};
  for (int guardado : {JCS_CMYK, JCS_YCCK}) {
    for (const std::vector<int>& t : tintas) {
      JpegPrueba j;
      j.ancho = j.alto = 16;
      j.componentes = 4;
      j.entrada = JCS_CMYK;
      j.guardado = guardado;
      std::vector<uint8_t> guardada;
      for (int v : t) guardada.push_back(static_cast<uint8_t>(255 - v));
      j.muestras = Repetir(guardada, 256);
      const Resultado<Imagen> r = Decodificar(HacerJpegPrueba(j));
      ASSERT_TRUE(r) << r.fallo().texto;
      EXPECT_EQ(r->tipo, Muestra::tinta8);
      EsperarPlana(*r, t, guardado == JCS_CMYK ? 1 : 3, guardado == JCS_CMYK ? "CMYK" : "YCCK");
    }
  }
}

// Luma flat, chroma changing from one chroma sample to the next: replicated,
// every pixel of a block has the same colour; interpolated, the pixels near
// a block's edge would take some of the neighbour's.
struct CasoMuestreo {
  int h, v;
};

class MuestreoJpeg : public ::testing::TestWithParam<CasoMuestreo> {};

TEST_P(MuestreoJpeg, CromaRepetidaEnSuBloque) {
  const auto [h, v] = GetParam();
  const int lado = 32;
  JpegPrueba j;
  j.ancho = j.alto = lado;
  j.entrada = j.guardado = JCS_YCbCr;
  j.hLuma = h;
  j.vLuma = v;
  for (int y = 0; y < lado; ++y) {
    for (int x = 0; x < lado; ++x) {
      j.muestras.push_back(128);
      j.muestras.push_back((x / h) % 2 ? 64 : 192);
      j.muestras.push_back((y / v) % 2 ? 80 : 176);
    }
  }
  const Resultado<Imagen> r = Decodificar(HacerJpegPrueba(j));
  ASSERT_TRUE(r) << r.fallo().texto;
  auto px = [&](int x, int y) {
    const uint8_t* p = r->fila(y) + 3 * x;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  for (int y = 0; y < lado; ++y) {
    for (int x = 0; x < lado; ++x) {
      ASSERT_EQ(px(x, y), px(x - x % h, y - y % v)) << x << ", " << y;
    }
  }
  // The blocks do differ, so the equalities above say something.
  EXPECT_GT(std::abs(px(0, 0)[2] - px(h, 0)[2]), 100);
  EXPECT_GT(std::abs(px(0, 0)[0] - px(0, v)[0]), 100);
}

INSTANTIATE_TEST_SUITE_P(Proporciones, MuestreoJpeg,
                         ::testing::Values(CasoMuestreo{2, 2}, CasoMuestreo{2, 1}, CasoMuestreo{1, 2},
                                           CasoMuestreo{4, 1}, CasoMuestreo{1, 1}));

// A progressive file carries the same coefficients as the sequential one
// made with the same tables: the same samples come out.
TEST(ModosJpeg, ProgresivoIgualQueSecuencial) {
  for (int componentes : {1, 3}) {
    JpegPrueba j;
    j.ancho = 61;
    j.alto = 35;
    j.componentes = componentes;
    j.entrada = j.guardado = componentes == 1 ? JCS_GRAYSCALE : JCS_RGB;
    if (componentes == 3) j.guardado = JCS_YCbCr;
    j.hLuma = j.vLuma = 2;
    j.calidad = 90;
    j.muestras = Textura(61, 35, componentes);
    const Resultado<Imagen> secuencial = Decodificar(HacerJpegPrueba(j));
    j.progresivo = true;
    const std::vector<uint8_t> bytes = HacerJpegPrueba(j);
    ASSERT_TRUE(Contiene(bytes, {0xFF, 0xC2}));
    const Resultado<Imagen> progresivo = Decodificar(bytes);
    ASSERT_TRUE(secuencial) << secuencial.fallo().texto;
    ASSERT_TRUE(progresivo) << progresivo.fallo().texto;
    EXPECT_EQ(Bytes(*progresivo), Bytes(*secuencial)) << componentes;
  }
}

TEST(ModosJpeg, SecuencialExtendido) {
  // At the lowest quality the tables need 16-bit entries: no baseline file.
  JpegPrueba j;
  j.ancho = j.alto = 16;
  j.entrada = j.guardado = JCS_GRAYSCALE;
  j.componentes = 1;
  j.calidad = 1;
  j.soloBaseline = false;
  j.muestras = Repetir({128}, 256);
  const std::vector<uint8_t> bytes = HacerJpegPrueba(j);
  ASSERT_TRUE(Contiene(bytes, {0xFF, 0xC1}));
  const Resultado<Imagen> r = Decodificar(bytes);
  ASSERT_TRUE(r) << r.fallo().texto;
  EsperarPlana(*r, {128}, 0, "SOF1");
}

// An Exif block asking for a rotation, a colour profile, a comment: the
// samples stay as stored.
TEST(MarcadoresJpeg, NoCambianLasMuestras) {
  JpegPrueba j;
  j.ancho = 24;
  j.alto = 8;
  j.muestras = Textura(24, 8, 3);
  const Resultado<Imagen> sin = Decodificar(HacerJpegPrueba(j));
  const std::vector<uint8_t> exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                     1, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0};
  std::vector<uint8_t> icc = {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1};
  icc.resize(200, 0x55);
  j.marcadores = {{JPEG_APP0 + 1, exif}, {JPEG_APP0 + 2, icc}, {JPEG_COM, {'h', 'i'}}};
  const Resultado<Imagen> con = Decodificar(HacerJpegPrueba(j));
  ASSERT_TRUE(sin) << sin.fallo().texto;
  ASSERT_TRUE(con) << con.fallo().texto;
  EXPECT_EQ(con->ancho, 24);
  EXPECT_EQ(con->alto, 8);
  EXPECT_EQ(Bytes(*con), Bytes(*sin));
}

std::vector<uint8_t> JpegPequeno(bool progresivo) {
  JpegPrueba j;
  j.ancho = 24;
  j.alto = 20;
  j.hLuma = j.vLuma = 2;
  j.calidad = 90;
  j.progresivo = progresivo;
  j.muestras = Textura(24, 20, 3);
  return HacerJpegPrueba(j);
}

// Cut anywhere, a JPEG is "unexpected EOF", never a picture padded with grey.
TEST(CortesJpeg, CadaCorteEsFinInesperado) {
  for (bool progresivo : {false, true}) {
    const std::vector<uint8_t> jpeg = JpegPequeno(progresivo);
    for (size_t n = 0; n < jpeg.size(); ++n) {
      const std::vector<uint8_t> corto(jpeg.begin(), jpeg.begin() + static_cast<long>(n));
      EXPECT_EQ(Texto(Decodificar(corto)), n < 2 ? "image: unknown format" : "unexpected EOF")
          << n << (progresivo ? " progressive" : "");
    }
  }
}

// The offset of the first byte after the SOS segment: the entropy-coded data.
size_t InicioDatos(const std::vector<uint8_t>& b) {
  for (size_t i = 2; i + 3 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) return i + 2 + (size_t{b[i + 2]} << 8 | b[i + 3]);
  return 0;
}

struct CasoFallo {
  const char* nombre;
  std::vector<uint8_t> (*hacer)();
  std::string texto;  // exact, or a prefix when `prefijo`
  bool prefijo;
  friend void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }
};

class FalloJpeg : public ::testing::TestWithParam<CasoFallo> {};

TEST_P(FalloJpeg, TextoDelFallo) {
  const CasoFallo& c = GetParam();
  const std::string t = Texto(Decodificar(c.hacer()));
  if (c.prefijo) {
    EXPECT_EQ(t.rfind(c.texto, 0), 0u) << t;
    EXPECT_GT(t.size(), c.texto.size()) << "the library's words follow the prefix";
  } else {
    EXPECT_EQ(t, c.texto);
  }
}

// A grey progressive file with the given scans: DC first, then each AC
// coefficient alone, sent once (`refinar` false) or in two halves.
std::vector<uint8_t> ConEscaneos(bool refinar) {
  JpegPrueba j;
  j.ancho = j.alto = 16;
  j.componentes = 1;
  j.entrada = j.guardado = JCS_GRAYSCALE;
  j.muestras = Textura(16, 16, 1);
  j.guion.push_back({0, 0, 0, 0});
  for (int k = 1; k <= 63; ++k) j.guion.push_back({k, k, 0, refinar ? 1 : 0});
  if (refinar)
    for (int k = 1; k <= 63; ++k) j.guion.push_back({k, k, 1, 0});
  return HacerJpegPrueba(j);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, FalloJpeg,
    ::testing::Values(
        CasoFallo{"SoloSoi", [] { return std::vector<uint8_t>{0xFF, 0xD8}; }, "unexpected EOF", false},
        // Stray bytes are passed over; what then runs out is the data.
        CasoFallo{"BasuraTrasSoi",
                  [] { return std::vector<uint8_t>{0xFF, 0xD8, 0x12, 0x34, 0x56, 0x78, 0x9A}; }, "unexpected EOF",
                  false},
        CasoFallo{"SosAntesDeSof",
                  [] {
                    return std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0, 0xFF, 0xD9};
                  },
                  "invalid JPEG format: ", true},
        CasoFallo{"SegmentoTerminaAntes",
                  [] {
                    // An EOI in the middle of the entropy-coded data.
                    std::vector<uint8_t> b = JpegPequeno(false);
                    const size_t d = InicioDatos(b);
                    b[d + 6] = 0xFF;
                    b[d + 7] = 0xD9;
                    return b;
                  },
                  "invalid JPEG format: Corrupt JPEG data: premature end of data segment", false},
        CasoFallo{"Precision12",
                  [] {
                    std::vector<uint8_t> b = JpegPequeno(false);
                    b[InicioSof(b) + 4] = 12;
                    return b;
                  },
                  "unsupported JPEG feature: Unsupported JPEG data precision 12", false},
        CasoFallo{"SinPerdidas",
                  [] {
                    std::vector<uint8_t> b = JpegPequeno(false);
                    b[InicioSof(b) + 1] = 0xC3;
                    return b;
                  },
                  "unsupported JPEG feature: Unsupported JPEG process: SOF type 0xc3", false},
        CasoFallo{"DosComponentes",
                  [] {
                    JpegPrueba j;
                    j.componentes = 2;
                    j.entrada = j.guardado = JCS_UNKNOWN;
                    j.adobe = false;
                    j.jfif = false;
                    j.muestras = Repetir({1, 2}, 64);
                    return HacerJpegPrueba(j);
                  },
                  "unsupported JPEG feature: 2 color components", false},
        CasoFallo{"AnchoSobreElLimite", [] { return ConMedidas(JpegPequeno(false), 30001, 20); },
                  "unsupported JPEG feature: picture too large (30001 × 20)", false},
        CasoFallo{"AreaSobreElLimite", [] { return ConMedidas(JpegPequeno(true), 20000, 20000); },
                  "unsupported JPEG feature: picture too large (20000 × 20000)", false},
        // libjpeg's own limit comes first; the text is ours all the same.
        CasoFallo{"SobreElLimiteDeLibjpeg", [] { return ConMedidas(JpegPequeno(false), 65535, 65535); },
                  "unsupported JPEG feature: picture too large (65535 × 65535)", false},
        // Within the limits: the data of a small picture ends long before the
        // picture does.
        CasoFallo{"GrandeConPocosDatos", [] { return ConMedidas(JpegPequeno(false), 10000, 10000); },
                  "invalid JPEG format: Corrupt JPEG data: premature end of data segment", false},
        CasoFallo{"DemasiadosEscaneos", [] { return ConEscaneos(true); },
                  "unsupported JPEG feature: more than 100 scans", false}));

TEST(EscaneosJpeg, SesentaYCuatroEscaneosSeAdmiten) {
  const Resultado<Imagen> r = Decodificar(ConEscaneos(false));
  ASSERT_TRUE(r) << r.fallo().texto;
  EXPECT_EQ(r->tipo, Muestra::gris8);
}

}  // namespace
