// Each working folder reviewed, then made into a cover in the same folder,
// and the two set side by side: the review's error is brenilla's failure,
// with the same text and status, and no brenilla.png; no error is a cover;
// and each finding that names a place is checked on the cover's pixels (or
// on the picture's own facts) at that place, so that a wrong finding or a
// changed cover fails its row. The folders are those a new user brings:
// the example, fonts with missing or blank glyphs, phone photos, pictures
// of every size the advice talks about, answers from another system, and
// the traps around brenilla.png itself.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/contraste.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/fixturas.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/contrato.h"
#include "portada/pagina.h"
#include "portada/portada.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kRevisar = BRENILLA_REVISAR_EXE;
// Debian's fonts-dustin: a font whose missing-glyph glyph has no outline
// (advance 661 of 2048 units) and no "¡".
const char* const kAbogadoLoco = "/usr/share/fonts/truetype/dustin/El_Abogado_Loco.ttf";
constexpr int kAvanceNotdefAbogado = 661, kUnidadesAbogado = 2048;

// No run of either program may take the test with it: past this many
// seconds it is killed and the row fails. (A bound against hanging, not a
// measure of speed.)
constexpr int kLimiteSegundos = 120;

void Dormir(long milis) {
  timespec t{milis / 1000, (milis % 1000) * 1000000};
  nanosleep(&t, nullptr);
}

// One run of a program in a working folder, its answers read from a file and
// its two outputs written to files, so that it can be left waiting and
// killed; the destructor kills what is still running.
class Proceso {
 public:
  Proceso(const std::string& carpeta, const std::string& entrada, const char* programa,
          const std::vector<std::string>& args = {}) {
    EscribirFichero(io_ / "entrada", entrada);
    std::vector<char*> argv{const_cast<char*>(programa)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string in = io_ / "entrada", out = io_ / "salida", err = io_ / "errores";
    pid_ = fork();
    if (pid_ == 0) {
      const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (i < 0 || o < 0 || e < 0 || dup2(i, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
      if (chdir(carpeta.c_str()) != 0) _exit(126);
      signal(SIGPIPE, SIG_DFL);
      execv(programa, argv.data());
      _exit(127);
    }
  }
  ~Proceso() {
    if (!terminado_ && pid_ > 0) Matar();
  }
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;

  // Whether it is still running (reaping it when it has ended).
  bool Vivo() {
    if (terminado_) return false;
    if (waitpid(pid_, &st_, WNOHANG) == pid_) terminado_ = true;
    return !terminado_;
  }
  // Its end, waited for at most kLimiteSegundos; past that it is killed and
  // `colgado` says so.
  Ejecucion Esperar() {
    for (long m = 0; Vivo(); m += 5) {
      if (m > kLimiteSegundos * 1000L) {
        colgado = true;
        return Matar();
      }
      Dormir(5);
    }
    return Resultado();
  }
  Ejecucion Matar() {
    if (!terminado_) {
      kill(pid_, SIGKILL);
      while (waitpid(pid_, &st_, 0) < 0 && errno == EINTR) {
      }
      terminado_ = true;
    }
    return Resultado();
  }
  pid_t pid() const { return pid_; }
  bool colgado = false;

 private:
  Ejecucion Resultado() const {
    Ejecucion r;
    const std::vector<uint8_t> o = LeerBytes(io_ / "salida"), e = LeerBytes(io_ / "errores");
    r.salida.assign(o.begin(), o.end());
    r.errores.assign(e.begin(), e.end());
    if (WIFEXITED(st_)) r.estado = WEXITSTATUS(st_);
    if (WIFSIGNALED(st_)) r.senal = WTERMSIG(st_);
    return r;
  }
  CarpetaTemporal io_;
  pid_t pid_ = -1;
  int st_ = 0;
  bool terminado_ = false;
};

// A run to its end, or a failure of the row when it hangs.
Ejecucion Correr(const std::string& carpeta, const std::string& entrada, const char* programa,
                 const std::vector<std::string>& args = {}) {
  Proceso p(carpeta, entrada, programa, args);
  Ejecucion e = p.Esperar();
  EXPECT_FALSE(p.colgado) << programa << " still running after " << kLimiteSegundos << " s";
  return e;
}

std::vector<uint8_t> PngDe(uint32_t w, uint32_t h, Color c) {
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], &c, 4);
  return HacerPng(w, h, rgba);
}

std::string Texto(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// ---------------------------------------------------------------- the cover's pixels

struct Rect {
  int x0, y0, x1, y1;  // [x0, x1) × [y0, y1)
};

Rect DeCaja(const json& c) { return {c[0].get<int>(), c[1].get<int>(), c[2].get<int>(), c[3].get<int>()}; }

// Ink: a pixel plainly not the background's colour (antialiased edges
// included, faint fringes not).
bool Tinta(Color c, Color fondo) {
  auto d = [](uint8_t a, uint8_t b) { return a > b ? a - b : b - a; };
  return d(c.r, fondo.r) > 24 || d(c.g, fondo.g) > 24 || d(c.b, fondo.b) > 24;
}

size_t TintaEn(const PngLeido& p, Rect r, Color fondo) {
  size_t n = 0;
  for (int y = std::max(r.y0, 0); y < std::min(r.y1, static_cast<int>(p.alto)); ++y)
    for (int x = std::max(r.x0, 0); x < std::min(r.x1, static_cast<int>(p.ancho)); ++x)
      n += Tinta(p.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), fondo);
  return n;
}

// Pixels of `r` that are not exactly `c`.
size_t DistintosDe(const PngLeido& p, Rect r, Color c) {
  size_t n = 0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) n += !(p.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == c);
  return n;
}

// The rows of `r` that hold ink: first and last, or nullopt.
std::optional<std::pair<int, int>> FilasConTinta(const PngLeido& p, Rect r, Color fondo) {
  std::optional<std::pair<int, int>> f;
  for (int y = r.y0; y < r.y1; ++y)
    if (TintaEn(p, {r.x0, y, r.x1, y + 1}, fondo)) f = f ? std::pair{f->first, y} : std::pair{y, y};
  return f;
}

// The highest WCAG contrast of a pixel of `r` against `fondo`: over a flat
// background, the text's full-coverage colour against it.
double ContrasteEn(const PngLeido& p, Rect r, Color fondo) {
  double m = 1;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x)
      m = std::max(m, Wcag(p.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), fondo));
  return m;
}

// The box of a missing-glyph glyph drawn in `r`: a frame, each side a line of
// ink along nearly its whole length, one or two pixels in from the edge.
void EsUnMarco(const PngLeido& p, Rect r, Color fondo) {
  const int w = r.x1 - r.x0, h = r.y1 - r.y0;
  ASSERT_GT(w, 4);
  ASSERT_GT(h, 4);
  const size_t izq = TintaEn(p, {r.x0 + 1, r.y0, r.x0 + 3, r.y1}, fondo);
  const size_t der = TintaEn(p, {r.x1 - 3, r.y0, r.x1 - 1, r.y1}, fondo);
  const size_t arr = TintaEn(p, {r.x0, r.y0 + 1, r.x1, r.y0 + 3}, fondo);
  const size_t aba = TintaEn(p, {r.x0, r.y1 - 3, r.x1, r.y1 - 1}, fondo);
  EXPECT_GE(izq, static_cast<size_t>(2 * h * 9 / 10)) << "left side";
  EXPECT_GE(der, static_cast<size_t>(2 * h * 9 / 10)) << "right side";
  EXPECT_GE(arr, static_cast<size_t>(2 * w * 9 / 10)) << "top side";
  EXPECT_GE(aba, static_cast<size_t>(2 * w * 9 / 10)) << "bottom side";
}

