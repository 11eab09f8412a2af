// Decoding PNG pictures: every colour type and depth, Adam7, tRNS, the chunks
// that are passed over, checksums, cut files and the size limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "apoyo/azar.h"
#include "apoyo/fabrica_imagen.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/imagen.h"
#include "lienzo/lienzo.h"

namespace {

Resultado<Imagen> Decodificar(const std::vector<uint8_t>& b, const LimitesImagen& l = {}) {
  return DecodificarImagen(b.data(), b.size(), l);
}

std::string Texto(const Resultado<Imagen>& r) { return r ? std::string("(decoded)") : r.fallo().texto; }

// The samples of a decoded picture as numbers, in storage order.
std::vector<uint32_t> Muestras(const Imagen& img) {
  std::vector<uint32_t> v;
  const int b = BytesPorMuestra(img.tipo);
  for (int y = 0; y < img.alto; ++y) {
    const uint8_t* f = img.fila(y);
    for (size_t i = 0; i < img.paso; i += static_cast<size_t>(b)) {
      if (b == 1) {
        v.push_back(f[i]);
      } else {
        uint16_t s;
        std::memcpy(&s, f + i, 2);
        v.push_back(s);
      }
    }
  }
  return v;
}

struct CasoTipo {
  int tipoColor, bits;
  bool trns, adam7;
  Muestra esperada;
  friend void PrintTo(const CasoTipo& c, std::ostream* os) {
    *os << "tipo" << c.tipoColor << "_" << c.bits << "bits" << (c.trns ? "_tRNS" : "") << (c.adam7 ? "_Adam7" : "");
  }
};

// A 13 × 7 picture of random samples (odd sizes leave some Adam7 passes
// short or empty), with the tRNS value or palette opacities where asked; and
// the samples the decoder must give: grey below 8 bits × 255 / (2^bits − 1),
// palettes looked up, tRNS turned into an opacity channel.
struct Fixture {
  PngPrueba png;
  std::vector<uint32_t> esperadas;
};

Fixture Hacer(const CasoTipo& c) {
  Fixture f;
  PngPrueba& p = f.png;
  p.ancho = 13;
  p.alto = 7;
  p.tipoColor = c.tipoColor;
  p.bits = c.bits;
  p.adam7 = c.adam7;
  const int canales = CanalesPng(c.tipoColor);
  const uint32_t maximo = (1u << c.bits) - 1;
  uint32_t s = static_cast<uint32_t>(c.tipoColor * 100 + c.bits);
  const size_t entradas = c.tipoColor == 3 ? std::min<size_t>(1u << c.bits, 200) : 0;
  for (size_t i = 0; i < entradas; ++i)
    p.paleta.push_back({static_cast<uint8_t>(Azar(s)), static_cast<uint8_t>(Azar(s)), static_cast<uint8_t>(Azar(s))});
  if (c.trns && c.tipoColor == 3)
    for (size_t i = 0; i < entradas / 2 + 1; ++i) p.alfaPaleta.push_back(static_cast<uint8_t>(Azar(s)));
  for (size_t i = 0; i < size_t{p.ancho} * p.alto * static_cast<size_t>(canales); ++i)
    p.muestras.push_back(static_cast<uint16_t>(c.tipoColor == 3 ? Azar(s) % entradas : Azar(s) & maximo));
  if (c.trns && (c.tipoColor == 0 || c.tipoColor == 2)) {
    // The key is the first pixel's value; a second pixel is given it too.
    std::array<uint16_t, 3> clave{};
    for (int k = 0; k < canales; ++k) clave[static_cast<size_t>(k)] = p.muestras[static_cast<size_t>(k)];
    for (int k = 0; k < canales; ++k) p.muestras[static_cast<size_t>(5 * canales + k)] = clave[static_cast<size_t>(k)];
    p.clave = clave;
  }

  const uint32_t escala = c.bits < 8 ? 255 / maximo : 1;
  for (size_t px = 0; px < size_t{p.ancho} * p.alto; ++px) {
    const uint16_t* m = &p.muestras[px * static_cast<size_t>(canales)];
    if (c.tipoColor == 3) {
      for (uint8_t v : p.paleta[m[0]]) f.esperadas.push_back(v);
      if (c.trns) f.esperadas.push_back(m[0] < p.alfaPaleta.size() ? p.alfaPaleta[m[0]] : 255);
      continue;
    }
    for (int k = 0; k < canales; ++k) f.esperadas.push_back(m[k] * escala);
    if (p.clave) {
      bool igual = true;
      for (int k = 0; k < canales; ++k) igual = igual && m[k] == (*p.clave)[static_cast<size_t>(k)];
      f.esperadas.push_back(igual ? 0 : (c.bits == 16 ? 65535 : 255));
    }
  }
  return f;
}

class TiposPng : public ::testing::TestWithParam<CasoTipo> {};

TEST_P(TiposPng, MuestrasComoLasDioElFichero) {
  const CasoTipo& c = GetParam();
  const Fixture f = Hacer(c);
  const Resultado<Imagen> r = Decodificar(HacerPngPrueba(f.png));
  ASSERT_TRUE(r) << r.fallo().texto;
  EXPECT_EQ(r->ancho, 13);
  EXPECT_EQ(r->alto, 7);
  EXPECT_EQ(r->tipo, c.esperada);
  EXPECT_EQ(r->paso, size_t{13} * static_cast<size_t>(CanalesDe(c.esperada) * BytesPorMuestra(c.esperada)));
  EXPECT_EQ(Muestras(*r), f.esperadas);
}

std::vector<CasoTipo> TodosLosTipos() {
  std::vector<CasoTipo> v;
  for (bool adam7 : {false, true}) {
    for (int bits : {1, 2, 4, 8, 16}) {
      v.push_back({0, bits, false, adam7, bits == 16 ? Muestra::gris16 : Muestra::gris8});
      v.push_back({0, bits, true, adam7, bits == 16 ? Muestra::grisAlfa16 : Muestra::grisAlfa8});
      if (bits <= 8) {
        v.push_back({3, bits, false, adam7, Muestra::rgb8});
        v.push_back({3, bits, true, adam7, Muestra::rgba8});
      }
    }
    for (int bits : {8, 16}) {
      const bool b16 = bits == 16;
      v.push_back({2, bits, false, adam7, b16 ? Muestra::rgb16 : Muestra::rgb8});
      v.push_back({2, bits, true, adam7, b16 ? Muestra::rgba16 : Muestra::rgba8});
      v.push_back({4, bits, false, adam7, b16 ? Muestra::grisAlfa16 : Muestra::grisAlfa8});
      v.push_back({6, bits, false, adam7, b16 ? Muestra::rgba16 : Muestra::rgba8});
    }
  }
  return v;
}

INSTANTIATE_TEST_SUITE_P(Todos, TiposPng, ::testing::ValuesIn(TodosLosTipos()));

// The chunks besides IHDR, PLTE, tRNS, IDAT and IEND, known and unknown: a
// gamma of 0.1, chromaticities, a profile that is not one, text, a rotation
// in eXIf, a private chunk; before and after the image data.
struct ChunkExtra {
  const char* tipo;
  const char* antesDe;
  std::vector<uint8_t> datos;
};

const std::vector<ChunkExtra>& ChunksExtra() {
  static const std::vector<ChunkExtra> v = {
      {"gAMA", "PLTE", {0, 0, 0x27, 0x10}},
      {"cHRM", "PLTE", std::vector<uint8_t>(32, 7)},
      {"sRGB", "PLTE", {0}},
      {"iCCP", "PLTE", {'p', 0, 0, 1, 2, 3, 4, 5}},
      {"sBIT", "PLTE", {3, 3, 3}},
      {"pHYs", "IDAT", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}},
      {"bKGD", "IDAT", {0}},
      {"hIST", "IDAT", {0, 1}},
      {"tEXt", "IDAT", {'T', 'i', 't', 'l', 'e', 0, 'x'}},
      {"zTXt", "IDAT", {'k', 0, 0, 0xFF, 0xFF}},
      {"eXIf", "IDAT", {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0}},
      {"prIv", "IDAT", {1, 2, 3}},
      {"tIME", "IEND", {0x07, 0xE8, 1, 2, 3, 4, 5}},
      {"iTXt", "IEND", {'k', 0, 0, 0, 0, 0, 'v'}},
      {"laTe", "IEND", {9}},
  };
  return v;
}

