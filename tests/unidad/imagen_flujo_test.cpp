// Pictures drawn as they are decoded, against the same files decoded whole
// and then drawn: for every PNG colour type, depth and interlace and every
// JPEG sampling, colour space and coding, at sizes smaller than the room,
// equal to it and larger (one side, both sides), placed so that the page cuts
// them on no side, on every side, or around their centre, the page comes out
// the same byte for byte. Damage in the part the page does not show fails
// the picture only where it breaks the file as a file (a checksum, a marker
// or chunk out of place, a cut file, no end); else the picture draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <vector>

#include "apoyo/azar.h"
#include "apoyo/carpeta.h"
#include "apoyo/fabrica_imagen.h"
#include "base/fichero.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/jpeg_lector.h"
#include "lienzo/png_lector.h"
#include "lienzo/recorrido_jpeg.h"

namespace {

// A small page of varied colours and opacities, so that every compositing
// path shows.
constexpr int kPaginaAncho = 61, kPaginaAlto = 47;

Lienzo Pagina() {
  Lienzo l = std::move(*NuevoLienzo(kPaginaAncho, kPaginaAlto));
  for (int y = 0; y < kPaginaAlto; ++y)
    for (int x = 0; x < kPaginaAncho; ++x) {
      uint8_t* p = l.pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 13);
      p[2] = static_cast<uint8_t>(x * y);
      p[3] = (x + y) % 5 == 0 ? static_cast<uint8_t>(x * 3) : 255;
    }
  return l;
}

std::vector<uint8_t> Bytes(const Lienzo& l) {
  return std::vector<uint8_t>(l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes());
}

// The room the page gives a picture placed at (9, 7) with its top-left
// corner: 52 × 40 pixels.
constexpr int kSalaAncho = kPaginaAncho - 9, kSalaAlto = kPaginaAlto - 7;

struct Medida {
  int ancho, alto;
};
// Smaller than the room, equal to it, wider, taller, larger both ways (by
// several JPEG block rows, so that rows are skipped below and above), one
// pixel.
constexpr Medida kMedidas[] = {{30, 20},  {kSalaAncho, kSalaAlto}, {70, kSalaAlto}, {kSalaAncho, 55},
                               {90, 120}, {1, 1}};

struct Colocacion {
  int x, y;
  double ax, ay;
};
// The corner inside the page (as the program places it), outside it on the
// top and the left, the picture centred on a point of the page, and only its
// first row on the page (in its last row).
constexpr Colocacion kColocaciones[] = {{9, 7, 0, 0}, {-17, -29, 0, 0}, {30, 23, 0.5, 0.5}, {9, kPaginaAlto - 1, 0, 0}};

// The page drawn as a decoder draws it, and the page as it was when the
// decoder said that every pixel of the window had been given.
class DibujoVigilado final : public DestinoFilas {
 public:
  DibujoVigilado(Lienzo& lienzo, const Colocacion& c) : lienzo_(lienzo), dibujo_(lienzo, c.x, c.y, c.ax, c.ay) {}
  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override {
    const bool ok = dibujo_.Empezar(ancho, alto, tipo, ventana);
    alto_ = alto;
    ventana_ = *ventana;
    return ok;
  }
  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override { dibujo_.Fila(j, i, paso, n, muestras); }
  void Visto() override {
    ++vistos;
    alVer = Bytes(lienzo_);
  }
  // Rows of the picture still to be read after the part the page shows:
  // below it, or all of them when the page shows none.
  bool QuedanFilas() const { return ventana_.vacia() || ventana_.j1 < alto_; }

  int vistos = 0;
  std::vector<uint8_t> alVer;

 private:
  Lienzo& lienzo_;
  DibujoEnPagina dibujo_;
  int alto_ = 0;
  Ventana ventana_;
};

void ExpectMismaPagina(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i)
    ASSERT_EQ(a[i], b[i]) << "page pixel (" << (i / 4) % kPaginaAncho << ", " << (i / 4) / kPaginaAncho
                          << ") channel " << i % 4;
}

