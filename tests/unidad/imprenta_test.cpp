// brenilla-imprenta's parts in process: the image stream is the PNG's own
// compressed data, the CMYK conversion is LittleCMS's transform pixel for
// pixel whatever it skips, the boxes lie where the press wants them, and the
// metadata's text is valid.
#include <gtest/gtest.h>

#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <expat.h>
#include <lcms2.h>
#include <set>
#include <string>
#include <vector>
#include <zlib.h>

#include "apoyo/azar.h"
#include "apoyo/perfil_cmyk.h"
#include "apoyo/png.h"
#include "base/bytes.h"
#include "imprenta/color.h"
#include "imprenta/documento.h"
#include "imprenta/flujo.h"
#include "imprenta/geometria.h"
#include "imprenta/lcms.h"
#include "imprenta/metadatos.h"
#include "imprenta/opciones_pdf.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_taller.h"

namespace {

// The image data of a PNG file: its IDAT chunks' data, joined.
std::vector<uint8_t> DatosIdat(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> z;
  for (size_t i = 8; i + 8 <= png.size();) {
    const uint32_t n = LeerBE32(&png[i]);
    if (std::memcmp(&png[i + 4], "IDAT", 4) == 0) z.insert(z.end(), png.begin() + static_cast<long>(i) + 8,
                                                           png.begin() + static_cast<long>(i) + 8 + n);
    i += 12 + n;
  }
  return z;
}

void Chunk(std::vector<uint8_t>& png, const char* tipo, const std::vector<uint8_t>& datos) {
  uint8_t cab[8];
  PonerBE32(cab, static_cast<uint32_t>(datos.size()));
  std::memcpy(cab + 4, tipo, 4);
  png.insert(png.end(), cab, cab + 8);
  png.insert(png.end(), datos.begin(), datos.end());
  uLong crc = crc32(0, cab + 4, 4);
  crc = crc32(crc, datos.data(), static_cast<uInt>(datos.size()));
  uint8_t cola[4];
  PonerBE32(cola, static_cast<uint32_t>(crc));
  png.insert(png.end(), cola, cola + 4);
}

// The stream wrapped as the one IDAT of a PNG of colour type `tipo`, for
// libpng to decode independently of the writer.
std::vector<uint8_t> PngDeFlujo(int ancho, int alto, uint8_t tipo, const std::vector<uint8_t>& z) {
  std::vector<uint8_t> png(kFirmaPng, kFirmaPng + 8);
  std::vector<uint8_t> ihdr(13, 0);
  PonerBE32(&ihdr[0], static_cast<uint32_t>(ancho));
  PonerBE32(&ihdr[4], static_cast<uint32_t>(alto));
  ihdr[8] = 8;
  ihdr[9] = tipo;
  Chunk(png, "IHDR", ihdr);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

struct CasoFlujo {
  const char* nombre;
  int ancho, alto, hilos;
  bool soltar;
};

class Flujo : public ::testing::TestWithParam<CasoFlujo> {};

// Three samples a pixel: at the PNG's level the PNG writer's IDAT data byte
// for byte, whatever the threads and whether the rows' memory is given back
// on the way; at the PDF's, the same rows for libpng.
TEST_P(Flujo, RgbEsElIdatDelPng) {
  const CasoFlujo& c = GetParam();
  Lienzo l = PaginaAleatoria(c.ancho, c.alto, true, 7);
  const std::vector<uint8_t> idat = DatosIdat(CodificarPng(l, 1));
  const std::vector<uint8_t> antes(l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes());
  Resultado<FlujoImagen> f = ComprimirRaster(l, 3, c.hilos, "x.pdf", c.soltar, kNivelPng);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f->colores, 3);
  EXPECT_TRUE(f->bytes == idat) << f->bytes.size() << " bytes against " << idat.size();
  // The PDF's own level: other bytes, a header zlib checks, the same rows.
  std::memcpy(l.pixeles.datos(), antes.data(), antes.size());
  Resultado<FlujoImagen> pdf = ComprimirRaster(l, 3, c.hilos, "x.pdf", c.soltar, kNivelPdf);
  ASSERT_TRUE(pdf.ok());
  EXPECT_FALSE(pdf->bytes == idat);
  EXPECT_EQ(pdf->bytes[1], 0x5E);
  const PngLeido p = LeerPng(PngDeFlujo(c.ancho, c.alto, 2, pdf->bytes));
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_TRUE(p.rgba == antes);
}

// Four samples a pixel as they stand, the alpha of a page that is not opaque
// among them: libpng decodes the stream back to the surface's bytes.
TEST_P(Flujo, CuatroMuestrasTalCual) {
  const CasoFlujo& c = GetParam();
  Lienzo l = PaginaAleatoria(c.ancho, c.alto, false, 11);
  const std::vector<uint8_t> antes(l.pixeles.datos(), l.pixeles.datos() + l.pixeles.bytes());
  Resultado<FlujoImagen> f = ComprimirRaster(l, 4, c.hilos, "x.pdf", c.soltar);
  ASSERT_TRUE(f.ok());
  const PngLeido p = LeerPng(PngDeFlujo(c.ancho, c.alto, 6, f->bytes));
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_TRUE(p.rgba == antes);
}

INSTANTIATE_TEST_SUITE_P(Tabla, Flujo,
                         ::testing::Values(CasoFlujo{"UnHilo", 301, 517, 1, false},
                                           CasoFlujo{"CuatroHilosSoltando", 301, 517, 4, true},
                                           // One band a row: each band lets go of the row two above.
                                           CasoFlujo{"MenosFilasQueBandasSoltando", 2100, 60, 3, true},
                                           CasoFlujo{"TodasLasCpusSoltando", 997, 1203, 0, true}),
                         [](const ::testing::TestParamInfo<CasoFlujo>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- CMYK

struct CasoCmyk {
  const char* nombre;
  Intento intento;
  int hilos;
};

class Conversion : public ::testing::TestWithParam<CasoCmyk> {};

// Runs of equal pixels and rows that repeat the one above are converted once
// and copied: the page must still be what the transform gives every pixel.
TEST_P(Conversion, CadaPixelComoLaTransformacion) {
  const CasoCmyk& c = GetParam();
  const std::vector<uint8_t> icc = PerfilCmykDePrueba();
  Resultado<PerfilCmyk> perfil = ComprobarPerfilCmyk(icc, "prueba.icc");
  ASSERT_TRUE(perfil.ok()) << perfil.fallo().texto;
  EXPECT_EQ(perfil->descripcion, "Prueba CMYK");
  Lienzo l = PaginaAleatoria(613, 211, true, 3);
  // Short runs, runs at the row's end, a row of one colour.
  for (int x = 0; x < l.ancho; ++x) std::memcpy(l.pixel(x, 5), l.pixel(x / 3, 4), 4);
  for (int x = 0; x < l.ancho; ++x) std::memcpy(l.pixel(x, 9), l.pixel(0, 8), 4);
  std::vector<uint8_t> esperado(l.pixeles.bytes());
  cmsHPROFILE s = cmsCreate_sRGBProfile(), d = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
  cmsHTRANSFORM t = cmsCreateTransform(s, TYPE_RGBA_8, d, TYPE_CMYK_8, static_cast<cmsUInt32Number>(c.intento),
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  ASSERT_TRUE(t);
  cmsDoTransform(t, l.pixeles.datos(), esperado.data(), static_cast<cmsUInt32Number>(l.ancho * l.alto));
  cmsDeleteTransform(t);
  cmsCloseProfile(s);
  cmsCloseProfile(d);

  ConversionCmyk conv(std::move(*perfil), c.intento);
  ASSERT_TRUE(conv.Convertir(l, c.hilos).ok());
  for (int y = 0; y < l.alto; ++y)
    ASSERT_EQ(std::memcmp(l.fila(y), esperado.data() + static_cast<size_t>(y) * l.paso(), l.paso()), 0) << "row " << y;
}

INSTANTIATE_TEST_SUITE_P(Tabla, Conversion,
                         ::testing::Values(CasoCmyk{"RelativoUnHilo", Intento::relativo, 1},
                                           CasoCmyk{"RelativoCincoHilos", Intento::relativo, 5},
                                           CasoCmyk{"PerceptualTodasLasCpus", Intento::perceptual, 0},
                                           CasoCmyk{"AbsolutoDosHilos", Intento::absoluto, 2}),
                         [](const ::testing::TestParamInfo<CasoCmyk>& i) { return std::string(i.param.nombre); });

TEST(Conversion, NombresDeLosIntentos) {
  EXPECT_EQ(IntentoDeNombre("perceptual"), Intento::perceptual);
  EXPECT_EQ(IntentoDeNombre("relativo"), Intento::relativo);
  EXPECT_EQ(IntentoDeNombre("saturacion"), Intento::saturacion);
  EXPECT_EQ(IntentoDeNombre("absoluto"), Intento::absoluto);
  EXPECT_EQ(IntentoDeNombre("Relativo"), std::nullopt);
  EXPECT_EQ(IntentoDeNombre("saturación"), std::nullopt);
  EXPECT_EQ(IntentoDeNombre(""), std::nullopt);
}

// The sRGB profile the RGB page is tagged with is one LittleCMS reads back
// as an RGB display profile.
TEST(Conversion, PerfilSrgbLegible) {
  const std::vector<uint8_t> p = PerfilSrgb();
  ASSERT_GT(p.size(), 128u);
  EXPECT_EQ(p, PerfilSrgb());
  cmsHPROFILE h = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
  ASSERT_TRUE(h);
  EXPECT_EQ(cmsGetColorSpace(h), cmsSigRgbData);
  EXPECT_EQ(cmsGetDeviceClass(h), cmsSigDisplayClass);
  cmsCloseProfile(h);
}

// A damaged profile is refused with LittleCMS's own reason after the
// program's words (the file cut inside its header, a wrong signature, a tag
// count no file holds), on one printable line whatever bytes its header holds.
TEST(Conversion, PerfilRotoConLaRazonDeLittleCms) {
  const std::vector<uint8_t> bueno = PerfilCmykDePrueba();
  ASSERT_TRUE(ComprobarPerfilCmyk(bueno, "p.icc"));
  const struct {
    const char* nombre;
    void (*romper)(std::vector<uint8_t>&);
    const char* texto;
  } casos[] = {
      {"cut", [](std::vector<uint8_t>& b) { b.resize(100); },
       "icc p.icc: not an ICC profile: Read from memory error. Got 100 bytes, block should be of 128 bytes"},
      {"signature", [](std::vector<uint8_t>& b) { std::memcpy(&b[36], "acpx", 4); },
       "icc p.icc: not an ICC profile: not an ICC profile, invalid signature"},
      {"tag count", [](std::vector<uint8_t>& b) { PonerBE32(&b[128], 9999); },
       "icc p.icc: not an ICC profile: Too many tags (9999)"},
      {"colour space", [](std::vector<uint8_t>& b) { std::memcpy(&b[16], "GR\x1aY", 4); },
       "icc p.icc: not a CMYK output profile (class 'prtr', colour space 'GR?Y')"},
  };
  for (const auto& c : casos) {
    std::vector<uint8_t> b = bueno;
    c.romper(b);
    const Resultado<PerfilCmyk> r = ComprobarPerfilCmyk(b, "p.icc");
    ASSERT_FALSE(r) << c.nombre;
    EXPECT_EQ(r.fallo().texto, c.texto) << c.nombre;
  }
}

// A context keeps the first reason LittleCMS gives it, on one printable line
// of at most kLargoRazon bytes, whatever bytes of the file the words quote.
TEST(Conversion, LaRazonEsLaPrimeraEnUnaLineaImprimible) {
  ContextoLcms c;
  EXPECT_EQ(c.Razon(), "");
  c.AnotarRazon("Unknown tag type 'a\nb\x01' found: \xc3\xa9");
  c.AnotarRazon("a later one");
  EXPECT_EQ(c.Razon(), "Unknown tag type 'a?b?' found: ??");
  ContextoLcms larga;
  larga.AnotarRazon(std::string(ContextoLcms::kLargoRazon + 50, 'x').c_str());
  EXPECT_EQ(larga.Razon(), std::string(ContextoLcms::kLargoRazon, 'x'));
}

// ---------------------------------------------------------------- boxes

TEST(Geometria, CajasEnMilimetrosYRasterEnPixeles) {
  for (bool marcas : {false, true}) {
    const GeometriaPdf g = Geometria(marcas);
    const double mm = 72 / 25.4, margen = (marcas ? 13 : 3) * mm;
    EXPECT_NEAR(g.corte.x0, margen, 1e-9);
    EXPECT_NEAR(g.corte.x1 - g.corte.x0, 210 * mm, 1e-9);
    EXPECT_NEAR(g.corte.y1 - g.corte.y0, 297 * mm, 1e-9);
    EXPECT_NEAR(g.corte.x0 - g.sangrado.x0, 3 * mm, 1e-9);
    EXPECT_NEAR(g.sangrado.y1 - g.corte.y1, 3 * mm, 1e-9);
    EXPECT_NEAR(g.media.x1 - g.corte.x1, margen, 1e-9);
    // The raster: 300 ppp, the cover's corner (its pixel 36, 36) on the
    // trim's top-left corner, and the whole bleed box under it.
    EXPECT_NEAR(g.imagen.x1 - g.imagen.x0, 2552 * 0.24, 1e-9);
    EXPECT_NEAR(g.imagen.y1 - g.imagen.y0, 3580 * 0.24, 1e-9);
    EXPECT_NEAR(g.imagen.x0 + 36 * 0.24, g.corte.x0, 1e-9);
    EXPECT_NEAR(g.imagen.y1 - 36 * 0.24, g.corte.y1, 1e-9);
    EXPECT_LT(g.imagen.x0, g.sangrado.x0);
    EXPECT_LT(g.imagen.y0, g.sangrado.y0);
    EXPECT_GT(g.imagen.x1, g.sangrado.x1);
    EXPECT_GT(g.imagen.y1, g.sangrado.y1);
  }
}

// ---------------------------------------------------------------- the document

struct CasoCadena {
  const char* nombre;
  std::string utf8;
  bool utf16;
  std::string escrita;
};

class Cadena : public ::testing::TestWithParam<CasoCadena> {};

TEST_P(Cadena, LiteralOUtf16ConSuMarca) { EXPECT_EQ(CadenaPdf(GetParam().utf8, GetParam().utf16), GetParam().escrita); }

INSTANTIATE_TEST_SUITE_P(
    Tabla, Cadena,
    ::testing::Values(CasoCadena{"Ascii", "brenilla-imprenta 1.0", false, "(brenilla-imprenta 1.0)"},
                      CasoCadena{"Escapes", "a(b)c\\d", false, "(a\\(b\\)c\\\\d)"},
                      CasoCadena{"Vacia", "", false, "()"},
                      CasoCadena{"VaciaEnUtf16", "", true, "<FEFF>"},
                      CasoCadena{"AsciiEnUtf16", "A(", true, "<FEFF00410028>"},
                      // Past ASCII, UTF-16 whether asked or not.
                      CasoCadena{"Acento", "\xC3\xBA", false, "<FEFF00FA>"},
                      CasoCadena{"Cjk", "\xE6\xBC\xA2", true, "<FEFF6F22>"},
                      // Beyond the BMP: a surrogate pair.
                      CasoCadena{"FueraDelBmp", "\xF0\x9F\x93\x96", true, "<FEFFD83DDCD6>"},
                      CasoCadena{"UltimoPunto", "\xF4\x8F\xBF\xBF", true, "<FEFFDBFFDFFF>"}),
    [](const ::testing::TestParamInfo<CasoCadena>& i) { return std::string(i.param.nombre); });

TEST(Documento, NumerosConCincoDecimalesSinCerosDeMas) {
  EXPECT_EQ(NumeroPdf(0), "0");
  EXPECT_EQ(NumeroPdf(-0.000001), "0");
  EXPECT_EQ(NumeroPdf(0.25), "0.25");
  EXPECT_EQ(NumeroPdf(612.48), "612.48");
  EXPECT_EQ(NumeroPdf(PuntosDeMm(3)), "8.50394");
  EXPECT_EQ(NumeroPdf(PuntosDeMm(300)), "850.3937");
  EXPECT_EQ(NumeroPdf(1), "1");
}

// A file in memory for the document's writer.
struct FicheroEnMemoria {
  int fd = memfd_create("pdf", 0);
  ~FicheroEnMemoria() { close(fd); }
  std::string Todo() const {
    std::string t(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd, t.data(), t.size(), 0), static_cast<ssize_t>(t.size()));
    return t;
  }
};

// Every object where the cross-reference table says, startxref at the
// table, the image's length object its stream's true length; the stream
// handed on piece by piece as it came.
TEST(Documento, TablaDeReferenciasYLargoDeLaImagen) {
  FicheroEnMemoria f;
  ASSERT_GE(f.fd, 0);
  Lienzo l = PaginaAleatoria(anchoRaster, altoRaster, true, 3);
  const std::vector<uint8_t> perfil = PerfilSrgb();
  HojaPdf h;
  h.perfil = &perfil;
  h.condicion = "sRGB IEC61966-2.1";
  h.titulo = "T\xC3\xADtulo";
  int piezas = 0;
  SalidaPdf s(f.fd);
  Resultado<void> r = EscribirPdf(h, s, [&](const VertedorFlujo& verter) {
    return VerterRaster(l, 3, 0, "x.pdf", false, kNivelPdf, [&](const uint8_t* p, size_t n) {
      ++piezas;
      return verter(p, n);
    });
  });
  ASSERT_TRUE(r.ok()) << r.fallo().texto;
  EXPECT_EQ(piezas, BandasPng(altoRaster) + 2);  // the header, the bands, the Adler-32
  const std::string t = f.Todo();
  ASSERT_EQ(t.rfind("%PDF-1.6\n", 0), 0u);
  const size_t sx = t.rfind("startxref\n");
  ASSERT_NE(sx, std::string::npos);
  const size_t xref = std::stoul(t.substr(sx + 10));
  ASSERT_EQ(t.compare(xref, 10, "xref\n0 11\n"), 0);
  for (int n = 1; n <= 10; ++n) {
    const size_t at = std::stoul(t.substr(xref + 10 + 20 * static_cast<size_t>(n), 10));
    EXPECT_EQ(t.compare(at, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
  }
  const size_t img = t.find("/Length 10 0 R >>\nstream\n");
  ASSERT_NE(img, std::string::npos);
  const size_t datos = img + 25, fin = t.find("\nendstream\nendobj\n10 0 obj\n", datos);
  ASSERT_NE(fin, std::string::npos);
  EXPECT_EQ(t.substr(fin + 27, t.find('\n', fin + 27) - fin - 27), std::to_string(fin - datos));
  // Both halves of the identifier the document's UUID, as the XMP gives it.
  const size_t id = t.find("/ID [ <");
  ASSERT_NE(id, std::string::npos);
  const std::string uno = t.substr(id + 7, 32), otro = t.substr(id + 7 + 32 + 3, 32);
  EXPECT_EQ(uno, otro);
  const size_t uuid = t.find("<xmpMM:DocumentID>uuid:");
  ASSERT_NE(uuid, std::string::npos);
  std::string sinGuiones;
  for (char c : t.substr(uuid + 23, 36))
    if (c != '-') sinGuiones.push_back(c);
  EXPECT_EQ(uno, sinGuiones);
  EXPECT_NE(t.find("/Title <FEFF005400ED00740075006C006F>"), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 6), "%%EOF\n");
}

// A page of two images, one given whole and one streamed: each numbered
// after the content in the order given, the streamed one's length the object
// after it, every object where the table says.
TEST(Documento, DosImagenesEnteraYEnFlujo) {
  FicheroEnMemoria f;
  ASSERT_GE(f.fd, 0);
  const std::vector<uint8_t> perfil = PerfilSrgb(), entera = {'x', 'y', 'z'};
  HojaPdf h;
  h.perfil = &perfil;
  PaginaPdf p{{0, 0, 10, 10}, {1, 1, 9, 9}, {2, 2, 8, 8}, DibujoPdf({2, 2, 8, 8}, "Im1"), {}};
  p.imagenes.push_back(ImagenHoja{7, &entera, {}});
  p.imagenes.push_back(ImagenHoja{5, nullptr, [](const VertedorFlujo& verter) -> Resultado<size_t> {
                                    const uint8_t datos[] = "cinco";
                                    if (!verter(datos, 5)) return Fallo{};
                                    return size_t{5};
                                  }});
  SalidaPdf s(f.fd);
  Resultado<void> r = EscribirHojaPdf(h, p, s);
  ASSERT_TRUE(r.ok()) << r.fallo().texto;
  const std::string t = f.Todo();
  const size_t xref = std::stoul(t.substr(t.rfind("startxref\n") + 10));
  ASSERT_EQ(t.compare(xref, 10, "xref\n0 12\n"), 0) << t.substr(xref, 20);
  for (int n = 1; n <= 11; ++n) {
    const size_t at = std::stoul(t.substr(xref + 10 + 20 * static_cast<size_t>(n), 10));
    EXPECT_EQ(t.compare(at, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"), 0) << n;
  }
  EXPECT_NE(t.find("/XObject << /Im0 9 0 R /Im1 10 0 R >>"), std::string::npos);
  EXPECT_NE(t.find("/Width 7 /Height " + std::to_string(altoRaster)), std::string::npos);
  EXPECT_NE(t.find("/Columns 7 >> /Length 3 >>\nstream\nxyz\nendstream\nendobj\n10 0 obj\n"), std::string::npos);
  EXPECT_NE(t.find("/Columns 5 >> /Length 11 0 R >>\nstream\ncinco\nendstream\nendobj\n11 0 obj\n5\nendobj\n6 0 obj"),
            std::string::npos);
  EXPECT_NE(t.find("trailer\n<< /Size 12 /Root 1 0 R"), std::string::npos);
}

// A write that fails part way through the image: its errno kept, the
// compression stopped there, nothing thrown.
TEST(Documento, UnaEscrituraQueFallaDetieneLaImagen) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  Lienzo l = PaginaAleatoria(anchoRaster, altoRaster, true, 5);
  const std::vector<uint8_t> perfil = PerfilSrgb();
  HojaPdf h;
  h.perfil = &perfil;
  size_t pedidos = 0;
  SalidaPdf s(fd);
  Resultado<void> r = EscribirPdf(h, s, [&](const VertedorFlujo& verter) {
    return VerterRaster(l, 3, 0, "x.pdf", false, kNivelPdf, [&](const uint8_t* p, size_t n) {
      ++pedidos;
      return verter(p, n);
    });
  });
  close(fd);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(s.error(), ENOSPC);
  EXPECT_LT(pedidos, static_cast<size_t>(BandasPng(altoRaster)));
}

// ---------------------------------------------------------------- metadata

struct CasoTexto {
  const char* nombre;
  std::string entrada, salida;
};

class Texto : public ::testing::TestWithParam<CasoTexto> {};

TEST_P(Texto, Utf8ValidoSinControles) { EXPECT_EQ(TextoValido(GetParam().entrada), GetParam().salida); }

INSTANTIATE_TEST_SUITE_P(
    Tabla, Texto,
    ::testing::Values(CasoTexto{"Acentos", "El último año", "El último año"},
                      CasoTexto{"ByteSuelto", "a\xE9z", "a\xEF\xBF\xBDz"},
                      CasoTexto{"RetornoDeCarro", "Rojo\r", "Rojo\xEF\xBF\xBD"},
                      CasoTexto{"NuloYTabulador", std::string("a\0b\tc", 5), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c"},
                      CasoTexto{"ControlC1", "x\xC2\x85y", "x\xEF\xBF\xBDy"},
                      CasoTexto{"FueraDelBmp", "\xF0\x9F\x93\x96", "\xF0\x9F\x93\x96"},
                      // Valid UTF-8 that XML forbids; their neighbours and the last code point stay.
                      CasoTexto{"NoCaracterFFFE", "a\xEF\xBF\xBE" "b", "a\xEF\xBF\xBD" "b"},
                      CasoTexto{"NoCaracterFFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBD"},
                      CasoTexto{"VecinosQueXmlAdmite", "\xEF\xBF\xBC\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xEE\x80\x80",
                                "\xEF\xBF\xBC\xEF\xBF\xBD\xF4\x8F\xBF\xBF\xEE\x80\x80"},
                      CasoTexto{"SustitutoCodificado", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}),
    [](const ::testing::TestParamInfo<CasoTexto>& i) { return std::string(i.param.nombre); });

// The packet read back by expat: well-formed, and its title the text
// TextoValido gives, whatever the answer held.
TEST(Metadatos, XmpBienFormadoConCualquierTitulo) {
  for (const std::string& titulo :
       {std::string("Tres <b> & \"un\" 'faro'"), std::string("a\xEF\xBF\xBE" "b\xEF\xBF\xBF"),
        std::string("\x01\x1F\x7F\xC2\x9F\xED\xBF\xBF\xF4\x90\x80\x80\xC0\xAF"), std::string("]]>&#0;")}) {
    SCOPED_TRACE(titulo);
    Metadatos m{TextoValido(titulo), "c", "p", 0, "uuid:d", "uuid:i", true};
    const std::string x = PaqueteXmp(m);
    struct Lectura {
      int profundidadLi = 0;
      std::string texto;
    } l;
    XML_Parser p = XML_ParserCreate("UTF-8");
    ASSERT_NE(p, nullptr);
    XML_SetUserData(p, &l);
    XML_SetElementHandler(
        p, [](void* u, const XML_Char* n, const XML_Char**) { static_cast<Lectura*>(u)->profundidadLi += std::string(n) == "rdf:li"; },
        [](void* u, const XML_Char* n) { static_cast<Lectura*>(u)->profundidadLi -= std::string(n) == "rdf:li"; });
    XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* s, int n) {
      auto* e = static_cast<Lectura*>(u);
      if (e->profundidadLi > 0) e->texto.append(s, static_cast<size_t>(n));
    });
    const XML_Status st = XML_Parse(p, x.data(), static_cast<int>(x.size()), XML_TRUE);
    EXPECT_EQ(st, XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(p));
    XML_ParserFree(p);
    EXPECT_EQ(l.texto, m.titulo);
  }
}

TEST(Metadatos, FechasDelMismoInstante) {
  EXPECT_EQ(FechaPdf(1735787045), "D:20250102030405+00'00'");
  EXPECT_EQ(FechaXmp(1735787045), "2025-01-02T03:04:05+00:00");
}

TEST(Metadatos, UuidVersion4) {
  const std::string a = UuidNuevo(), b = UuidNuevo();
  ASSERT_EQ(a.size(), 41u);
  EXPECT_EQ(a.substr(0, 5), "uuid:");
  EXPECT_EQ(a[19], '4');
  EXPECT_NE(std::string("89ab").find(a[24]), std::string::npos) << a;
  EXPECT_NE(a, b);
}

TEST(Metadatos, XmpConElTituloEscapado) {
  Metadatos m{"Tres <b> & \"un\" 'faro'", "c", "p", 0, "uuid:d", "uuid:i", false};
  const std::string x = PaqueteXmp(m);
  EXPECT_NE(x.find("Tres &lt;b&gt; &amp; &quot;un&quot; &apos;faro&apos;"), std::string::npos);
  EXPECT_EQ(x.find("GTS_PDFXVersion"), std::string::npos);
  m.pdfx = true;
  EXPECT_NE(PaqueteXmp(m).find("<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>"), std::string::npos);
  EXPECT_EQ(x.rfind("<?xpacket end=\"w\"?>"), x.size() - 19);
}

TEST(OpcionesPdf, LaHuellaDeLasDeSiempreNoCambiaYCadaOpcionCuenta) {
  const std::string hex(64, 'a');
  const auto Con = [](std::optional<std::string> perfil, std::optional<Intento> intento, bool marcas) {
    return OpcionesPdf{std::move(perfil), intento, marcas};
  };
  // What earlier runs recorded for the PDF in RGB and with a profile.
  EXPECT_EQ(HuellaOpcionesPdf({}, hex), "");
  EXPECT_EQ(HuellaOpcionesPdf(Con("p.icc", std::nullopt, false), hex), hex);
  EXPECT_EQ(HuellaOpcionesPdf(Con("p.icc", Intento::relativo, false), hex), hex);
  // Every other set of options, a text of its own.
  std::set<std::string> vistas = {"", hex};
  for (const Intento i : {Intento::perceptual, Intento::saturacion, Intento::absoluto})
    for (const bool marcas : {false, true}) EXPECT_TRUE(vistas.insert(HuellaOpcionesPdf(Con("p.icc", i, marcas), hex)).second);
  EXPECT_TRUE(vistas.insert(HuellaOpcionesPdf(Con("p.icc", std::nullopt, true), hex)).second);
  EXPECT_TRUE(vistas.insert(HuellaOpcionesPdf(Con(std::nullopt, std::nullopt, true), hex)).second);
  EXPECT_TRUE(vistas.insert(HuellaOpcionesPdf(Con("p.icc", std::nullopt, false), std::string(64, 'b'))).second);
}

TEST(OpcionesPdf, SeTomanSeCompruebanYSePasan) {
  OpcionesPdf o;
  EXPECT_EQ(ArgumentosPdf(o, "perfil.icc"), std::vector<std::string>{});
  EXPECT_EQ(PrimeraOpcionPdf(o), std::nullopt);
  ASSERT_FALSE(TomarOpcionPdf("marcas", "", o));
  EXPECT_EQ(PrimeraOpcionPdf(o), "--marcas");
  ASSERT_FALSE(TomarOpcionPdf("intento", "saturacion", o));
  EXPECT_EQ(PrimeraOpcionPdf(o), "--intento");
  const std::optional<Fallo> sinPerfil = ComprobarOpcionesPdf(o);
  ASSERT_TRUE(sinPerfil);
  EXPECT_EQ(sinPerfil->texto, "--intento es para la conversión a CMYK: hace falta --perfil");
  ASSERT_FALSE(TomarOpcionPdf("perfil", "otro.icc", o));
  EXPECT_FALSE(ComprobarOpcionesPdf(o));
  EXPECT_EQ(ArgumentosPdf(o, "perfil.icc"),
            (std::vector<std::string>{"--perfil", "perfil.icc", "--intento", "saturacion", "--marcas"}));
  const std::optional<Fallo> mal = TomarOpcionPdf("intento", "relativa", o);
  ASSERT_TRUE(mal);
  EXPECT_EQ(mal->texto, "intento desconocido: relativa");
  // Each intent's word reads back as that intent.
  for (const Intento i : {Intento::perceptual, Intento::relativo, Intento::saturacion, Intento::absoluto})
    EXPECT_EQ(IntentoDeNombre(NombreDeIntento(i)), i);
}

}  // namespace