// A small palette picture, so that PLTE is there to insert before.
PngPrueba PaletaPequena() {
  PngPrueba p;
  p.ancho = 3;
  p.alto = 2;
  p.tipoColor = 3;
  p.bits = 8;
  p.paleta = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  p.alfaPaleta = {128};
  p.muestras = {0, 1, 2, 2, 1, 0};
  return p;
}

std::vector<uint8_t> ConTodosLosExtra() {
  std::vector<uint8_t> png = HacerPngPrueba(PaletaPequena());
  for (const ChunkExtra& c : ChunksExtra()) png = InsertarChunk(png, c.antesDe, c.tipo, c.datos);
  return png;
}

TEST(ChunksPng, LosQueNoSeInterpretanNoCambianNada) {
  const Resultado<Imagen> solo = Decodificar(HacerPngPrueba(PaletaPequena()));
  const Resultado<Imagen> extra = Decodificar(ConTodosLosExtra());
  ASSERT_TRUE(solo) << solo.fallo().texto;
  ASSERT_TRUE(extra) << extra.fallo().texto;
  EXPECT_EQ(extra->tipo, Muestra::rgba8);
  EXPECT_EQ(Muestras(*extra), Muestras(*solo));
  EXPECT_EQ(Muestras(*extra), (std::vector<uint32_t>{255, 0, 0, 128, 0, 255, 0, 255, 0, 0, 255, 255,  //
                                                     0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 128}));
}