// Draws `bytes` both ways at every placement; the pages must be equal. When
// rows are still to be read after the window, the decoder says once that
// the window is all given, with every pixel of it on the page by then,
// unless (`avisa` false: a progressive JPEG) the whole file was read before
// the first row; else it says nothing. Drawn on a thread of its own, the
// picture gives the same page.
void CompararEnCadaColocacion(const std::vector<uint8_t>& bytes, const std::string& caso, bool avisa = true) {
  CarpetaTemporal t;
  EscribirFichero(t / "imagen", bytes);
  for (const Colocacion& c : kColocaciones) {
    SCOPED_TRACE(caso + " at (" + std::to_string(c.x) + ", " + std::to_string(c.y) + ") anchor (" +
                 std::to_string(c.ax) + ", " + std::to_string(c.ay) + ")");
    Lienzo entera = Pagina();
    const Resultado<Imagen> img = DecodificarImagen(bytes.data(), bytes.size());
    ASSERT_TRUE(img) << img.fallo().texto;
    DibujarImagenAnclada(entera, *img, c.x, c.y, c.ax, c.ay);

    Lienzo flujo = Pagina();
    const Resultado<void> r = DibujarImagenCodificada(flujo, bytes.data(), bytes.size(), c.x, c.y, c.ax, c.ay);
    ASSERT_TRUE(r) << r.fallo().texto;
    const std::vector<uint8_t> a = Bytes(entera);
    ExpectMismaPagina(a, Bytes(flujo));

    Lienzo vigilada = Pagina();
    DibujoVigilado v(vigilada, c);
    FlujoBytes fb(bytes.data(), bytes.size());
    const Resultado<void> rv = bytes[0] == 0x89 ? LeerPng(fb, {}, v) : LeerJpeg(fb, {}, v);
    ASSERT_TRUE(rv) << rv.fallo().texto;
    EXPECT_EQ(v.vistos, v.QuedanFilas() && avisa ? 1 : 0);
    if (v.vistos == 1) ExpectMismaPagina(a, v.alVer);

    Lienzo enCurso = Pagina();
    ImagenEnCurso curso;
    const Resultado<void> empezada = curso.Empezar(enCurso, t / "imagen", c.x, c.y, c.ax, c.ay);
    ASSERT_TRUE(empezada) << empezada.fallo().texto;
    const Resultado<void> acabada = curso.Esperar();
    ASSERT_TRUE(acabada) << acabada.fallo().texto;
    ExpectMismaPagina(a, Bytes(enCurso));
  }
}

// ---------------------------------------------------------------- PNG

struct CasoPng {
  int tipoColor, bits;
  bool adam7, trns;
  friend void PrintTo(const CasoPng& c, std::ostream* os) {
    *os << "tipo" << c.tipoColor << "_" << c.bits << "bits" << (c.trns ? "_tRNS" : "") << (c.adam7 ? "_Adam7" : "");
  }
};

// Random samples; opacities are often 255 or 0 so that opaque rows, clear
// pixels and translucent ones all occur; a tRNS key is the first pixel's
// value.
std::vector<uint8_t> PngDe(const CasoPng& c, Medida m) {
  PngPrueba p;
  p.ancho = static_cast<uint32_t>(m.ancho);
  p.alto = static_cast<uint32_t>(m.alto);
  p.tipoColor = c.tipoColor;
  p.bits = c.bits;
  p.adam7 = c.adam7;
  uint32_t s = static_cast<uint32_t>(c.tipoColor * 1000 + c.bits * 10 + m.ancho);
  const uint32_t maximo = (1u << c.bits) - 1;
  const int canales = CanalesPng(c.tipoColor);
  const size_t entradas = c.tipoColor == 3 ? std::min<size_t>(size_t{1} << c.bits, 200) : 0;
  for (size_t i = 0; i < entradas; ++i)
    p.paleta.push_back({static_cast<uint8_t>(Azar(s)), static_cast<uint8_t>(Azar(s)), static_cast<uint8_t>(Azar(s))});
  if (c.trns && c.tipoColor == 3)
    for (size_t i = 0; i < entradas / 2 + 1; ++i) p.alfaPaleta.push_back(static_cast<uint8_t>(Azar(s)));
  const bool conAlfa = c.tipoColor == 4 || c.tipoColor == 6;
  // Whole rows of opaque pixels now and then, for the rows that can be copied.
  for (uint32_t y = 0; y < p.alto; ++y) {
    const bool filaOpaca = y % 3 == 1;
    for (uint32_t x = 0; x < p.ancho; ++x)
      for (int k = 0; k < canales; ++k) {
        uint32_t v = c.tipoColor == 3 ? Azar(s) % static_cast<uint32_t>(entradas) : Azar(s) & maximo;
        if (conAlfa && k == canales - 1) {
          const uint32_t r = Azar(s) % 4;
          v = filaOpaca || r == 0 ? maximo : r == 1 ? 0 : v;
        }
        p.muestras.push_back(static_cast<uint16_t>(v));
      }
  }
  if (c.trns && (c.tipoColor == 0 || c.tipoColor == 2)) {
    std::array<uint16_t, 3> clave{};
    for (int k = 0; k < canales; ++k) clave[static_cast<size_t>(k)] = p.muestras[static_cast<size_t>(k)];
    p.clave = clave;
  }
  return HacerPngPrueba(p);
}

class FlujoPng : public ::testing::TestWithParam<CasoPng> {};

TEST_P(FlujoPng, LaMismaPaginaQueDecodificadaEntera) {
  for (const Medida& m : kMedidas)
    CompararEnCadaColocacion(PngDe(GetParam(), m), std::to_string(m.ancho) + " × " + std::to_string(m.alto));
}

