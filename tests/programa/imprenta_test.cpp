// brenilla-imprenta run as a user runs it, its PDF read by other programs:
// qpdf's check, poppler's boxes, list and extraction of images and its
// renderer, Ghostscript's renderer; the raster against brenilla.png made in
// the same folder, the bleed against what each element of the cover makes of
// it, the CMYK pixels against LittleCMS's own transform of the RGB page.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <filesystem>
#include <lcms2.h>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoyo/cajas_pdf.h"
#include "apoyo/carpeta.h"
#include "apoyo/pdf_leido.h"
#include "apoyo/perfil_cmyk.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"

namespace {

namespace fs = std::filesystem;

const std::string kCierrePdf = "Se ha generado 'brenilla.pdf\n";
constexpr int kS = 36;  // the raster's bleed in pixels
constexpr int kAncho = 2480 + 2 * kS, kAlto = 3508 + 2 * kS;
constexpr double kMm = 72.0 / 25.4;

// ---------------------------------------------------------------- tools

struct Orden {
  std::string texto;  // standard output and error together
  int estado = -1;
};

Orden Correr(const std::string& orden) {
  Orden o;
  FILE* f = popen((orden + " 2>&1").c_str(), "r");
  if (!f) return o;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) o.texto.append(buf, n);
  const int st = pclose(f);
  o.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

bool Hay(const std::string& herramienta) { return Correr("command -v " + herramienta).estado == 0; }

// scripts/setup --pruebas installs every tool these tests read the PDF with:
// one that is missing is a failure, never a test left out.
#define REQUIERE(herramienta) \
  ASSERT_TRUE(Hay(herramienta)) << herramienta << " is not installed (scripts/setup --pruebas)"

std::string Comillas(const std::string& s) { return "'" + s + "'"; }

// ---------------------------------------------------------------- the folder

// A working folder with the fonts, a picture, and runs of both programs.
struct Taller : CarpetaDeTrabajo {
  Ejecucion Imprenta(const std::string& entrada, std::vector<std::string> argumentos = {},
                     OpcionesEjecucion op = {}) const {
    if (!op.programa) op.programa = BRENILLA_IMPRENTA_EXE;
    op.argumentos = std::move(argumentos);
    return Correr(entrada, op);
  }
  std::string Pdf() const { return *this / "brenilla.pdf"; }
  // The PDF's one image, as poppler extracts it.
  PngLeido Raster() const {
    const Orden o = ::Correr("pdfimages -png " + Comillas(Pdf()) + " " + Comillas(*this / "extraida"));
    EXPECT_EQ(o.estado, 0) << o.texto;
    return LeerPngFichero(*this / "extraida-000.png");
  }
  // Temporaries that a run left behind.
  bool HayTemporales() const {
    for (const fs::directory_entry& e : fs::directory_iterator(carpeta.ruta()))
      if (e.path().filename().string().rfind(".brenilla.pdf.", 0) == 0) return true;
    return false;
  }
};

// A picture whose every pixel tells where it is.
Color Motivo(int x, int y) {
  return Color{static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y * 5), static_cast<uint8_t>((x + y) * 3), 255};
}

std::vector<uint8_t> PngMotivo(int w, int h) {
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Color c = Motivo(x, y);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return HacerPng(static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgb, false);
}

// Texts that reach every edge of the trim: a title word wider than the page,
// a subtitle that runs up past the top, a publisher and an author that run
// past the right edge at the foot.
std::string RespuestasAlBorde(const std::string& color) {
  std::string subtitulo;
  for (int i = 0; i < 12; ++i) subtitulo += "una línea más del subtítulo que no cabe ";
  return LineasRespuestas("Palabra " + std::string(40, 'W'), subtitulo, std::string(40, 'M'),
                          "Ediciones " + std::string(60, 'E'), color);
}

// Both renderers take the file without a word.
void SeDibujaSinAvisos(const std::string& pdf, const std::string& carpeta) {
  const Orden gs = Correr("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=nullpage " + Comillas(pdf));
  EXPECT_EQ(gs.estado, 0) << gs.texto;
  EXPECT_EQ(gs.texto, "");
  const Orden ppm = Correr("pdftoppm -r 20 -png " + Comillas(pdf) + " " + Comillas(carpeta + "/vista"));
  EXPECT_EQ(ppm.estado, 0) << ppm.texto;
  EXPECT_EQ(ppm.texto, "");
}

// ---------------------------------------------------------------- RGB

TEST(Imprenta, UnPdfQueLasHerramientasAceptan) {
  REQUIERE("qpdf");
  REQUIERE("pdfinfo");
  REQUIERE("pdfimages");
  REQUIERE("gs");
  REQUIERE("pdftoppm");
  Taller t;
  t.Poner("imagen.png", PngMotivo(300, 200));
  const std::string entrada = LineasRespuestas("Título", "Sub", "Autora", "Editorial", "V");
  const Ejecucion png = t.Correr(entrada);
  const Ejecucion pdf = t.Imprenta(entrada);
  ASSERT_EQ(pdf.estado, 0) << pdf.errores;
  EXPECT_EQ(pdf.errores, "");
  // The same dialogue; only the closing line names the PDF.
  ASSERT_TRUE(TerminaCon(png.salida, kProgreso + kCierre));
  EXPECT_EQ(pdf.salida, png.salida.substr(0, png.salida.size() - kCierre.size()) + kCierrePdf);

  const Orden check = Correr("qpdf --check " + Comillas(t.Pdf()));
  EXPECT_EQ(check.estado, 0) << check.texto;
  EXPECT_NE(check.texto.find("No syntax or stream encoding errors found"), std::string::npos) << check.texto;
  EXPECT_EQ(check.texto.find("WARNING"), std::string::npos) << check.texto;

  // A4 trim 3 mm in; the bleed and the media at the raster's own edges.
  const Orden info = Correr("pdfinfo -box " + Comillas(t.Pdf()));
  ASSERT_EQ(info.estado, 0) << info.texto;
  const double s = 3 * kMm;
  CajaEn(info.texto, "TrimBox", s, s, s + 210 * kMm, s + 297 * kMm);
  CajaEn(info.texto, "BleedBox", 0, 0, 2 * s + 210 * kMm, 2 * s + 297 * kMm);
  CajaEn(info.texto, "MediaBox", 0, 0, 2 * s + 210 * kMm, 2 * s + 297 * kMm);
  EXPECT_NE(info.texto.find("PDF version:     1.6"), std::string::npos) << info.texto;
  EXPECT_NE(info.texto.find("Title:           Título"), std::string::npos) << info.texto;

  // One image, 300 ppp both ways, three ICC-based components.
  const Orden lista = Correr("pdfimages -list " + Comillas(t.Pdf()));
  ASSERT_EQ(lista.estado, 0) << lista.texto;
  std::istringstream in(lista.texto);
  std::string linea, cabecera, raya;
  std::getline(in, cabecera);
  std::getline(in, raya);
  std::vector<std::string> imagenes;
  while (std::getline(in, linea)) imagenes.push_back(linea);
  ASSERT_EQ(imagenes.size(), 1u) << lista.texto;
  std::istringstream campos(imagenes[0]);
  std::string pagina, num, tipo, ancho, alto, color, comp, bpc, enc, interp, objeto, gen, xppi, yppi;
  campos >> pagina >> num >> tipo >> ancho >> alto >> color >> comp >> bpc >> enc >> interp >> objeto >> gen >> xppi >>
      yppi;
  EXPECT_EQ(tipo, "image");
  EXPECT_EQ(ancho, "2552");
  EXPECT_EQ(alto, "3580");
  EXPECT_EQ(color, "icc");
  EXPECT_EQ(comp, "3");
  EXPECT_EQ(bpc, "8");
  EXPECT_EQ(interp, "no");
  EXPECT_EQ(xppi, "300");
  EXPECT_EQ(yppi, "300");

  SeDibujaSinAvisos(t.Pdf(), t.carpeta.ruta());
}