// Every chunk's checksum counts, wherever it is: the ones that are passed
// over, the ones after the image data and IEND itself.
TEST(ChunksPng, UnCrcMaloEnCualquierChunkEsFormatoInvalido) {
  const std::vector<uint8_t> png = ConTodosLosExtra();
  std::vector<std::string> tipos = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
  for (const ChunkExtra& c : ChunksExtra()) tipos.push_back(c.tipo);
  for (const std::string& t : tipos) {
    const Resultado<Imagen> r = Decodificar(RomperCrc(png, t));
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(r.fallo().texto, "png: invalid format: " + t + ": CRC error") << t;
  }
}

TEST(ChunksPng, UnChunkCriticoDesconocidoNoSeAdmite) {
  const std::vector<uint8_t> png = InsertarChunk(HacerPngPrueba(PaletaPequena()), "IDAT", "CRIT", {1});
  EXPECT_EQ(Texto(Decodificar(png)), "png: unsupported feature: CRIT: unhandled critical chunk");
}

// Cut anywhere after the signature, a PNG is "unexpected EOF"; before it,
// the content is no PNG at all.
TEST(CortesPng, CadaCorteEsFinInesperado) {
  const std::vector<uint8_t> png = HacerPngPrueba(PaletaPequena());
  for (size_t n = 0; n < png.size(); ++n) {
    const std::vector<uint8_t> corto(png.begin(), png.begin() + static_cast<long>(n));
    EXPECT_EQ(Texto(Decodificar(corto)), n < 8 ? "image: unknown format" : "unexpected EOF") << n;
  }
}

TEST(CortesPng, DatosComprimidosDanadosSonFormatoInvalido) {
  std::vector<uint8_t> png = HacerPngPrueba(PaletaPequena());
  const size_t idat = PosicionChunk(png, "IDAT");
  png[idat + 8] ^= 0x0F;  // the zlib header's first byte
  const std::string t = Texto(Decodificar(ArreglarCrc(png, "IDAT")));
  EXPECT_EQ(t.rfind("png: invalid format: IDAT: ", 0), 0u) << t;
}

// The zlib stream's Adler-32 (the last bytes of its only IDAT) wrong, every
// CRC right.
std::vector<uint8_t> AdlerMalo(std::vector<uint8_t> png) {
  const size_t o = UltimoChunk(png, "IDAT");
  EXPECT_EQ(o, PosicionChunk(png, "IDAT"));
  png[FinDeChunk(png, o) - 5] ^= 1;
  return ArreglarCrc(png, "IDAT");
}

// A picture read to the end of its stream is checked against the Adler-32:
// decoded whole, or drawn with its last row on the page. Left before the end
// (the page shows its top three rows only), the stream's end is never
// reached and the rest is walked for its CRCs: the picture draws, as the
// undamaged one does.
TEST(CortesPng, UnAdler32MaloSeVeSiSeLeeHastaElFin) {
  for (bool adam7 : {false, true}) {
    SCOPED_TRACE(adam7 ? "Adam7" : "not interlaced");
    const std::vector<uint8_t> sana = HacerPngPrueba(Hacer({2, 16, false, adam7, Muestra::rgb16}).png);
    const std::vector<uint8_t> png = AdlerMalo(sana);
    const std::string texto = "png: invalid format: IDAT: incorrect data check";
    EXPECT_EQ(Texto(Decodificar(png)), texto);
    for (int y : {0, 40}) {
      Lienzo pagina = std::move(*NuevoLienzo(61, 47));
      const Resultado<void> r = DibujarImagenCodificada(pagina, png.data(), png.size(), 9, y, 0, 0);
      ASSERT_FALSE(r) << y;
      EXPECT_EQ(r.fallo().texto, texto) << y;
    }
    Lienzo pagina = std::move(*NuevoLienzo(61, 47)), esperada = std::move(*NuevoLienzo(61, 47));
    ASSERT_TRUE(DibujarImagenCodificada(esperada, sana.data(), sana.size(), 9, 44, 0, 0));
    const Resultado<void> r = DibujarImagenCodificada(pagina, png.data(), png.size(), 9, 44, 0, 0);
    ASSERT_TRUE(r) << r.fallo().texto;
    EXPECT_TRUE(std::equal(pagina.pixeles.datos(), pagina.pixeles.datos() + pagina.pixeles.bytes(),
                           esperada.pixeles.datos()));
  }
}