// The rectangle of line `i` (from 0) of a block's note: its width from x,
// from one line height above its baseline down to it.
Rect LineaDe(const json& nota, size_t i, int alto) {
  const json& l = nota.at("lineas").at(i);
  const int x = static_cast<int>(l.at("x").get<double>()), base = l.at("base").get<int>();
  return {x, base - alto, x + static_cast<int>(l.at("ancho").get<double>()) + 1, base};
}

// ---------------------------------------------------------------- the table

// What one row has to check: the review's findings and brenilla's run and
// cover in the same folder.
struct Cotejo {
  const CarpetaTemporal& carpeta;
  std::string respuestas;
  json hallazgos;
  Ejecucion brenilla;  // not run for rows that run it themselves
  PngLeido portada;    // the cover it wrote, when it did

  std::vector<json> De(const std::string& clase) const {
    std::vector<json> r;
    for (const json& h : hallazgos)
      if (h.at("clase") == clase) r.push_back(h);
    return r;
  }
  json Una(const std::string& clase) const {
    const std::vector<json> r = De(clase);
    EXPECT_EQ(r.size(), 1u) << clase << " in " << hallazgos.dump();
    return r.empty() ? json::object() : r[0];
  }
  // The cover's colour, from its note (or from the warning that takes its place).
  Color Tema() const {
    const json c = (De("color").empty() ? Una("color_no_reconocido") : Una("color")).at("color");
    return Color{c[0].get<uint8_t>(), c[1].get<uint8_t>(), c[2].get<uint8_t>(), 255};
  }
};

struct Fila {
  const char* nombre;
  // After the three fonts and a 1200 × 1100 white imagen.png.
  std::function<void(CarpetaTemporal&)> preparar;
  std::string respuestas;
  int estado;                       // the review's
  std::vector<std::string> clases;  // the kinds of its errors and warnings, in the report's order
  std::function<void(Cotejo&)> comprobar;
  bool aparte = false;  // the row runs brenilla itself: it waits, or draws at random
  friend void PrintTo(const Fila& f, std::ostream* os) { *os << f.nombre; }
};

const std::string kCorto = LineasRespuestas("Un título", "Sub", "Ana Gil", "Faro", "A");
const Color kGrisAzul{90, 120, 160, 255};

// Whether process `pid` sleeps in open(2): at the open of a FIFO that waits
// for the other end.
bool EnOpen(pid_t pid) {
  const std::string llamada = Texto(LeerBytes("/proc/" + std::to_string(pid) + "/syscall"));
  const long n = std::strtol(llamada.c_str(), nullptr, 10);
#ifdef SYS_open
  if (n == SYS_open) return true;
#endif
  return n == SYS_openat;
}

// What comes through the FIFO open for reading as `lector` (non-blocking)
// until its writer closes it, or until `b` ends without having written; and
// in `vivoConDatos`, whether `b` was still running when the first bytes came.
std::vector<uint8_t> LeerLaFifo(int lector, Proceso& b, bool* vivoConDatos) {
  std::vector<uint8_t> leido;
  for (long m = 0; m < kLimiteSegundos * 1000L;) {
    pollfd p{lector, POLLIN, 0};
    if (poll(&p, 1, 10) == 0) {
      m += 10;
      if (!b.Vivo() && leido.empty()) break;  // ended without writing into it
      continue;
    }
    uint8_t buf[4096];
    const ssize_t n = read(lector, buf, sizeof buf);
    if (n > 0) {
      if (leido.empty() && vivoConDatos) *vivoConDatos = b.Vivo();
      leido.insert(leido.end(), buf, buf + n);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      break;  // the writer closed it
    }
  }
  close(lector);
  return leido;
}

// brenilla started where a FIFO stands in for something it reads: it opens
// it and waits for it to be written, no cover made; then killed.
void EsperaEnLaFifo(const CarpetaTemporal& carpeta, const std::string& respuestas, const std::string& fifo) {
  Proceso b(carpeta.ruta(), respuestas, RutaPrograma());
  // Until brenilla opens it for reading, opening it to write fails (ENXIO).
  int escritor = -1;
  for (long m = 0; escritor < 0 && b.Vivo() && m < kLimiteSegundos * 1000L; m += 5) {
    escritor = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (escritor < 0) Dormir(5);
  }
  ASSERT_GE(escritor, 0) << "brenilla never opened " << fifo << ": " << std::strerror(errno);
  // It holds the FIFO open with a writer there and no byte to read: it waits.
  EXPECT_TRUE(b.Vivo());
  const Ejecucion e = b.Matar();
  close(escritor);
  EXPECT_EQ(e.senal, SIGKILL);
  EXPECT_FALSE(Existe(carpeta / "brenilla.png"));
  EXPECT_EQ(e.salida.find(std::string(kLineaFinal)), std::string::npos);
}

// The cover brenilla makes for `respuestas` in a copy of the folder laid out
// by `preparar`, read back.
PngLeido PortadaDe(const std::function<void(CarpetaTemporal&)>& preparar, const std::string& respuestas) {
  CarpetaPortada otra;
  if (preparar) preparar(otra);
  const Ejecucion e = Correr(otra.ruta(), respuestas, RutaPrograma());
  EXPECT_EQ(e.estado, 0) << e.errores;
  return LeerPngFichero(otra / "brenilla.png");
}

void PonerEjemplo(CarpetaTemporal& c) {
  fs::remove(c / "imagen.png");
  fs::copy(fs::path(BRENILLA_RAIZ) / "ejemplo/imagenes", c / "imagenes");
}

std::string RespuestasEjemplo() { return Texto(LeerBytes(std::string(BRENILLA_RAIZ) + "/ejemplo/respuestas.txt")); }

// A 1000 × 750 photo stored with its top half red and its bottom half blue,
// whose Exif says to turn it 90° clockwise (orientation 6) to see it upright.
std::vector<uint8_t> FotoGirada() {
  JpegPrueba p;
  p.ancho = 1000, p.alto = 750;
  p.muestras.resize(size_t{1000} * 750 * 3);
  for (size_t i = 0; i < size_t{1000} * 750; ++i) {
    const bool arriba = i < size_t{1000} * 375;
    p.muestras[3 * i] = arriba ? 220 : 20;
    p.muestras[3 * i + 1] = 20;
    p.muestras[3 * i + 2] = arriba ? 20 : 220;
  }
  p.calidad = 95;
  p.marcadores.push_back({0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0,
                                 0, 1, 0, 6, 0, 0, 0, 0, 0, 0}});
  return HacerJpegPrueba(p);
}

