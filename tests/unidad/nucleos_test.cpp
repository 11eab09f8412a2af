// The fast kernels against their portable twins: the switch that turns them
// off, and the same bytes from both for the row filter, the PNG file and the
// drawing of opaque RGB rows, at every page address the copy may meet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apoyo/azar.h"
#include "apoyo/nucleos.h"
#include "base/cpu.h"
#include "lienzo/imagen.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_filtro.h"

namespace {

// Sets the switch for its lifetime, then puts it back as it was.
class Nucleos {
 public:
  explicit Nucleos(bool portables) : antes_(NucleosPortablesForzados()) { ForzarNucleosPortables(portables); }
  ~Nucleos() { ForzarNucleosPortables(antes_); }
  Nucleos(const Nucleos&) = delete;
  Nucleos& operator=(const Nucleos&) = delete;

 private:
  bool antes_;
};

// What `f` gives with the fast kernels and with the portable ones.
template <class F>
auto ConUnosYOtros(F f) {
  Nucleos rapidos(false);
  auto r = f();
  Nucleos portables(true);
  return std::pair(std::move(r), f());
}

// Whether this processor has both kinds of fast kernel, asked with the switch off.
bool HayNucleosRapidos() {
  Nucleos rapidos(false);
  return ConAvx2() && ConSsse3();
}

TEST(Nucleos, ElInterruptorLosApagaYLosDevuelve) {
  const char* e = std::getenv("BRENILLA_NUCLEOS_PORTABLES");
  EXPECT_EQ(NucleosPortablesForzados(), e && std::string(e) == "1");
  {
    Nucleos portables(true);
    EXPECT_FALSE(ConAvx2());
    EXPECT_FALSE(ConSsse3());
  }
  EXPECT_EQ(NucleosPortablesForzados(), e && std::string(e) == "1");
  if (!HayNucleosRapidos()) GTEST_SKIP() << "this processor has no AVX2 or no SSSE3";
  Nucleos rapidos(false);
  EXPECT_TRUE(ConAvx2());
  EXPECT_TRUE(ConSsse3());
}

// Widths either side of the AVX2 kernel's 32-byte steps, at 3 and 4 bytes a pixel.
TEST(Nucleos, FiltroYFicheroIgualesConUnosYOtros) {
  if (!HayNucleosRapidos()) GTEST_SKIP() << "this processor has no AVX2 or no SSSE3";
  for (bool opaca : {true, false}) {
    for (int ancho : {1, 2, 7, 10, 11, 12, 33, 64, 300}) {
      const Lienzo l = PaginaAleatoria(ancho, 9, opaca, static_cast<uint32_t>(ancho));
      const auto [filtroRapido, filtroPortable] = ConUnosYOtros([&] { return FiltrarPagina(l); });
      EXPECT_EQ(filtroRapido, filtroPortable) << ancho << (opaca ? " opaque" : " translucent");
      const auto [pngRapido, pngPortable] = ConUnosYOtros([&] { return CodificarPng(l, 2); });
      EXPECT_FALSE(pngRapido.empty());
      EXPECT_EQ(pngRapido, pngPortable) << ancho << (opaca ? " opaque" : " translucent");
    }
  }
}

// The plain definition: each RGB pixel with opacity 255.
std::vector<uint8_t> ComoSeDefine(const std::vector<uint8_t>& rgb, size_t n) {
  std::vector<uint8_t> d;
  for (size_t i = 0; i < n; ++i) d.insert(d.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
  return d;
}

// Every start address modulo 16 (a surface gives only multiples of 4; the
// others take the fallback for a page not laid out in whole pixels) and every
// length up to a few SSSE3 steps, with the fast kernels and without. The
// bytes around the row stay as they were.
TEST(Nucleos, CopiaDeFilasRgbEnCualquierDireccion) {
  uint32_t s = 7;
  std::vector<uint8_t> rgb(3 * 40);
  for (uint8_t& v : rgb) v = static_cast<uint8_t>(Azar(s));
  for (bool portables : {false, true}) {
    Nucleos interruptor(portables);
    for (size_t desfase = 0; desfase < 16; ++desfase) {
      for (size_t n = 0; n <= 40; ++n) {
        alignas(16) uint8_t pagina[16 + 4 * 40 + 16];
        std::memset(pagina, 0xA5, sizeof pagina);
        CopiarFilaRgb(pagina + desfase, rgb.data(), n);
        const std::vector<uint8_t> esperado = ComoSeDefine(rgb, n);
        ASSERT_EQ(std::vector<uint8_t>(pagina + desfase, pagina + desfase + 4 * n), esperado)
            << "offset " << desfase << ", " << n << " pixels" << (portables ? ", portable" : "");
        for (size_t i = 0; i < sizeof pagina; ++i) {
          if (i < desfase || i >= desfase + 4 * n) {
            ASSERT_EQ(pagina[i], 0xA5) << i;
          }
        }
      }
    }
  }
}

// A whole opaque RGB picture drawn at each column offset: the same page both ways.
TEST(Nucleos, DibujoRgbIgualConUnosYOtros) {
  if (!HayNucleosRapidos()) GTEST_SKIP() << "this processor has no AVX2 or no SSSE3";
  Imagen img = std::move(*NuevaImagen(45, 6, Muestra::rgb8));
  uint32_t s = 11;
  for (int y = 0; y < img.alto; ++y)
    for (size_t i = 0; i < img.paso; ++i) img.fila(y)[i] = static_cast<uint8_t>(Azar(s));
  for (int x = 0; x < 5; ++x) {
    const auto [rapida, portable] = ConUnosYOtros([&] {
      Lienzo l = std::move(*NuevoLienzo(60, 8));
      DibujarImagenAnclada(l, img, x, 1, 0, 0);
      return std::vector<uint8_t>(l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes());
    });
    EXPECT_EQ(rapida, portable) << x;
    EXPECT_EQ(rapida[4 * (60 + x) + 3], 255) << x;  // the picture's first pixel, opaque
  }
}

}  // namespace
