// The PNG writer in process: round trips through an independent decoder, and
// the joining of deflate streams.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <random>
#include <zlib.h>

#include "apoyo/png.h"
#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"
#include "lienzo/union_deflate.h"

namespace {

// The same seed gives the same page, as the standard fixes mt19937's sequence. With `opaca` false
// nothing forces a translucent pixel: the 1x1 page relies on its seed for an alpha below 255, so a
// change in the draws can upset the colour type expected of it.
Lienzo PaginaAleatoria(int ancho, int alto, bool opaca, uint32_t semilla) {
  Resultado<Lienzo> l = NuevoLienzo(ancho, alto);
  EXPECT_TRUE(l.ok());
  std::mt19937 g(semilla);
  uint8_t* p = l->pixeles.datos();
  for (size_t i = 0; i < l->pixeles.bytes(); ++i) {
    // Runs of repeated values, so that the filters and matches have work.
    p[i] = (i % 4 == 3 && opaca) ? 255 : static_cast<uint8_t>(g() % 3 ? g() % 8 : g());
  }
  return std::move(*l);
}

struct Tamano {
  int ancho, alto;
  // GoogleTest finds this by argument-dependent lookup and prints a failing size as "7x1" instead
  // of its raw bytes.
  friend void PrintTo(const Tamano& t, std::ostream* os) { *os << t.ancho << "x" << t.alto; }
};

class IdaYVuelta : public ::testing::TestWithParam<Tamano> {};

TEST_P(IdaYVuelta, LibpngLeeExactamenteLaPagina) {
  const auto [ancho, alto] = GetParam();
  for (bool opaca : {true, false}) {
    const Lienzo l = PaginaAleatoria(ancho, alto, opaca, static_cast<uint32_t>(ancho * 1000 + alto));
    const PngLeido p = LeerPng(CodificarPng(l));
    ASSERT_TRUE(p.valido) << p.error;
    // PNG colour type 2 is RGB and 6 is RGBA: the alpha channel is stored only when some pixel
    // needs it.
    EXPECT_EQ(p.tipoColor, opaca ? 2 : 6);
    EXPECT_EQ(p.ancho, static_cast<uint32_t>(ancho));
    EXPECT_EQ(p.alto, static_cast<uint32_t>(alto));
    // Fatal on purpose: std::equal below takes its length from p.rgba alone and would run past the
    // page if that were longer.
    ASSERT_EQ(p.rgba.size(), l.pixeles.bytes());
    EXPECT_TRUE(std::equal(p.rgba.begin(), p.rgba.end(), l.pixeles.datos())) << "opaca " << opaca;
  }
}

// One row; fewer rows than bands; exactly as many; one more; a page whose
// rows do not divide evenly; rows of one pixel.
INSTANTIATE_TEST_SUITE_P(Tamanos, IdaYVuelta,
                         ::testing::Values(Tamano{1, 1}, Tamano{7, 1}, Tamano{1, 70}, Tamano{3, 63},
                                           Tamano{5, 64}, Tamano{9, 65}, Tamano{33, 200}, Tamano{301, 97}),
                         [](const ::testing::TestParamInfo<Tamano>& i) {
                           return std::to_string(i.param.ancho) + "x" + std::to_string(i.param.alto);
                         });

TEST(IdaYVuelta, UnSoloPixelTranslucidoHaceLaPaginaRGBA) {
  Lienzo l = PaginaAleatoria(50, 50, true, 7);
  // The last pixel, one step short of opaque: a scan for alpha that stopped early or rounded would
  // miss it.
  l.pixel(49, 49)[3] = 254;
  const PngLeido p = LeerPng(CodificarPng(l));
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_EQ(p.tipoColor, 6);
  EXPECT_EQ(p.En(49, 49).a, 254);
}

TEST(IdaYVuelta, LaMismaPaginaDaLosMismosBytes) {
  const Lienzo l = PaginaAleatoria(120, 300, true, 3);
  EXPECT_EQ(CodificarPng(l), CodificarPng(l));
}

// ---------------------------------------------------------------- joining

std::vector<uint8_t> Desinflar(const std::vector<uint8_t>& z, size_t esperado) {
  // One byte more than expected, so that a stream giving too much shows as a wrong size instead of
  // just filling the buffer.
  std::vector<uint8_t> salida(esperado + 1);
  z_stream s{};
  // Negative window bits mean raw deflate, with no zlib header or checksum, and 15 a window of 32
  // KiB.
  EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
  s.next_in = const_cast<uint8_t*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  s.next_out = salida.data();
  s.avail_out = static_cast<uInt>(salida.size());
  const int r = inflate(&s, Z_FINISH);
  EXPECT_EQ(r, Z_STREAM_END);
  EXPECT_EQ(s.avail_in, 0u);  // nothing after the end of the last stream
  salida.resize(s.total_out);
  inflateEnd(&s);
  return salida;
}

std::vector<uint8_t> Comprimir(libdeflate_compressor* c, const std::vector<uint8_t>& datos) {
  std::vector<uint8_t> z(libdeflate_deflate_compress_bound(c, datos.size()) + 5);
  const size_t m = libdeflate_deflate_compress(c, datos.data(), datos.size(), z.data(), z.size() - 5);
  EXPECT_GT(m, 0u);
  z.resize(m);
  return z;
}

TEST(QuitarFinal, TrozosUnidosSeLeenComoUnSoloFlujo) {
  // Level 6 streams end anywhere within a byte; level 0 (stored blocks) always
  // ends on a byte boundary, with no spare bits at all.
  std::mt19937 g(11);
  for (int nivel : {6, 0, 1, 12}) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(nivel);
    int crecio4 = 0, crecio5 = 0;
    for (int caso = 0; caso < 60; ++caso) {
      std::vector<uint8_t> a(1 + g() % 5000), b(1 + g() % 300);
      // Every third case draws from all 256 byte values and hardly compresses; the others use four
      // values and compress well.
      for (auto& v : a) v = static_cast<uint8_t>(g() % (caso % 3 ? 4 : 256));
      for (auto& v : b) v = static_cast<uint8_t>(g());
      std::vector<uint8_t> za = Comprimir(c, a);
      const size_t m = za.size();
      // QuitarFinal works in place and may lengthen the stream by up to 5 bytes, so the room is
      // added first and trimmed to its result afterwards.
      za.resize(m + 5);
      std::vector<uint8_t> trabajo(a.size());
      const size_t n = QuitarFinal(za.data(), m, a.size(), trabajo.data());
      // The growth is that of an empty stored block: 3 header bits, padding to a byte, then 4
      // bytes of lengths. With at least 3 spare bits in the last byte the header fits there and 4
      // bytes are added; otherwise 5.
      ASSERT_TRUE(n == m + 4 || n == m + 5) << n << " " << m;
      (n == m + 4 ? crecio4 : crecio5)++;
      za.resize(n);
      const std::vector<uint8_t> zb = Comprimir(c, b);
      // The second stream keeps its own final block, which is where Desinflar must find the end.
      za.insert(za.end(), zb.begin(), zb.end());
      std::vector<uint8_t> junto = a;
      junto.insert(junto.end(), b.begin(), b.end());
      ASSERT_EQ(Desinflar(za, junto.size()), junto) << "nivel " << nivel << " caso " << caso;
    }
    if (nivel == 0) {
      EXPECT_EQ(crecio4, 0);  // a byte boundary needs a new byte for the 3 bits
    }
    if (nivel == 6) {
      // The product is above zero only if both growths occurred in the 60 cases; 60 and 0 would
      // give 0 and leave one path untried.
      EXPECT_GT(crecio4 * crecio5, 0);
    }
    libdeflate_free_compressor(c);
  }
}

TEST(QuitarFinal, RechazaUnFlujoQueNoDaLosBytesEsperados) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> a(1000, 'x');
  std::vector<uint8_t> z = Comprimir(c, a);
  const size_t m = z.size();
  z.resize(m + 5);
  std::vector<uint8_t> trabajo(a.size() + 10);
  // The stream holds 1000 bytes and 1010 are asked for; `trabajo` has room for the larger figure.
  EXPECT_EQ(QuitarFinal(z.data(), m, a.size() + 10, trabajo.data()), 0u);
  // Here the size is right but the stream lacks its last byte, so its end cannot be reached.
  EXPECT_EQ(QuitarFinal(z.data(), m - 1, a.size(), trabajo.data()), 0u);
  libdeflate_free_compressor(c);
}

}  // namespace