// A lossless 1 × 1 WebP file.
const std::vector<uint8_t> kWebp = {'R', 'I', 'F', 'F', 0x1a, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L', 0x0d, 0,
                                    0, 0, 0x2f, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0xfe, 0x07, 0};

// The white margins a picture's note gives, against the cover: the picture
// ends where it says, the page is white just past it.
void MargenesBlancos(const Cotejo& c, const json& nota, uint32_t w, uint32_t h, Color color) {
  EXPECT_EQ(nota.at("blanco_derecha"), anchoHuecoImagen - static_cast<int>(w));
  EXPECT_EQ(nota.at("blanco_abajo"), altoHuecoImagen - static_cast<int>(h));
  const uint32_t x1 = imagenX + w, y1 = imagenY + h;
  EXPECT_EQ(c.portada.En(x1 - 1, y1 - 1), color);
  EXPECT_EQ(c.portada.En(x1, imagenY), colorBlanco);
  EXPECT_EQ(c.portada.En(imagenX, y1), colorBlanco);
  EXPECT_EQ(DistintosDe(c.portada, {static_cast<int>(x1), imagenY, pagAncho, imagenY + 100}, colorBlanco), 0u);
}

// imagenes/ with two pictures that fill the room, white and kGrisAzul.
void PonerBlancaYGris(CarpetaTemporal& c) {
  fs::remove(c / "imagen.png");
  fs::create_directories(c / "imagenes");
  EscribirFichero(c / "imagenes/blanca.png", PngDe(anchoHuecoImagen, altoHuecoImagen, colorBlanco));
  EscribirFichero(c / "imagenes/gris.png", PngDe(anchoHuecoImagen, altoHuecoImagen, kGrisAzul));
}

std::vector<Fila> Filas();

class Cotejar : public testing::TestWithParam<Fila> {};

TEST_P(Cotejar, LaRevisionCoincideConLaPortada) {
  const Fila& f = GetParam();
  CarpetaPortada carpeta;
  if (f.preparar) f.preparar(carpeta);
  const Ejecucion r = Correr(carpeta.ruta(), f.respuestas, kRevisar, {"--json"});
  ASSERT_EQ(r.errores, "");
  Cotejo c{carpeta, f.respuestas, json::parse(r.salida), {}, {}};
  EXPECT_EQ(r.estado, f.estado) << r.salida;
  std::vector<std::string> clases;
  const json* primero = nullptr;
  for (const json& h : c.hallazgos) {
    if (h.at("gravedad") != "nota") clases.push_back(h.at("clase").get<std::string>());
    if (h.at("gravedad") == "error" && h.at("primero") == true) primero = &h;
  }
  EXPECT_EQ(clases, f.clases) << r.salida;
  EXPECT_EQ(primero != nullptr, r.estado == 2);
  if (!f.aparte) {
    c.brenilla = Correr(carpeta.ruta(), f.respuestas, RutaPrograma());
    const Ejecucion& b = c.brenilla;
    if (primero) {
      // The error is brenilla's failure: its status, its text where it
      // prints it, and no cover.
      EXPECT_NE(b.estado, 0);
      if (primero->contains("estado")) {
        EXPECT_EQ(b.estado, primero->at("estado"));
      }
      EXPECT_FALSE(fs::is_regular_file(carpeta / "brenilla.png"));
      EXPECT_FALSE(TerminaCon(b.salida, std::string(kLineaFinal) + "\n"));
      const std::string texto = primero->contains("texto") ? primero->at("texto").get<std::string>()
                                                           : primero->at("entradas").at(0).at("texto").get<std::string>();
      if (primero->at("clase") == "carpeta_imagenes_falla") {
        EXPECT_EQ(b.errores, "");
        EXPECT_TRUE(TerminaCon(b.salida, "\n" + texto + "\n")) << b.salida;
      } else {
        EXPECT_EQ(b.errores, texto + "\n");
      }
    } else {
      EXPECT_EQ(b.estado, 0) << b.errores;
      EXPECT_EQ(b.errores, "");
      EXPECT_TRUE(TerminaCon(b.salida, std::string(kLineaFinal) + "\n")) << b.salida;
      c.portada = LeerPngFichero(carpeta / "brenilla.png");
      ASSERT_TRUE(c.portada.valido) << c.portada.error;
      ASSERT_EQ(c.portada.ancho, static_cast<uint32_t>(pagAncho));
      ASSERT_EQ(c.portada.alto, static_cast<uint32_t>(pagAlto));
    }
  }
  if (f.comprobar) f.comprobar(c);
}

INSTANTIATE_TEST_SUITE_P(Carpetas, Cotejar, testing::ValuesIn(Filas()),
                         [](const testing::TestParamInfo<Fila>& i) { return std::string(i.param.nombre); });