// A whole stream that ends before the last row the page shows: "Not enough
// image data" when drawn, whether its Adler-32 is right or not, as the
// stream is left unchecked where the page shows not every row (a libpng that
// checks a stream's end all the same, Debian 13's, finds the wrong check
// value first); decoded whole, the wrong check value is what is found.
TEST(CortesPng, UnFlujoQueAcabaAntesDeLaPaginaNoBasta) {
  std::vector<uint8_t> filas(2 * (1 + 13 * 3), 7);  // two rows of 13 × 7 RGB, filter None
  filas[0] = filas[40] = 0;
  uLongf n = compressBound(filas.size());
  std::vector<uint8_t> z(n);
  ASSERT_EQ(compress(z.data(), &n, filas.data(), filas.size()), Z_OK);
  z.resize(n);
  for (bool adlerMalo : {false, true}) {
    SCOPED_TRACE(adlerMalo ? "Adler-32 wrong" : "Adler-32 right");
    std::vector<uint8_t> idat = z;
    if (adlerMalo) idat.back() ^= 1;
    const std::vector<uint8_t> png = Png(13, 7, 2, idat);
    Lienzo pagina = std::move(*NuevoLienzo(61, 47));
    const Resultado<void> r = DibujarImagenCodificada(pagina, png.data(), png.size(), 9, 44, 0, 0);
    ASSERT_FALSE(r);
    if (adlerMalo && r.fallo().texto == "png: invalid format: IDAT: incorrect data check") {
      SUCCEED() << "this libpng checks the stream's end";
    } else {
      EXPECT_EQ(r.fallo().texto, "png: invalid format: Not enough image data");
    }
    EXPECT_EQ(Texto(Decodificar(png)), adlerMalo ? "png: invalid format: IDAT: incorrect data check"
                                                 : "png: invalid format: Not enough image data");
  }
}

// A header alone, claiming a size.
std::vector<uint8_t> SoloCabecera(uint32_t ancho, uint32_t alto) {
  std::vector<uint8_t> png = CambiarTamanoPng(HacerPngPrueba(PaletaPequena()), ancho, alto);
  png.resize(PosicionChunk(png, "IHDR") + 25);
  return png;
}

TEST(LimitesPng, TamanosDeCabecera) {
  struct Fila {
    uint32_t ancho, alto;
    const char* texto;
  };
  for (const Fila& f : {
           Fila{30001, 1, "png: unsupported feature: picture too large (30001 × 1)"},
           Fila{1, 30001, "png: unsupported feature: picture too large (1 × 30001)"},
           Fila{10000, 10001, "png: unsupported feature: picture too large (10000 × 10001)"},
           Fila{0x7FFFFFFF, 0x7FFFFFFF, "png: unsupported feature: picture too large (2147483647 × 2147483647)"},
           // Within the limits: the data is missing, and nothing large was filled.
           Fila{30000, 3333, "unexpected EOF"},
           Fila{10000, 10000, "unexpected EOF"},
       }) {
    EXPECT_EQ(Texto(Decodificar(SoloCabecera(f.ancho, f.alto))), f.texto) << f.ancho << " × " << f.alto;
  }
  // Limits of one's own (the fuzz target's) are honoured the same way.
  EXPECT_EQ(Texto(Decodificar(SoloCabecera(64, 65), LimitesImagen{64, 64 * 64})),
            "png: unsupported feature: picture too large (64 × 65)");
}

TEST(LimitesPng, CabeceraNoValidaEsFormatoInvalido) {
  // Width 0 is no PNG; libpng's own words follow the prefix.
  const std::string t = Texto(Decodificar(SoloCabecera(0, 5)));
  EXPECT_EQ(t.rfind("png: invalid format: ", 0), 0u) << t;
}

}  // namespace
