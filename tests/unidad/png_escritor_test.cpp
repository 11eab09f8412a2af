// The PNG writer in process: round trips through an independent decoder on
// 1, 2 and 8 threads, the row filter against the plain definition, and the
// joining of deflate streams against zlib's own walk of their blocks.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <cstdio>
#include <cstring>
#include <grp.h>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include "apoyo/azar.h"
#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "lienzo/lienzo.h"
#include "base/cpu.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_filtro.h"
#include "lienzo/union_deflate.h"

namespace {

// Checks that the surface encodes to the same bytes on 1, 2 and 8 threads
// and that libpng, checking every CRC and the Adler-32, reads back exactly
// the surface. Gives the bytes.
std::vector<uint8_t> ComprobarIdaYVuelta(const Lienzo& l, bool opaca) {
  const std::vector<uint8_t> uno = CodificarPng(l, 1);
  EXPECT_EQ(CodificarPng(l, 2), uno);
  EXPECT_EQ(CodificarPng(l, 8), uno);
  const PngLeido p = LeerPng(uno);
  EXPECT_TRUE(p.valido) << p.error;
  EXPECT_EQ(p.tipoColor, opaca ? 2 : 6);
  EXPECT_EQ(p.ancho, static_cast<uint32_t>(l.ancho));
  EXPECT_EQ(p.alto, static_cast<uint32_t>(l.alto));
  EXPECT_EQ(p.chunks.size(), 2u + static_cast<size_t>(BandasPng(l.alto)));  // IHDR, an IDAT a band, IEND
  EXPECT_EQ(p.rgba.size(), l.pixeles.bytes());
  EXPECT_TRUE(p.rgba.size() == l.pixeles.bytes() && std::equal(p.rgba.begin(), p.rgba.end(), l.pixeles.datos()))
      << "opaca " << opaca;
  return uno;
}

struct Tamano {
  int ancho, alto;
  friend void PrintTo(const Tamano& t, std::ostream* os) { *os << t.ancho << "x" << t.alto; }
};

class IdaYVuelta : public ::testing::TestWithParam<Tamano> {};

TEST_P(IdaYVuelta, LibpngLeeExactamenteLaPaginaConCualquierNumeroDeHilos) {
  const auto [ancho, alto] = GetParam();
  for (bool opaca : {true, false})
    ComprobarIdaYVuelta(PaginaAleatoria(ancho, alto, opaca, static_cast<uint32_t>(ancho * 1000 + alto)), opaca);
}

// One row; fewer rows than bands (and than threads); exactly as many; one
// more; a page whose rows do not divide evenly; rows of one pixel.
INSTANTIATE_TEST_SUITE_P(Tamanos, IdaYVuelta,
                         ::testing::Values(Tamano{1, 1}, Tamano{7, 1}, Tamano{5, 3}, Tamano{1, 70}, Tamano{3, 127},
                                           Tamano{5, 128}, Tamano{9, 129}, Tamano{33, 300}, Tamano{301, 97}),
                         [](const ::testing::TestParamInfo<Tamano>& i) {
                           return std::to_string(i.param.ancho) + "x" + std::to_string(i.param.alto);
                         });

TEST(IdaYVuelta, UnSoloPixelTranslucidoHaceLaPaginaRGBA) {
  // Last pixel; and the first pixel of a run of repeated rows in the middle.
  for (int y : {49, 20}) {
    Lienzo l = PaginaAleatoria(50, 50, true, 7);
    l.pixel(y == 49 ? 49 : 0, y)[3] = 254;
    if (y == 20)
      for (int r = 21; r < 30; ++r) std::memcpy(l.fila(r), l.fila(20), l.paso());
    for (int hilos : {1, 8}) {
      const PngLeido p = LeerPng(CodificarPng(l, hilos));
      ASSERT_TRUE(p.valido) << p.error;
      EXPECT_EQ(p.tipoColor, 6);
      EXPECT_TRUE(std::equal(p.rgba.begin(), p.rgba.end(), l.pixeles.datos()));
    }
  }
}

// A whole cover: white page, band, bars, and a noisy picture where the
// picture goes; the threads share 128 bands of 27 or 28 rows.
TEST(IdaYVuelta, UnaPortadaEnteraEsIgualEnUnoDosYOchoHilos) {
  Lienzo l = std::move(*NuevoLienzo(2480, 3508));
  RellenarRectangulo(l, Color{255, 255, 255, 255}, 0, 0, 2480, 3508);
  RellenarRectangulo(l, Color{60, 92, 153, 255}, 0, 200, 2480, 920);
  RellenarRectangulo(l, Color{60, 92, 153, 255}, 60, 0, 2360, 20);
  RellenarRectangulo(l, Color{60, 92, 153, 255}, 60, 3488, 2360, 20);
  std::mt19937 g(5);
  for (int y = 1320; y < 3320; ++y)
    for (int x = 200; x < 2200; ++x) {
      uint8_t* p = l.pixel(x, y);
      p[0] = static_cast<uint8_t>(x / 7 + g() % 5);
      p[1] = static_cast<uint8_t>(y / 9 + g() % 3);
      p[2] = static_cast<uint8_t>((x + y) / 11);
    }
  ComprobarIdaYVuelta(l, true);
}

// Rows of noise make libdeflate store them: such a band's stream ends on a
// byte boundary, with no spare bits for the joining block's header. The page
// mixes those bands with flat ones.
TEST(IdaYVuelta, BandasQueAcabanSinBitsSobrantes) {
  constexpr int kAlto = 512;  // 4 rows a band
  Lienzo l = std::move(*NuevoLienzo(300, kAlto));
  RellenarRectangulo(l, Color{10, 20, 30, 255}, 0, 0, 300, kAlto);
  std::mt19937 g(9);
  for (int y = 0; y < kAlto; ++y)
    if ((y / 4) % 3 != 1)
      for (int x = 0; x < 300; ++x)
        for (int c = 0; c < 3; ++c) l.pixel(x, y)[c] = static_cast<uint8_t>(g());
  // The page has the edge case it is meant to show: some band compresses to
  // a stream that fills its last byte.
  const int bpp = BytesPorPixelPng(l);
  MemoriaFiltro memoria(300 * 3);
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  int sinSobrantes = 0;
  for (int k = 0; k < BandasPng(kAlto); ++k) {
    const int f0 = FilaInicialBanda(kAlto, k), f1 = FilaInicialBanda(kAlto, k + 1);
    std::vector<uint8_t> f(static_cast<size_t>(f1 - f0) * 901);
    FiltrarFilas(l, bpp, f0, f1, memoria, f.data());
    std::vector<uint8_t> z(libdeflate_deflate_compress_bound(c, f.size()));
    const size_t m = libdeflate_deflate_compress(c, f.data(), f.size(), z.data(), z.size());
    const std::optional<FinDeflate> fin = RecorrerDeflate(z.data(), m, f.size());
    ASSERT_TRUE(fin.has_value());
    sinSobrantes += fin->bitFin % 8 == 0;
  }
  libdeflate_free_compressor(c);
  EXPECT_GT(sinSobrantes, 10);
  ComprobarIdaYVuelta(l, true);
}

TEST(IdaYVuelta, LosHilosSeReparten) {
  EXPECT_GE(CpusDisponibles(), 1);
  // Asking for more threads than bands, or for the default, changes nothing.
  const Lienzo l = PaginaAleatoria(40, 10, true, 3);
  EXPECT_EQ(CodificarPng(l, 100), CodificarPng(l, 1));
  EXPECT_EQ(CodificarPng(l, 0), CodificarPng(l, 1));
}

// ---------------------------------------------------------------- filter

// The adaptive filter straight from its definition, one byte at a time.
std::vector<uint8_t> FiltrarComoSeDefine(const std::vector<uint8_t>& filas, size_t n, int bpp) {
  std::vector<uint8_t> salida;
  const size_t alto = filas.size() / n;
  for (size_t y = 0; y < alto; ++y) {
    const uint8_t* cur = &filas[y * n];
    auto ant = [&](size_t i) -> int { return y == 0 ? 0 : filas[(y - 1) * n + i]; };
    auto izq = [&](size_t i) -> int { return i < static_cast<size_t>(bpp) ? 0 : cur[i - bpp]; };
    auto diag = [&](size_t i) -> int { return i < static_cast<size_t>(bpp) ? 0 : ant(i - bpp); };
    std::vector<uint8_t> mejor;
    long mejorSuma = -1;
    for (int f = 0; f < 5; ++f) {
      std::vector<uint8_t> fila(1, static_cast<uint8_t>(f));
      long suma = 0;
      for (size_t i = 0; i < n; ++i) {
        const int a = izq(i), b = ant(i), c = diag(i);
        int pred = 0;
        if (f == 1) pred = a;
        if (f == 2) pred = b;
        if (f == 3) pred = (a + b) / 2;
        if (f == 4) {
          const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        }
        const uint8_t v = static_cast<uint8_t>(cur[i] - pred);
        fila.push_back(v);
        suma += v < 128 ? v : 256 - v;
      }
      if (mejorSuma < 0 || suma < mejorSuma) {
        mejorSuma = suma;
        mejor = fila;
      }
    }
    salida.insert(salida.end(), mejor.begin(), mejor.end());
  }
  return salida;
}

// The rows as the writer stores them.
std::vector<uint8_t> Empaquetadas(const Lienzo& l, int bpp) {
  std::vector<uint8_t> filas;
  for (int y = 0; y < l.alto; ++y)
    for (int x = 0; x < l.ancho; ++x) filas.insert(filas.end(), l.pixel(x, y), l.pixel(x, y) + bpp);
  return filas;
}

struct CasoFiltro {
  const char* nombre;
  int ancho, alto;
  bool opaca;
  void (*pintar)(Lienzo&, std::mt19937&);
  friend void PrintTo(const CasoFiltro& c, std::ostream* os) { *os << c.nombre; }
};

const CasoFiltro kCasosFiltro[] = {
    // Every row different: noise with runs, so each filter wins somewhere.
    {"ruido", 67, 40, false,
     [](Lienzo& l, std::mt19937& g) {
       for (size_t i = 0; i < l.pixeles.bytes(); ++i)
         l.pixeles.datos()[i] = static_cast<uint8_t>(g() % 4 ? (i / 4) % 64 + g() % 3 : g());
     }},
    {"ruido opaco", 67, 40, true,
     [](Lienzo& l, std::mt19937& g) {
       for (size_t i = 0; i < l.pixeles.bytes(); ++i)
         l.pixeles.datos()[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(g() % 4 ? i % 61 : g());
     }},
    // Repeated rows: zero rows (None), flat colour (Up), a repeated row after
    // a changed one, a first row of zeros (compared with the zero row above
    // the image, not with a repeat).
    {"filas repetidas", 50, 30, false,
     [](Lienzo& l, std::mt19937& g) {
       for (int y = 0; y < l.alto; ++y) {
         if (y >= 3 && y < 6) continue;  // rows 0-5 zero
         if (y % 5 == 0 || y == 6)
           for (size_t i = 0; i < l.paso(); ++i) l.fila(y)[i] = static_cast<uint8_t>(g());
         else
           std::memcpy(l.fila(y), l.fila(y - 1), l.paso());
       }
     }},
    {"filas repetidas opacas", 2480, 12, true,
     [](Lienzo& l, std::mt19937& g) {
       RellenarRectangulo(l, Color{255, 255, 255, 255}, 0, 0, l.ancho, l.alto);
       RellenarRectangulo(l, Color{60, 92, 153, 255}, 0, 4, l.ancho, 4);
       l.pixel(static_cast<int>(g() % 2480), 9)[1] = 7;  // one pixel breaks a run
     }},
    // A row of zeros repeated in an opaque page cannot happen (alpha is 255),
    // but black is zero in R, G, B: a repeated black row takes None.
    {"negro opaco", 30, 6, true,
     [](Lienzo& l, std::mt19937&) {
       RellenarRectangulo(l, Color{0, 0, 0, 255}, 0, 0, l.ancho, l.alto);
       RellenarRectangulo(l, Color{1, 0, 0, 255}, 0, 3, l.ancho, 1);
     }},
    // Rows narrower than a pixel's neighbourhood.
    {"un pixel", 1, 9, false,
     [](Lienzo& l, std::mt19937& g) {
       for (size_t i = 0; i < l.pixeles.bytes(); ++i) l.pixeles.datos()[i] = static_cast<uint8_t>(g() % 3);
     }},
};

class Filtro : public ::testing::TestWithParam<CasoFiltro> {};

TEST_P(Filtro, DaLoMismoQueLaDefinicionEnCadaTramoDeFilas) {
  const CasoFiltro& c = GetParam();
  Lienzo l = std::move(*NuevoLienzo(c.ancho, c.alto));
  std::mt19937 g(17);
  c.pintar(l, g);
  const int bpp = BytesPorPixelPng(l);
  ASSERT_EQ(bpp, c.opaca ? 3 : 4);
  const size_t n = static_cast<size_t>(c.ancho) * static_cast<size_t>(bpp);
  const std::vector<uint8_t> esperado = FiltrarComoSeDefine(Empaquetadas(l, bpp), n, bpp);
  EXPECT_EQ(FiltrarPagina(l), esperado);
  // The portable loops row by row (the page above may have taken a faster
  // kernel, and shortcuts).
  MemoriaFiltro memoria(n);
  const std::vector<uint8_t> filas = Empaquetadas(l, bpp), ceros(n, 0);
  std::vector<uint8_t> fila(n + 1);
  for (int y = 0; y < c.alto; ++y) {
    FiltrarFila(&filas[static_cast<size_t>(y) * n], y ? &filas[static_cast<size_t>(y - 1) * n] : ceros.data(), n, bpp,
                memoria, fila.data());
    EXPECT_TRUE(std::equal(fila.begin(), fila.end(), esperado.begin() + static_cast<std::ptrdiff_t>(y * (n + 1))))
        << "row " << y;
  }
  // The analysis in two pieces, as the writer's threads share it, tells the
  // repeated rows and the opacity; the filter then trusts it.
  std::vector<uint8_t> repetidas(static_cast<size_t>(c.alto), 7);
  const bool primera = AnalizarFilas(l, 0, c.alto / 2, repetidas.data());
  const bool opaca = AnalizarFilas(l, c.alto / 2, c.alto, repetidas.data()) && primera;
  EXPECT_EQ(opaca, c.opaca);
  for (int y = 0; y < c.alto; ++y)
    EXPECT_EQ(repetidas[static_cast<size_t>(y)],
              y > 0 && std::memcmp(l.fila(y), l.fila(y - 1), l.paso()) == 0 ? 1 : 0)
        << "row " << y;
  std::vector<uint8_t> todo(esperado.size());
  FiltrarFilas(l, bpp, 0, c.alto, memoria, todo.data(), repetidas.data());
  EXPECT_EQ(todo, esperado);
  // A range of rows that starts in the middle, as a band does.
  for (int f0 : {1, c.alto / 2, c.alto - 1}) {
    std::vector<uint8_t> tramo(static_cast<size_t>(c.alto - f0) * (n + 1));
    FiltrarFilas(l, bpp, f0, c.alto, memoria, tramo.data());
    EXPECT_TRUE(std::equal(tramo.begin(), tramo.end(), esperado.begin() + static_cast<std::ptrdiff_t>(f0 * (n + 1))))
        << "from row " << f0;
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, Filtro, ::testing::ValuesIn(kCasosFiltro),
                         [](const ::testing::TestParamInfo<CasoFiltro>& i) {
                           std::string s = i.param.nombre;
                           for (char& ch : s)
                             if (ch == ' ') ch = '_';
                           return s;
                         });

TEST(Filtro, UnaFilaRepetidaTomaNoneSiEsCeroYUpSiNo) {
  Lienzo l = std::move(*NuevoLienzo(9, 4));  // all zero
  RellenarRectangulo(l, Color{0, 0, 0, 1}, 0, 2, 9, 2);
  const std::vector<uint8_t> f = FiltrarPagina(l);
  const size_t fila = 1 + 9 * 4;
  ASSERT_EQ(f.size(), 4 * fila);
  EXPECT_EQ(f[0], 0);         // zero row: None
  EXPECT_EQ(f[fila], 0);      // repeated zero row: None
  EXPECT_EQ(f[3 * fila], 2);  // repeated non-zero row: Up
  for (int y : {0, 1, 3})
    for (size_t i = 1; i < fila; ++i) EXPECT_EQ(f[y * fila + i], 0) << y << " " << i;
}

// ---------------------------------------------------------------- joining

std::vector<uint8_t> Desinflar(const std::vector<uint8_t>& z, size_t esperado) {
  std::vector<uint8_t> salida(esperado + 1);
  z_stream s{};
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

// Where zlib's inflate, stopping at every block boundary, finds the final
// block's header and the stream's end (in bits), and whether the stream
// inflates to exactly `largo` bytes ending in its last byte.
std::optional<FinDeflate> BloquesSegunZlib(const std::vector<uint8_t>& z, size_t largo) {
  std::vector<uint8_t> salida(largo + 1);
  z_stream s{};
  inflateInit2(&s, -15);
  s.next_in = const_cast<uint8_t*>(z.data());
  s.avail_in = static_cast<uInt>(z.size());
  s.next_out = salida.data();
  s.avail_out = static_cast<uInt>(salida.size());
  size_t cabecera = 0, fin = 0;
  int r;
  bool acabo = false;
  while ((r = inflate(&s, Z_BLOCK)) == Z_OK) {
    if (!(s.data_type & 128)) continue;
    const size_t bit = 8 * static_cast<size_t>(s.next_in - z.data()) - static_cast<size_t>(s.data_type & 7);
    if (s.data_type & 64) {
      fin = bit;
      acabo = true;
    } else {
      cabecera = bit;
    }
  }
  const bool bien = r == Z_STREAM_END && acabo && s.avail_in == 0 && s.total_out == largo;
  inflateEnd(&s);
  if (!bien) return std::nullopt;
  return FinDeflate{cabecera, fin};
}

std::vector<uint8_t> Comprimir(libdeflate_compressor* c, const std::vector<uint8_t>& datos) {
  std::vector<uint8_t> z(libdeflate_deflate_compress_bound(c, datos.size()) + 5);
  const size_t m = libdeflate_deflate_compress(c, datos.data(), datos.size(), z.data(), z.size() - 5);
  EXPECT_GT(m, 0u);
  z.resize(m);
  return z;
}

// Data of the kinds libdeflate codes differently: noise (stored blocks), a
// few bytes (the fixed code), runs and repeats (dynamic codes, long matches),
// and enough of it for several blocks.
std::vector<uint8_t> Datos(std::mt19937& g, int caso) {
  std::vector<uint8_t> a;
  switch (caso % 5) {
    case 0: a.resize(1 + g() % 3000); for (auto& v : a) v = static_cast<uint8_t>(g()); break;
    case 1: a.resize(1 + g() % 40); for (auto& v : a) v = static_cast<uint8_t>(g() % 16); break;
    case 2: a.resize(1 + g() % 60000); for (auto& v : a) v = static_cast<uint8_t>(g() % 4); break;
    case 3: a.assign(1 + g() % 200000, static_cast<uint8_t>(g())); break;
    default:
      a.resize(300000 + g() % 400000);
      for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(g() % 8 ? (i * 7) % 251 : g());
  }
  return a;
}

TEST(RecorrerDeflate, EncuentraLoMismoQueZlib) {
  std::mt19937 g(23);
  for (int nivel : {0, 1, 6, 12}) {
    libdeflate_compressor* c = libdeflate_alloc_compressor(nivel);
    for (int caso = 0; caso < 25; ++caso) {
      const std::vector<uint8_t> a = Datos(g, caso);
      const std::vector<uint8_t> z = Comprimir(c, a);
      const std::optional<FinDeflate> zlib = BloquesSegunZlib(z, a.size());
      ASSERT_TRUE(zlib.has_value());
      const std::optional<FinDeflate> f = RecorrerDeflate(z.data(), z.size(), a.size());
      ASSERT_TRUE(f.has_value()) << "nivel " << nivel << " caso " << caso;
      EXPECT_EQ(f->bitUltimoBloque, zlib->bitUltimoBloque) << "nivel " << nivel << " caso " << caso;
      EXPECT_EQ(f->bitFin, zlib->bitFin) << "nivel " << nivel << " caso " << caso;
    }
    libdeflate_free_compressor(c);
  }
}

TEST(RecorrerDeflate, RechazaLoQueZlibRechaza) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::mt19937 g(31);
  for (int caso = 0; caso < 10; ++caso) {
    const std::vector<uint8_t> a = Datos(g, caso);
    const std::vector<uint8_t> z = Comprimir(c, a);
    // The wrong length, either way; a stream cut short; one with a byte
    // after its end; one with a bit flipped inside.
    EXPECT_FALSE(RecorrerDeflate(z.data(), z.size(), a.size() + 1).has_value());
    EXPECT_FALSE(RecorrerDeflate(z.data(), z.size(), a.size() - 1).has_value());
    EXPECT_FALSE(RecorrerDeflate(z.data(), z.size() - 1, a.size()).has_value());
    std::vector<uint8_t> largo = z;
    largo.push_back(0);
    EXPECT_FALSE(RecorrerDeflate(largo.data(), largo.size(), a.size()).has_value());
    for (int k = 0; k < 20; ++k) {
      std::vector<uint8_t> roto = z;
      roto[g() % roto.size()] ^= static_cast<uint8_t>(1u << (g() % 8));
      // Where zlib still reads the stream, the walk agrees with it; where
      // zlib refuses it, so does the walk (a flip may still leave a valid
      // stream of the same length: stored bytes, a literal's value).
      const std::optional<FinDeflate> zlib = BloquesSegunZlib(roto, a.size());
      const std::optional<FinDeflate> f = RecorrerDeflate(roto.data(), roto.size(), a.size());
      ASSERT_EQ(f.has_value(), zlib.has_value()) << "caso " << caso << " vuelta " << k;
      if (f) {
        EXPECT_EQ(f->bitUltimoBloque, zlib->bitUltimoBloque);
        EXPECT_EQ(f->bitFin, zlib->bitFin);
      }
    }
  }
  libdeflate_free_compressor(c);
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
      for (auto& v : a) v = static_cast<uint8_t>(g() % (caso % 3 ? 4 : 256));
      for (auto& v : b) v = static_cast<uint8_t>(g());
      std::vector<uint8_t> za = Comprimir(c, a);
      const size_t m = za.size();
      za.resize(m + 5);
      const size_t n = QuitarFinal(za.data(), m, a.size());
      ASSERT_TRUE(n == m + 4 || n == m + 5) << n << " " << m;
      (n == m + 4 ? crecio4 : crecio5)++;
      za.resize(n);
      const std::vector<uint8_t> zb = Comprimir(c, b);
      za.insert(za.end(), zb.begin(), zb.end());
      std::vector<uint8_t> junto = a;
      junto.insert(junto.end(), b.begin(), b.end());
      ASSERT_EQ(Desinflar(za, junto.size()), junto) << "nivel " << nivel << " caso " << caso;
    }
    if (nivel == 0) {
      EXPECT_EQ(crecio4, 0);  // a byte boundary needs a new byte for the 3 bits
    }
    if (nivel == 6) {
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
  const std::vector<uint8_t> antes = z;
  EXPECT_EQ(QuitarFinal(z.data(), m, a.size() + 10), 0u);
  EXPECT_EQ(QuitarFinal(z.data(), m - 1, a.size()), 0u);
  EXPECT_EQ(z, antes);  // a rejected stream is left as it was
  libdeflate_free_compressor(c);
}

// ---------------------------------------------------------------- hand-built streams

// Bits written as deflate reads them: header fields and extra bits lowest bit
// first, Huffman codes highest bit first.
class Flujo {
 public:
  Flujo& Campo(uint32_t v, int bits) {
    for (int i = 0; i < bits; ++i) Bit((v >> i) & 1);
    return *this;
  }
  Flujo& Codigo(uint32_t codigo, int largo) {
    for (int i = largo - 1; i >= 0; --i) Bit((codigo >> i) & 1);
    return *this;
  }
  // A literal or length of the fixed code.
  Flujo& Fijo(int s) {
    if (s < 144) return Codigo(0x30 + static_cast<uint32_t>(s), 8);
    if (s < 256) return Codigo(0x190 + static_cast<uint32_t>(s - 144), 9);
    if (s < 280) return Codigo(static_cast<uint32_t>(s - 256), 7);
    return Codigo(0xC0 + static_cast<uint32_t>(s - 280), 8);
  }
  Flujo& AlByte() {
    while (n_ % 8) Bit(0);
    return *this;
  }
  // A stored block's header (after its three bits and the padding), then its bytes.
  Flujo& Almacenado(const std::vector<uint8_t>& datos) {
    AlByte();
    const uint32_t largo = static_cast<uint32_t>(datos.size());
    Campo(largo, 16).Campo(~largo & 0xFFFF, 16);
    for (uint8_t v : datos) Campo(v, 8);
    return *this;
  }
  // A dynamic block's header: HLIT, HDIST and the code lengths of its two
  // codes, `lit` (257 to 287 of them: HLIT is written as given) and `dist`
  // (1 to 32), in the code-length code where 0, 1, 2 and 18 (a run of 11 to
  // 138 zeros) each take two bits.
  Flujo& Dinamico(bool final, const std::vector<uint8_t>& lit, const std::vector<uint8_t>& dist) {
    Campo(final, 1).Campo(2, 2);
    Campo(static_cast<uint32_t>(lit.size() - 257), 5).Campo(static_cast<uint32_t>(dist.size() - 1), 5);
    // The order of the code-length code's lengths; up to symbol 1, the 18th.
    const int orden[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    Campo(18 - 4, 4);
    for (int s : orden) Campo(s == 0 || s == 1 || s == 2 || s == 18 ? 2 : 0, 3);
    // Canonical codes: 0 → 00, 1 → 01, 2 → 10, 18 → 11.
    std::vector<uint8_t> largos = lit;
    largos.insert(largos.end(), dist.begin(), dist.end());
    for (size_t i = 0; i < largos.size();) {
      size_t ceros = 0;
      while (i + ceros < largos.size() && largos[i + ceros] == 0 && ceros < 138) ++ceros;
      if (ceros >= 11) {
        Codigo(3, 2).Campo(static_cast<uint32_t>(ceros - 11), 7);
        i += ceros;
      } else {
        Codigo(largos[i], 2);
        ++i;
      }
    }
    return *this;
  }
  size_t bits() const { return n_; }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  void Bit(uint32_t v) {
    if (n_ % 8 == 0) b_.push_back(0);
    b_.back() = static_cast<uint8_t>(b_.back() | (v << (n_ % 8)));
    ++n_;
  }
  std::vector<uint8_t> b_;
  size_t n_ = 0;
};

// Code lengths: `n` entries, all zero but the given ones.
std::vector<uint8_t> Largos(size_t n, std::initializer_list<std::pair<int, uint8_t>> dados) {
  std::vector<uint8_t> l(n, 0);
  for (const auto& [s, largo] : dados) l[static_cast<size_t>(s)] = largo;
  return l;
}

struct CasoFlujo {
  const char* nombre;
  Flujo flujo;
  size_t largo;   // the bytes it inflates to
  bool valido;    // what zlib says, checked too
  friend void PrintTo(const CasoFlujo& c, std::ostream* os) { *os << c.nombre; }
};

class FlujoAMano : public ::testing::TestWithParam<CasoFlujo> {};

// The walker gives what zlib's inflate finds: the same verdict, and for a
// valid stream the same final block header and end.
TEST_P(FlujoAMano, ElRecorridoDiceLoMismoQueZlib) {
  const CasoFlujo& c = GetParam();
  const std::vector<uint8_t>& z = c.flujo.bytes();
  const std::optional<FinDeflate> zlib = BloquesSegunZlib(z, c.largo);
  ASSERT_EQ(zlib.has_value(), c.valido);
  const std::optional<FinDeflate> f = RecorrerDeflate(z.data(), z.size(), c.largo);
  ASSERT_EQ(f.has_value(), c.valido);
  if (f) {
    EXPECT_EQ(f->bitUltimoBloque, zlib->bitUltimoBloque);
    EXPECT_EQ(f->bitFin, zlib->bitFin);
    EXPECT_EQ((f->bitFin + 7) / 8, z.size());
  }
}

// 'A' is literal 65; in the dynamic blocks below, 65 and the end of block (256)
// have one-bit codes 0 and 1 unless said otherwise.
INSTANTIATE_TEST_SUITE_P(
    Casos, FlujoAMano,
    ::testing::Values(
        // No distance code at all (HDIST 1, its length 0): literals only.
        CasoFlujo{"CodigoDeDistanciasVacio",
                  Flujo().Dinamico(true, Largos(257, {{65, 1}, {256, 1}}), {0}).Codigo(0, 1).Codigo(0, 1).Codigo(1, 1),
                  2, true},
        // One distance code of one bit (incomplete, allowed alone): 'A', then
        // length 3 (257, code 11) at distance 1 (code 0), end (code 10).
        CasoFlujo{"UnSoloCodigoDeDistanciaDeUnBit",
                  Flujo()
                      .Dinamico(true, Largos(258, {{65, 1}, {256, 2}, {257, 2}}), {1})
                      .Codigo(0, 1)
                      .Codigo(3, 2)
                      .Codigo(0, 1)
                      .Codigo(2, 2),
                  4, true},
        // A literal/length code of one one-bit code: the end of block alone.
        CasoFlujo{"UnSoloCodigoDeLiteralesDeUnBit", Flujo().Dinamico(true, Largos(257, {{256, 1}}), {0}).Codigo(0, 1),
                  0, true},
        // The largest counts there are, 286 and 30, pass; one more of either is refused.
        CasoFlujo{"HLIT286YHDIST30",
                  Flujo().Dinamico(true, Largos(286, {{65, 1}, {256, 1}}), std::vector<uint8_t>(30, 0)).Codigo(0, 1).Codigo(1, 1),
                  1, true},
        CasoFlujo{"HLIT287Rechazado",
                  Flujo().Dinamico(true, Largos(287, {{65, 1}, {256, 1}}), std::vector<uint8_t>(30, 0)).Codigo(0, 1).Codigo(1, 1),
                  1, false},
        CasoFlujo{"HDIST31Rechazado",
                  Flujo().Dinamico(true, Largos(286, {{65, 1}, {256, 1}}), std::vector<uint8_t>(31, 0)).Codigo(0, 1).Codigo(1, 1),
                  1, false},
        // A fixed block of 26 bits, then a final stored block: header at bit
        // 26, padding to bit 32, and the stream ends with its bytes.
        CasoFlujo{"AlmacenadoQueAcabaEnByte",
                  Flujo().Campo(0, 1).Campo(1, 2).Fijo('A').Fijo('B').Fijo(256).Campo(1, 1).Campo(0, 2).Almacenado({1, 2, 3}),
                  5, true},
        CasoFlujo{"AlmacenadoVacioAlFinal",
                  Flujo().Campo(0, 1).Campo(1, 2).Fijo('A').Fijo(256).Campo(1, 1).Campo(0, 2).Almacenado({}), 1, true},
        // A final fixed block of exactly 80 bits: 3 + 2 × 8 + 6 × 9 + 7.
        CasoFlujo{"BloqueFinalQueLlenaSuUltimoByte",
                  Flujo().Campo(1, 1).Campo(1, 2).Fijo('A').Fijo('B').Fijo(200).Fijo(201).Fijo(202).Fijo(203).Fijo(204).Fijo(
                      205).Fijo(256),
                  8, true},
        // A distance past the start of the data.
        CasoFlujo{"DistanciaAntesDelPrincipio",
                  Flujo().Dinamico(true, Largos(258, {{65, 1}, {256, 2}, {257, 2}}), {1}).Codigo(3, 2).Codigo(0, 1).Codigo(2, 2),
                  3, false}),
    [](const ::testing::TestParamInfo<CasoFlujo>& i) { return std::string(i.param.nombre); });

// The block that fills its last byte ends at bit 80 with no padding; a zero
// byte after it is refused.
TEST(FlujoAMano, ElUltimoByteLlenoNoDejaRelleno) {
  Flujo f;
  f.Campo(1, 1).Campo(1, 2).Fijo('A').Fijo('B');
  for (int s = 200; s < 206; ++s) f.Fijo(s);
  f.Fijo(256);
  ASSERT_EQ(f.bits(), 80u);
  const std::optional<FinDeflate> fin = RecorrerDeflate(f.bytes().data(), f.bytes().size(), 8);
  ASSERT_TRUE(fin.has_value());
  EXPECT_EQ(fin->bitUltimoBloque, 0u);
  EXPECT_EQ(fin->bitFin, 80u);
  std::vector<uint8_t> mas = f.bytes();
  mas.push_back(0);
  EXPECT_FALSE(RecorrerDeflate(mas.data(), mas.size(), 8).has_value());
}

// ---------------------------------------------------------------- the say-so

// GuardarPng with a say-so that may refuse: the say-so is asked once; when
// it refuses, its failure is the writer's, whatever the writer met, and
// nothing at the path (or behind a link) is changed, no temporary left; a
// file written in place is still whole when the say-so is asked.
struct CasoConforme {
  const char* nombre;
  void (*preparar)(const CarpetaTemporal&);
  bool dice;                // the say-so's answer
  const char* fallo;        // GuardarPng's failure; nullptr when written
  const char* donde;        // the file that holds the older content, or the new one
  bool sinRoot = false;  // needs modes that bind: as root, run as the user nobody
  friend void PrintTo(const CasoConforme& c, std::ostream* os) { *os << c.nombre; }
};

const std::string kAntes = "older";
constexpr const char* kNo = "the picture failed";

std::set<std::string> Nombres(const CarpetaTemporal& c) {
  std::set<std::string> s;
  for (const auto& e : std::filesystem::directory_iterator(c.ruta())) s.insert(e.path().filename().string());
  return s;
}

class Conforme : public ::testing::TestWithParam<CasoConforme> {};

void ComprobarConforme(const CasoConforme& c) {
  CarpetaTemporal t;
  c.preparar(t);
  const std::set<std::string> antes = Nombres(t);
  Lienzo l = PaginaAleatoria(40, 30, true, 7);
  int preguntas = 0;
  std::string alPreguntar;
  char aqui[4096];
  ASSERT_NE(getcwd(aqui, sizeof aqui), nullptr);
  ASSERT_EQ(chdir(t.ruta().c_str()), 0);
  const Resultado<void> r = GuardarPng("brenilla.png", l, 2, [&]() -> Resultado<void> {
    ++preguntas;
    std::error_code ec;
    if (std::filesystem::is_regular_file(t / c.donde, ec)) {
      const std::vector<uint8_t> b = LeerBytes(t / c.donde);
      alPreguntar.assign(b.begin(), b.end());
    }
    if (!c.dice) return Fallo{kNo};
    return {};
  });
  ASSERT_EQ(chdir(aqui), 0);
  EXPECT_EQ(preguntas, 1);
  if (c.fallo) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto, c.fallo);
  } else {
    ASSERT_TRUE(r) << r.fallo().texto;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(t / c.donde, ec)) return;  // a device, a folder
  const std::vector<uint8_t> b = LeerBytes(t / c.donde);
  if (r) {
    EXPECT_EQ(b, CodificarPng(l, 1));
  } else {
    EXPECT_EQ(std::string(b.begin(), b.end()), kAntes);
    EXPECT_EQ(alPreguntar, kAntes);
    EXPECT_EQ(Nombres(t), antes);
  }
}

TEST_P(Conforme, SeLePreguntaUnaVezYSuNoDejaTodoComoEstaba) {
  const CasoConforme& c = GetParam();
  if (!c.sinRoot || geteuid() != 0) {
    ComprobarConforme(c);
    return;
  }
  // Root writes anyway: the case runs in a child that is the user nobody
  // (uid and gid 65534), whom the modes bind, from its folder on.
  std::fflush(stdout);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // From "/": the folder the tests run in may be one nobody cannot enter
    // (a checkout under /root).
    if (chdir("/") != 0 || setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(125);
    ComprobarConforme(c);
    std::fflush(stdout);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  ASSERT_TRUE(WIFEXITED(st)) << "the child ended by signal " << WTERMSIG(st);
  EXPECT_NE(WEXITSTATUS(st), 125) << "cannot become the user nobody";
  EXPECT_EQ(WEXITSTATUS(st), 0) << "the case failed as the user nobody (its failures above)";
}

void Vieja(const CarpetaTemporal& t) { EscribirFichero(t / "brenilla.png", kAntes); }
void Enlazada(const CarpetaTemporal& t) {
  EscribirFichero(t / "otra.png", kAntes);
  std::filesystem::create_symlink("otra.png", t / "brenilla.png");
}
void ALleno(const CarpetaTemporal& t) { std::filesystem::create_symlink("/dev/full", t / "brenilla.png"); }
void EnCarpetaCerrada(const CarpetaTemporal& t) {
  Vieja(t);
  chmod(t.ruta().c_str(), 0555);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Conforme,
    ::testing::Values(CasoConforme{"NuevaSi", [](const CarpetaTemporal&) {}, true, nullptr, "brenilla.png"},
                      CasoConforme{"NuevaNo", [](const CarpetaTemporal&) {}, false, kNo, "brenilla.png"},
                      CasoConforme{"ViejaSi", Vieja, true, nullptr, "brenilla.png"},
                      CasoConforme{"ViejaNo", Vieja, false, kNo, "brenilla.png"},
                      CasoConforme{"EnlazadaSi", Enlazada, true, nullptr, "otra.png"},
                      CasoConforme{"EnlazadaNo", Enlazada, false, kNo, "otra.png"},
                      // A folder that takes no temporary: the older file is written in place.
                      CasoConforme{"EnSuSitioNo", EnCarpetaCerrada, false, kNo, "brenilla.png", true},
                      CasoConforme{"EnSuSitioSi", EnCarpetaCerrada, true, nullptr, "brenilla.png", true},
                      // The writer fails too: the say-so's failure comes first.
                      CasoConforme{"SinSitioNo", ALleno, false, kNo, "brenilla.png"},
                      CasoConforme{"SinSitioSi", ALleno, true, "write brenilla.png: no space left on device",
                                   "brenilla.png"},
                      CasoConforme{"CarpetaNo",
                                   [](const CarpetaTemporal& t) { std::filesystem::create_directory(t / "brenilla.png"); },
                                   false, kNo, "brenilla.png"},
                      CasoConforme{"CarpetaSi",
                                   [](const CarpetaTemporal& t) { std::filesystem::create_directory(t / "brenilla.png"); },
                                   true, "open brenilla.png: is a directory", "brenilla.png"}),
    [](const ::testing::TestParamInfo<CasoConforme>& i) { return std::string(i.param.nombre); });

}  // namespace
