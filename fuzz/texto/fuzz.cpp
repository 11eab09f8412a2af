// Answers of any bytes, valid UTF-8 or not, through the word wrap and onto a
// small page: the first three bytes pick the width, the size and the anchor,
// the rest is the text. The wrap runs under a measure with zero-width and
// kerned characters and under the real one; the words of the lines must be
// the words of the text, in order, and no line may begin or end with white
// space; the page's wrap, which carries its measure, must give the same lines. The block is then drawn with Debian's Roboto on a 240 × 160 page,
// partly off it, and every pixel must stay opaque.
//
// When the first byte's bit 0x40 is set, the rest is also taken as the five
// answers (cut at line feeds, as the dialogue reads them) and reviewed in a
// working folder of Debian's fonts and a small picture, made once: the review
// must paint the whole cover without failing, number its findings from 1,
// give each a one-line message of valid UTF-8, and an exit status that
// follows from their severities.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <filesystem>
#include <unistd.h>

#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"
#include "revisar/revision.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"
#include "tipografia/utf8.h"

namespace {

// 0 to 12 pixels a character by its code point, less 3 between an "A" and a
// "V" (in either order): whole pixels, like the page's measure.
double Medida(std::string_view s) {
  double m = 0;
  char32_t antes = 0;
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    m += static_cast<double>(p.valor % 13);
    if ((antes == 'A' && p.valor == 'V') || (antes == 'V' && p.valor == 'A')) m -= 3;
    antes = p.valor;
    i += p.largo;
  }
  return m;
}

std::vector<std::string> Palabras(const std::vector<std::string_view>& textos) {
  std::vector<std::string> palabras;
  for (std::string_view t : textos) {
    std::string actual;
    for (size_t i = 0; i < t.size();) {
      const PuntoCodigo p = LeerPunto(t, i);
      if (EsBlanco(p.valor)) {
        if (!actual.empty()) palabras.push_back(std::move(actual));
        actual.clear();
      } else {
        actual.append(t.substr(i, p.largo));
      }
      i += p.largo;
    }
    if (!actual.empty()) palabras.push_back(std::move(actual));
  }
  return palabras;
}

bool Recortada(std::string_view l) {
  bool primero = true, blanco = false;
  for (size_t i = 0; i < l.size();) {
    const PuntoCodigo p = LeerPunto(l, i);
    blanco = EsBlanco(p.valor);
    if (primero && blanco) return false;
    primero = false;
    i += p.largo;
  }
  return !blanco;
}

void Comprobar(std::string_view texto, double ancho, const MedidaTexto& medir) {
  const std::vector<std::string> lineas = PartirEnLineas(texto, ancho, medir);
  std::vector<std::string_view> vistas(lineas.begin(), lineas.end());
  if (Palabras(vistas) != Palabras({texto})) std::abort();
  for (const std::string& l : lineas)
    if (!Recortada(l)) std::abort();
}

const char* const kRoboto = BRENILLA_FUENTE_ROBOTO;  // from scripts/comun.sh, as the build defines it

// One page and one face per size, loaded once.
struct Pagina {
  Lienzo lienzo;
  Pagina(double tamano) : lienzo(std::move(*NuevoLienzo(240, 160))) {
    if (!CargarFuente(lienzo, kRoboto, tamano).ok()) std::abort();
  }
};

// The working folder of the review, made once, entered, and removed at exit.
struct CarpetaDeRevision {
  std::filesystem::path ruta;
  ~CarpetaDeRevision() {
    std::error_code e;
    std::filesystem::remove_all(ruta, e);
  }
};

void EntrarEnCarpeta() {
  static CarpetaDeRevision carpeta;
  static const bool hecho = [] {
    namespace fs = std::filesystem;
    const fs::path d = fs::temp_directory_path() / ("brenilla-fuzz-texto-" + std::to_string(::getpid()));
    carpeta.ruta = d;
    fs::create_directories(d / "fuentes");
    fs::copy_file(kRoboto, d / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(BRENILLA_FUENTE_SKETCH, d / "fuentes/Sketch.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(BRENILLA_FUENTE_BEBAS, d / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
    // A 1 × 1 white picture, by the program's own writer.
    Lienzo uno = std::move(*NuevoLienzo(1, 1));
    RellenarRectangulo(uno, Color{255, 255, 255, 255}, 0, 0, 1, 1);
    if (!GuardarPng((d / "imagen.png").string(), uno, 1).ok()) std::abort();
    if (::chdir(d.c_str()) != 0) std::abort();
    return true;
  }();
  (void)hecho;
}

void Revisar(std::string_view texto) {
  EntrarEnCarpeta();
  Respuestas r;
  std::string* campos[] = {&r.titulo, &r.subtitulo, &r.autor, &r.editorial, &r.color};
  size_t desde = 0;
  for (std::string* c : campos) {
    if (desde > texto.size()) break;
    const size_t fin = texto.find('\n', desde);
    c->assign(texto.substr(desde, fin == std::string_view::npos ? std::string_view::npos : fin - desde));
    desde = fin == std::string_view::npos ? texto.size() + 1 : fin + 1;
  }
  Composicion composicion;
  Resultado<Revision> rev = ::Revisar(composicion, r);
  if (!rev) std::abort();
  int estado = 0;
  for (size_t i = 0; i < rev->hallazgos.size(); ++i) {
    const Hallazgo& h = rev->hallazgos[i];
    if (h.n != static_cast<int>(i + 1) || h.clase.empty() || h.mensaje.empty()) std::abort();
    if (h.mensaje.find('\n') != std::string::npos || !EsUtf8(h.mensaje)) std::abort();
    if (h.gravedad == Gravedad::error) estado = 2;
    if (h.gravedad == Gravedad::aviso && estado == 0) estado = 1;
  }
  if (estado != rev->estado) std::abort();
  const std::string json = InformeJson(*rev);
  if (!EsUtf8(json) || json.front() != '[') std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  if (n < 3) return 0;
  const double ancho = static_cast<double>(((datos[0] & 0x7F) << 8 | datos[1]) % 400);
  const std::string_view texto(reinterpret_cast<const char*>(datos) + 3, n - 3);

  Comprobar(texto, ancho, Medida);

  static Pagina pequena(12), grande(40);
  Pagina& p = (datos[0] & 0x80) ? grande : pequena;
  const MedidaTexto medir = [&](std::string_view s) { return MedirTexto(p.lienzo, s); };
  Comprobar(texto, ancho, medir);
  // The page's wrap carries the pending line's measure; it must give the
  // lines of measuring the joined string every time.
  const std::vector<std::string_view> vistas = PartirConFuente(texto, ancho, p.lienzo);
  if (std::vector<std::string>(vistas.begin(), vistas.end()) != PartirEnLineas(texto, ancho, medir)) std::abort();
  RellenarRectangulo(p.lienzo, Color{255, 255, 255, 255}, 0, 0, 240, 160);
  p.lienzo.color = Color{0, 0, 0, 230};
  // The anchor anywhere from a little left of and above the page to a little
  // right of and below it.
  const double x = static_cast<double>(datos[2] & 0x0F) * 24 - 60;
  const double y = static_cast<double>(datos[2] >> 4) * 16 - 40;
  DibujarTextoAjustado(p.lienzo, texto, x, y, 0.5, 0.5, ancho, 1.5);
  for (int fy = 0; fy < 160; ++fy)
    for (int fx = 0; fx < 240; ++fx)
      if (p.lienzo.ColorEn(fx, fy).a != 255) std::abort();
  if (datos[0] & 0x40) Revisar(texto);
  return 0;
}