// The document as the program writes it, read back by qpdf: the title as
// UTF-16BE with its byte-order mark (a character beyond the BMP as its
// surrogate pair), the program alone as creator and producer, both halves
// of the ID the XMP's DocumentID. The program needs nothing beside it: a
// copy of it alone in another folder writes the same document.
TEST(Imprenta, ElDocumentoLoEscribeElPrograma) {
  REQUIERE("qpdf");
  Taller t;
  fs::create_directory(t / "solo");
  const std::string solo = t / "solo/brenilla-imprenta";
  fs::copy_file(BRENILLA_IMPRENTA_EXE, solo);
  OpcionesEjecucion op;
  op.programa = solo.c_str();
  const std::string titulo = "¿Qué? \xF0\x9F\x93\x96 (1)";
  const Ejecucion e = t.Imprenta(LineasRespuestas(titulo, "Sub", "Autora", "Editorial", "A"), {}, op);
  ASSERT_EQ(e.estado, 0) << e.errores;
  EXPECT_EQ(e.errores, "");
  const Orden check = Correr("qpdf --check " + Comillas(t.Pdf()));
  EXPECT_EQ(check.estado, 0) << check.texto;
  EXPECT_EQ(check.texto.find("WARNING"), std::string::npos) << check.texto;

  const PdfLeido pdf(t.Pdf());
  EXPECT_EQ(pdf.Texto("Info/Title"), titulo);
  const std::string crudo = pdf.Cadena("Info/Title");
  EXPECT_EQ(crudo.substr(0, 4), std::string("\xFE\xFF\x00\xBF", 4));
  EXPECT_NE(crudo.find(std::string("\xD8\x3D\xDC\xD6", 4)), std::string::npos);
  const std::string programa = std::string("brenilla-imprenta ") + BRENILLA_VERSION;
  EXPECT_EQ(pdf.Texto("Info/Producer"), programa);
  EXPECT_EQ(pdf.Texto("Info/Creator"), programa);
  EXPECT_EQ(pdf.Escrito("Info/GTS_PDFXVersion"), "null");  // RGB: no PDF/X identification
  const std::string xmp = pdf.Datos("Root/Metadata");
  EXPECT_NE(xmp.find("<pdf:Producer>" + programa + "</pdf:Producer>"), std::string::npos) << xmp;
  const size_t uuid = xmp.find("<xmpMM:DocumentID>uuid:");
  ASSERT_NE(uuid, std::string::npos) << xmp;
  std::string id;
  for (size_t i = uuid + 23; i < uuid + 23 + 36; ++i)
    if (xmp[i] != '-') id.push_back(static_cast<char>(std::stoi(xmp.substr(i, 2), nullptr, 16))), ++i;
  ASSERT_EQ(pdf.Elementos("ID"), 2);
  EXPECT_EQ(pdf.Cadena("ID/0"), id);
  EXPECT_EQ(pdf.Cadena("ID/1"), id);
  // The image's length, an object written after its stream, is its data's:
  // the stream decodes whole to the raster's samples.
  EXPECT_EQ(pdf.Datos("pagina/Resources/XObject/Im0").size(), static_cast<size_t>(kAncho) * kAlto * 3);
}

// ---------------------------------------------------------------- the bleed

struct CasoSangrado {
  const char* nombre;
  int ancho, alto;  // the picture's
  const char* color;
};

class Sangrado : public ::testing::TestWithParam<CasoSangrado> {};

// What the bleed pixel (x, y) of the raster must be: the bars outward, the
// picture's own pixels, and past them its last column or row where it
// reaches the trim, the band sideways, the white page; no text.
Color EnSangrado(int x, int y, const CasoSangrado& c, Color tema) {
  const bool columnasBarra = x >= kS + 60 && x < kS + 2480 - 60;
  if (columnasBarra && (y < kS + 20 || y >= kS + 3508 - 20)) return tema;
  int px = x - (kS + 200), py = y - (kS + 1320);
  if (200 + c.ancho >= 2480 && px >= c.ancho) px = c.ancho - 1;
  if (1320 + c.alto >= 3508 && py >= c.alto) py = c.alto - 1;
  if (px >= 0 && px < c.ancho && py >= 0 && py < c.alto) return Motivo(px, py);
  if (y >= kS + 200 && y < kS + 1120) return tema;
  return colorBlanco;
}

