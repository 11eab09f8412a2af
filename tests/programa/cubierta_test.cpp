// brenilla-imprenta --cubierta run as a user runs it, its wrap read by other
// programs: poppler's boxes and images, Ghostscript's rendering against
// brenilla.png made in the same folder, the barcode read back by zbarimg,
// the CMYK barcode's inks; the spine's raster; bad input refused with the
// older wrap left whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

#include "apoyo/cajas_pdf.h"
#include "apoyo/carpeta.h"
#include "apoyo/perfil_cmyk.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"

namespace {

const std::string kCierreCubierta = "Se ha generado 'brenilla-cubierta.pdf\n";
constexpr double kPt = 72.0 / 25.4;      // points a millimetre
constexpr int kTrasera = 37;             // the back raster's bleed on its outer side

struct Orden {
  std::string texto;  // standard output (and error, with `conErrores`)
  int estado = -1;
};

Orden Correr(const std::string& orden, bool conErrores = true) {
  Orden o;
  FILE* f = popen((orden + (conErrores ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  if (!f) return o;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) o.texto.append(buf, n);
  const int st = pclose(f);
  o.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return o;
}

bool Hay(const std::string& herramienta) { return Correr("command -v " + herramienta).estado == 0; }
#define REQUIERE(herramienta) \
  ASSERT_TRUE(Hay(herramienta)) << herramienta << " is not installed (scripts/setup --pruebas)"

std::string Comillas(const std::string& s) { return "'" + s + "'"; }

const std::string kRespuestas = LineasRespuestas("El faro de las horas", "Una novela", "Marta Ortega", "Ediciones del Faro", "R");
constexpr Color kRojo{202, 31, 0, 255};

struct Taller : CarpetaDeTrabajo {
  Taller() { EscribirFichero(*this / "contracubierta.txt", std::string("Un párrafo de la contracubierta.\n\nY otro.\n")); }
  Ejecucion Imprenta(std::vector<std::string> argumentos, const std::string& entrada = kRespuestas) const {
    OpcionesEjecucion op;
    op.programa = BRENILLA_IMPRENTA_EXE;
    op.argumentos = std::move(argumentos);
    return Correr(entrada, op);
  }
  std::string Pdf() const { return *this / "brenilla-cubierta.pdf"; }
  // The wrap's two images as poppler extracts them: the front (drawn first)
  // and the back with the spine.
  PngLeido Imagen(int n) const {
    const Orden o = ::Correr("pdfimages -png " + Comillas(Pdf()) + " " + Comillas(*this / "img"));
    EXPECT_EQ(o.estado, 0) << o.texto;
    return LeerPngFichero(*this / ("img-00" + std::to_string(n) + ".png"));
  }
  // The page rendered at 300 ppp by Ghostscript on `dispositivo`.
  std::string Rendir(const std::string& dispositivo, const std::string& nombre, const std::string& mas = "") const {
    const Orden gs = ::Correr("gs -q -dBATCH -dNOPAUSE -dSAFER -r300 -sDEVICE=" + dispositivo + " " + mas + " -o " +
                              Comillas(*this / nombre) + " " + Comillas(Pdf()));
    EXPECT_EQ(gs.estado, 0) << gs.texto;
    return *this / nombre;
  }
};

int PixelesLomo(double mm) { return static_cast<int>(std::lround(mm * 300 / 25.4)); }

// A binary PPM or raw file's samples after its header.
struct Rendido {
  size_t ancho = 0, alto = 0;
  std::vector<uint8_t> bytes;
  size_t inicio = 0;
  const uint8_t* En(size_t x, size_t y, int n) const { return &bytes[inicio + (y * ancho + x) * static_cast<size_t>(n)]; }
};

Rendido LeerPpm(const std::string& ruta) {
  Rendido r;
  r.bytes = LeerBytes(ruta);
  std::istringstream cab(std::string(r.bytes.begin(), r.bytes.begin() + std::min<size_t>(r.bytes.size(), 256)));
  std::string magia, comentario;
  size_t maximo = 0;
  cab >> magia >> std::ws;
  while (cab.peek() == '#') std::getline(cab, comentario);
  cab >> r.ancho >> r.alto >> maximo;
  if (r.bytes.size() >= r.ancho * r.alto * 3) r.inicio = r.bytes.size() - r.ancho * r.alto * 3;
  return r;
}

// ---------------------------------------------------------------- geometry

struct CasoGeometria {
  std::vector<std::string> argumentos;
  double lomoMm;
  bool marcas;
  const char* aviso;  // the warning on standard error, or ""
};

class Geometria : public ::testing::TestWithParam<CasoGeometria> {};

// The trim is the whole wrap, to its spine's exact millimetres; the bleed 3
// mm beyond it; the media box the bleed's, or 10 mm more for the marks; the
// back's raster is its bleed, the back and the spine in whole pixels.
TEST_P(Geometria, CajasYRaster) {
  REQUIERE("pdfinfo");
  REQUIERE("pdfimages");
  const CasoGeometria& c = GetParam();
  Taller t;
  std::vector<std::string> args = {"--cubierta"};
  args.insert(args.end(), c.argumentos.begin(), c.argumentos.end());
  if (c.marcas) args.push_back("--marcas");
  const Ejecucion e = t.Imprenta(args);
  ASSERT_EQ(e.estado, 0) << e.errores;
  EXPECT_TRUE(TerminaCon(e.salida, kCierreCubierta)) << e.salida;
  EXPECT_EQ(e.errores, c.aviso[0] ? std::string("brenilla-imprenta: ") + c.aviso + "\n" : "");
  const Orden info = Correr("pdfinfo -box " + Comillas(t.Pdf()));
  ASSERT_EQ(info.estado, 0) << info.texto;
  const double m = (c.marcas ? 13 : 3) * kPt, s = 3 * kPt;
  const double ancho = (420 + c.lomoMm) * kPt, alto = 297 * kPt;
  CajaEn(info.texto, "TrimBox", m, m, m + ancho, m + alto);
  CajaEn(info.texto, "BleedBox", m - s, m - s, m + ancho + s, m + alto + s);
  CajaEn(info.texto, "MediaBox", 0, 0, ancho + 2 * m, alto + 2 * m);
  const PngLeido trasera = t.Imagen(1);
  ASSERT_TRUE(trasera.valido) << trasera.error;
  EXPECT_EQ(trasera.ancho, static_cast<uint32_t>(kTrasera + 2480 + PixelesLomo(c.lomoMm)));
  EXPECT_EQ(trasera.alto, 3580u);
  // The spine begins right after the back: below the back text, a white
  // back column and then the band's colour; the front's raster is the
  // press PDF's own, bleed and all.
  EXPECT_EQ(trasera.En(kTrasera + 2479, 36 + 3000), (Color{255, 255, 255, 255}));
  EXPECT_EQ(trasera.En(kTrasera + 2480, 36 + 3000), kRojo);
  EXPECT_EQ(trasera.En(trasera.ancho - 1, 36 + 3000), kRojo);
  const PngLeido frente = t.Imagen(0);
  ASSERT_TRUE(frente.valido) << frente.error;
  EXPECT_EQ(frente.ancho, 2552u);
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Geometria,
    ::testing::Values(
        CasoGeometria{{"--paginas", "300", "--papel", "blanco"}, 17.16, false, ""},
        CasoGeometria{{"--paginas", "300", "--papel", "crema"}, 19.05, true, ""},
        CasoGeometria{{"--paginas", "24", "--papel", "crema"}, 1.524, false, ""},
        CasoGeometria{{"--paginas", "23", "--papel", "blanco"}, 1.3156, false,
                      "aviso: un libro de 23 páginas es muy fino: las imprentas piden al menos 24"},
        CasoGeometria{{"--paginas", "1999", "--papel", "crema"}, 126.9365, false,
                      "aviso: un lomo de 126,94 mm es muy grueso (más de 80 mm)"},
        CasoGeometria{{"--paginas", "250", "--grosor", "90"}, 11.25, true, ""},
        CasoGeometria{{"--lomo", "9,5"}, 9.5, false, ""},
        CasoGeometria{{"--paginas", "300", "--papel", "blanco", "--lomo=20.25"}, 20.25, false, ""}));

// ---------------------------------------------------------------- the front

// Ghostscript's rendering at 300 ppp, its colour as it stands: from the
// first device pixel whose centre lies inside the front's trim on, it is
// brenilla.png pixel for pixel (the back's raster, drawn after the front's,
// covers the front's left bleed and no more).
TEST(Cubierta, GhostscriptMuestraLaPortadaEnElFrente) {
  REQUIERE("gs");
  for (const char* lomo : {"17.3", "6.05"}) {
    SCOPED_TRACE(lomo);
    Taller t;
    ASSERT_EQ(t.Correr(kRespuestas).estado, 0);
    const Ejecucion e = t.Imprenta({"--cubierta", "--lomo", lomo, "--isbn", "9780306406157"});
    ASSERT_EQ(e.estado, 0) << e.errores;
    const Rendido g = LeerPpm(t.Rendir("ppmraw", "pagina.ppm", "-dUseFastColor"));
    ASSERT_EQ(g.alto, 3579u);
    const double corte = (3 + 210 + std::stod(lomo)) * 300 / 25.4;  // the front's trim, in device pixels
    const size_t x0 = static_cast<size_t>(std::ceil(corte - 0.5));
    const PngLeido portada = t.Portada();
    ASSERT_TRUE(portada.valido) << portada.error;
    ASSERT_GE(g.ancho, x0 + 2480);
    int distintas = 0;
    for (uint32_t y = 0; y < 3508; ++y)
      for (uint32_t x = 0; x < 2480; ++x) {
        const uint8_t* p = g.En(x0 + x, y + 36, 3);
        const Color c = portada.En(x, y);
        if ((p[0] != c.r || p[1] != c.g || p[2] != c.b) && ++distintas <= 3)
          ADD_FAILURE() << "(" << x << ", " << y << "): " << int{p[0]} << "," << int{p[1]} << "," << int{p[2]};
      }
    EXPECT_EQ(distintas, 0);
    // Left of the front's trim, the spine's colour.
    const uint8_t* lomoPx = g.En(x0 - 2, 36 + 2000, 3);
    EXPECT_EQ((Color{lomoPx[0], lomoPx[1], lomoPx[2], 255}), kRojo);
  }
}

// With --marcas the fold marks stand above and below the trim at the
// spine's two edges, outside the bleed, and nowhere between them.
TEST(Cubierta, MarcasDePlegadoEnLosBordesDelLomo) {
  REQUIERE("gs");
  Taller t;
  const Ejecucion e = t.Imprenta({"--cubierta", "--lomo", "17", "--marcas"});
  ASSERT_EQ(e.estado, 0) << e.errores;
  const std::string png = t.Rendir("pnggray", "marcas.png");
  const PngLeido g = LeerPngFichero(png);
  ASSERT_TRUE(g.valido) << g.error;
  const double px = 300 / 25.4;
  // Dark pixels of column x between millimetres a and b from the top (or
  // the foot).
  auto tinta = [&](double xmm, double a, double b, bool pie) {
    int n = 0;
    const int x = static_cast<int>(std::lround(xmm * px));
    for (int dx = -2; dx <= 2; ++dx)
      for (int y = static_cast<int>(a * px); y < static_cast<int>(b * px); ++y) {
        const uint32_t fila = pie ? g.alto - 1 - static_cast<uint32_t>(y) : static_cast<uint32_t>(y);
        n += g.En(static_cast<uint32_t>(x + dx), fila).r < 128;
      }
    return n;
  };
  for (bool pie : {false, true}) {
    SCOPED_TRACE(pie ? "below" : "above");
    for (double x : {13.0 + 210, 13.0 + 210 + 17}) EXPECT_GT(tinta(x, 2, 7, pie), 30) << x;
    // Off the spine's edges, and within the bleed, nothing.
    EXPECT_EQ(tinta(13 + 210 + 8.5, 0.5, 9.5, pie), 0);
    EXPECT_EQ(tinta(13 + 210, 8.5, 9.8, pie), 0);
  }
}

// ---------------------------------------------------------------- the barcode

// zbarimg reads the EAN-13 of the ISBN-13 from a 300 ppp rendering, whether
// the ISBN was typed with 13 digits or 10; without --isbn there is none.
TEST(Cubierta, ZbarimgLeeElIsbn13) {
  REQUIERE("gs");
  REQUIERE("zbarimg");
  struct Caso {
    const char* isbn;
    const char* ean;
  };
  for (const Caso& c : {Caso{"ISBN 978-84-376-0494-7", "9788437604947"}, Caso{"0-8044-2957-X", "9780804429573"},
                        Caso{"979-10-90636-07-1", "9791090636071"}, Caso{nullptr, nullptr}}) {
    SCOPED_TRACE(c.isbn ? c.isbn : "(none)");
    Taller t;
    std::vector<std::string> args = {"--cubierta", "--paginas", "200", "--papel", "blanco"};
    if (c.isbn) args.insert(args.end(), {"--isbn", c.isbn});
    const Ejecucion e = t.Imprenta(args);
    ASSERT_EQ(e.estado, 0) << e.errores;
    const std::string png = t.Rendir("pnggray", "gris.png");
    const Orden z = Correr("zbarimg -q --raw " + Comillas(png), false);
    if (c.ean) {
      EXPECT_EQ(z.estado, 0);
      EXPECT_EQ(z.texto, std::string(c.ean) + "\n");
    } else {
      EXPECT_EQ(z.estado, 4) << z.texto;  // no symbol found
      EXPECT_EQ(z.texto, "");
    }
  }
}

// In the CMYK file the barcode's box is paper (no ink) where it is not bars
// or digits, and those are black ink alone: C = M = Y = 0, K = 100 %.
TEST(Cubierta, CmykElCodigoSoloEnNegro) {
  REQUIERE("gs");
  const std::string perfil = PerfilCmykDeGhostscript();
  ASSERT_FALSE(perfil.empty()) << "Ghostscript's default_cmyk.icc is not installed (scripts/setup --pruebas)";
  Taller t;
  const Ejecucion e = t.Imprenta({"--cubierta", "--lomo", "15", "--isbn", "978-0-306-40615-7", "--perfil", perfil});
  ASSERT_EQ(e.estado, 0) << e.errores;
  const std::string raw = t.Rendir("bitcmyk", "pagina.cmyk", "-dGrayValues=256");
  Rendido g;
  g.bytes = LeerBytes(raw);
  g.alto = 3579;
  g.ancho = g.bytes.size() / 4 / g.alto;
  ASSERT_EQ(g.ancho * g.alto * 4, g.bytes.size());
  // The box: 2 × 1.2 in, 0.25 in from the spine and from the trim's foot;
  // its inside, two pixels in from each edge.
  const double lomoX = (3 + 210) * 300 / 25.4, pie = 3 + 297 * 300 / 25.4;
  const size_t x0 = static_cast<size_t>(lomoX - 75 - 600 + 2), x1 = static_cast<size_t>(lomoX - 75 - 2);
  const size_t y0 = static_cast<size_t>(3 * 300 / 25.4 + 3508 - 75 - 360 + 2), y1 = static_cast<size_t>(pie - 75 - 2);
  size_t negros = 0, otros = 0;
  std::vector<size_t> filasNegras(y1 - y0, 0);
  for (size_t y = y0; y < y1; ++y)
    for (size_t x = x0; x < x1; ++x) {
      const uint8_t* p = g.En(x, y, 4);
      if (p[0] != 0 || p[1] != 0 || p[2] != 0 || (p[3] != 0 && p[3] != 255)) {
        if (++otros <= 3) ADD_FAILURE() << "(" << x << ", " << y << "): " << int{p[0]} << " " << int{p[1]} << " " << int{p[2]} << " " << int{p[3]};
      } else if (p[3] == 255) {
        ++negros;
        ++filasNegras[y - y0];
      }
    }
  EXPECT_EQ(otros, 0u);
  // Bars and digits both: the ink covers a good part of the box, and the
  // rows above the bars (the ISBN's digits) hold some.
  EXPECT_GT(negros, 600u * 360u / 8);
  size_t filasConTinta = 0;
  for (size_t n : filasNegras) filasConTinta += n > 0;
  EXPECT_GT(filasConTinta, 250u);
}

// ---------------------------------------------------------------- the spine

// The spine's last columns of the back's raster: no text on a spine under 6
// mm; on a wider one the text keeps its margins, and reading upward is the
// same strip turned half round.
TEST(Cubierta, ElLomoYSuTexto) {
  REQUIERE("pdfimages");
  auto lomo = [](const char* mm, bool ascendente) {
    Taller t;
    std::vector<std::string> args = {"--cubierta", "--lomo", mm};
    if (ascendente) args.push_back("--lomo-ascendente");
    const Ejecucion e = t.Imprenta(args);
    EXPECT_EQ(e.estado, 0) << e.errores;
    return t.Imagen(1);
  };
  auto distintos = [](const PngLeido& p, int desde, int hasta, int fila0, int fila1) {
    int n = 0;
    for (int y = fila0; y < fila1; ++y)
      for (int x = desde; x < hasta; ++x) n += !(p.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == kRojo);
    return n;
  };
  const PngLeido fino = lomo("5.9", false);
  ASSERT_TRUE(fino.valido);
  const int a = kTrasera + 2480;
  EXPECT_EQ(distintos(fino, a, static_cast<int>(fino.ancho), 0, 3580), 0);

  const PngLeido baja = lomo("20", false), sube = lomo("20", true);
  ASSERT_TRUE(baja.valido && sube.valido);
  const int w = PixelesLomo(20);
  ASSERT_EQ(static_cast<int>(baja.ancho), a + w);
  EXPECT_GT(distintos(baja, a, a + w, 36, 36 + 3508), 2000);
  // 1.6 mm clear across, 20 mm at each end.
  EXPECT_EQ(distintos(baja, a, a + 19, 0, 3580), 0);
  EXPECT_EQ(distintos(baja, a + w - 19, a + w, 0, 3580), 0);
  EXPECT_EQ(distintos(baja, a, a + w, 0, 36 + 236), 0);
  EXPECT_EQ(distintos(baja, a, a + w, 36 + 3508 - 236, 3580), 0);
  int distintas = 0;
  for (int y = 0; y < 3508; ++y)
    for (int x = 0; x < w; ++x)
      distintas += !(sube.En(static_cast<uint32_t>(a + x), static_cast<uint32_t>(36 + y)) ==
                     baja.En(static_cast<uint32_t>(a + w - 1 - x), static_cast<uint32_t>(36 + 3507 - y)));
  EXPECT_EQ(distintas, 0);
  EXPECT_GT(distintos(sube, a, a + w, 36, 36 + 3508), 2000);
}

// ---------------------------------------------------------------- read back by OCR

// A part of a picture, turned a quarter round (`giro` 1: clockwise, -1:
// counterclockwise, 0: as it stands), as an RGB PNG for tesseract.
std::vector<uint8_t> Recorte(const PngLeido& p, uint32_t x0, uint32_t y0, uint32_t w, uint32_t h, int giro) {
  const uint32_t W = giro ? h : w, H = giro ? w : h;
  std::vector<uint8_t> rgb;
  rgb.reserve(static_cast<size_t>(W) * H * 3);
  for (uint32_t y = 0; y < H; ++y)
    for (uint32_t x = 0; x < W; ++x) {
      // (x, y) of the turned picture from (u, v) of the part.
      const uint32_t u = giro == 0 ? x : giro == 1 ? y : w - 1 - y;
      const uint32_t v = giro == 0 ? y : giro == 1 ? h - 1 - x : x;
      const Color c = p.En(x0 + u, y0 + v);
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  return HacerPng(W, H, rgb, false);
}

// `s` with every run of white space one blank, none at the ends.
std::string Junto(const std::string& s) {
  std::istringstream in(s);
  std::string t, w;
  while (in >> w) t += (t.empty() ? "" : " ") + w;
  return t;
}

// The back text and the spine read back by tesseract's Spanish model: the
// back as its paragraphs, the spine (turned to be read) as the title and the
// author, reading down the spine, or up it with --lomo-ascendente.
TEST(Cubierta, ElTextoSeLeePorOcr) {
  REQUIERE("pdfimages");
  REQUIERE("tesseract");
  const std::string contra =
      "En un pueblo de montaña donde los relojes nunca se paran, la última familia de relojeros guarda un secreto.\n"
      "\n"
      "Cuando el mayor de los hermanos desaparece una noche de nieve,\nsu hermana aprenderá el oficio.\n";
  for (bool ascendente : {false, true}) {
    SCOPED_TRACE(ascendente ? "ascendente" : "descendente");
    Taller t;
    EscribirFichero(t / "contracubierta.txt", contra);
    std::vector<std::string> args = {"--cubierta", "--lomo", "18"};
    if (ascendente) args.push_back("--lomo-ascendente");
    const Ejecucion e = t.Imprenta(args);
    ASSERT_EQ(e.estado, 0) << e.errores;
    const PngLeido atras = t.Imagen(1);
    ASSERT_TRUE(atras.valido);
    if (!ascendente) {
      EscribirFichero(t / "atras.png", Recorte(atras, kTrasera, 36 + 1120, 2480, 3073 - 1120, 0));
      const Orden o = Correr("tesseract " + Comillas(t / "atras.png") + " - -l spa", false);
      ASSERT_EQ(o.estado, 0);
      EXPECT_EQ(Junto(o.texto), Junto(contra));
    }
    const uint32_t w = static_cast<uint32_t>(PixelesLomo(18));
    EscribirFichero(t / "lomo.png", Recorte(atras, kTrasera + 2480, 0, w, 3580, ascendente ? 1 : -1));
    const Orden o = Correr("tesseract " + Comillas(t / "lomo.png") + " - -l spa --psm 7", false);
    ASSERT_EQ(o.estado, 0);
    EXPECT_EQ(Junto(o.texto), "El faro de las horas Marta Ortega");
  }
}

// Under any address-space limit the run either writes the wrap whole or
// says that memory ran out, status 1, the older wrap kept.
TEST(Cubierta, BajoCualquierLimiteDeMemoriaUnaCubiertaOUnMensaje) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  Taller t;
  const std::string antes = "%PDF-1.6 una cubierta anterior\n";
  int hechas = 0;
  for (size_t mb = 24; mb <= 96; mb += 3) {
    SCOPED_TRACE(mb);
    EscribirFichero(t.Pdf(), antes);
    OpcionesEjecucion op;
    op.programa = BRENILLA_IMPRENTA_EXE;
    op.argumentos = {"--cubierta", "--lomo", "14", "--isbn", "9780306406157"};
    op.limiteMemoria = mb << 20;
    const Ejecucion e = t.Correr(kRespuestas, op);
    const std::vector<uint8_t> queda = LeerBytes(t.Pdf());
    if (e.estado == 0) {
      ++hechas;
      EXPECT_TRUE(TerminaCon(e.salida, kCierreCubierta));
      EXPECT_EQ(Correr("qpdf --check " + Comillas(t.Pdf())).estado, 0);
      continue;
    }
    EXPECT_EQ(e.estado, 1) << e.errores;
    EXPECT_NE(e.errores.find("cannot allocate"), std::string::npos) << e.errores;
    EXPECT_EQ(std::string(queda.begin(), queda.end()), antes);
  }
  EXPECT_GT(hechas, 0);
}

// ---------------------------------------------------------------- bad input

struct CasoMalo {
  const char* nombre;
  std::vector<std::string> argumentos;
  const char* contra;  // contracubierta.txt's bytes; nullptr: none
  int estado;
  std::string errores;  // standard error's first line, or its beginning when `prefijo`
  bool prefijo = false;
};

class Malos : public ::testing::TestWithParam<CasoMalo> {};

TEST_P(Malos, MensajeEstadoYLaCubiertaAnteriorEntera) {
  const CasoMalo& c = GetParam();
  Taller t;
  if (c.contra) {
    EscribirFichero(t / "contracubierta.txt", std::string(c.contra));
  } else {
    std::remove((t / "contracubierta.txt").c_str());
  }
  if (std::string(c.nombre) == "Fifo") {
    ASSERT_EQ(mkfifo((t / "contracubierta.txt").c_str(), 0600), 0);
  }
  if (std::string(c.nombre) == "Carpeta") {
    ASSERT_EQ(mkdir((t / "contracubierta.txt").c_str(), 0700), 0);
  }
  if (std::string(c.nombre) == "UnMegaDeTexto") EscribirFichero(t / "contracubierta.txt", std::string(1 << 20, 'a'));
  if (std::string(c.nombre) == "NoCabe") {
    std::string largo;
    for (int i = 0; i < 600; ++i) largo += "palabra y otra palabra más en la contracubierta. ";
    EscribirFichero(t / "contracubierta.txt", largo);
  }
  const std::string antes = "%PDF-1.6 una cubierta anterior\n";
  EscribirFichero(t.Pdf(), antes);
  const Ejecucion e = t.Imprenta(c.argumentos);
  EXPECT_EQ(e.estado, c.estado) << e.errores;
  const std::string primera = e.errores.substr(0, e.errores.find('\n'));
  if (c.prefijo) {
    EXPECT_EQ(primera.substr(0, c.errores.size()), c.errores) << e.errores;
  } else {
    EXPECT_EQ(primera, c.errores);
    // Refused before the dialogue, nothing is asked.
    EXPECT_EQ(e.salida, "");
  }
  if (c.estado == 64) {
    EXPECT_NE(e.errores.find("\nuso: brenilla-imprenta --cubierta"), std::string::npos) << e.errores;
  }
  const std::vector<uint8_t> queda = LeerBytes(t.Pdf());
  EXPECT_EQ(std::string(queda.begin(), queda.end()), antes);
  for (const char* f : {"brenilla.pdf", "brenilla.png"}) EXPECT_FALSE(Existe(t / f)) << f;
}

const std::string kP = "brenilla-imprenta: ";
INSTANTIATE_TEST_SUITE_P(
    Tabla, Malos,
    ::testing::Values(
        CasoMalo{"DigitoDeControl", {"--cubierta", "--lomo", "10", "--isbn", "978-0-306-40615-0"}, "", 1,
                 kP + "ISBN «978-0-306-40615-0»: el dígito de control debe ser 7, no 0"},
        CasoMalo{"DigitoDeControlDiez", {"--cubierta", "--lomo", "10", "--isbn", "ISBN-10: 0-8044-2957-1"}, "", 1,
                 kP + "ISBN «ISBN-10: 0-8044-2957-1»: el dígito de control debe ser X, no 1"},
        CasoMalo{"DoceCifras", {"--cubierta", "--lomo", "10", "--isbn", "978030640615"}, "", 1,
                 kP + "ISBN «978030640615»: tiene 12 cifras; un ISBN tiene 13 (o 10)"},
        CasoMalo{"Letras", {"--cubierta", "--lomo", "10", "--isbn", "978O306406157"}, "", 1,
                 kP + "ISBN «978O306406157»: no es una cifra: «O»"},
        CasoMalo{"CeroPaginas", {"--cubierta", "--paginas", "0", "--papel", "blanco"}, "", 1,
                 kP + "un libro de 0 páginas no se puede imprimir (de 1 a 2000)"},
        CasoMalo{"CienMilPaginas", {"--cubierta", "--paginas", "100000", "--papel", "crema"}, "", 1,
                 kP + "un libro de 100000 páginas no se puede imprimir (de 1 a 2000)"},
        CasoMalo{"LomoCero", {"--cubierta", "--lomo", "0"}, "", 1, kP + "un lomo de 0 mm no vale"},
        CasoMalo{"SinContracubierta", {"--cubierta", "--lomo", "10"}, nullptr, 1,
                 "open ./contracubierta.txt: no such file or directory"},
        CasoMalo{"ContracubiertaNoUtf8", {"--cubierta", "--lomo", "10"}, "Bien.\n\nMal \xE9l.\n", 1,
                 "./contracubierta.txt: no es texto UTF-8 (línea 3)"},
        CasoMalo{"Fifo", {"--cubierta", "--lomo", "10"}, nullptr, 1, "./contracubierta.txt: es una FIFO, no un fichero"},
        CasoMalo{"Carpeta", {"--cubierta", "--lomo", "10"}, nullptr, 1, "read ./contracubierta.txt: is a directory"},
        CasoMalo{"UnMegaDeTexto", {"--cubierta", "--lomo", "10"}, "", 1,
                 "./contracubierta.txt: demasiado largo para la contracubierta: más de 65536 bytes"},
        CasoMalo{"NoCabe", {"--cubierta", "--lomo", "10"}, "", 1,
                 "contracubierta.txt: el texto no cabe en la contracubierta: sobran ", true},
        CasoMalo{"PaginasSinPapel", {"--cubierta", "--paginas", "300"}, "", 64,
                 kP + "--paginas necesita --papel blanco|crema o --grosor MICRAS"},
        CasoMalo{"PapelSinPaginas", {"--cubierta", "--papel", "crema", "--lomo", "3"}, "", 64,
                 kP + "--papel necesita --paginas"},
        CasoMalo{"PapelYGrosor", {"--cubierta", "--paginas", "30", "--papel", "crema", "--grosor", "90"}, "", 64,
                 kP + "--papel y --grosor dicen lo mismo: uno o el otro"},
        CasoMalo{"SinLomo", {"--cubierta", "--isbn", "9780306406157"}, "", 64,
                 kP + "la cubierta necesita el lomo: --paginas N con --papel o --grosor, o --lomo MM"},
        CasoMalo{"PapelDesconocido", {"--cubierta", "--paginas", "30", "--papel", "verde"}, "", 64,
                 kP + "papel desconocido: verde (blanco o crema)"},
        CasoMalo{"PaginasNoNumero", {"--cubierta", "--paginas", "-3", "--papel", "blanco"}, "", 64,
                 kP + "--paginas: «-3» no es un número de páginas"},
        CasoMalo{"LomoNoNumero", {"--cubierta", "--lomo", "1e3"}, "", 64, kP + "--lomo: «1e3» no es un número (milímetros)"},
        CasoMalo{"SinCubierta", {"--isbn", "9780306406157"}, "", 64, kP + "--isbn es para la cubierta: hace falta --cubierta"}),
    [](const ::testing::TestParamInfo<CasoMalo>& i) { return std::string(i.param.nombre); });

}  // namespace
