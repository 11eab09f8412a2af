// Hostile input, end to end: absurd sizes, files that lie about their
// contents, endless files and answers of tens of megabytes, each run through
// the built program in a working folder of its own, under an address-space
// limit of 512 MB (without it under AddressSanitizer, which reserves more
// than that for itself). Every case ends with its own text and status, never
// a crash or a hang: a failure before the write leaves no brenilla.png, and a
// cover that is written is whole and decodes.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <initializer_list>
#include <jpeglib.h>
#include <map>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "apoyo/bytes.h"
#include "apoyo/carpeta.h"
#include "apoyo/cirugia_fuente.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/fixturas.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"

namespace {

constexpr size_t kLimiteMemoria = size_t{512} << 20;

// ---------------------------------------------------------------- pictures

// The zlib stream of `n` zero bytes.
std::vector<uint8_t> CerosComprimidos(size_t n) {
  const std::vector<uint8_t> ceros(n, 0);
  uLongf largo = compressBound(static_cast<uLong>(n));
  std::vector<uint8_t> z(largo);
  if (compress2(z.data(), &largo, ceros.data(), static_cast<uLong>(n), 9) != Z_OK) throw std::runtime_error("compress2");
  z.resize(largo);
  return z;
}

// A 10000 × 10000 RGBA picture at 16 bits a sample, at the 100-megapixel
// cap, a few MB on disk: every row the same smooth gradient (red up and blue
// down across, green 30000, opaque), filtered with Sub, so that each row is
// one constant run of differences. Each row is compressed on its own (a full
// flush between rows), so the rows' compressed bytes are the same and are
// made once; the Adler-32 is combined from the row's.
constexpr int kLado16 = 10000;

std::vector<uint8_t> PngDeCienMegapixeles16() {
  std::vector<uint8_t> fila(size_t{kLado16} * 8);
  for (int i = 0; i < kLado16; ++i) {
    const uint16_t v[4] = {static_cast<uint16_t>(6 * i), 30000, static_cast<uint16_t>(65535 - 6 * i), 65535};
    for (int k = 0; k < 4; ++k) Poner16(fila, static_cast<size_t>(i) * 8 + 2 * static_cast<size_t>(k), v[k]);
  }
  std::vector<uint8_t> filtrada(fila.size() + 1);
  filtrada[0] = 1;  // Sub
  for (size_t i = 0; i < fila.size(); ++i)
    filtrada[i + 1] = static_cast<uint8_t>(fila[i] - (i >= 8 ? fila[i - 8] : 0));

  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  std::vector<uint8_t> bloque(deflateBound(&z, static_cast<uLong>(filtrada.size())) + 64);
  z.next_in = filtrada.data();
  z.avail_in = static_cast<uInt>(filtrada.size());
  z.next_out = bloque.data();
  z.avail_out = static_cast<uInt>(bloque.size());
  if (deflate(&z, Z_FULL_FLUSH) != Z_OK || z.avail_in != 0) throw std::runtime_error("deflate");
  bloque.resize(bloque.size() - z.avail_out);
  deflateEnd(&z);

  const uLong adlerFila = adler32(1, filtrada.data(), static_cast<uInt>(filtrada.size()));
  uLong adler = adlerFila;
  for (int j = 1; j < kLado16; ++j) adler = adler32_combine(adler, adlerFila, static_cast<z_off_t>(filtrada.size()));
  std::vector<uint8_t> flujo = {0x78, 0xDA};
  flujo.reserve(bloque.size() * kLado16 + 8);
  for (int j = 0; j < kLado16; ++j) flujo.insert(flujo.end(), bloque.begin(), bloque.end());
  flujo.insert(flujo.end(), {0x03, 0x00});  // a last, empty block
  Anadir32(flujo, static_cast<uint32_t>(adler));

  std::vector<uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> ihdr;
  Anadir32(ihdr, kLado16);
  Anadir32(ihdr, kLado16);
  ihdr.insert(ihdr.end(), {16, 6, 0, 0, 0});
  const std::vector<uint8_t> c = Chunk("IHDR", ihdr);
  b.insert(b.end(), c.begin(), c.end());
  for (size_t o = 0; o < flujo.size(); o += size_t{1} << 20) {
    const std::vector<uint8_t> parte(flujo.begin() + static_cast<long>(o),
                                     flujo.begin() + static_cast<long>(std::min(flujo.size(), o + (size_t{1} << 20))));
    const std::vector<uint8_t> idat = Chunk("IDAT", parte);
    b.insert(b.end(), idat.begin(), idat.end());
  }
  const std::vector<uint8_t> iend = Chunk("IEND", {});
  b.insert(b.end(), iend.begin(), iend.end());
  return b;
}

std::vector<uint8_t> PngBlanco() { return HacerPng(2, 2, std::vector<uint8_t>(16, 255)); }

std::vector<uint8_t> JpegGris(int lado, bool progresivo) {
  JpegPrueba j;
  j.ancho = j.alto = lado;
  j.componentes = 1;
  j.entrada = j.guardado = JCS_GRAYSCALE;
  j.muestras = Repetir({128}, static_cast<size_t>(lado) * static_cast<size_t>(lado));
  j.progresivo = progresivo;
  return HacerJpegPrueba(j);
}

// A JPEG whose frame header claims w × h.
std::vector<uint8_t> JpegQueDice(uint16_t w, uint16_t h) { return ConMedidas(JpegGris(8, false), w, h); }

// A progressive JPEG whose last scan is repeated until there are `escaneos`.
std::vector<uint8_t> JpegDeEscaneos(int escaneos) {
  std::vector<uint8_t> b = JpegGris(16, true);
  size_t ultimo = 0;
  for (size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDA) ultimo = i;
  int hay = 0;
  for (size_t i = 2; i + 1 < b.size(); ++i) hay += b[i] == 0xFF && b[i + 1] == 0xDA;
  const std::vector<uint8_t> escaneo(b.begin() + static_cast<long>(ultimo), b.end() - 2);  // up to EOI
  std::vector<uint8_t> r(b.begin(), b.end() - 2);
  for (int i = hay; i < escaneos; ++i) r.insert(r.end(), escaneo.begin(), escaneo.end());
  r.insert(r.end(), {0xFF, 0xD9});
  return r;
}

// ---------------------------------------------------------------- fonts

// Surgery on tests/fuentes/prueba.ttf (tests/apoyo/cirugia_fuente.h).
constexpr uint16_t kGlifoA = 3, kGlifoV = 4;
using Fuente = CirugiaFuente;

// A glyph of one contour of `n` on-curve points: the triangle (0, 0),
// (500, 0), (0, 700), then n − 3 more points on (0, 700), which take no
// coordinate bytes.
std::vector<uint8_t> GlifoDePuntos(uint16_t n) {
  std::vector<uint8_t> g;
  for (int v : {1, 0, 0, 500, 700, n - 1, 0}) Anadir16(g, static_cast<uint16_t>(v));
  // Flags: (0, 0) both coordinates written as words; (500, 0) x a word, y
  // the same; (0, 700) x a word, y a word; then "same x, same y" repeated.
  g.insert(g.end(), {0x01, 0x21, 0x01});
  for (int quedan = n - 3; quedan > 0; quedan -= 256) g.insert(g.end(), {0x39, static_cast<uint8_t>(std::min(quedan, 256) - 1)});
  for (int x : {0, 500, -500}) Anadir16(g, static_cast<uint16_t>(x));
  for (int y : {0, 700}) Anadir16(g, static_cast<uint16_t>(y));
  return g;
}

// A composite glyph made of the glyphs `componentes`, each at (0, 0).
std::vector<uint8_t> Compuesto(std::initializer_list<uint16_t> componentes) {
  std::vector<uint8_t> g;
  for (int v : {-1, 0, 0, 500, 700}) Anadir16(g, static_cast<uint16_t>(v));
  size_t quedan = componentes.size();
  for (uint16_t c : componentes) {
    // ARGS_ARE_XY_VALUES, and MORE_COMPONENTS but on the last.
    Anadir16(g, --quedan ? 0x0022 : 0x0002);
    Anadir16(g, c);
    g.insert(g.end(), {0, 0});
  }
  return g;
}
std::vector<uint8_t> Compuesto(uint16_t componente) { return Compuesto({componente}); }

// A "kern" table whose one subtable claims `pares` pairs and holds two.
std::vector<uint8_t> KernQueDice(uint16_t pares) {
  std::vector<uint8_t> k;
  for (int v : {0, 1, 0, 26, 0x0001, int{pares}, 12, 1, 0, 3, 4, -50, 4, 3, -50}) Anadir16(k, static_cast<uint16_t>(v));
  return k;
}

// A "cmap" table of one format 12 subtable that claims `grupos` groups and
// holds one (A).
std::vector<uint8_t> Cmap12QueDice(uint32_t grupos) {
  std::vector<uint8_t> c;
  for (int v : {0, 1, 3, 10}) Anadir16(c, static_cast<uint16_t>(v));
  Anadir32(c, 12);
  Anadir16(c, 12);
  Anadir16(c, 0);
  for (uint32_t v : {28u, 0u, grupos, 0x41u, 0x41u, uint32_t{kGlifoA}}) Anadir32(c, v);
  return c;
}

// A "cmap" table of one format 4 subtable that claims `segmentos` segments
// and holds the closing one.
std::vector<uint8_t> Cmap4QueDice(uint16_t segmentos) {
  std::vector<uint8_t> c;
  for (int v : {0, 1, 3, 1}) Anadir16(c, static_cast<uint16_t>(v));
  Anadir32(c, 12);
  for (int v : {4, 24, 0, 2 * segmentos, 0, 0, 0, 0xFFFF, 0, 0xFFFF, 1, 0}) Anadir16(c, static_cast<uint16_t>(v));
  return c;
}

// ---------------------------------------------------------------- the table

// A working folder with the three fonts and a small white picture.
using Trabajo = CarpetaDeTrabajo;

struct CasoHostil {
  const char* nombre;
  std::function<void(const Trabajo&)> preparar;
  // The answers; the default is a title, a subtitle, an author, the
  // publisher "AI" and the theme "A".
  std::function<std::string()> respuestas;
  // The whole of standard error without its line feed; empty: a cover is
  // written, and `portada` (when given) looks at it.
  std::string errores;
  std::function<void(const PngLeido&)> portada = nullptr;
  // Something outside the folder that must run while the program does (a
  // writer at the other end of a pipe); it is told when the program ends.
  std::function<void(const Trabajo&, const std::atomic<bool>& terminado)> alLado = nullptr;
  // When not 0, the run's peak resident memory must stay under it (checked
  // without the sanitizers, whose shadow memory counts too).
  size_t picoMaximo = 0;
  friend void PrintTo(const CasoHostil& c, std::ostream* os) { *os << c.nombre; }
};

std::string RespuestasComunes() { return LineasRespuestas("Un titulo", "Un subtitulo", "Autora", "AI", "A"); }

// An answer of `n` bytes of words and single blanks, some accented.
std::string Texto(size_t n) {
  static const std::string kPalabras = "Hab\xC3\xAD" "a una vez un libro cuyo t\xC3\xAD" "tulo no acababa nunca ";
  std::string t;
  t.reserve(n);
  while (t.size() < n) t.append(kPalabras, 0, std::min(kPalabras.size(), n - t.size()));
  return t;
}

// The publisher "AI" in prueba.ttf at 100 pixels: I is 25 pixels wide and 75
// high. When A is skipped, I stands at x = 140 (so page pixel (150, 3320)
// has the theme colour and (210, 3320) stays white); when A is drawn, I
// moves 60 pixels to the right.
void ASeSalta(const PngLeido& p) {
  EXPECT_EQ(p.En(150, 3320), colorAzul);
  EXPECT_EQ(p.En(210, 3320), colorBlanco);
}
// A drawn as the triangle of GlifoDePuntos (50 pixels wide at the baseline,
// 70 high), with I after it.
void ASeDibujaComoTriangulo(const PngLeido& p) {
  EXPECT_EQ(p.En(145, 3370), colorAzul);
  EXPECT_EQ(p.En(210, 3320), colorAzul);
  EXPECT_EQ(p.En(150, 3320), colorBlanco);
}

// Some pixel of the rectangle (x0, y0)–(x1, y1) is not `fondo`.
bool HayTexto(const PngLeido& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Color fondo) {
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      if (!(p.En(x, y) == fondo)) return true;
  return false;
}

// Writes a PNG signature and then zeros without end into the pipe
// `ruta`, until its reader goes or the program has ended.
void EscritorSinFin(const std::string& ruta, const std::atomic<bool>& terminado) {
  int fd = -1;
  while (!terminado && (fd = ::open(ruta.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (fd < 0) return;
  ::fcntl(fd, F_SETFL, 0);
  std::vector<uint8_t> bloque(1 << 20, 0);
  std::memcpy(bloque.data(), kFirmaPng, sizeof kFirmaPng);
  while (!terminado && ::write(fd, bloque.data(), bloque.size()) > 0) std::memset(bloque.data(), 0, sizeof kFirmaPng);
  ::close(fd);
}

class Hostil : public ::testing::TestWithParam<CasoHostil> {};

TEST_P(Hostil, TerminaConSuTextoSinRomperNiDejarMedioFichero) {
  const CasoHostil& c = GetParam();
  Trabajo t;
  c.preparar(t);
  OpcionesEjecucion op;
  if (!ConSanitizadores()) op.limiteMemoria = kLimiteMemoria;
  std::atomic<bool> terminado{false};
  std::thread lado;
  if (c.alLado) lado = std::thread([&] { c.alLado(t, terminado); });
  const Ejecucion e = Ejecutar(t.carpeta.ruta(), c.respuestas ? c.respuestas() : RespuestasComunes(), op);
  terminado = true;
  if (lado.joinable()) lado.join();

  EXPECT_EQ(e.senal, 0) << "ended by signal " << e.senal << "; standard error: " << e.errores.substr(0, 2000);
  if (c.picoMaximo != 0 && !ConSanitizadores()) {
    EXPECT_LT(static_cast<size_t>(e.picoKB) * 1024, c.picoMaximo) << "peak resident memory " << e.picoKB << " KB";
  }
  if (c.errores.empty()) {
    EXPECT_EQ(e.estado, 0);
    EXPECT_EQ(e.errores, "");
    EXPECT_TRUE(TerminaCon(e.salida, kProgreso + kCierre)) << e.salida.substr(0, 2000);
    const PngLeido p = LeerPngFichero(t / "brenilla.png");
    ASSERT_TRUE(p.valido) << p.error;
    EXPECT_EQ(p.ancho, 2480u);
    EXPECT_EQ(p.alto, 3508u);
    EXPECT_EQ(p.tipoColor, 2);
    EXPECT_EQ(p.En(60, 0), colorAzul);     // top bar
    EXPECT_EQ(p.En(2419, 3507), colorAzul);  // bottom bar
    if (c.portada) c.portada(p);
  } else {
    EXPECT_EQ(e.estado, 1);
    EXPECT_EQ(e.errores, c.errores + "\n");
    EXPECT_TRUE(TerminaCon(e.salida, kProgreso)) << e.salida.substr(0, 2000);
    EXPECT_FALSE(Existe(t / "brenilla.png"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, Hostil,
    ::testing::Values(
        // Pictures.
        CasoHostil{"Png30000x30000ConPocosDatos",
                   [](const Trabajo& t) { t.Poner("imagen.png", Png(30000, 30000, 2, {0x78, 0x9C, 0x03, 0x00})); }, nullptr,
                   "png: unsupported feature: picture too large (30000 × 30000)"},
        CasoHostil{"PngDeCienMegapixelesYUnaFila",
                   [](const Trabajo& t) { t.Poner("imagen.png", Png(10000, 10001, 0, CerosComprimidos(10001))); }, nullptr,
                   "png: unsupported feature: picture too large (10000 × 10001)"},
        // Exactly at the limit the picture is taken, and its missing rows
        // fail it.
        CasoHostil{"PngDeCienMegapixelesConUnaFila",
                   [](const Trabajo& t) { t.Poner("imagen.png", Png(10000, 10000, 0, CerosComprimidos(10001))); }, nullptr,
                   "png: invalid format: Not enough image data"},
        // At the cap, 800 MB of samples: drawn as they are decoded, the run
        // stays small. The page shows the high bytes of the first pixel's
        // samples at the corner, and of pixel 2279's at the room's right edge.
        CasoHostil{"PngDeCienMegapixelesA16Bits",
                   [](const Trabajo& t) { t.Poner("imagen.png", PngDeCienMegapixeles16()); }, nullptr, "",
                   [](const PngLeido& p) {
                     EXPECT_EQ(p.En(200, 1320), (Color{0, 117, 255, 255}));
                     EXPECT_EQ(p.En(2479, 2000), (Color{6 * 2279 >> 8, 117, (65535 - 6 * 2279) >> 8, 255}));
                   },
                   nullptr, size_t{64} << 20},
        CasoHostil{"PngQueSeInflaMuchoMasQueSusFilas",
                   [](const Trabajo& t) { t.Poner("imagen.png", Png(4, 4, 2, CerosComprimidos(size_t{64} << 20))); },
                   nullptr, "", [](const PngLeido& p) { EXPECT_EQ(p.En(200, 1320), colorNegro); }},
        CasoHostil{"Jpeg65500x65500",
                   [](const Trabajo& t) { t.Poner("imagen.png", JpegQueDice(65500, 65500)); }, nullptr,
                   "unsupported JPEG feature: picture too large (65500 × 65500)"},
        CasoHostil{"JpegProgresivoDeMilesDeEscaneos",
                   [](const Trabajo& t) { t.Poner("imagen.png", JpegDeEscaneos(5000)); }, nullptr,
                   "unsupported JPEG feature: more than 100 scans"},
        CasoHostil{"ImagenEnlazadaADevZero", [](const Trabajo& t) { t.Enlazar("/dev/zero", "imagen.png"); }, nullptr,
                   "image: unknown format"},
        CasoHostil{"ImagenQueEsUnaTuberiaSinFin",
                   [](const Trabajo& t) {
                     ::unlink((t / "imagen.png").c_str());
                     ASSERT_EQ(::mkfifo((t / "imagen.png").c_str(), 0644), 0);
                   },
                   nullptr, "read ./imagen.png: file too large", nullptr,
                   [](const Trabajo& t, const std::atomic<bool>& fin) { EscritorSinFin(t / "imagen.png", fin); }},

        // A sparse file: nothing of it is read.
        CasoHostil{"ImagenDeMasDe256MiB",
                   [](const Trabajo& t) {
                     t.Poner("imagen.png", PngBlanco());
                     ASSERT_EQ(::truncate((t / "imagen.png").c_str(), (off_t{256} << 20) + 1), 0);
                   },
                   nullptr, "read ./imagen.png: file too large"},

        // Fonts.
        CasoHostil{"FuenteEnlazadaADevZero", [](const Trabajo& t) { t.Enlazar("/dev/zero", "fuentes/Roboto.ttf"); },
                   nullptr, "read ./fuentes/Roboto.ttf: file too large"},
        CasoHostil{"TablaLocaMasAllaDelFinal",
                   [](const Trabajo& t) {
                     Fuente f;
                     Poner32(f.b, f.Registro("loca") + 8, 0x7FFFFF00);
                     t.Poner("fuentes/Sketch.ttf", f.b);
                   },
                   nullptr, "truetype: invalid TrueType format: loca table past end of file"},
        // Locations past "glyf" and past the file, and an inverted one: those
        // glyphs only fail to load, and are skipped.
        CasoHostil{"LocaQueApuntaMasAllaDelFinal",
                   [](const Trabajo& t) {
                     Fuente f;
                     // A ends far past "glyf" and the file; V starts after its own end.
                     Poner16(f.b, f.Inicio("loca") + 2 * kGlifoV, 0xFFFF);
                     t.Poner("fuentes/Sketch.ttf", f.b);
                   },
                   [] { return LineasRespuestas("", "", "", "AVI", "A"); }, "", ASeSalta},
        CasoHostil{"CompuestoQueSeContieneASiMismo",
                   [](const Trabajo& t) { t.Poner("fuentes/Sketch.ttf", Fuente().Glifos({{kGlifoA, Compuesto(kGlifoA)}}).b); },
                   nullptr, "", ASeSalta},
        CasoHostil{"CompuestosQueSeContienenElUnoAlOtro",
                   [](const Trabajo& t) {
                     t.Poner("fuentes/Sketch.ttf",
                             Fuente().Glifos({{kGlifoA, Compuesto(kGlifoV)}, {kGlifoV, Compuesto(kGlifoA)}}).b);
                   },
                   nullptr, "", ASeSalta},
        // Glyphs of more points than the program's cap are skipped, whatever
        // the FreeType release would load; at the cap they are drawn.
        CasoHostil{"GlifoDe30000Puntos",
                   [](const Trabajo& t) { t.Poner("fuentes/Sketch.ttf", Fuente().Glifos({{kGlifoA, GlifoDePuntos(30000)}}).b); },
                   nullptr, "", ASeDibujaComoTriangulo},
        CasoHostil{"GlifoDe30001Puntos",
                   [](const Trabajo& t) { t.Poner("fuentes/Sketch.ttf", Fuente().Glifos({{kGlifoA, GlifoDePuntos(30001)}}).b); },
                   nullptr, "", ASeSalta},
        CasoHostil{"GlifoDe40000Puntos",
                   [](const Trabajo& t) { t.Poner("fuentes/Sketch.ttf", Fuente().Glifos({{kGlifoA, GlifoDePuntos(40000)}}).b); },
                   nullptr, "", ASeSalta},
        CasoHostil{"CompuestoDeDosGlifosDe20000Puntos",
                   [](const Trabajo& t) {
                     t.Poner("fuentes/Sketch.ttf",
                             Fuente().Glifos({{kGlifoA, Compuesto({kGlifoV, kGlifoV})}, {kGlifoV, GlifoDePuntos(20000)}}).b);
                   },
                   nullptr, "", ASeSalta},
        CasoHostil{"KernQueDice65535ParesEnPocosBytes",
                   [](const Trabajo& t) { t.Poner("fuentes/Roboto.ttf", Fuente().Tabla("kern", KernQueDice(65535)).b); },
                   nullptr, "truetype: invalid TrueType format: kern table too short"},
        CasoHostil{"Cmap12QueDice2A31Grupos",
                   [](const Trabajo& t) { t.Poner("fuentes/Roboto.ttf", Fuente().Tabla("cmap", Cmap12QueDice(0x80000000u)).b); },
                   nullptr, "truetype: invalid TrueType format: cmap table too short"},
        CasoHostil{"Cmap4QueDice32767Segmentos",
                   [](const Trabajo& t) { t.Poner("fuentes/Roboto.ttf", Fuente().Tabla("cmap", Cmap4QueDice(32767)).b); },
                   nullptr, "truetype: invalid TrueType format: cmap table too short"},
        CasoHostil{"DirectorioDe65535Tablas",
                   [](const Trabajo& t) {
                     Fuente f;
                     Poner16(f.b, 4, 0xFFFF);
                     t.Poner("fuentes/Roboto.ttf", f.b);
                   },
                   nullptr, "truetype: invalid TrueType format: table directory past end of file"},
        CasoHostil{"MaxpDe65535Glifos",
                   [](const Trabajo& t) {
                     Fuente f;
                     Poner16(f.b, f.Inicio("maxp") + 4, 0xFFFF);
                     t.Poner("fuentes/Roboto.ttf", f.b);
                   },
                   nullptr, "truetype: invalid TrueType format: hmtx table too short"},

        // Answers of 50 MB: the title wraps into more than a million lines,
        // nearly all of them off the page; the publisher is one line that
        // runs off the page's right edge.
        CasoHostil{"TituloDe50MB", [](const Trabajo&) {},
                   [] { return LineasRespuestas(Texto(size_t{50} << 20), "", "", "", "A"); }, "",
                   [](const PngLeido& p) { EXPECT_TRUE(HayTexto(p, 150, 200, 2330, 1120, colorAzul)); }},
        // 25 million combining acute accents (U+0301) of zero advance, stacked
        // on one spot of the title's one line.
        CasoHostil{"TituloDe50MBDeAcentosApilados", [](const Trabajo&) {},
                   [] {
                     std::string acentos;
                     acentos.reserve(size_t{50} << 20);
                     while (acentos.size() < (size_t{50} << 20)) acentos += "\xCC\x81";
                     return LineasRespuestas(acentos, "", "", "", "A");
                   },
                   "", [](const PngLeido& p) { EXPECT_TRUE(HayTexto(p, 0, 200, 2480, 1120, colorAzul)); }},
        // A font whose I is 30 em wide: each I of a 50 MB title stands on a
        // line of its own, 25 million lines.
        CasoHostil{"TituloDe25MillonesDeLineas",
                   [](const Trabajo& t) {
                     Fuente f;
                     Poner16(f.b, f.Inicio("hmtx") + 4 * 2, 30000);  // glyph 2, I
                     t.Poner("fuentes/Roboto.ttf", f.b);
                   },
                   [] {
                     std::string ies;
                     ies.reserve(size_t{50} << 20);
                     while (ies.size() < (size_t{50} << 20)) ies += "I ";
                     return LineasRespuestas(ies, "", "", "", "A");
                   },
                   "", [](const PngLeido& p) { EXPECT_TRUE(HayTexto(p, 150, 200, 2330, 1120, colorAzul)); }},
        CasoHostil{"EditorialDe50MB", [](const Trabajo&) {},
                   [] { return LineasRespuestas("", "", "", Texto(size_t{50} << 20), "A"); }, "",
                   [](const PngLeido& p) {
                     EXPECT_TRUE(HayTexto(p, 140, 3300, 2480, 3400, colorBlanco));
                     EXPECT_TRUE(HayTexto(p, 2300, 3300, 2480, 3400, colorBlanco));
                   }}),
    [](const ::testing::TestParamInfo<CasoHostil>& i) { return std::string(i.param.nombre); });

}  // namespace