TEST_P(Sangrado, DentroElPngYFueraLoQueSigue) {
  REQUIERE("pdfimages");
  const CasoSangrado& c = GetParam();
  Taller t;
  t.Poner("imagen.png", PngMotivo(c.ancho, c.alto));
  const std::string entrada = RespuestasAlBorde(c.color);
  ASSERT_EQ(t.Correr(entrada).estado, 0);
  const Ejecucion e = t.Imprenta(entrada);
  ASSERT_EQ(e.estado, 0) << e.errores;
  const PngLeido portada = t.Portada();
  const PngLeido r = t.Raster();
  ASSERT_TRUE(portada.valido && r.valido) << portada.error << r.error;
  ASSERT_EQ(r.ancho, static_cast<uint32_t>(kAncho));
  ASSERT_EQ(r.alto, static_cast<uint32_t>(kAlto));
  // Inside the trim, brenilla.png byte for byte.
  for (uint32_t y = 0; y < 3508; ++y) {
    const uint8_t* a = &portada.rgba[static_cast<size_t>(y) * 2480 * 4];
    const uint8_t* b = &r.rgba[(static_cast<size_t>(y + kS) * kAncho + kS) * 4];
    ASSERT_EQ(std::memcmp(a, b, 2480 * 4), 0) << "row " << y;
  }
  // Outside it, every pixel.
  const Color tema = ElegirColorTema(c.color);
  int distintos = 0;
  for (int y = 0; y < kAlto; ++y) {
    for (int x = 0; x < kAncho; ++x) {
      if (x >= kS && x < kS + 2480 && y >= kS && y < kS + 3508) continue;
      const Color esperado = EnSangrado(x, y, c, tema), hay = r.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
      if (hay != esperado && ++distintos <= 5)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << int{hay.r} << "," << int{hay.g} << "," << int{hay.b}
                      << " instead of " << int{esperado.r} << "," << int{esperado.g} << "," << int{esperado.b};
    }
  }
  EXPECT_EQ(distintos, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Sangrado,
    ::testing::Values(
        // Cut at the right and bottom edges: its further pixels fill both bleeds.
        CasoSangrado{"FotoMayorQueSuHueco", 2400, 2300, "R"},
        // Cut at the right edge only, well above the foot.
        CasoSangrado{"FotoMasAnchaQueSuHueco", 2350, 120, "A"},
        // Within its room: the bleed is white beside it.
        CasoSangrado{"FotoDentroDeSuHueco", 300, 200, "M"},
        // Its room exactly: its last column and row go on across the bleed,
        // and the corner beyond both.
        CasoSangrado{"FotoQueLlenaSuHuecoJusto", 2280, 2188, "V"},
        // 20 further columns, then its last one 16 times more.
        CasoSangrado{"VeinteColumnasDeMas", 2300, 1000, "R"},
        // One column and one row short of the trim: white stays beyond.
        CasoSangrado{"UnPixelAntesDelCorte", 2279, 2187, "A"}),
    [](const ::testing::TestParamInfo<CasoSangrado>& i) { return std::string(i.param.nombre); });

// Ghostscript's rendering of the RGB page at 300 ppp, its colour taken as it
// stands (-dUseFastColor: no ICC transform, so sRGB comes out as it went in):
// from the first device pixel whose centre lies inside the trim on, it is
// brenilla.png pixel for pixel. The trim's left edge lies 35.43 pixels in;
// the rendered page is 3579 rows (858.96 pt, rounded up from the media box's
// 858.90) from an origin at the bottom, so its top edge lies 35.69 rows down.
TEST(Imprenta, GhostscriptA300pppMuestraLaPortadaDentroDelCorte) {
  REQUIERE("gs");
  Taller t;
  t.Poner("imagen.png", PngMotivo(2400, 2300));
  const std::string entrada = RespuestasAlBorde("V");
  ASSERT_EQ(t.Correr(entrada).estado, 0);
  ASSERT_EQ(t.Imprenta(entrada).estado, 0);
  const Orden gs = Correr("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=ppmraw -r300 -dUseFastColor -o " +
                          Comillas(t / "pagina.ppm") + " " + Comillas(t.Pdf()));
  ASSERT_EQ(gs.estado, 0) << gs.texto;
  const std::vector<uint8_t> ppm = LeerBytes(t / "pagina.ppm");
  // The header: "P6", a comment line of Ghostscript's, width, height, 255.
  std::istringstream cab(std::string(ppm.begin(), ppm.begin() + std::min<size_t>(ppm.size(), 256)));
  std::string magia, comentario;
  size_t ancho = 0, alto = 0, maximo = 0;
  cab >> magia >> std::ws;
  while (cab.peek() == '#') std::getline(cab, comentario);
  cab >> ancho >> alto >> maximo;
  ASSERT_EQ(magia, "P6");
  EXPECT_EQ(ancho, 2551u);
  ASSERT_EQ(alto, 3579u);
  ASSERT_GE(ppm.size(), ancho * alto * 3);
  const size_t inicio = ppm.size() - ancho * alto * 3;
  const PngLeido portada = t.Portada();
  ASSERT_TRUE(portada.valido) << portada.error;
  int distintas = 0;
  for (uint32_t y = 0; y < 3508; ++y)
    for (uint32_t x = 0; x < 2480; ++x) {
      const uint8_t* g = &ppm[inicio + ((y + 36) * ancho + x + 35) * 3];
      const Color c = portada.En(x, y);
      if ((g[0] != c.r || g[1] != c.g || g[2] != c.b) && ++distintas <= 3)
        ADD_FAILURE() << "(" << x << ", " << y << "): " << int{g[0]} << "," << int{g[1]} << "," << int{g[2]};
    }
  EXPECT_EQ(distintas, 0);
}

// ---------------------------------------------------------------- crop marks

TEST(Imprenta, MarcasDeCorteFueraDelSangrado) {
  REQUIERE("pdfinfo");
  REQUIERE("pdftoppm");
  Taller t;
  ASSERT_EQ(t.Imprenta(LineasRespuestas("", "", "", "", "N"), {"--marcas"}).estado, 0);
  const Orden info = Correr("pdfinfo -box " + Comillas(t.Pdf()));
  const double m = 13 * kMm, s = 3 * kMm, w = 210 * kMm, h = 297 * kMm;
  CajaEn(info.texto, "MediaBox", 0, 0, w + 2 * m, h + 2 * m);
  CajaEn(info.texto, "BleedBox", m - s, m - s, m + w + s, m + h + s);
  CajaEn(info.texto, "TrimBox", m, m, m + w, m + h);
  // At 600 ppp (23.62 pixels a mm), grey: the top-left corner's horizontal
  // mark lies on the trim's top edge, 5 to 12 mm left of it; nothing is drawn
  // between it and the bleed.
  const Orden o = Correr("pdftoppm -r 600 -gray -singlefile " + Comillas(t.Pdf()) + " " + Comillas(t / "marcas"));
  ASSERT_EQ(o.estado, 0) << o.texto;
  std::vector<uint8_t> pgm = LeerBytes(t / "marcas.pgm");
  std::istringstream cab(std::string(pgm.begin(), pgm.begin() + 64));
  std::string magia;
  int ancho = 0, alto = 0, maximo = 0;
  cab >> magia >> ancho >> alto >> maximo;
  ASSERT_EQ(magia, "P5");
  const size_t inicio = pgm.size() - static_cast<size_t>(ancho) * static_cast<size_t>(alto);
  auto gris = [&](double xmm, double ymm) {  // millimetres from the media's top-left corner
    const int x = static_cast<int>(xmm * 600 / 25.4), y = static_cast<int>(ymm * 600 / 25.4);
    return pgm[inicio + static_cast<size_t>(y) * static_cast<size_t>(ancho) + static_cast<size_t>(x)];
  };
  int oscuro = 255;
  for (double dy = -0.1; dy <= 0.1; dy += 0.02) oscuro = std::min<int>(oscuro, gris(13 - 8, 13 + dy));
  EXPECT_LT(oscuro, 128) << "the mark";
  for (double x = 13 - 4.8; x < 13 - 3.2; x += 0.1) EXPECT_EQ(gris(x, 13), 255) << x;  // clear of the bleed
  EXPECT_EQ(gris(13 - 8, 13 - 2), 255);  // beside the mark
}

// ---------------------------------------------------------------- CMYK

// The image XObject's path (see PdfLeido).
const std::string kImagen = "pagina/Resources/XObject/Im0";

// The numbers the boxes and the raster's placement are written with: whole
// millimetres to five decimals of a point, the raster 0.24 pt a pixel with
// its corner 36 pixels out from the trim's.
TEST(Imprenta, CajasConSusCifrasExactas) {
  struct Caso {
    std::vector<std::string> argumentos;
    const char *media, *sangrado, *corte, *colocacion;
  };
  const Caso casos[] = {
      {{}, "[ 0 0 612.28346 858.89764 ]", "[ 0 0 612.28346 858.89764 ]", "[ 8.50394 8.50394 603.77953 850.3937 ]",
       "612.48 0 0 859.2 -0.13606 -0.1663 cm\n/Im0 Do\n"},
      {{"--marcas"}, "[ 0 0 668.97638 915.59055 ]", "[ 28.34646 28.34646 640.62992 887.24409 ]",
       "[ 36.85039 36.85039 632.12598 878.74016 ]", "612.48 0 0 859.2 28.21039 28.18016 cm\n/Im0 Do\n"},
  };
  for (const Caso& c : casos) {
    Taller t;
    ASSERT_EQ(t.Imprenta(LineasRespuestas("", "", "", "", "N"), c.argumentos).estado, 0);
    const PdfLeido pdf(t.Pdf());
    EXPECT_EQ(pdf.Escrito("pagina/MediaBox"), c.media);
    EXPECT_EQ(pdf.Escrito("pagina/BleedBox"), c.sangrado);
    EXPECT_EQ(pdf.Escrito("pagina/TrimBox"), c.corte);
    EXPECT_EQ(pdf.Escrito("pagina/CropBox"), "null");
    const std::string contenido = pdf.Datos("pagina/Contents");
    EXPECT_NE(contenido.find(c.colocacion), std::string::npos) << contenido;
    EXPECT_EQ(pdf.Escrito(kImagen + "/Width"), std::to_string(kAncho));
    EXPECT_EQ(pdf.Escrito(kImagen + "/Height"), std::to_string(kAlto));
  }
}

struct CasoCmyk {
  const char* nombre;
  const char* perfil;   // "ghostscript" or "prueba"
  const char* intento;  // nullptr: the default, relative
  int intentoIcc;
};

class Cmyk : public ::testing::TestWithParam<CasoCmyk> {};

TEST_P(Cmyk, LaTransformacionDeLittleCmsYSuPerfilComoIntento) {
  REQUIERE("pdfimages");
  const CasoCmyk& c = GetParam();
  Taller t;
  std::string perfil = t / "prueba.icc";
  if (std::string(c.perfil) == "ghostscript") {
    perfil = PerfilCmykDeGhostscript();
    ASSERT_FALSE(perfil.empty()) << "Ghostscript's default_cmyk.icc is not installed (scripts/setup --pruebas)";
  } else {
    EscribirFichero(perfil, PerfilCmykDePrueba());
  }
  t.Poner("imagen.png", PngMotivo(2400, 2300));
  const std::string entrada = RespuestasAlBorde("V");
  ASSERT_EQ(t.Imprenta(entrada).estado, 0);
  const PngLeido rgb = t.Raster();
  ASSERT_TRUE(rgb.valido) << rgb.error;
  std::vector<std::string> args = {"--perfil", perfil};
  if (c.intento) args.insert(args.end(), {"--intento", c.intento});
  const Ejecucion e = t.Imprenta(entrada, args);
  ASSERT_EQ(e.estado, 0) << e.errores;
  EXPECT_EQ(e.errores, "");
  EXPECT_TRUE(TerminaCon(e.salida, kProgreso + kCierrePdf)) << e.salida;

  const PdfLeido pdf(t.Pdf());
  EXPECT_EQ(pdf.Escrito(kImagen + "/ColorSpace"), "/DeviceCMYK");
  const std::string cmyk = pdf.Datos(kImagen);
  ASSERT_EQ(cmyk.size(), static_cast<size_t>(kAncho) * kAlto * 4);

  // LittleCMS's own transform of the whole RGB raster, at once.
  cmsHPROFILE srgb = cmsCreate_sRGBProfile(), destino = cmsOpenProfileFromFile(perfil.c_str(), "r");
  ASSERT_TRUE(srgb && destino);
  cmsHTRANSFORM x = cmsCreateTransform(srgb, TYPE_RGBA_8, destino, TYPE_CMYK_8, static_cast<cmsUInt32Number>(c.intentoIcc),
                                       cmsFLAGS_BLACKPOINTCOMPENSATION);
  ASSERT_TRUE(x);
  std::vector<uint8_t> esperado(cmyk.size());
  cmsDoTransform(x, rgb.rgba.data(), esperado.data(), static_cast<cmsUInt32Number>(kAncho) * kAlto);
  cmsDeleteTransform(x);
  cmsCloseProfile(srgb);
  cmsCloseProfile(destino);
  size_t distintos = 0;
  for (size_t i = 0; i < esperado.size(); ++i) distintos += static_cast<uint8_t>(cmyk[i]) != esperado[i];
  EXPECT_EQ(distintos, 0u);

  // The output intent carries the profile's bytes; the PDF/X-4 marks.
  ASSERT_EQ(pdf.Elementos("Root/OutputIntents"), 1);
  EXPECT_EQ(pdf.Escrito("Root/OutputIntents/0/S"), "/GTS_PDFX");
  EXPECT_NE(pdf.Cadena("Root/OutputIntents/0/OutputConditionIdentifier"), "");
  const std::vector<uint8_t> bytes = LeerBytes(perfil);
  EXPECT_EQ(pdf.Datos("Root/OutputIntents/0/DestOutputProfile"), std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(pdf.Cadena("Info/GTS_PDFXVersion"), "PDF/X-4");
  EXPECT_EQ(pdf.Escrito("Info/Trapped"), "/False");
  const std::string fecha = pdf.Cadena("Info/CreationDate");
  EXPECT_EQ(fecha.size(), 23u) << fecha;  // D:YYYYMMDDHHmmSS+00'00'
  EXPECT_EQ(fecha.rfind("D:20", 0), 0u) << fecha;
  EXPECT_EQ(pdf.Cadena("Info/ModDate"), fecha);
  EXPECT_EQ(pdf.Texto("Info/Title"), "Palabra " + std::string(40, 'W'));
  ASSERT_EQ(pdf.Elementos("ID"), 2);
  EXPECT_EQ(pdf.Cadena("ID/0").size(), 16u);
  const std::string xmp = pdf.Datos("Root/Metadata");
  for (const char* dato : {"<pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>", "<pdf:Trapped>False</pdf:Trapped>",
                           "<rdf:li xml:lang=\"x-default\">Palabra WWWW", "<xmpMM:RenditionClass>default",
                           "<xmpMM:VersionID>1", "<xmpMM:DocumentID>uuid:"})
    EXPECT_NE(xmp.find(dato), std::string::npos) << dato;
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Cmyk,
    ::testing::Values(CasoCmyk{"GhostscriptRelativo", "ghostscript", nullptr, INTENT_RELATIVE_COLORIMETRIC},
                      CasoCmyk{"GhostscriptPerceptual", "ghostscript", "perceptual", INTENT_PERCEPTUAL},
                      CasoCmyk{"PruebaSaturacion", "prueba", "saturacion", INTENT_SATURATION},
                      CasoCmyk{"PruebaAbsoluto", "prueba", "absoluto", INTENT_ABSOLUTE_COLORIMETRIC}),
    [](const ::testing::TestParamInfo<CasoCmyk>& i) { return std::string(i.param.nombre); });

TEST(Imprenta, CmykQueLasHerramientasAceptan) {
  REQUIERE("qpdf");
  REQUIERE("pdfimages");
  REQUIERE("gs");
  REQUIERE("pdftoppm");
  Taller t;
  EscribirFichero(t / "prueba.icc", PerfilCmykDePrueba());
  ASSERT_EQ(t.Imprenta(RespuestasAlBorde("R"), {"--perfil", "prueba.icc", "--marcas"}).estado, 0);
  const Orden check = Correr("qpdf --check " + Comillas(t.Pdf()));
  EXPECT_EQ(check.estado, 0) << check.texto;
  EXPECT_EQ(check.texto.find("WARNING"), std::string::npos) << check.texto;
  const Orden lista = Correr("pdfimages -list " + Comillas(t.Pdf()));
  EXPECT_NE(lista.texto.find(" 2552  3580  cmyk    4   8  image  no "), std::string::npos) << lista.texto;
  SeDibujaSinAvisos(t.Pdf(), t.carpeta.ruta());
}

// ---------------------------------------------------------------- failures

struct CasoFallo {
  const char* nombre;
  std::function<void(Taller&, std::vector<std::string>&, OpcionesEjecucion&)> preparar;
  const char* errores;
  bool conDialogo;  // the failure comes after the questions
};

class Fallos : public ::testing::TestWithParam<CasoFallo> {};

TEST_P(Fallos, MensajeEstadoUnoYElPdfAnteriorEntero) {
  const CasoFallo& c = GetParam();
  Taller t;
  const std::string viejo = "%PDF-1.6 an older press file\n";
  EscribirFichero(t.Pdf(), viejo);
  std::vector<std::string> args;
  OpcionesEjecucion op;
  c.preparar(t, args, op);
  if (HasFatalFailure()) return;
  const Ejecucion e = t.Imprenta(LineasRespuestas("T", "S", "A", "E", "A"), args, op);
  EXPECT_EQ(e.estado, 1);
  EXPECT_EQ(e.errores, std::string(c.errores) + "\n");
  if (c.conDialogo) {
    EXPECT_TRUE(TerminaCon(e.salida, kProgreso)) << e.salida;
  } else {
    EXPECT_EQ(e.salida, "");  // before the banner
  }
  std::error_code ec;
  if (!fs::is_symlink(t.Pdf(), ec) && !fs::is_directory(t.Pdf(), ec)) {
    const std::vector<uint8_t> ahora = LeerBytes(t.Pdf());
    EXPECT_EQ(std::string(ahora.begin(), ahora.end()), viejo);
  }
  EXPECT_FALSE(t.HayTemporales());
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Fallos,
    ::testing::Values(
        CasoFallo{"PerfilDePantalla",
                  [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion&) {
                    EscribirFichero(t / "srgb.icc", PerfilSrgbDePrueba());
                    a = {"--perfil", "./srgb.icc"};
                  },
                  "icc ./srgb.icc: not a CMYK output profile (class 'mntr', colour space 'RGB ')", false},
        CasoFallo{"PerfilQueFalta",
                  [](Taller&, std::vector<std::string>& a, OpcionesEjecucion&) { a = {"--perfil", "./falta.icc"}; },
                  "open ./falta.icc: no such file or directory", false},
        CasoFallo{"NoEsUnPerfil",
                  [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion&) {
                    EscribirFichero(t / "hola.icc", std::string("hola, no soy un perfil"));
                    a = {"--perfil", "./hola.icc"};
                  },
                  "icc ./hola.icc: not an ICC profile: Read from memory error. Got 22 bytes, block should be of 128 bytes",
                  false},
        CasoFallo{"PerfilQueEsUnaCarpeta",
                  [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion&) {
                    fs::create_directory(t / "perfiles");
                    a = {"--perfil", "perfiles"};
                  },
                  "read perfiles: is a directory", false},
        CasoFallo{"PerfilCortado",
                  [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion&) {
                    std::vector<uint8_t> b = PerfilCmykDePrueba();
                    b.resize(b.size() / 2);
                    EscribirFichero(t / "cortado.icc", b);
                    a = {"--perfil", "cortado.icc"};
                  },
                  // Its header reads well: the tables it lacks are found
                  // missing when the transform is built, as the page is painted.
                  "icc cortado.icc: no transform from sRGB to this profile: Couldn't link the profiles", true},
        // Refused by its type, never opened to wait for a writer; under
        // timeout(1), so that a run that waits fails instead of hanging.
        CasoFallo{"PerfilQueEsUnaFifo",
                  [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion& op) {
                    ASSERT_EQ(mkfifo((t / "fifo.icc").c_str(), 0644), 0);
                    op.programa = "/usr/bin/timeout";
                    a = {"20", BRENILLA_IMPRENTA_EXE, "--perfil", "fifo.icc"};
                  },
                  "fifo.icc: es una FIFO, no un fichero", false},
        CasoFallo{"PerfilQueEsUnDispositivo",
                  [](Taller&, std::vector<std::string>& a, OpcionesEjecucion&) { a = {"--perfil", "/dev/zero"}; },
                  "/dev/zero: es un dispositivo, no un fichero", false},
        CasoFallo{"PerfilVacio",
                  [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion&) {
                    EscribirFichero(t / "vacio.icc", std::string());
                    a = {"--perfil", "vacio.icc"};
                  },
                  "icc vacio.icc: not an ICC profile", false},
        // A file-size limit far below the PDF's size: the write fails, the
        // temporary goes.
        CasoFallo{"LimiteDeTamanoDeFichero",
                  [](Taller&, std::vector<std::string>& a, OpcionesEjecucion& op) {
                    op.programa = "/bin/sh";
                    a = {"-c", "ulimit -f 8 && exec \"$0\"", BRENILLA_IMPRENTA_EXE};
                  },
                  "write brenilla.pdf: file too large", true},
        // A full disk: brenilla.pdf a link to /dev/full, written through.
        CasoFallo{"DiscoLleno",
                  [](Taller& t, std::vector<std::string>&, OpcionesEjecucion&) {
                    fs::remove(t.Pdf());
                    fs::create_symlink("/dev/full", t.Pdf());
                  },
                  "write brenilla.pdf: no space left on device", true},
        CasoFallo{"UnaCarpetaEnSuSitio",
                  [](Taller& t, std::vector<std::string>&, OpcionesEjecucion&) {
                    fs::remove(t.Pdf());
                    fs::create_directory(t.Pdf());
                  },
                  "open brenilla.pdf: is a directory", true}),
    [](const ::testing::TestParamInfo<CasoFallo>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- memory

// Under an address-space limit anywhere from what the page needs to 120 MB,
// with and without a printer's profile, every run either writes the PDF or
// ends with status 1 and a message that says memory ran out: never a signal
// (LittleCMS's unchecked allocations, a bad_alloc left uncaught), never
// another failure ("no transform from sRGB to this profile"). The limit is
// set by ulimit(1) in the child's shell, and glibc keeps its arenas as it
// likes. A fine sweep where the colour thread starts while the page is
// painted, a coarse one beyond; bench/limite-memoria-imprenta sweeps it all
// finely.
bool DiceQueFaltaMemoria(const std::string& errores) {
  // zlib's own words come through the PNG reader's text ("IDAT: out of memory").
  for (const char* m : {"cannot allocate", "insufficient memory", "Out of memory", "out of memory", "not enough memory"})
    if (errores.find(m) != std::string::npos) return true;
  return false;
}

TEST(Imprenta, BajoCualquierLimiteDeMemoriaUnPdfOUnMensaje) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  const std::string perfil = PerfilCmykDeGhostscript();
  ASSERT_FALSE(perfil.empty()) << "no Ghostscript CMYK profile (libgs-common)";
  const std::string entrada = LineasRespuestas("Título", "Subtítulo", "Autora", "Editorial", "R");
  auto correr = [&](const Taller& t, long kb, bool cmyk) {
    std::vector<std::string> a = {"-c", "ulimit -v " + std::to_string(kb) + " && exec \"$0\" \"$@\"",
                                  BRENILLA_IMPRENTA_EXE};
    if (cmyk) a.insert(a.end(), {"--perfil", perfil});
    OpcionesEjecucion op;
    op.programa = "/bin/sh";
    return t.Imprenta(entrada, a, op);
  };
  // The lowest limit, to 64 KB, at which the page itself can be had.
  long sinPagina = 20 << 10, conPagina = 120 << 10;
  {
    Taller t;
    t.Poner("imagen.png", PngMotivo(2300, 1200));
    ASSERT_EQ(correr(t, conPagina, true).estado, 0);
    while (conPagina - sinPagina > 64) {
      const long medio = (sinPagina + conPagina) / 2;
      const Ejecucion e = correr(t, medio, false);
      (e.errores.rfind("page: cannot allocate", 0) == 0 ? sinPagina : conPagina) = medio;
    }
  }
  std::vector<long> limites;
  for (long kb = conPagina - 256; kb < conPagina + (3 << 10); kb += 32) limites.push_back(kb);
  for (long kb = conPagina + (3 << 10); kb <= 120 << 10; kb += 6 << 10) limites.push_back(kb);

  // On every CPU, each thread with a folder of its own.
  struct Malo {
    long kb;
    bool cmyk;
    Ejecucion e;
  };
  std::vector<Malo> malos;
  std::mutex mu;
  std::atomic<size_t> siguiente{0};
  std::atomic<int> hechos{0};
  const unsigned hilos = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
  std::vector<std::thread> trabajo;
  for (unsigned h = 0; h < hilos; ++h)
    trabajo.emplace_back([&] {
      Taller t;
      t.Poner("imagen.png", PngMotivo(2300, 1200));
      for (size_t i; (i = siguiente.fetch_add(1)) < 2 * limites.size();) {
        const long kb = limites[i / 2];
        const bool cmyk = i % 2 == 1;
        Ejecucion e = correr(t, kb, cmyk);
        const bool bien = e.senal == 0 && ((e.estado == 0 && TerminaCon(e.salida, kCierrePdf)) ||
                                           (e.estado == 1 && DiceQueFaltaMemoria(e.errores) &&
                                            !TerminaCon(e.salida, kCierrePdf)));
        if (e.estado == 0) ++hechos;
        if (!bien) {
          std::lock_guard<std::mutex> l(mu);
          malos.push_back({kb, cmyk, std::move(e)});
        }
      }
    });
  for (std::thread& h : trabajo) h.join();
  for (const Malo& m : malos)
    ADD_FAILURE() << "ulimit -v " << m.kb << (m.cmyk ? " --perfil" : "") << ": status " << m.e.estado << ", signal "
                  << m.e.senal << ", " << m.e.errores;
  EXPECT_GT(hechos.load(), 0);  // the sweep reaches limits that make the PDF
}

// A run over an older brenilla.pdf: a regular file is replaced by a new one
// (renamed over it, its permission bits kept); a symbolic link is written
// through, to the file it names.
TEST(Imprenta, ElPdfAnteriorSeReemplazaEntero) {
  const std::string viejo = "%PDF-1.6 an older press file\n";
  {
    Taller t;
    EscribirFichero(t.Pdf(), viejo);
    ASSERT_EQ(chmod(t.Pdf().c_str(), 0640), 0);
    struct stat antes {};
    ASSERT_EQ(stat(t.Pdf().c_str(), &antes), 0);
    ASSERT_EQ(t.Imprenta(LineasRespuestas("T", "S", "A", "E", "A")).estado, 0);
    struct stat despues {};
    ASSERT_EQ(stat(t.Pdf().c_str(), &despues), 0);
    EXPECT_NE(despues.st_ino, antes.st_ino);
    EXPECT_EQ(despues.st_mode & 07777, 0640u);
    EXPECT_EQ(PdfLeido(t.Pdf()).Elementos("pagina/TrimBox"), 4);
    EXPECT_FALSE(t.HayTemporales());
  }
  {
    // Through a link, the file it names is replaced whole in its own folder.
    Taller t;
    fs::create_directory(t / "otra");
    EscribirFichero(t / "otra/libro.pdf", viejo);
    ASSERT_EQ(chmod((t / "otra/libro.pdf").c_str(), 0640), 0);
    struct stat antes {};
    ASSERT_EQ(stat((t / "otra/libro.pdf").c_str(), &antes), 0);
    fs::create_symlink("otra/libro.pdf", t.Pdf());
    ASSERT_EQ(t.Imprenta(LineasRespuestas("T", "S", "A", "E", "A")).estado, 0);
    EXPECT_TRUE(fs::is_symlink(t.Pdf()));
    struct stat despues {};
    ASSERT_EQ(stat((t / "otra/libro.pdf").c_str(), &despues), 0);
    EXPECT_NE(despues.st_ino, antes.st_ino);
    EXPECT_EQ(despues.st_mode & 07777, 0640u);
    EXPECT_EQ(PdfLeido(t / "otra/libro.pdf").Elementos("pagina/TrimBox"), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(t / "otra"), fs::directory_iterator()), 1);
  }
}

// An older PDF is never torn: through a link under a full disk (a file-size
// limit far below the PDF's size), or a file of two links or of another
// owner, which are refused; the older file's bytes stay as they were.
struct CasoSinRomper {
  const char* nombre;
  // Makes brenilla.pdf; gives the path of the older file it stands for.
  std::function<std::string(Taller&, std::vector<std::string>&, OpcionesEjecucion&)> preparar;
  const char* errores;
};

class SinRomper : public ::testing::TestWithParam<CasoSinRomper> {};

TEST_P(SinRomper, ElPdfAnteriorQuedaComoEstaba) {
  const CasoSinRomper& c = GetParam();
  Taller t;
  std::vector<std::string> args;
  OpcionesEjecucion op;
  const std::string viejo = c.preparar(t, args, op);
  if (HasFatalFailure()) return;
  const std::vector<uint8_t> antes = LeerBytes(viejo);
  ASSERT_FALSE(antes.empty());
  const Ejecucion e = t.Imprenta(LineasRespuestas("T", "S", "A", "E", "A"), args, op);
  EXPECT_EQ(e.estado, 1);
  EXPECT_EQ(e.errores, std::string(c.errores) + "\n");
  EXPECT_TRUE(TerminaCon(e.salida, kProgreso)) << e.salida;
  EXPECT_EQ(LeerBytes(viejo), antes);
  for (const fs::directory_entry& d : fs::recursive_directory_iterator(t.carpeta.ruta()))
    EXPECT_EQ(d.path().filename().string().find(".pdf."), std::string::npos) << d.path();
}

// An older PDF of some size, which a write in place would cut.
std::string PdfViejo() { return "%PDF-1.6 an older press file\n" + std::string(20000, 'x') + "\n%%EOF\n"; }

INSTANTIATE_TEST_SUITE_P(
    Tabla, SinRomper,
    ::testing::Values(
        CasoSinRomper{"EnlaceConElDiscoLleno",
                      [](Taller& t, std::vector<std::string>& a, OpcionesEjecucion& op) {
                        fs::create_directory(t / "otra");
                        EscribirFichero(t / "otra/libro.pdf", PdfViejo());
                        fs::create_symlink("otra/libro.pdf", t.Pdf());
                        op.programa = "/bin/sh";
                        a = {"-c", "ulimit -f 8 && exec \"$0\"", BRENILLA_IMPRENTA_EXE};
                        return t / "otra/libro.pdf";
                      },
                      "write brenilla.pdf: file too large"},
        CasoSinRomper{"DosEnlaces",
                      [](Taller& t, std::vector<std::string>&, OpcionesEjecucion&) {
                        EscribirFichero(t.Pdf(), PdfViejo());
                        fs::create_hard_link(t.Pdf(), t / "copia.pdf");
                        return t / "copia.pdf";
                      },
                      "brenilla.pdf: es un fichero de 2 enlaces: no se reemplaza, y queda como estaba"},
        CasoSinRomper{"EnlaceADosEnlaces",
                      [](Taller& t, std::vector<std::string>&, OpcionesEjecucion&) {
                        EscribirFichero(t / "libro.pdf", PdfViejo());
                        fs::create_hard_link(t / "libro.pdf", t / "copia.pdf");
                        fs::create_symlink("libro.pdf", t.Pdf());
                        return t / "copia.pdf";
                      },
                      "brenilla.pdf: es un fichero de 2 enlaces: no se reemplaza, y queda como estaba"},
        // As root a file of its own given away; as anyone else a link to
        // one of root's, which the run could not write anyway.
        CasoSinRomper{"DeOtroUsuario",
                      [](Taller& t, std::vector<std::string>&, OpcionesEjecucion&) -> std::string {
                        if (geteuid() != 0) {
                          fs::create_symlink("/etc/passwd", t.Pdf());
                          return "/etc/passwd";
                        }
                        EscribirFichero(t.Pdf(), PdfViejo());
                        EXPECT_EQ(chown(t.Pdf().c_str(), 65534, 65534), 0);
                        return t.Pdf();
                      },
                      "brenilla.pdf: es de otro usuario: no se reemplaza, y queda como estaba"}),
    [](const ::testing::TestParamInfo<CasoSinRomper>& i) { return std::string(i.param.nombre); });

// The cover's own failures read as brenilla's, with the same status.
struct CasoComoBrenilla {
  const char* nombre;
  std::function<void(Taller&)> preparar;
};

class ComoBrenilla : public ::testing::TestWithParam<CasoComoBrenilla> {};

TEST_P(ComoBrenilla, MismosMensajesYEstados) {
  Taller t;
  GetParam().preparar(t);
  const std::string entrada = LineasRespuestas("T", "S", "A", "E", "R");
  const Ejecucion png = t.Correr(entrada), pdf = t.Imprenta(entrada);
  EXPECT_EQ(pdf.estado, png.estado);
  EXPECT_EQ(pdf.errores, png.errores);
  EXPECT_EQ(pdf.salida, png.salida);
  EXPECT_NE(png.salida + png.errores, "");
  EXPECT_FALSE(Existe(t.Pdf()));
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, ComoBrenilla,
    ::testing::Values(
        CasoComoBrenilla{"FuenteQueFalta", [](Taller& t) { fs::remove(t / "fuentes/Sketch.ttf"); }},
        CasoComoBrenilla{"ImagenRota",
                         [](Taller& t) {
                           std::vector<uint8_t> b = PngMotivo(40, 40);
                           b.resize(b.size() / 2);
                           t.Poner("imagen.png", b);
                         }},
        CasoComoBrenilla{"SinImagenNiCarpeta", [](Taller& t) { fs::remove(t / "imagen.png"); }},
        CasoComoBrenilla{"CarpetaDeImagenesVacia",
                         [](Taller& t) {
                           fs::remove(t / "imagen.png");
                           fs::create_directory(t / "imagenes");
                         }}),
    [](const ::testing::TestParamInfo<CasoComoBrenilla>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- options

// With --color and --ajustar the PDF's trim is the cover that
// brenilla-revisar --con-portada makes with the same options, byte for byte,
// its band and bars going on into the bleed in the house colour.
TEST(Imprenta, ConColorYAjustarElCorteEsLaPortadaDeLaRevision) {
  REQUIERE("pdfimages");
  Taller t;
  t.Poner("imagen.png", PngMotivo(300, 200));
  const std::string entrada =
      "Fortunata y Jacinta\nDos historias de casadas\nPedro Calderón de la Barca\n"
      "Editorial Castalia y Biblioteca Nueva\nM\n";
  const std::vector<std::string> opciones = {"--color", "#7A1F5C", "--ajustar"};
  std::vector<std::string> revision = opciones;
  revision.push_back("--con-portada");
  ASSERT_EQ(t.Correr(entrada, [&] {
                     OpcionesEjecucion op;
                     op.programa = BRENILLA_REVISAR_EXE;
                     op.argumentos = revision;
                     return op;
                   }()).estado,
            0);
  const Ejecucion e = t.Imprenta(entrada, opciones);
  ASSERT_EQ(e.estado, 0) << e.errores;
  const PngLeido portada = t.Portada();
  const PngLeido r = t.Raster();
  ASSERT_TRUE(portada.valido && r.valido) << portada.error << r.error;
  for (uint32_t y = 0; y < 3508; ++y) {
    const uint8_t* a = &portada.rgba[static_cast<size_t>(y) * 2480 * 4];
    const uint8_t* b = &r.rgba[(static_cast<size_t>(y + kS) * kAncho + kS) * 4];
    ASSERT_EQ(std::memcmp(a, b, 2480 * 4), 0) << "row " << y;
  }
  const Color casa{0x7A, 0x1F, 0x5C, 255};
  EXPECT_EQ(r.En(0, kS + 200), casa);
  EXPECT_EQ(r.En(kAncho - 1, kS + 1119), casa);
  EXPECT_EQ(r.En(kS + 1240, 0), casa);
  // Without them, the same answers give the yellow band brenilla makes.
  ASSERT_EQ(t.Imprenta(entrada).estado, 0);
  EXPECT_EQ(t.Raster().En(0, kS + 200), colorAmarillo);
}

struct CasoOpciones {
  const char* nombre;
  std::vector<std::string> argumentos;
  int estado;
  const char* salida;   // the start of standard output
  const char* errores;  // the start of standard error
};

class Opciones : public ::testing::TestWithParam<CasoOpciones> {};

TEST_P(Opciones, EstadoYMensaje) {
  const CasoOpciones& c = GetParam();
  Taller t;
  const Ejecucion e = t.Imprenta("", c.argumentos);
  EXPECT_EQ(e.estado, c.estado);
  EXPECT_EQ(e.salida.substr(0, std::strlen(c.salida)), c.salida) << e.salida;
  EXPECT_EQ(e.errores.substr(0, std::strlen(c.errores)), c.errores) << e.errores;
  if (c.estado == 64) {
    EXPECT_NE(e.errores.find("\nuso: brenilla-imprenta "), std::string::npos) << e.errores;
  }
  EXPECT_FALSE(Existe(t.Pdf()));
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Opciones,
    ::testing::Values(
        CasoOpciones{"Ayuda", {"--help"}, 0, "uso: brenilla-imprenta [--perfil FICHERO.icc", ""},
        CasoOpciones{"Version", {"--version"}, 0, "brenilla-imprenta " BRENILLA_VERSION "\n", ""},
        CasoOpciones{"IntentoDesconocido", {"--perfil", "x.icc", "--intento", "vivo"}, 64, "",
                     "brenilla-imprenta: intento desconocido: vivo\n"},
        CasoOpciones{"IntentoSinPerfil", {"--intento", "perceptual"}, 64, "",
                     "brenilla-imprenta: --intento es para la conversión a CMYK: hace falta --perfil\n"},
        CasoOpciones{"PerfilSinFichero", {"--perfil"}, 64, "", "brenilla-imprenta: a --perfil le falta su valor\n"},
        CasoOpciones{"OpcionDesconocida", {"--brillo"}, 64, "", "brenilla-imprenta: opción desconocida: --brillo\n"},
        CasoOpciones{"PerfilVacio", {"--perfil="}, 64, "", "brenilla-imprenta: a --perfil le falta su valor\n"},
        CasoOpciones{"SinAbreviar", {"--marc"}, 64, "", "brenilla-imprenta: opción desconocida: --marc\n"},
        CasoOpciones{"SinLetras", {"-m"}, 64, "", "brenilla-imprenta: opción desconocida: -m\n"},
        CasoOpciones{"SinLetraDeAyuda", {"-h"}, 64, "", "brenilla-imprenta: opción desconocida: -h\n"},
        CasoOpciones{"LaAyudaGana", {"--brillo", "--help"}, 0, "uso: brenilla-imprenta [--perfil FICHERO.icc", ""},
        CasoOpciones{"ArgumentoDeMas", {"carpeta"}, 64, "", "brenilla-imprenta: sobra un argumento: carpeta\n"},
        CasoOpciones{"ColorQueNoEsRRGGBB", {"--color", "#12345"}, 64, "",
                     "brenilla-imprenta: --color no es un color #RRGGBB: #12345\n"},
        CasoOpciones{"ColorSinValor", {"--color"}, 64, "", "brenilla-imprenta: a --color le falta su valor\n"}),

    [](const ::testing::TestParamInfo<CasoOpciones>& i) { return std::string(i.param.nombre); });

}  // namespace