std::vector<Fila> Filas() {
  const std::string palabra(34, 'A');  // one word of about 3000 px
  const std::string diezLineas = [] {
    std::string t;
    for (int i = 0; i < 10; ++i) t.append(i ? " WWWWWWWWWW" : "WWWWWWWWWW");
    return t;
  }();
  return {
      // The example folder as the README runs it: a picture drawn at random
      // from imagenes/, a red cover, a subtitle whose first line runs under
      // the top bar.
      {"Ejemplo", PonerEjemplo, RespuestasEjemplo(), 1, {"subtitulo_bajo_barra", "texto_cerca_borde"},
       [](Cotejo& c) {
         const Color tema = c.Tema();
         EXPECT_EQ(tema, colorRojo);
         EXPECT_EQ(DistintosDe(c.portada, {0, arribaBanda, pagAncho, arribaBanda + 40}, tema), 0u);
         // The bar is painted over the subtitle's first line, which goes on
         // below it: black ink on row 20, none of it in rows 0–19.
         EXPECT_EQ(c.Una("subtitulo_bajo_barra").at("lineas"), json({1}));
         const Rect l1 = LineaDe(c.Una("subtitulo_lineas"), 0, tamResumen);
         EXPECT_EQ(DistintosDe(c.portada, {margenBarra, 0, pagAncho - margenBarra, altoBarra}, tema), 0u);
         EXPECT_GT(TintaEn(c.portada, {l1.x0, altoBarra, l1.x1, altoBarra + 1}, colorBlanco), 10u);
         // The drawn picture is one of the folder's entries, whole at
         // (200, 1320), the page white past its right edge.
         EXPECT_EQ(c.Una("carpeta_imagenes").at("entradas"), 2);
         int iguales = 0;
         for (const char* n : {"montanas.png", "mosaico.png"}) {
           const PngLeido e = LeerPngFichero(c.carpeta / ("imagenes/" + std::string(n)));
           ASSERT_TRUE(e.valido);
           bool igual = true;
           for (uint32_t y = 0; y < 1700 && igual; y += 97)
             for (uint32_t x = 0; x < e.ancho && igual; x += 89) {
               const Color a = c.portada.En(imagenX + x, imagenY + y), b = e.En(x, y);
               igual = a.r == b.r && a.g == b.g && a.b == b.b;
             }
           if (!igual) continue;
           ++iguales;
           EXPECT_EQ(c.portada.En(imagenX + e.ancho, imagenY + 10), colorBlanco) << n;
         }
         EXPECT_EQ(iguales, 1);
         // The title's contrast over the band, from the band and the ink.
         const json t = c.Una("contraste").at("textos").at(0);
         ASSERT_EQ(t.at("texto"), "titulo");
         const Rect titulo = LineaDe(c.Una("titulo_lineas"), 0, tamTitulo);
         EXPECT_NEAR(ContrasteEn(c.portada, titulo, tema), t.at("contraste").get<double>(), 0.01);
       }},
      // Debian's El Abogado Loco as the title's font: its missing-glyph glyph
      // has no outline, so "¡" leaves a blank gap of its advance.
      {"GlifoAusenteSinTrazo",
       [](CarpetaTemporal& c) {
         ASSERT_TRUE(Existe(kAbogadoLoco)) << kAbogadoLoco << " missing: scripts/setup --pruebas installs fonts-dustin";
         fs::copy_file(kAbogadoLoco, c / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
       },
       LineasRespuestas("¡Hola!", "Sub", "Ana", "Faro", "A"), 1, {"glifo_ausente"},
       [](Cotejo& c) {
         const json g = c.Una("glifo_ausente");
         EXPECT_EQ(g.at("caracteres"), json::parse(R"([{"punto": "U+00A1", "caracter": "¡", "veces": 1}])"));
         const int blanco = static_cast<int>(std::lround(double{kAvanceNotdefAbogado} * tamTitulo / kUnidadesAbogado));
         EXPECT_EQ(g.at("blanco"), blanco);
         ASSERT_EQ(g.at("cajas").size(), 1u);
         const Rect hueco = DeCaja(g.at("cajas")[0]);
         // The gap opens the line, one line height tall down to its baseline.
         const Rect linea = LineaDe(c.Una("titulo_lineas"), 0, tamTitulo);
         EXPECT_EQ(hueco.x0, linea.x0);
         EXPECT_EQ(hueco.x1 - hueco.x0, blanco);
         EXPECT_EQ(hueco.y1, linea.y1);
         // The band's colour in the whole gap, the title's ink right after it.
         EXPECT_EQ(DistintosDe(c.portada, hueco, c.Tema()), 0u);
         EXPECT_GT(TintaEn(c.portada, {hueco.x1, hueco.y0, hueco.x1 + 2 * blanco, hueco.y1}, c.Tema()), 200u);
       }},
      // A font without "ñ": the missing-glyph box, drawn where the review says.
      {"CajaDeGlifoAusente",
       [](CarpetaTemporal& c) {
         fs::copy_file(Fixtura("roboto_sin_enie.ttf"), c / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
       },
       LineasRespuestas("Año", "Sub", "Ana", "Faro", "A"), 1, {"glifo_ausente"},
       [](Cotejo& c) {
         const json g = c.Una("glifo_ausente");
         EXPECT_EQ(g.at("blanco"), 0);
         ASSERT_EQ(g.at("cajas").size(), 1u);
         EsUnMarco(c.portada, DeCaja(g.at("cajas")[0]), c.Tema());
       }},
      // Decomposed text, as copied from some PDFs: "í" as i + U+0301 draws
      // the dotted i and the accent over it. The cover differs from the one
      // of the composed text, and only in the lines the review names.
      {"AcentosAparte", nullptr, LineasRespuestas("Marti\xCC\x81", "Sub", "Jose\xCC\x81", "Faro", "A"), 1,
       {"acento_separado", "acento_separado"},
       [](Cotejo& c) {
         const std::vector<json> a = c.De("acento_separado");
         ASSERT_EQ(a.size(), 2u);
         EXPECT_EQ(a[0].at("respuesta"), "titulo");
         EXPECT_EQ(a[0].at("secuencias"),
                   json::parse(R"([{"base": "i", "marca": "U+0301", "compuesta": "í", "veces": 1}])"));
         EXPECT_EQ(a[1].at("respuesta"), "autor");
         const std::string compuestas = LineasRespuestas("Martí", "Sub", "José", "Faro", "A");
         const PngLeido nfc = PortadaDe(nullptr, compuestas);
         ASSERT_TRUE(nfc.valido);
         const Rect titulo = LineaDe(c.Una("titulo_lineas"), 0, tamTitulo);
         const int autorX0 = static_cast<int>(c.Una("pie_lineas").at("autor_inicio").get<double>());
         size_t enTitulo = 0, enAutor = 0, fuera = 0;
         for (uint32_t y = 0; y < nfc.alto; ++y)
           for (uint32_t x = 0; x < nfc.ancho; ++x) {
             if (nfc.En(x, y) == c.portada.En(x, y)) continue;
             const int xi = static_cast<int>(x), yi = static_cast<int>(y);
             // The last letter's accent may overhang its advance.
             if (xi >= titulo.x0 && xi < titulo.x1 + tamTitulo / 4 && yi >= titulo.y0 - 40 && yi < titulo.y1) {
               ++enTitulo;
             } else if (xi >= autorX0 && yi >= basePie - 2 * tamAutor && yi <= basePie) {
               ++enAutor;
             } else {
               ++fuera;
             }
           }
         EXPECT_GT(enTitulo, 20u);
         // Drawn apart, the i keeps its dot under the accent: more ink than "í".
         const Rect letras{titulo.x0, titulo.y0 - 40, titulo.x1 + tamTitulo / 4, titulo.y1};
         EXPECT_GT(TintaEn(c.portada, letras, c.Tema()), TintaEn(nfc, letras, c.Tema()));
         EXPECT_GT(enAutor, 20u);
         EXPECT_EQ(fuera, 0u);
         // The composed text gets no such finding.
         CarpetaPortada otra;
         const json j = json::parse(Correr(otra.ruta(), compuestas, kRevisar, {"--json"}).salida);
         for (const json& h : j) EXPECT_NE(h.at("clase"), "acento_separado");
       }},
      // A phone photo held sideways: drawn as stored, the review says how it turns.
      {"FotoConOrientacion6", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", FotoGirada()); }, kCorto, 1,
       {"imagen_girada"},
       [](Cotejo& c) {
         const json g = c.Una("imagen_girada");
         EXPECT_EQ(g.at("orientacion"), 6);
         EXPECT_EQ(g.at("giro"), 90);
         EXPECT_EQ(g.at("espejo"), false);
         const json im = c.Una("imagen");
         EXPECT_EQ(im.at("formato"), "JPEG");
         EXPECT_EQ(im.at("ancho"), 1000);
         EXPECT_EQ(im.at("alto"), 750);
         // As stored: 1000 wide, red over blue.
         auto rojo = [](Color p) { return p.r > 180 && p.b < 70; };
         auto azul = [](Color p) { return p.b > 180 && p.r < 70; };
         EXPECT_TRUE(rojo(c.portada.En(imagenX + 10, imagenY + 10)));
         EXPECT_TRUE(rojo(c.portada.En(imagenX + 990, imagenY + 10)));
         EXPECT_TRUE(azul(c.portada.En(imagenX + 10, imagenY + 740)));
         EXPECT_EQ(c.portada.En(imagenX + 1000, imagenY + 10), colorBlanco);
         EXPECT_EQ(c.portada.En(imagenX + 10, imagenY + 750), colorBlanco);
       }},
      // Filling the whole room: the bottom bar hides its last 20 rows from
      // column 60 to 2419, and the foot texts lie over it.
      {"Imagen2280x2188", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(2280, 2188, kGrisAzul)); },
       kCorto, 1, {"editorial_contraste_bajo", "autor_contraste_bajo"},
       [](Cotejo& c) {
         const Color tema = c.Tema();
         const json b = c.Una("imagen_bajo_barra");
         EXPECT_EQ(b.at("filas"), 20);
         EXPECT_EQ(b.at("columnas"), 2220);
         EXPECT_EQ(b.at("alto_sin_barra"), 2168);
         EXPECT_EQ(DistintosDe(c.portada, {imagenX, pagAlto - altoBarra, pagAncho - margenBarra, pagAlto}, tema), 0u);
         EXPECT_EQ(DistintosDe(c.portada, {pagAncho - margenBarra, pagAlto - altoBarra, pagAncho, pagAlto}, kGrisAzul),
                   0u);
         EXPECT_EQ(DistintosDe(c.portada, {imagenX, pagAlto - altoBarra - 1, pagAncho, pagAlto - altoBarra}, kGrisAzul),
                   0u);
         EXPECT_EQ(c.Una("pie_sobre_imagen").at("textos"), json({"editorial", "autor"}));
         // The author in the theme's blue right on the picture: its contrast
         // is the ink's against the picture's colour.
         const json a = c.Una("autor_contraste_bajo");
         EXPECT_EQ(a.at("fondo"), "la imagen");
         const json pie = c.Una("pie_lineas");
         const Rect autor{static_cast<int>(pie.at("autor_inicio").get<double>()), basePie - tamAutor,
                          static_cast<int>(pie.at("autor_fin").get<double>()), basePie + 1};
         EXPECT_GT(TintaEn(c.portada, autor, kGrisAzul), 100u);
         EXPECT_NEAR(ContrasteEn(c.portada, autor, kGrisAzul), a.at("contraste").get<double>(), 0.01);
         EXPECT_LT(a.at("contraste").get<double>(), a.at("minimo").get<double>());
       }},
      // The size the advice gives: clear of the bar, the page white under it.
      {"Imagen2280x2168", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(2280, 2168, kGrisAzul)); },
       kCorto, 1, {"editorial_contraste_bajo", "autor_contraste_bajo"},
       [](Cotejo& c) {
         EXPECT_TRUE(c.De("imagen_bajo_barra").empty());
         EXPECT_TRUE(c.De("imagen_cortada").empty());
         EXPECT_EQ(DistintosDe(c.portada, {imagenX, pagAlto - altoBarra - 1, pagAncho, pagAlto - altoBarra}, kGrisAzul),
                   0u);
         EXPECT_EQ(DistintosDe(c.portada, {pagAncho - margenBarra, pagAlto - altoBarra, pagAncho, pagAlto}, colorBlanco),
                   0u);
       }},
      // Larger than its room: cut at the page's right and bottom edges.
      {"Imagen3000x2600", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(3000, 2600, kGrisAzul)); },
       kCorto, 1, {"imagen_cortada", "editorial_contraste_bajo", "autor_contraste_bajo"},
       [](Cotejo& c) {
         const json f = c.Una("imagen_cortada");
         EXPECT_EQ(f.at("columnas"), imagenX + 3000 - pagAncho);
         EXPECT_EQ(f.at("filas"), imagenY + 2600 - pagAlto);
         // The picture reaches the last column and, but under the bar, the last row.
         EXPECT_EQ(DistintosDe(c.portada, {pagAncho - 1, imagenY, pagAncho, pagAlto}, kGrisAzul), 0u);
         EXPECT_EQ(DistintosDe(c.portada, {pagAncho - margenBarra, pagAlto - 1, pagAncho, pagAlto}, kGrisAzul), 0u);
       }},
      // A postage stamp on an A4 page: a warning, its white margins where it says.
      {"Imagen300x300", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(300, 300, kGrisAzul)); },
       kCorto, 1, {"imagen_diminuta"},
       [](Cotejo& c) {
         const json d = c.Una("imagen_diminuta");
         EXPECT_NEAR(d.at("ocupa").get<double>(), 100.0 * 300 * 300 / (2280.0 * 2188), 1e-3);
         MargenesBlancos(c, d, 300, 300, kGrisAzul);
       }},
      // Small but no stamp: a note.
      {"Imagen1000x600", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(1000, 600, kGrisAzul)); },
       kCorto, 0, {},
       [](Cotejo& c) {
         const json p = c.Una("imagen_pequena");
         EXPECT_EQ(p.at("gravedad"), "nota");
         MargenesBlancos(c, p, 1000, 600, kGrisAzul);
       }},
      // Half-transparent red: the page shows through, and the foot's blue is
      // measured against the mix.
      {"ImagenTranslucida",
       [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(2280, 2188, Color{255, 0, 0, 128})); }, kCorto,
       1, {"editorial_contraste_bajo", "autor_contraste_bajo"},
       [](Cotejo& c) {
         const Color mezcla = c.portada.En(imagenX + 5, imagenY + 5);
         EXPECT_EQ(mezcla.r, 255);
         EXPECT_NEAR(mezcla.g, 127, 1);
         EXPECT_NEAR(mezcla.b, 127, 1);
         const json pie = c.Una("pie_lineas");
         const Rect autor{static_cast<int>(pie.at("autor_inicio").get<double>()), basePie - tamAutor,
                          static_cast<int>(pie.at("autor_fin").get<double>()), basePie + 1};
         EXPECT_NEAR(ContrasteEn(c.portada, autor, mezcla), c.Una("autor_contraste_bajo").at("contraste").get<double>(),
                     0.01);
       }},
      // A yellow cover: the title's white hardly shows on the band.
      {"PortadaAmarilla", nullptr, LineasRespuestas("Un título", "Sub", "Ana Gil", "Faro", "M"), 1,
       {"titulo_contraste_bajo", "editorial_contraste_bajo"},
       [](Cotejo& c) {
         EXPECT_EQ(c.Tema(), colorAmarillo);
         const json t = c.Una("titulo_contraste_bajo");
         const Rect titulo = LineaDe(c.Una("titulo_lineas"), 0, tamTitulo);
         EXPECT_GT(TintaEn(c.portada, titulo, colorAmarillo), 100u);
         EXPECT_NEAR(ContrasteEn(c.portada, titulo, colorAmarillo), t.at("contraste").get<double>(), 0.01);
         EXPECT_LT(t.at("contraste").get<double>(), t.at("minimo").get<double>());
       }},
      // A word wider than the page: the line is cut at the right edge.
      {"LineaCortada", nullptr, LineasRespuestas(palabra, "Sub", "Ana", "Faro", "A"), 1,
       {"titulo_linea_ancha", "texto_cerca_borde"},
       [](Cotejo& c) {
         const json f = c.Una("titulo_linea_ancha");
         const Rect linea = LineaDe(c.Una("titulo_lineas"), 0, tamTitulo);
         EXPECT_NEAR(f.at("cortado").get<double>(), linea.x1 - 1 - pagAncho, 1);
         // Ink in the last column, along the letters' height.
         EXPECT_GT(TintaEn(c.portada, {pagAncho - 1, linea.y0, pagAncho, linea.y1}, c.Tema()), 30u);
       }},
      // Ten lines: the block leaves the band; its last row of ink, white over
      // a black picture, is the one the review gives.
      {"TituloLargo", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(2280, 2188, colorNegro)); },
       LineasRespuestas(diezLineas, "Sub", "Ana", "Faro", "A"), 1,
       {"titulo_fuera_banda", "titulo_contraste_bajo", "texto_cerca_borde"},
       [](Cotejo& c) {
         const json f = c.Una("titulo_fuera_banda");
         EXPECT_EQ(f.at("lineas_fuera"), json({1, 2, 9, 10}));
         const auto filas = FilasConTinta(c.portada, {imagenX, imagenY, pagAncho, imagenY + 300}, colorNegro);
         ASSERT_TRUE(filas);
         EXPECT_EQ(filas->second, f.at("abajo").get<int>());
       }},
      // The answers saved on another system: CR LF line ends. The colour
      // "V\r" is no letter (a blue cover all the same), and the foot fonts
      // draw the carriage return as the missing-glyph box at each line's end.
      {"RespuestasCrLf", nullptr, "Un título\r\nSub\r\nAna\r\nFaro\r\nV\r\n", 1,
       {"retorno_carro", "color_no_reconocido", "glifo_ausente", "glifo_ausente"},
       [](Cotejo& c) {
         const Color tema = c.Tema();
         EXPECT_EQ(tema, colorAzul);
         EXPECT_EQ(DistintosDe(c.portada, {0, arribaBanda, 40, abajoBanda}, colorAzul), 0u);
         for (const json& g : c.De("glifo_ausente")) {
           SCOPED_TRACE(g.at("respuesta").get<std::string>());
           ASSERT_EQ(g.at("cajas").size(), 1u);
           const Rect caja = DeCaja(g.at("cajas")[0]);
           // The fonts' boxes differ (Cabin Sketch's is drawn by hand): the
           // ink around the place fills it to within 2 px of each side.
           const Rect cerca{caja.x0 - 4, caja.y0 - 4, caja.x1 + 4, caja.y1 + 4};
           const auto filas = FilasConTinta(c.portada, cerca, colorBlanco);
           ASSERT_TRUE(filas);
           EXPECT_NEAR(filas->first, caja.y0, 2);
           EXPECT_NEAR(filas->second, caja.y1 - 1, 2);
           EXPECT_GT(TintaEn(c.portada, {caja.x0, caja.y0, caja.x0 + 3, caja.y1}, colorBlanco), 0u);
           EXPECT_GT(TintaEn(c.portada, {caja.x1 - 3, caja.y0, caja.x1, caja.y1}, colorBlanco), 0u);
           EXPECT_GT(TintaEn(c.portada, caja, colorBlanco), static_cast<size_t>((caja.x1 - caja.x0) * (caja.y1 - caja.y0) / 3));
           // At the end of its line: nothing drawn past the box.
           EXPECT_EQ(TintaEn(c.portada, {caja.x1 + 2, caja.y0, caja.x1 + 200, caja.y1}, colorBlanco), 0u);
         }
       }},
      // Latin-1 bytes: each invalid byte is drawn as U+FFFD where the font
      // has it, else as the missing-glyph box; the cover is the one of the
      // same answers with U+FFFD written out.
      {"BytesLatin1", nullptr, LineasRespuestas("Ti\xE9tulo", "Sub", "Ana", "Edit\xF1x", "A"), 1,
       {"utf8_invalido", "utf8_invalido"},
       [](Cotejo& c) {
         const std::vector<json> u = c.De("utf8_invalido");
         ASSERT_EQ(u.size(), 2u);
         EXPECT_EQ(u[0].at("dibujo"), "U+FFFD");
         EXPECT_EQ(u[1].at("dibujo"), "caja");
         const PngLeido explicita = PortadaDe(nullptr, LineasRespuestas("Ti\uFFFDtulo", "Sub", "Ana", "Edit\uFFFDx", "A"));
         ASSERT_TRUE(explicita.valido);
         EXPECT_EQ(explicita.rgba, c.portada.rgba);
       }},
      // The failures brenilla stops with, each as the review quotes it.
      {"FuenteCffComoTtf",
       [](CarpetaTemporal& c) {
         fs::copy_file(kBebasNeueCff, c / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
       },
       kCorto, 2, {"fuente_no_carga"}, nullptr},
      {"WebpComoPng", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", kWebp); }, kCorto, 2,
       {"imagen_no_carga"}, nullptr},
      {"SinImagenNiCarpeta", [](CarpetaTemporal& c) { fs::remove(c / "imagen.png"); }, kCorto, 2,
       {"carpeta_imagenes_falla"}, nullptr},
      {"ImagenEnlaceRoto",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_symlink("no-esta.png", c / "imagen.png");
       },
       kCorto, 2, {"carpeta_imagenes_falla"}, nullptr},
      {"PortadaEnlazadaADevFull", [](CarpetaTemporal& c) { fs::create_symlink("/dev/full", c / "brenilla.png"); },
       kCorto, 2, {"portada_no_se_escribe"},
       [](Cotejo& c) {
         EXPECT_EQ(c.Una("portada_no_se_escribe").at("texto"), "write brenilla.png: no space left on device");
         EXPECT_EQ(fs::read_symlink(c.carpeta / "brenilla.png"), "/dev/full");
       }},
      // An empty author: nothing drawn where the author goes.
      {"AutorVacio", nullptr, LineasRespuestas("Un título", "Sub", "", "Faro", "A"), 0, {},
       [](Cotejo& c) {
         const json p = c.Una("pie_lineas");
         EXPECT_EQ(p.at("autor_fin"), p.at("autor_inicio"));
         EXPECT_NE(p.at("mensaje").get<std::string>().find("está vacío"), std::string::npos) << p.at("mensaje");
         const Rect pie{0, basePie - 2 * tamEditorial, pagAncho, basePie + 40};
         EXPECT_EQ(TintaEn(c.portada, {static_cast<int>(p.at("autor_inicio").get<double>()), pie.y0, pagAncho, pie.y1},
                           colorBlanco),
                   0u);
         // The publisher's ink ends where the review says it does.
         const int fin = static_cast<int>(p.at("editorial_fin").get<double>());
         EXPECT_GT(TintaEn(c.portada, {fin - 30, pie.y0, fin, pie.y1}, colorBlanco), 0u);
         EXPECT_EQ(TintaEn(c.portada, {fin + 2, pie.y0, fin + 400, pie.y1}, colorBlanco), 0u);
       }},
      // A publisher too long for its room: it runs into the author. Drawn
      // alone (no author), its ink ends where the review says, past the
      // author's start.
      {"EditorialChocaConElAutor", nullptr,
       LineasRespuestas("Un título", "Sub", "Ana Gil", "Una editorial con un nombre larguísimo", "A"), 1,
       {"editorial_choca_autor"},
       [](Cotejo& c) {
         const json f = c.Una("editorial_choca_autor");
         const int fin = static_cast<int>(f.at("fin").get<double>()), inicio = static_cast<int>(f.at("inicio_autor").get<double>());
         EXPECT_EQ(f.at("solape").get<double>(), fin - inicio);
         const PngLeido sola =
             PortadaDe(nullptr, LineasRespuestas("Un título", "Sub", "", "Una editorial con un nombre larguísimo", "A"));
         ASSERT_TRUE(sola.valido);
         const Rect pie{0, basePie - 2 * tamEditorial, pagAncho, basePie + 40};
         int derecha = -1;
         for (int x = 0; x < pagAncho; ++x)
           if (TintaEn(sola, {x, pie.y0, x + 1, pie.y1}, colorBlanco)) derecha = x;
         // "fin" is where the pen ends: the last letter's side bearing (a few
         // pixels at this size) lies between its ink and there.
         EXPECT_LT(derecha, fin);
         EXPECT_GE(derecha, fin - tamEditorial / 8);
         EXPECT_GT(derecha, inicio);
         // Both drawn over the same columns on the cover.
         EXPECT_GT(TintaEn(c.portada, {inicio, pie.y0, fin, pie.y1}, colorBlanco),
                   TintaEn(sola, {inicio, pie.y0, fin, pie.y1}, colorBlanco));
       }},
      // A folder of four pictures, two of which fail: one run in two makes no
      // cover, and each run that fails says what the review named.
      {"ImagenesDosDeCuatroFallan",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directories(c / "imagenes");
         EscribirFichero(c / "imagenes/roja.png", PngDe(1200, 1100, Color{200, 30, 30, 255}));
         EscribirFichero(c / "imagenes/verde.png", PngDe(1200, 1100, Color{30, 200, 30, 255}));
         EscribirFichero(c / "imagenes/nota.txt", std::string("hola"));
         fs::create_symlink("no-esta.png", c / "imagenes/perdida.png");
       },
       kCorto, 1, {"imagenes_fallan"},
       [](Cotejo& c) {
         const json f = c.Una("imagenes_fallan");
         EXPECT_EQ(f.at("fallan"), 2);
         EXPECT_EQ(f.at("total"), 4);
         EXPECT_EQ(f.at("cada").get<double>(), 2);
         std::set<std::string> textos;
         for (const json& e : f.at("entradas")) textos.insert(e.at("texto").get<std::string>());
         EXPECT_EQ(textos, (std::set<std::string>{"image: unknown format",
                                                  "open ./imagenes/perdida.png: no such file or directory"}));
         // Drawn at random: 24 runs see both outcomes but for a chance of 2⁻²³.
         int hechas = 0, fallidas = 0;
         for (int i = 0; i < 24; ++i) {
           fs::remove(c.carpeta / "brenilla.png");
           const Ejecucion b = Correr(c.carpeta.ruta(), c.respuestas, RutaPrograma());
           if (b.estado == 0) {
             ++hechas;
             const PngLeido p = LeerPngFichero(c.carpeta / "brenilla.png");
             ASSERT_TRUE(p.valido);
             const Color px = p.En(imagenX + 5, imagenY + 5);
             EXPECT_TRUE(px == (Color{200, 30, 30, 255}) || px == (Color{30, 200, 30, 255}));
           } else {
             ++fallidas;
             EXPECT_EQ(b.estado, 1);
             ASSERT_GT(b.errores.size(), 1u);
             EXPECT_TRUE(textos.count(b.errores.substr(0, b.errores.size() - 1))) << b.errores;
             EXPECT_FALSE(Existe(c.carpeta / "brenilla.png"));
           }
         }
         EXPECT_GT(hechas, 0);
         EXPECT_GT(fallidas, 0);
       },
       true},
      // A folder too big to be loaded whole, where no entry is a picture:
      // the sample says nothing loads, the rest is gone through, and the
      // review's error is the failure of every run of brenilla.
      {"CarpetaGrandeSinImagenQueCargue",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directories(c / "imagenes");
         for (int i = 0; i < 150; ++i) EscribirFichero(c / ("imagenes/e" + std::to_string(i) + ".png"), std::string("hola"));
       },
       kCorto, 2, {"imagenes_fallan"},
       [](Cotejo& c) {
         const json f = c.Una("imagenes_fallan");
         EXPECT_EQ(f.at("fallan"), 150);
         EXPECT_EQ(f.at("comprobadas"), 150);
         EXPECT_EQ(f.at("estado"), 1);
         // Any other run draws another entry and fails the same way.
         for (int i = 0; i < 3; ++i) {
           const Ejecucion b = Correr(c.carpeta.ruta(), c.respuestas, RutaPrograma());
           EXPECT_EQ(b.estado, 1);
           EXPECT_EQ(b.errores, "image: unknown format\n");
         }
       }},
      // A folder of two pictures that fill the room, one white and one the
      // colour of kGrisAzul: the foot's contrast is a range, and each cover
      // drawn there shows one of its ends.
      {"ContrasteDeUnaCarpeta",
       PonerBlancaYGris, kCorto, 1, {"editorial_contraste_bajo", "autor_contraste_bajo"},
       [](Cotejo& c) {
         json autor;
         const json nota = c.Una("contraste");
         for (const json& t : nota.at("textos"))
           if (t.at("texto") == "autor") autor = t;
         ASSERT_TRUE(autor.contains("rango")) << c.hallazgos.dump();
         const double bajo = autor.at("rango")[0].get<double>(), alto = autor.at("rango")[1].get<double>();
         EXPECT_LT(bajo, alto);
         EXPECT_EQ(c.Una("autor_contraste_bajo").at("entradas_bajo"), 1);
         const json pie = c.Una("pie_lineas");
         const Rect sitio{static_cast<int>(pie.at("autor_inicio").get<double>()), basePie - tamAutor,
                          static_cast<int>(pie.at("autor_fin").get<double>()), basePie + 1};
         // This cover and three more, each drawn on its own.
         PngLeido p = c.portada;
         for (int i = 0;; ++i) {
           const Color fondo = p.En(static_cast<uint32_t>(sitio.x0 - 20), static_cast<uint32_t>(basePie - 20));
           ASSERT_TRUE(fondo == colorBlanco || fondo == kGrisAzul);
           const double medido = ContrasteEn(p, sitio, fondo);
           EXPECT_NEAR(medido, fondo == colorBlanco ? alto : bajo, 0.01);
           if (i == 3) break;
           p = PortadaDe(PonerBlancaYGris, c.respuestas);
           ASSERT_TRUE(p.valido);
         }
       }},
      // brenilla.png a FIFO: brenilla writes the cover into it and, the FIFO
      // holding less than a cover, waits for a reader. What a reader gets is
      // the cover, byte for byte.
      {"PortadaFifo", [](CarpetaTemporal& c) { ASSERT_EQ(mkfifo((c / "brenilla.png").c_str(), 0644), 0); }, kCorto, 2,
       {"portada_fifo"},
       [](Cotejo& c) {
         EXPECT_EQ(c.Una("portada_fifo").at("ruta"), "brenilla.png");
         EXPECT_FALSE(c.Una("portada_fifo").contains("estado"));
         // A reader there from the start, the FIFO one page deep.
         const int lector = open((c.carpeta / "brenilla.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(lector, 0);
         const int capacidad = fcntl(lector, F_SETPIPE_SZ, 4096);
         ASSERT_GT(capacidad, 0) << std::strerror(errno);
         Proceso b(c.carpeta.ruta(), c.respuestas, RutaPrograma());
         bool vivoConDatos = false;
         const std::vector<uint8_t> leido = LeerLaFifo(lector, b, &vivoConDatos);
         const Ejecucion e = b.Esperar();
         EXPECT_TRUE(vivoConDatos) << "brenilla did not wait for the reader";
         EXPECT_GT(leido.size(), static_cast<size_t>(capacidad));
         EXPECT_EQ(e.estado, 0) << e.errores;
         EXPECT_TRUE(fs::is_fifo(c.carpeta / "brenilla.png"));
         EXPECT_EQ(LeerPng(leido).rgba, PortadaDe(nullptr, c.respuestas).rgba);
       },
       true},
      // A cover smaller than the FIFO's buffer (empty texts on black), and no
      // reader yet: brenilla waits for one all the same, and what it reads
      // is the cover. (Were brenilla a reader of its own FIFO, the cover
      // would go into it and be lost, the run ending with "Se ha generado".)
      {"PortadaFifoSinLector", [](CarpetaTemporal& c) { ASSERT_EQ(mkfifo((c / "brenilla.png").c_str(), 0644), 0); },
       LineasRespuestas("", "", "", "", "N"), 2, {"portada_fifo"},
       [](Cotejo& c) {
         Proceso b(c.carpeta.ruta(), c.respuestas, RutaPrograma());
         bool esperando = false;
         for (long m = 0; !esperando && b.Vivo() && m < kLimiteSegundos * 1000L; m += 5) {
           esperando = EnOpen(b.pid());
           if (!esperando) Dormir(5);
         }
         ASSERT_TRUE(esperando) << "brenilla ended with nobody reading its cover: " << b.Esperar().salida;
         const int lector = open((c.carpeta / "brenilla.png").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
         ASSERT_GE(lector, 0);
         const std::vector<uint8_t> leido = LeerLaFifo(lector, b, nullptr);
         const Ejecucion e = b.Esperar();
         EXPECT_EQ(e.estado, 0) << e.errores;
         const std::vector<uint8_t> hecha = [&] {
           CarpetaPortada otra;
           EXPECT_EQ(Correr(otra.ruta(), c.respuestas, RutaPrograma()).estado, 0);
           return LeerBytes(otra / "brenilla.png");
         }();
         EXPECT_LT(hecha.size(), size_t{65536}) << "not smaller than a FIFO's buffer";
         EXPECT_EQ(LeerPng(leido).rgba, LeerPng(hecha).rgba);
       },
       true},
      // A FIFO for the author's font, or for the picture: brenilla opens it
      // and waits for ever; the review opens neither and ends.
      {"FuenteFifo",
       [](CarpetaTemporal& c) {
         fs::remove(c / "fuentes/Bebas.ttf");
         ASSERT_EQ(mkfifo((c / "fuentes/Bebas.ttf").c_str(), 0644), 0);
       },
       kCorto, 2, {"fuente_fifo"},
       [](Cotejo& c) {
         EXPECT_EQ(c.Una("fuente_fifo").at("fuente"), "./fuentes/Bebas.ttf");
         EsperaEnLaFifo(c.carpeta, c.respuestas, c.carpeta / "fuentes/Bebas.ttf");
       },
       true},
      {"ImagenFifo",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         ASSERT_EQ(mkfifo((c / "imagen.png").c_str(), 0644), 0);
       },
       kCorto, 2, {"imagen_fifo"},
       [](Cotejo& c) {
         EXPECT_EQ(c.Una("imagen_fifo").at("rutas"), json({"./imagen.png"}));
         EsperaEnLaFifo(c.carpeta, c.respuestas, c.carpeta / "imagen.png");
       },
       true},
      // The preview asked for through a link to the folder's cover, symbolic
      // or hard: refused, the cover left as it is; a preview elsewhere is
      // the cover scaled down.
      {"VistaPorEnlaces", nullptr, kCorto, 0, {},
       [](Cotejo& c) {
         const std::vector<uint8_t> portada = LeerBytes(c.carpeta / "brenilla.png");
         CarpetaTemporal fuera;
         fs::create_symlink(c.carpeta / "brenilla.png", fuera / "enlace.png");
         fs::create_hard_link(c.carpeta / "brenilla.png", c.carpeta / "duro.png");
         fs::create_symlink("brenilla.png", c.carpeta / "dentro.png");
         for (const std::string& vista : {fuera / "enlace.png", c.carpeta / "duro.png", c.carpeta / "dentro.png"}) {
           SCOPED_TRACE(vista);
           const Ejecucion r = Correr(c.carpeta.ruta(), c.respuestas, kRevisar, {"--vista", vista});
           EXPECT_EQ(r.estado, 64);
           EXPECT_EQ(r.errores.substr(0, r.errores.find('\n') + 1),
                     "brenilla-revisar: la vista no puede ser el brenilla.png de la carpeta de trabajo\n");
           EXPECT_EQ(LeerBytes(c.carpeta / "brenilla.png"), portada);
         }
         const Ejecucion r = Correr(c.carpeta.ruta(), c.respuestas, kRevisar, {"--vista", fuera / "v.png"});
         EXPECT_EQ(r.estado, 0) << r.errores;
         EXPECT_EQ(LeerBytes(c.carpeta / "brenilla.png"), portada);
         const PngLeido v = LeerPngFichero(fuera / "v.png");
         ASSERT_TRUE(v.valido);
         ASSERT_EQ(v.ancho, static_cast<uint32_t>(pagAncho / 4));
         // Spots with no outline or badge on them: each the mean of its 4 × 4 block.
         for (auto [x, y] : {std::pair{10u, 100u}, {300u, 120u}, {100u, 800u}, {610u, 500u}}) {
           uint32_t s[3] = {0, 0, 0};
           for (uint32_t j = 0; j < 4; ++j)
             for (uint32_t i = 0; i < 4; ++i) {
               const Color p = c.portada.En(4 * x + i, 4 * y + j);
               s[0] += p.r, s[1] += p.g, s[2] += p.b;
             }
           const Color m{static_cast<uint8_t>((s[0] + 8) / 16), static_cast<uint8_t>((s[1] + 8) / 16),
                         static_cast<uint8_t>((s[2] + 8) / 16), 255};
           EXPECT_EQ(v.En(x, y), m) << x << ", " << y;
         }
       }},
  };
}

}  // namespace