std::vector<CasoPng> CasosPng() {
  std::vector<CasoPng> v;
  const std::pair<int, int> tipos[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                       {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
  for (bool adam7 : {false, true}) {
    for (auto [t, b] : tipos) v.push_back({t, b, adam7, false});
    for (auto [t, b] : {std::pair{0, 8}, std::pair{0, 16}, std::pair{2, 8}, std::pair{2, 16}, std::pair{3, 4},
                        std::pair{3, 8}})
      v.push_back({t, b, adam7, true});
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(CadaTipo, FlujoPng, ::testing::ValuesIn(CasosPng()),
                         [](const ::testing::TestParamInfo<CasoPng>& i) {
                           const CasoPng& c = i.param;
                           return "Tipo" + std::to_string(c.tipoColor) + "_" + std::to_string(c.bits) + "bits" +
                                  (c.trns ? "_tRNS" : "") + (c.adam7 ? "_Adam7" : "");
                         });

// ---------------------------------------------------------------- JPEG

struct CasoJpeg {
  const char* nombre;
  int componentes, entrada, guardado;
  int h, v;  // sampling factors of the first component
  bool progresivo = false, aritmetico = false;
  int reinicio = 0;
  friend void PrintTo(const CasoJpeg& c, std::ostream* os) { *os << c.nombre; }
};

// Smooth gradients and noise, as a photograph has, so that every block and
// chroma sample differs from its neighbours.
std::vector<uint8_t> JpegDe(const CasoJpeg& c, Medida m) {
  JpegPrueba j;
  j.ancho = m.ancho;
  j.alto = m.alto;
  j.componentes = c.componentes;
  j.entrada = c.entrada;
  j.guardado = c.guardado;
  j.hLuma = c.h;
  j.vLuma = c.v;
  j.progresivo = c.progresivo;
  j.aritmetico = c.aritmetico;
  j.reinicio = c.reinicio;
  j.calidad = 90;
  if (c.guardado == JCS_RGB) j.adobe = true;
  uint32_t s = 11;
  for (int y = 0; y < m.alto; ++y)
    for (int x = 0; x < m.ancho; ++x)
      for (int k = 0; k < c.componentes; ++k)
        j.muestras.push_back(static_cast<uint8_t>((x * (k + 2) + y * (4 - k) + static_cast<int>(Azar(s) % 40)) & 255));
  return HacerJpegPrueba(j);
}

class FlujoJpeg : public ::testing::TestWithParam<CasoJpeg> {};

TEST_P(FlujoJpeg, LaMismaPaginaQueDecodificadaEntera) {
  for (const Medida& m : kMedidas)
    CompararEnCadaColocacion(JpegDe(GetParam(), m), std::to_string(m.ancho) + " × " + std::to_string(m.alto),
                             !GetParam().progresivo);
}

INSTANTIATE_TEST_SUITE_P(
    CadaMuestreo, FlujoJpeg,
    ::testing::Values(CasoJpeg{"Gris", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1},
                      CasoJpeg{"YCbCr444", 3, JCS_RGB, JCS_YCbCr, 1, 1},
                      CasoJpeg{"YCbCr422", 3, JCS_RGB, JCS_YCbCr, 2, 1},
                      CasoJpeg{"YCbCr420", 3, JCS_RGB, JCS_YCbCr, 2, 2},
                      CasoJpeg{"YCbCr440", 3, JCS_RGB, JCS_YCbCr, 1, 2},
                      CasoJpeg{"YCbCr411", 3, JCS_RGB, JCS_YCbCr, 4, 1},
                      CasoJpeg{"YCbCr410", 3, JCS_RGB, JCS_YCbCr, 4, 2},
                      CasoJpeg{"Rgb", 3, JCS_RGB, JCS_RGB, 1, 1},
                      CasoJpeg{"Cmyk", 4, JCS_CMYK, JCS_CMYK, 1, 1},
                      CasoJpeg{"Ycck", 4, JCS_CMYK, JCS_YCCK, 1, 1},
                      CasoJpeg{"Ycck420", 4, JCS_CMYK, JCS_YCCK, 2, 2},
                      CasoJpeg{"ProgresivoGris", 1, JCS_GRAYSCALE, JCS_GRAYSCALE, 1, 1, true},
                      CasoJpeg{"Progresivo420", 3, JCS_RGB, JCS_YCbCr, 2, 2, true},
                      CasoJpeg{"Progresivo422", 3, JCS_RGB, JCS_YCbCr, 2, 1, true},
                      CasoJpeg{"Aritmetico420", 3, JCS_RGB, JCS_YCbCr, 2, 2, false, true},
                      CasoJpeg{"Reinicios420", 3, JCS_RGB, JCS_YCbCr, 2, 2, false, false, 1}),
    [](const ::testing::TestParamInfo<CasoJpeg>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- the report

// A 30 × 20 picture, opaque but for one pixel (tx, ty) of opacity `alfa`
// (or the tRNS key of an RGB one), as PNG of colour type `tipo` at `bits`.
std::vector<uint8_t> ConUnPixel(int tipo, int bits, bool adam7, int tx, int ty, uint16_t alfa) {
  PngPrueba p;
  p.ancho = 30;
  p.alto = 20;
  p.tipoColor = tipo;
  p.bits = bits;
  p.adam7 = adam7;
  const uint16_t maximo = static_cast<uint16_t>((1u << bits) - 1);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const bool el = x == tx && y == ty;
      p.muestras.insert(p.muestras.end(), {static_cast<uint16_t>(el ? 7 : 100), 50, 60});
      if (tipo == 6) p.muestras.push_back(el ? alfa : maximo);
    }
  if (tipo == 2) p.clave = std::array<uint16_t, 3>{7, 50, 60};
  return HacerPngPrueba(p);
}

struct CasoInforme {
  const char* nombre;
  std::vector<uint8_t> (*hacer)();
  int x, y;
  InformeImagen esperado;
  friend void PrintTo(const CasoInforme& c, std::ostream* os) { *os << c.nombre; }
};

class Informe : public ::testing::TestWithParam<CasoInforme> {};

TEST_P(Informe, TamanoSitioYTranslucidez) {
  const CasoInforme& c = GetParam();
  const std::vector<uint8_t> b = c.hacer();
  Lienzo l = Pagina();
  InformeImagen i;
  ASSERT_TRUE(DibujarImagenCodificada(l, b.data(), b.size(), c.x, c.y, 0, 0, {}, &i));
  const InformeImagen& e = c.esperado;
  EXPECT_EQ(i.ancho, e.ancho);
  EXPECT_EQ(i.alto, e.alto);
  EXPECT_STREQ(i.formato, e.formato);
  EXPECT_EQ(i.x0, e.x0);
  EXPECT_EQ(i.y0, e.y0);
  EXPECT_EQ(i.vx0, e.vx0);
  EXPECT_EQ(i.vy0, e.vy0);
  EXPECT_EQ(i.vx1, e.vx1);
  EXPECT_EQ(i.vy1, e.vy1);
  EXPECT_EQ(i.translucido, e.translucido);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Informe,
    ::testing::Values(
        CasoInforme{"RgbaConUnPixelTranslucido", [] { return ConUnPixel(6, 8, false, 12, 9, 128); }, 9, 7,
                    {30, 20, "PNG", 9, 7, 9, 7, 39, 27, true}},
        CasoInforme{"RgbaTransparenteFueraDeLaPagina", [] { return ConUnPixel(6, 8, false, 3, 2, 0); }, -17, -12,
                    {30, 20, "PNG", -17, -12, 0, 0, 13, 8, false}},
        CasoInforme{"FueraDeLaPagina", [] { return ConUnPixel(6, 8, false, 3, 2, 0); }, -17, -29,
                    {30, 20, "PNG", -17, -29, 0, 0, 0, 0, false}},
        CasoInforme{"RgbaTranslucidoCortadoPorLaPagina", [] { return ConUnPixel(6, 8, false, 2, 15, 0); }, -17, 30,
                    {30, 20, "PNG", -17, 30, 0, 30, 13, 47, false}},
        CasoInforme{"RgbaTranslucidoEnLaParteVista", [] { return ConUnPixel(6, 8, false, 20, 15, 0); }, -17, 30,
                    {30, 20, "PNG", -17, 30, 0, 30, 13, 47, true}},
        CasoInforme{"Rgba16CasiOpaco", [] { return ConUnPixel(6, 16, false, 29, 19, 65534); }, 9, 7,
                    {30, 20, "PNG", 9, 7, 9, 7, 39, 27, true}},
        CasoInforme{"Rgba16Opaco", [] { return ConUnPixel(6, 16, false, 29, 19, 65535); }, 9, 7,
                    {30, 20, "PNG", 9, 7, 9, 7, 39, 27, false}},
        CasoInforme{"Adam7TranslucidoEnElUltimoPase", [] { return ConUnPixel(6, 8, true, 5, 7, 200); }, 9, 7,
                    {30, 20, "PNG", 9, 7, 9, 7, 39, 27, true}},
        CasoInforme{"RgbConClaveTrns", [] { return ConUnPixel(2, 8, false, 4, 4, 0); }, 9, 7,
                    {30, 20, "PNG", 9, 7, 9, 7, 39, 27, true}},
        CasoInforme{"Jpeg",
                    [] {
                      JpegPrueba j;
                      j.ancho = 70;
                      j.alto = 55;
                      j.muestras = Repetir({10, 20, 30}, 70 * 55);
                      return HacerJpegPrueba(j);
                    },
                    9, 7, {70, 55, "JPEG", 9, 7, 9, 7, 61, 47, false}}),
    [](const ::testing::TestParamInfo<CasoInforme>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- failures

// The CRC of the chunk at `o` recomputed after its data changed: the chunk
// moved to the front of a copy made of the signature and it alone, mended,
// and put back.
std::vector<uint8_t> ArreglarCrcEn(std::vector<uint8_t> png, size_t o) {
  std::vector<uint8_t> solo(png.begin(), png.begin() + 8);
  solo.insert(solo.end(), png.begin() + static_cast<long>(o), png.begin() + static_cast<long>(FinDeChunk(png, o)));
  const std::string tipo(reinterpret_cast<const char*>(&png[o + 4]), 4);
  solo = ArreglarCrc(solo, tipo);
  std::copy(solo.begin() + 8, solo.end(), png.begin() + static_cast<long>(o));
  return png;
}

// The offset of the last start-of-scan marker.
size_t UltimoEscaneo(const std::vector<uint8_t>& b) {
  size_t u = 0;
  for (size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) u = i;
  return u;
}

// The chunk that holds the byte at `i` (the offset of its length field).
size_t ChunkEn(const std::vector<uint8_t>& png, size_t i) {
  size_t o = 8;
  while (FinDeChunk(png, o) <= i) o = FinDeChunk(png, o);
  return o;
}

// A byte of entropy-coded data at about nine tenths of the file, well below
// the page's rows, that a change of `cambio` leaves no marker: neither it
// nor what it becomes is FF, and the byte before it is no FF either.
size_t ByteSinMarcador(const std::vector<uint8_t>& b, uint8_t cambio) {
  size_t i = b.size() * 9 / 10;
  while (b[i] == 0xFF || (b[i] ^ cambio) == 0xFF || b[i - 1] == 0xFF || b[i + 1] == 0xFF) ++i;
  return i;
}

// In a PNG: the byte of image data at about nine tenths of the file changed
// by `cambio`, the CRC of its chunk mended when `mendar`.
std::vector<uint8_t> PngCambiado(bool adam7, uint8_t cambio, bool mendar) {
  std::vector<uint8_t> b = PngAlta(adam7);
  const size_t o = ChunkEn(b, b.size() * 9 / 10);
  b[o + 8 + 100] ^= cambio;
  return mendar ? ArreglarCrcEn(b, o) : b;
}

// In a PNG: the zlib stream's Adler-32 (the last bytes of the last IDAT)
// wrong, its chunk's CRC mended.
std::vector<uint8_t> PngAdlerMalo(bool adam7) {
  std::vector<uint8_t> b = PngAlta(adam7);
  const size_t o = UltimoChunk(b, "IDAT");
  b[FinDeChunk(b, o) - 5] ^= 1;
  return ArreglarCrcEn(b, o);
}

std::vector<uint8_t> JpegCambiado(uint8_t cambio) {
  std::vector<uint8_t> b = JpegAlta(false);
  b[ByteSinMarcador(b, cambio)] ^= cambio;
  return b;
}

// `n` zero bytes over the entropy-coded data at about nine tenths of the file.
std::vector<uint8_t> JpegConCeros(size_t n) {
  std::vector<uint8_t> b = JpegAlta(false);
  const size_t i = ByteSinMarcador(b, 0);
  std::fill(b.begin() + static_cast<long>(i), b.begin() + static_cast<long>(i + n), uint8_t{0});
  return b;
}

// Two bytes planted in the entropy-coded data at about nine tenths of the file.
std::vector<uint8_t> JpegConMarcador(uint8_t a, uint8_t c) {
  std::vector<uint8_t> b = JpegAlta(false);
  const size_t i = ByteSinMarcador(b, 0);
  b[i] = a;
  b[i + 1] = c;
  return b;
}

std::vector<uint8_t> ConCola(std::vector<uint8_t> b, const std::vector<uint8_t>& cola) {
  b.insert(b.end(), cola.begin(), cola.end());
  return b;
}

std::vector<uint8_t> JpegPequeno() {
  JpegPrueba j;
  j.ancho = j.alto = 16;
  j.muestras = Repetir({200, 40, 90}, 16 * 16);
  return HacerJpegPrueba(j);
}

struct CasoDano {
  const char* nombre;
  std::vector<uint8_t> (*hacer)();
  std::vector<uint8_t> (*sana)();  // the same picture undamaged
  // The picture step's failure; empty: the picture draws, the page exactly
  // as the undamaged file draws it.
  std::string texto;
  friend void PrintTo(const CasoDano& c, std::ostream* os) { *os << c.nombre; }
};

std::vector<uint8_t> PngSana() { return PngAlta(false); }
std::vector<uint8_t> PngSanaAdam7() { return PngAlta(true); }
std::vector<uint8_t> JpegSana() { return JpegAlta(false); }
std::vector<uint8_t> JpegSanaProgresiva() { return JpegAlta(true); }

// Damage planted only in the part of the file that holds the rows the page
// never shows (the program's page, corner at (200, 1320)): what the page
// shows is decoded, the rest is checked as a file (its markers to the end of
// image, its chunks' CRCs to IEND), not decoded. Through the file as the
// picture step loads it, and on a thread of its own, where a failure may
// come after the page's part is drawn, but comes the same.
class DanoDebajoDeLaPagina : public ::testing::TestWithParam<CasoDano> {};

TEST_P(DanoDebajoDeLaPagina, FallaSoloLoRotoComoFichero) {
  const CasoDano& c = GetParam();
  CarpetaTemporal t;
  EscribirFichero(t / "sana", c.sana());
  EscribirFichero(t / "rota", c.hacer());
  Lienzo sana = std::move(*NuevoLienzo(2480, 3508));
  ASSERT_TRUE(CargarDibujarImagen(sana, t / "sana", 200, 1320, 0, 0));

  Lienzo pagina = std::move(*NuevoLienzo(2480, 3508));
  const Resultado<void> r = CargarDibujarImagen(pagina, t / "rota", 200, 1320, 0, 0);
  ImagenEnCurso curso;
  Lienzo enCurso = std::move(*NuevoLienzo(2480, 3508));
  const Resultado<void> empezada = curso.Empezar(enCurso, t / "rota", 200, 1320, 0, 0);
  const Resultado<void> acabada = curso.Esperar();
  // Checked for that page, nothing drawn, or drawn on a surface of its
  // size without pixels: the same outcome.
  const Resultado<void> comprobada = ComprobarImagen(t / "rota", 2480, 3508, 200, 1320, 0, 0);
  Lienzo sinPixeles = LienzoSinPixeles(2480, 3508);
  const Resultado<void> enNada = CargarDibujarImagen(sinPixeles, t / "rota", 200, 1320, 0, 0);
  if (c.texto.empty()) {
    ASSERT_TRUE(r) << r.fallo().texto;
    ASSERT_TRUE(acabada) << acabada.fallo().texto;
    ASSERT_TRUE(comprobada) << comprobada.fallo().texto;
    ASSERT_TRUE(enNada) << enNada.fallo().texto;
    EXPECT_TRUE(Bytes(pagina) == Bytes(sana));
    EXPECT_TRUE(Bytes(enCurso) == Bytes(sana));
    return;
  }
  ASSERT_FALSE(r);
  EXPECT_EQ(r.fallo().texto, c.texto);
  ASSERT_FALSE(acabada);
  EXPECT_EQ(acabada.fallo().texto, c.texto);
  ASSERT_FALSE(comprobada);
  EXPECT_EQ(comprobada.fallo().texto, c.texto);
  ASSERT_FALSE(enNada);
  EXPECT_EQ(enNada.fallo().texto, c.texto);
  if (!empezada) {
    EXPECT_EQ(empezada.fallo().texto, c.texto);
  }
  EXPECT_EQ(curso.Esperar().fallo().texto, c.texto);  // asked again
}

INSTANTIATE_TEST_SUITE_P(
    Casos, DanoDebajoDeLaPagina,
    ::testing::Values(
        // PNG: every chunk's CRC and IEND are checked; the image data below
        // the page is not inflated.
        CasoDano{"PngBitCambiado", [] { return PngCambiado(false, 0x10, false); }, PngSana,
                 "png: invalid format: IDAT: CRC error"},
        CasoDano{"PngBitCambiadoConSuCrc", [] { return PngCambiado(false, 0x10, true); }, PngSana, ""},
        CasoDano{"PngByteCambiadoConSuCrc", [] { return PngCambiado(false, 0xA5, true); }, PngSana, ""},
        CasoDano{"PngDatosDanadosConSuCrc",
                 [] {
                   std::vector<uint8_t> b = PngAlta(false);
                   const size_t o = UltimoChunk(b, "IDAT");
                   for (size_t i = 0; i < 16; ++i) b[o + 8 + i] = 0xFF;
                   return ArreglarCrcEn(b, o);
                 },
                 PngSana, ""},
        // The stream is left before its end: its Adler-32 is never reached.
        CasoDano{"PngAdler32MaloConSuCrc", [] { return PngAdlerMalo(false); }, PngSana, ""},
        CasoDano{"PngCrcMaloEnElUltimoIdat",
                 [] {
                   std::vector<uint8_t> b = PngAlta(false);
                   b[FinDeChunk(b, UltimoChunk(b, "IDAT")) - 1] ^= 1;
                   return b;
                 },
                 PngSana, "png: invalid format: IDAT: CRC error"},
        CasoDano{"PngCrcMaloEnIend",
                 [] {
                   std::vector<uint8_t> b = PngAlta(false);
                   b[b.size() - 1] ^= 1;
                   return b;
                 },
                 PngSana, "png: invalid format: IEND: CRC error"},
        CasoDano{"PngCrcMaloEnUnChunkTrasLosDatos",
                 [] {
                   std::vector<uint8_t> b = InsertarChunk(PngAlta(false), "IEND", "tEXt", {'a', 0, 'b'});
                   b[FinDeChunk(b, PosicionChunk(b, "tEXt")) - 1] ^= 1;
                   return b;
                 },
                 PngSana, "png: invalid format: tEXt: CRC error"},
        CasoDano{"PngTipoDeChunkQueNoEsDeLetras",
                 [] {
                   std::vector<uint8_t> b = InsertarChunk(PngAlta(false), "IEND", "tEXt", {'a', 0, 'b'});
                   b[PosicionChunk(b, "tEXt") + 5] = '1';
                   return b;
                 },
                 PngSana, "png: invalid format: t[31]Xt: invalid chunk type"},
        CasoDano{"PngCortadoEnLosDatos",
                 [] {
                   std::vector<uint8_t> b = PngAlta(false);
                   b.resize(b.size() * 9 / 10);
                   return b;
                 },
                 PngSana, "unexpected EOF"},
        CasoDano{"PngSinIend",
                 [] {
                   std::vector<uint8_t> b = PngAlta(false);
                   b.resize(b.size() - 12);
                   return b;
                 },
                 PngSana, "unexpected EOF"},
        // Adam7: every pass before the last is needed; damage in the last
        // pass's rows below the page draws, in an earlier pass it fails.
        CasoDano{"PngAdam7CrcMaloEnElUltimoIdat",
                 [] {
                   std::vector<uint8_t> b = PngAlta(true);
                   b[FinDeChunk(b, UltimoChunk(b, "IDAT")) - 1] ^= 1;
                   return b;
                 },
                 PngSanaAdam7, "png: invalid format: IDAT: CRC error"},
        CasoDano{"PngAdam7DatosDelUltimoPaseDanadosConSuCrc",
                 [] {
                   std::vector<uint8_t> b = PngAlta(true);
                   const size_t o = UltimoChunk(b, "IDAT");
                   for (size_t i = 0; i < 16; ++i) b[o + 8 + i] = 0xFF;
                   return ArreglarCrcEn(b, o);
                 },
                 PngSanaAdam7, ""},
        CasoDano{"PngAdam7Adler32MaloConSuCrc", [] { return PngAdlerMalo(true); }, PngSanaAdam7, ""},
        CasoDano{"PngAdam7DatosDeUnPaseAnteriorDanadosConSuCrc",
                 [] {
                   std::vector<uint8_t> b = PngAlta(true);
                   const size_t o = ChunkEn(b, b.size() / 5);
                   for (size_t i = 0; i < 64; ++i) b[o + 8 + i] = 0xFF;
                   return ArreglarCrcEn(b, o);
                 },
                 PngSanaAdam7, "png: invalid format: bad adaptive filter value"},
        // JPEG of one scan: the markers are walked to the end of image.
        CasoDano{"JpegBitCambiado", [] { return JpegCambiado(0x10); }, JpegSana, ""},
        CasoDano{"JpegByteCambiado", [] { return JpegCambiado(0x5A); }, JpegSana, ""},
        CasoDano{"Jpeg63Ceros", [] { return JpegConCeros(63); }, JpegSana, ""},
        CasoDano{"Jpeg64Ceros", [] { return JpegConCeros(64); }, JpegSana,
                 "invalid JPEG format: Corrupt JPEG data: 64 zero bytes in a row"},
        CasoDano{"Jpeg4096Ceros", [] { return JpegConCeros(4096); }, JpegSana,
                 "invalid JPEG format: Corrupt JPEG data: 64 zero bytes in a row"},
        CasoDano{"JpegConUnReinicio", [] { return JpegConMarcador(0xFF, 0xD3); }, JpegSana, ""},
        CasoDano{"JpegConUnMarcadorQueNoExiste", [] { return JpegConMarcador(0xFF, 0x02); }, JpegSana,
                 "invalid JPEG format: Unsupported marker type 0x02"},
        CasoDano{"JpegConOtroEscaneo", [] { return JpegConMarcador(0xFF, 0xDA); }, JpegSana,
                 "invalid JPEG format: Didn't expect more than one scan"},
        CasoDano{"JpegConOtroInicio", [] { return JpegConMarcador(0xFF, 0xD8); }, JpegSana,
                 "invalid JPEG format: Invalid JPEG file structure: two SOI markers"},
        // An end of image among the data: what follows it is no picture.
        CasoDano{"JpegConUnFinDeImagenEnLosDatos", [] { return JpegConMarcador(0xFF, 0xD9); }, JpegSana,
                 "invalid JPEG format: Corrupt JPEG data: extraneous bytes after the end of image"},
        CasoDano{"JpegConBytesTrasElFin", [] { return ConCola(JpegAlta(false), {0, 0, 0, 0}); }, JpegSana,
                 "invalid JPEG format: Corrupt JPEG data: extraneous bytes after the end of image"},
        CasoDano{"JpegConUnFfTrasElFin", [] { return ConCola(JpegAlta(false), {0xFF}); }, JpegSana, "unexpected EOF"},
        // A camera's second picture, a phone's gain map: passed over unread.
        CasoDano{"JpegConOtraImagenTrasElFin", [] { return ConCola(JpegAlta(false), JpegPequeno()); }, JpegSana, ""},
        CasoDano{"JpegConElPrincipioDeOtraTrasElFin", [] { return ConCola(JpegAlta(false), {0xFF, 0xD8, 1}); },
                 JpegSana, ""},
        CasoDano{"JpegCortadoEnLosDatos",
                 [] {
                   std::vector<uint8_t> b = JpegAlta(false);
                   b.resize(b.size() - 300);
                   return b;
                 },
                 JpegSana, "unexpected EOF"},
        CasoDano{"JpegSinFinDeImagen",
                 [] {
                   std::vector<uint8_t> b = JpegAlta(false);
                   b.resize(b.size() - 2);
                   return b;
                 },
                 JpegSana, "unexpected EOF"},
        // A progressive JPEG is decoded whole, as every scan comes before
        // its first row.
        CasoDano{"JpegProgresivoConUnFinDeImagenEnElUltimoEscaneo",
                 [] {
                   std::vector<uint8_t> b = JpegAlta(true);
                   const size_t u = UltimoEscaneo(b);
                   const size_t m = u + (b.size() - u) * 9 / 10;
                   b[m] = 0xFF;
                   b[m + 1] = 0xD9;
                   return b;
                 },
                 JpegSanaProgresiva, "invalid JPEG format: Corrupt JPEG data: premature end of data segment"},
        CasoDano{"JpegProgresivoCortadoEnElUltimoEscaneo",
                 [] {
                   std::vector<uint8_t> b = JpegAlta(true);
                   b.resize(b.size() - 100);
                   return b;
                 },
                 JpegSanaProgresiva, "unexpected EOF"}),
    [](const ::testing::TestParamInfo<CasoDano>& i) { return std::string(i.param.nombre); });

// A flat region coded with tables made for the picture is a run of zero
// bits (no change of DC, end of block), so long runs of zero bytes: in
// such a scan they are content, not a gap, wherever they lie.
TEST(ZonaLisa, SusCerosNoSonUnHueco) {
  JpegPrueba j;
  j.ancho = kAltaAncho;
  j.alto = kAltaAlto;
  j.hLuma = j.vLuma = 2;
  j.optimizar = true;
  uint32_t s = 3;
  for (int y = 0; y < kAltaAlto; ++y)
    for (int x = 0; x < kAltaAncho * 3; ++x)
      j.muestras.push_back(static_cast<uint8_t>(y < 100 ? Azar(s) & 255 : 128));
  const std::vector<uint8_t> b = HacerJpegPrueba(j);
  const std::vector<uint8_t> ceros(RecorridoJpeg::kCeros, 0);
  ASSERT_NE(std::search(b.begin(), b.end(), ceros.begin(), ceros.end()), b.end());
  const Resultado<Imagen> entera = DecodificarImagen(b.data(), b.size());
  ASSERT_TRUE(entera) << entera.fallo().texto;
  Lienzo a = std::move(*NuevoLienzo(2480, 3508)), c = std::move(*NuevoLienzo(2480, 3508));
  DibujarImagenAnclada(a, *entera, 200, 1320, 0, 0);
  ASSERT_TRUE(DibujarImagenCodificada(c, b.data(), b.size(), 200, 1320, 0, 0));
  EXPECT_TRUE(Bytes(a) == Bytes(c));
  // The same file with the standard tables has no such run.
  j.optimizar = false;
  const std::vector<uint8_t> e = HacerJpegPrueba(j);
  EXPECT_EQ(std::search(e.begin(), e.end(), ceros.begin(), ceros.end()), e.end());
  // Nor with arithmetic coding, which draws the same.
  j.aritmetico = true;
  const std::vector<uint8_t> ar = HacerJpegPrueba(j);
  EXPECT_EQ(std::search(ar.begin(), ar.end(), ceros.begin(), ceros.end()), ar.end());
  Lienzo d = std::move(*NuevoLienzo(2480, 3508));
  ASSERT_TRUE(DibujarImagenCodificada(d, ar.data(), ar.size(), 200, 1320, 0, 0));
}

// Without a page every row is decoded: damage that no page shows still fails.
TEST(ComprobarImagen, SinPaginaDecodificaCadaFila) {
  std::vector<uint8_t> b = PngAlta(false);
  const size_t o = UltimoChunk(b, "IDAT");
  for (size_t i = 0; i < 16; ++i) b[o + 8 + i] = 0xFF;
  CarpetaTemporal t;
  EscribirFichero(t / "imagen", ArreglarCrcEn(b, o));
  const Resultado<void> r = ComprobarImagen(t / "imagen");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.fallo().texto.rfind("png: invalid format: ", 0), 0u) << r.fallo().texto;
  EXPECT_TRUE(ComprobarImagen(t / "imagen", 2480, 3508, 200, 1320, 0, 0));
  // Read to its end, the stream is checked against its Adler-32.
  EscribirFichero(t / "adler", PngAdlerMalo(false));
  const Resultado<void> adler = ComprobarImagen(t / "adler");
  ASSERT_FALSE(adler);
  EXPECT_EQ(adler.fallo().texto, "png: invalid format: IDAT: incorrect data check");
  EscribirFichero(t / "sana", PngAlta(false));
  EXPECT_TRUE(ComprobarImagen(t / "sana"));
}

}  // namespace
