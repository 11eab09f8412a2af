#include "imprenta/cubierta.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <zint.h>

#include "base/fichero.h"
#include "imprenta/documento.h"
#include "imprenta/metadatos.h"
#include "imprenta/sangrado.h"
#include "portada/portada.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"
#include "tipografia/utf8.h"

namespace {

// ---------------------------------------------------------------- the back text

bool SoloBlancos(std::string_view linea) {
  for (size_t i = 0; i < linea.size();) {
    const PuntoCodigo p = LeerPunto(linea, i);
    if (!EsBlanco(p.valor)) return false;
    i += p.largo;
  }
  return true;
}

// `s` without the white space at both ends.
std::string_view Recortar(std::string_view s) {
  size_t a = 0;
  while (a < s.size()) {
    const PuntoCodigo p = LeerPunto(s, a);
    if (!EsBlanco(p.valor)) break;
    a += p.largo;
  }
  size_t b = s.size();
  while (b > a) {
    size_t i = b - 1;
    while (i > a && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    const PuntoCodigo p = LeerPunto(s, i);
    if (p.largo != b - i || !EsBlanco(p.valor)) break;
    b = i;
  }
  return s.substr(a, b - a);
}

// ---------------------------------------------------------------- the back's size

struct MedidaContra {
  size_t lineas = 0;
  double alto = 0;  // from the top of the first slot to the last baseline
  double paso = 0;
};

// The paragraphs wrapped with the surface's face: each line a slot 1.5 line
// heights apart, half a step more between two paragraphs.
MedidaContra MedirContra(const Lienzo& l, const std::vector<std::string>& parrafos, double ancho) {
  MedidaContra m;
  m.paso = l.altoLinea * interlineado;
  for (const std::string& p : parrafos) m.lineas += PartirConFuente(p, ancho, l).size();
  if (m.lineas == 0) return m;
  m.alto = static_cast<double>(m.lineas - 1) * m.paso + l.altoLinea +
           static_cast<double>(parrafos.size() - 1) * m.paso * 0.5;
  return m;
}

constexpr double kAnchoContra = pagAncho - 2 * margenBloque;
constexpr double kAltoContra = abajoContra - arribaContra;

// ---------------------------------------------------------------- the spine

// The title and the author on one line, an em apart, at `s` pixels: the
// width of the whole, and of the title with its gap.
struct LineaLomo {
  double ancho = 0, antesAutor = 0;
};

Resultado<LineaLomo> MedirLomo(Lienzo& l, const Respuestas& r, int s) {
  LineaLomo m;
  if (!r.titulo.empty()) {
    if (Resultado<void> f = CargarFuente(l, fuenteTitulo, s); !f) return f.fallo();
    m.antesAutor = MedirTexto(l, r.titulo) + (r.autor.empty() ? 0 : s);
  }
  m.ancho = m.antesAutor;
  if (!r.autor.empty()) {
    if (Resultado<void> f = CargarFuente(l, fuenteAutor, s); !f) return f.fallo();
    m.ancho += MedirTexto(l, r.autor);
  }
  return m;
}

// The glyphs reach about 0.95 em above the baseline and 0.25 below it,
// centred on the capitals (0.7 em).
constexpr double kAlturaOjoLomo = 1.2;

// The spine's text, drawn across on a strip of its own and turned onto the
// spine: reading top to bottom, the tops of the letters to the front (or,
// ascending, bottom to top).
Resultado<void> PonerLomo(Lienzo& pagina, const Respuestas& r, Color tema, const PedidoCubierta& p, int x0, int y0) {
  Resultado<Lienzo> tira = NuevoLienzo(pagAlto, p.lomo.px);
  if (!tira) throw std::bad_alloc();
  Lienzo& t = *tira;
  Resultado<int> s = TamanoLomo(t, r, p.lomo);
  if (!s) return s.fallo();
  if (*s == 0) return {};
  Resultado<LineaLomo> m = MedirLomo(t, r, *s);
  if (!m) return m.fallo();
  RellenarRectangulo(t, tema, 0, 0, t.ancho, t.alto);
  const double x = std::floor((pagAlto - m->ancho) / 2);
  const double base = std::round(p.lomo.px / 2.0 + 0.35 * *s);
  if (!r.titulo.empty()) {
    if (Resultado<void> f = CargarFuente(t, fuenteTitulo, *s); !f) return f;
    t.color = colorTextoTitulo;
    DibujarTextoAnclado(t, r.titulo, x, base, 0, 0);
  }
  if (!r.autor.empty()) {
    if (Resultado<void> f = CargarFuente(t, fuenteAutor, *s); !f) return f;
    t.color = colorTextoTitulo;
    DibujarTextoAnclado(t, r.autor, x + m->antesAutor, base, 0, 0);
  }
  const int w = p.lomo.px;
  for (int u = 0; u < pagAlto; ++u)
    for (int v = 0; v < w; ++v) {
      const uint8_t* o = t.pixel(u, v);
      uint8_t* d = p.ascendente ? pagina.pixel(x0 + v, y0 + pagAlto - 1 - u) : pagina.pixel(x0 + w - 1 - v, y0 + u);
      std::memcpy(d, o, 4);
    }
  return {};
}

// ---------------------------------------------------------------- the PDF's pieces

// A text's glyph outlines as PDF path operators, its baseline from (x, y)
// (points, y up) at `tam` points to the em, centred on x; filled by the
// caller. No kerning: the digits of a barcode keep their own advances.
struct Trazador {
  std::string* c;
  double x, y, escala;
  FT_Vector actual{};
  void Punto(const FT_Vector* p) {
    *c += NumeroPdf(x + static_cast<double>(p->x) * escala) + " " + NumeroPdf(y + static_cast<double>(p->y) * escala);
  }
  static int Mover(const FT_Vector* a, void* u) {
    auto* t = static_cast<Trazador*>(u);
    t->Punto(a);
    *t->c += " m\n";
    t->actual = *a;
    return 0;
  }
  static int Linea(const FT_Vector* a, void* u) {
    auto* t = static_cast<Trazador*>(u);
    t->Punto(a);
    *t->c += " l\n";
    t->actual = *a;
    return 0;
  }
  static int Conica(const FT_Vector* k, const FT_Vector* a, void* u) {
    auto* t = static_cast<Trazador*>(u);
    // The quadratic as the cubic with its control points two thirds of the
    // way to the quadratic's.
    const FT_Vector c1{t->actual.x + (k->x - t->actual.x) * 2 / 3, t->actual.y + (k->y - t->actual.y) * 2 / 3};
    const FT_Vector c2{a->x + (k->x - a->x) * 2 / 3, a->y + (k->y - a->y) * 2 / 3};
    t->Punto(&c1);
    *t->c += " ";
    t->Punto(&c2);
    *t->c += " ";
    t->Punto(a);
    *t->c += " c\n";
    t->actual = *a;
    return 0;
  }
  static int Cubica(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* a, void* u) {
    auto* t = static_cast<Trazador*>(u);
    t->Punto(c1);
    *t->c += " ";
    t->Punto(c2);
    *t->c += " ";
    t->Punto(a);
    *t->c += " c\n";
    t->actual = *a;
    return 0;
  }
};

struct CaraContornos {
  FT_Library lib = nullptr;
  FT_Face cara = nullptr;
  std::vector<uint8_t> bytes;
  ~CaraContornos() {
    if (cara) FT_Done_Face(cara);
    if (lib) FT_Done_FreeType(lib);
  }
};

// Outlines are taken unscaled and unhinted (font units, the outline's own
// 26.6 coordinates being integers there), so that they scale exactly.
Resultado<void> AbrirContornos(CaraContornos& f) {
  Resultado<std::vector<uint8_t>> b = LeerFichero(fuenteTitulo);
  if (!b) return b.fallo();
  f.bytes = std::move(*b);
  if (FT_Init_FreeType(&f.lib) != 0) throw std::bad_alloc();
  if (FT_New_Memory_Face(f.lib, f.bytes.data(), static_cast<FT_Long>(f.bytes.size()), 0, &f.cara) != 0 ||
      f.cara->units_per_EM == 0)
    return Fallo{std::string("truetype: invalid TrueType format: ") + fuenteTitulo};
  return {};
}

double AnchoContornos(const CaraContornos& f, std::string_view texto, double tam) {
  double u = 0;
  for (char ch : texto)
    if (FT_Load_Char(f.cara, static_cast<unsigned char>(ch), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) == 0)
      u += static_cast<double>(f.cara->glyph->advance.x);
  return u * tam / f.cara->units_per_EM;
}

// halign as the barcode library's: 0 centred, 1 from x, 2 ending at x.
void PonerContornos(std::string& c, const CaraContornos& f, std::string_view texto, double x, double y, double tam,
                    int alinear) {
  const double ancho = AnchoContornos(f, texto, tam);
  double pluma = alinear == 1 ? x : alinear == 2 ? x - ancho : x - ancho / 2;
  const double escala = tam / f.cara->units_per_EM;
  FT_Outline_Funcs funcs{};
  funcs.move_to = &Trazador::Mover;
  funcs.line_to = &Trazador::Linea;
  funcs.conic_to = &Trazador::Conica;
  funcs.cubic_to = &Trazador::Cubica;
  for (char ch : texto) {
    if (FT_Load_Char(f.cara, static_cast<unsigned char>(ch), FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
    FT_GlyphSlot g = f.cara->glyph;
    if (g->format == FT_GLYPH_FORMAT_OUTLINE) {
      Trazador t{&c, pluma, y, escala};
      FT_Outline_Decompose(&g->outline, &funcs, &t);
    }
    pluma += static_cast<double>(g->advance.x) * escala;
  }
  c += "f\n";
}

// The barcode and its digits over the box `caja` (points), as paths: the box
// white, the bars and digits black, in the document's colours.
Resultado<std::string> CodigoDeBarras(const Isbn& isbn, const CajaPdf& caja, bool cmyk) {
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> z(ZBarcode_Create(), ZBarcode_Delete);
  if (!z) throw std::bad_alloc();
  z->symbology = BARCODE_EANX;
  z->height = 60;  // in modules: 19.8 mm of bars at 100 %, a little under the nominal 22.85
  const int e = ZBarcode_Encode(z.get(), reinterpret_cast<const unsigned char*>(isbn.ean.data()),
                                static_cast<int>(isbn.ean.size()));
  if (e >= ZINT_ERROR || ZBarcode_Buffer_Vector(z.get(), 0) >= ZINT_ERROR || !z->vector)
    return Fallo{"isbn " + isbn.ean + ": " + z->errtxt};
  // The bars' extent: 95 modules from the first guard bar to the last.
  float minX = 1e30f, maxX = -1e30f, minY = 1e30f;
  for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next) {
    minX = std::min(minX, r->x);
    maxX = std::max(maxX, r->x + r->width);
    minY = std::min(minY, r->y);
  }
  if (maxX <= minX) return Fallo{"isbn " + isbn.ean + ": no bars"};
  const double modulo = PuntosDeMm(moduloCodigoMm);
  const double f = modulo * 95 / (maxX - minX);  // points a unit of the library's
  // 113 modules with the quiet zones (11 left, 7 right), centred across the
  // box; the bars, their digits below and the ISBN above centred down it.
  const double bx = (caja.x0 + caja.x1) / 2 - 113 * modulo / 2 + 11 * modulo;
  float maxY = minY;
  double tamDigitos = 0;
  for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next) maxY = std::max(maxY, r->y + r->height);
  for (const zint_vector_string* s = z->vector->strings; s; s = s->next) {
    maxY = std::max(maxY, s->y);
    tamDigitos = std::max(tamDigitos, static_cast<double>(s->fsize) * f);
  }
  const double altoSimbolo = (maxY - minY) * f, rotulo = tamDigitos * 1.2;
  const double by = (caja.y0 + caja.y1) / 2 + (altoSimbolo + rotulo) / 2 - rotulo;  // the bars' top

  CaraContornos cara;
  if (Resultado<void> r = AbrirContornos(cara); !r) return r.fallo();
  std::string c = "q\n";
  c += cmyk ? "0 0 0 0 k\n" : "1 1 1 rg\n";
  c += NumeroPdf(caja.x0) + " " + NumeroPdf(caja.y0) + " " + NumeroPdf(caja.x1 - caja.x0) + " " +
       NumeroPdf(caja.y1 - caja.y0) + " re\nf\n";
  c += cmyk ? "0 0 0 1 k\n" : "0 0 0 rg\n";  // black ink alone
  for (const zint_vector_rect* r = z->vector->rectangles; r; r = r->next)
    c += NumeroPdf(bx + (r->x - minX) * f) + " " + NumeroPdf(by - (r->y - minY + r->height) * f) + " " +
         NumeroPdf(r->width * f) + " " + NumeroPdf(r->height * f) + " re\n";
  c += "f\n";
  for (const zint_vector_string* s = z->vector->strings; s; s = s->next)
    PonerContornos(c, cara, std::string_view(reinterpret_cast<const char*>(s->text), std::strlen(reinterpret_cast<const char*>(s->text))),
                   bx + (s->x - minX) * f, by - (s->y - minY) * f, s->fsize * f, s->halign);
  PonerContornos(c, cara, isbn.rotulo, bx + 95 * modulo / 2, by + tamDigitos * 0.3, tamDigitos, 0);
  c += "Q\n";
  return c;
}

}  // namespace

Resultado<std::vector<std::string>> ParrafosContracubierta(std::string_view bytes, const std::string& ruta) {
  if (bytes.size() > kMaximoContracubierta)
    return Fallo{ruta + ": demasiado largo para la contracubierta: " + std::to_string(bytes.size()) +
                 " bytes (a lo sumo " + std::to_string(kMaximoContracubierta) + ")"};
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::vector<std::string> parrafos;
  std::string actual;
  size_t numero = 0;
  for (size_t i = 0; i <= bytes.size();) {
    size_t fin = bytes.find('\n', i);
    if (fin == std::string_view::npos) fin = bytes.size();
    std::string_view linea = bytes.substr(i, fin - i);
    ++numero;
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    for (size_t k = 0; k < linea.size();) {
      const PuntoCodigo p = LeerPunto(linea, k);
      if (p.invalido()) return Fallo{ruta + ": no es texto UTF-8 (línea " + std::to_string(numero) + ")"};
      k += p.largo;
    }
    if (SoloBlancos(linea)) {
      if (!actual.empty()) parrafos.push_back(std::move(actual));
      actual.clear();
    } else {
      if (!actual.empty()) actual.push_back(' ');
      actual += Recortar(linea);
    }
    i = fin + 1;
  }
  if (!actual.empty()) parrafos.push_back(std::move(actual));
  return parrafos;
}

Resultado<std::vector<std::string>> LeerContracubierta() {
  // Never waiting in open for a FIFO's writer: opened without blocking and
  // refused by its type, as the profile is (a folder fails as it reads).
  const std::string ruta = kFicheroContracubierta;
  Descriptor d{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (d.fd < 0 && errno == ENXIO) return Fallo{ruta + ": es un socket, no un fichero"};
  if (d.fd < 0) return FalloSistema("open", ruta, errno);
  struct stat st;
  if (::fstat(d.fd, &st) != 0) return FalloSistema("read", ruta, errno);
  if (S_ISFIFO(st.st_mode)) return Fallo{ruta + ": es una FIFO, no un fichero"};
  if (S_ISSOCK(st.st_mode)) return Fallo{ruta + ": es un socket, no un fichero"};
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Fallo{ruta + ": es un dispositivo, no un fichero"};
  std::vector<uint8_t> bytes;
  if (Resultado<void> r = LeerResto(d.fd, ruta, bytes, false, kMaximoContracubierta); !r) {
    if (r.fallo().texto == "read " + ruta + ": file too large")
      return Fallo{ruta + ": demasiado largo para la contracubierta: más de " + std::to_string(kMaximoContracubierta) +
                   " bytes"};
    return r.fallo();
  }
  return ParrafosContracubierta(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), ruta);
}

GeometriaCubierta GeometriaDeCubierta(const Lomo& lomo, bool marcas) {
  GeometriaCubierta g;
  const double margen = PuntosDeMm(sangradoMm + (marcas ? margenMarcasMm : 0));
  const double s = PuntosDeMm(sangradoMm);
  g.corte = {margen, margen, margen + PuntosDeMm(2 * anchoMm + lomo.mm), margen + PuntosDeMm(altoMm)};
  g.sangrado = {g.corte.x0 - s, g.corte.y0 - s, g.corte.x1 + s, g.corte.y1 + s};
  g.media = {0, 0, g.corte.x1 + margen, g.corte.y1 + margen};
  g.lomoX0 = g.corte.x0 + PuntosDeMm(anchoMm);
  g.lomoX1 = g.corte.x0 + PuntosDeMm(anchoMm + lomo.mm);
  const double arriba = g.corte.y1 + sangradoPx * puntosPorPixel, abajo = arriba - altoRaster * puntosPorPixel;
  const double izquierda = g.lomoX1 - sangradoPx * puntosPorPixel;
  g.frente = {izquierda, abajo, izquierda + anchoRaster * puntosPorPixel, arriba};
  g.anchoTrasera = sangradoTrasera + pagAncho + lomo.px;
  g.trasera = {g.lomoX1 - g.anchoTrasera * puntosPorPixel, abajo, g.lomoX1, arriba};
  return g;
}

namespace {

// The largest size from `desde` down to `hasta` at which the paragraphs fit,
// 0 for none; `sobran` gets the lines over at `hasta` when none fits.
Resultado<int> CabeContra(Lienzo& lienzo, const std::vector<std::string>& parrafos, int desde, int hasta,
                          long* sobran) {
  for (int s = desde; s >= hasta; --s) {
    if (Resultado<void> r = CargarFuente(lienzo, fuenteTitulo, s); !r) return r.fallo();
    const MedidaContra m = MedirContra(lienzo, parrafos, kAnchoContra);
    if (m.alto <= kAltoContra) return s;
    if (s == hasta && sobran) *sobran = static_cast<long>(std::ceil((m.alto - kAltoContra) / m.paso));
  }
  return 0;
}

}  // namespace

Resultado<MedidaContracubierta> MedirContracubierta(Lienzo& lienzo, const std::vector<std::string>& parrafos) {
  MedidaContracubierta m;
  if (parrafos.empty()) return m;
  Resultado<int> s = CabeContra(lienzo, parrafos, tamContraMaximo, tamContraMinimo, &m.sobran);
  if (!s) return s.fallo();
  m.tam = *s;
  if (m.tam > 0) return m;
  Resultado<int> menor = CabeContra(lienzo, parrafos, tamContraMinimo - 1, tamContraCabeMinimo, nullptr);
  if (!menor) return menor.fallo();
  m.cabria = *menor;
  return m;
}

Resultado<int> TamanoContracubierta(Lienzo& lienzo, const std::vector<std::string>& parrafos) {
  if (parrafos.empty()) return 0;
  long sobran = 0;
  Resultado<int> s = CabeContra(lienzo, parrafos, tamContraMaximo, tamContraMinimo, &sobran);
  if (!s || *s > 0) return s;
  return Fallo{"contracubierta.txt: el texto no cabe en la contracubierta: " +
               std::string(sobran == 1 ? "sobra 1 línea" : "sobran " + std::to_string(sobran) + " líneas") + " a " +
               std::to_string(tamContraMinimo) + " px"};
}

Resultado<int> TamanoLomoPosible(Lienzo& l, const Respuestas& r, const Lomo& lomo) {
  if (lomo.mm < kLomoSinTexto || (r.titulo.empty() && r.autor.empty())) return 0;
  const double largo = largoLomoPx;
  int bajo = 0, alto = static_cast<int>((lomo.px - 2 * margenLomoPx) / kAlturaOjoLomo);
  // Widths grow with the size but for rounding: the largest size found by
  // halving, then stepped down until it fits.
  while (bajo < alto) {
    const int s = (bajo + alto + 1) / 2;
    Resultado<LineaLomo> m = MedirLomo(l, r, s);
    if (!m) return m.fallo();
    if (m->ancho <= largo) bajo = s; else alto = s - 1;
  }
  for (; bajo > 0; --bajo) {
    Resultado<LineaLomo> m = MedirLomo(l, r, bajo);
    if (!m) return m.fallo();
    if (m->ancho <= largo) break;
  }
  return bajo;
}

Resultado<int> TamanoLomo(Lienzo& l, const Respuestas& r, const Lomo& lomo) {
  Resultado<int> s = TamanoLomoPosible(l, r, lomo);
  if (!s) return s;
  return *s >= tamLomoMinimo ? *s : 0;
}

Resultado<double> LargoLomo(Lienzo& l, const Respuestas& r, int tam) {
  Resultado<LineaLomo> m = MedirLomo(l, r, tam);
  if (!m) return m.fallo();
  return m->ancho;
}

Resultado<Lienzo> PintarTrasera(const Respuestas& r, Color tema, const PedidoCubierta& p) {
  const GeometriaCubierta g = GeometriaDeCubierta(p.lomo, false);
  Resultado<Lienzo> l = NuevoLienzo(g.anchoTrasera, altoRaster);
  if (!l) return FalloSistema("write", kFicheroCubierta, ENOMEM);
  Composicion c;
  c.pagina = std::move(*l);
  c.tema = tema;
  c.origen = {sangradoTrasera, sangradoPx};
  const int ox = c.origen.x, oy = c.origen.y;
  // The white page and the band, into the bleed and across the spine; the
  // spine wholly in the band's colour.
  PintarFondo(c);
  const int lomoX = ox + pagAncho;
  RellenarRectangulo(c.pagina, tema, lomoX, 0, p.lomo.px, altoRaster);
  // The back's two bars, as the front's, out into the bleed above and below.
  RellenarRectangulo(c.pagina, tema, ox + margenBarra, 0, pagAncho - 2 * margenBarra, oy + altoBarra);
  RellenarRectangulo(c.pagina, tema, ox + margenBarra, oy + pagAlto - altoBarra, pagAncho - 2 * margenBarra,
                     altoRaster - (oy + pagAlto - altoBarra));
  // The back text, paragraph after paragraph, from the top of its room.
  Resultado<int> tam = TamanoContracubierta(c.pagina, p.contra);
  if (!tam) return tam.fallo();
  if (*tam > 0) {
    if (Resultado<void> f = CargarFuente(c.pagina, fuenteTitulo, *tam); !f) return f.fallo();
    c.pagina.color = colorNegro;
    const double paso = c.pagina.altoLinea * interlineado;
    double y = oy + arribaContra;
    for (const std::string& parrafo : p.contra) {
      for (std::string_view linea : PartirConFuente(parrafo, kAnchoContra, c.pagina)) {
        DibujarTextoAnclado(c.pagina, linea, ox + margenBloque, y, 0, 1);
        y += paso;
      }
      y += paso * 0.5;
    }
  }
  // The publisher at the foot, as on the front but from x = 150.
  if (Resultado<void> f = CargarFuente(c.pagina, fuenteEditorial, tamEditorial); !f) return f.fallo();
  c.pagina.color = tema;
  DibujarTextoAnclado(c.pagina, r.editorial, ox + editorialTraseraX, oy + basePie, 0, 0);
  // The barcode's box stays white under its vector box.
  RellenarRectangulo(c.pagina, colorBlanco, ox + cajaCodigoX, oy + cajaCodigoY, anchoCajaCodigo, altoCajaCodigo);
  if (Resultado<void> s = PonerLomo(c.pagina, r, tema, p, lomoX, oy); !s) return s.fallo();
  c.pagina.fuente.reset();
  return std::move(c.pagina);
}

Resultado<FlujoImagen> HacerTrasera(const Respuestas& r, Color tema, const PedidoCubierta& p, ConversionCmyk* cmyk) {
  try {
    Resultado<Lienzo> l = PintarTrasera(r, tema, p);
    if (!l) return l.fallo();
    if (cmyk)
      if (Resultado<void> c = cmyk->Convertir(*l); !c) return c.fallo();
    // The back's stream is small (flat colours and text): gathered as it
    // comes, with no room held for the worst case.
    FlujoImagen f;
    f.colores = cmyk ? 4 : 3;
    Resultado<size_t> n = VerterRaster(*l, f.colores, 0, kFicheroCubierta, true, kNivelPdf, [&](const uint8_t* q, size_t m) {
      f.bytes.insert(f.bytes.end(), q, q + m);
      return true;
    });
    if (!n) return n.fallo();
    f.bytes.shrink_to_fit();
    return f;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", kFicheroCubierta, ENOMEM);
  }
}

Resultado<void> GuardarCubierta(const std::string& ruta, const FlujoImagen& trasera, Lienzo& frente,
                                const PedidoCubierta& p, const DocumentoCubierta& doc,
                                const std::function<Resultado<void>()>& conforme) {
  try {
    const bool cmyk = doc.cmyk != nullptr;
    const int colores = cmyk ? 4 : 3;
    if (cmyk)
      if (Resultado<void> r = doc.cmyk->Convertir(frente); !r) return r;
    if (conforme)
      if (Resultado<void> r = conforme(); !r) return r;
    const GeometriaCubierta g = GeometriaDeCubierta(p.lomo, doc.marcas);
    // The page: the front, then the back and spine over its left bleed, the
    // barcode, the marks.
    std::string contenido = DibujoPdf(g.frente, "Im1") + DibujoPdf(g.trasera, "Im0");
    if (p.isbn) {
      const double izq = g.trasera.x0, arriba = g.trasera.y1;
      const CajaPdf caja{izq + (sangradoTrasera + cajaCodigoX) * puntosPorPixel,
                         arriba - (sangradoPx + cajaCodigoY + altoCajaCodigo) * puntosPorPixel,
                         izq + (sangradoTrasera + cajaCodigoX + anchoCajaCodigo) * puntosPorPixel,
                         arriba - (sangradoPx + cajaCodigoY) * puntosPorPixel};
      Resultado<std::string> codigo = CodigoDeBarras(*p.isbn, caja, cmyk);
      if (!codigo) return codigo.fallo();
      contenido += *codigo;
    }
    if (doc.marcas) PonerMarcasPdf(contenido, g.corte, cmyk, {g.lomoX0, g.lomoX1});  // and the spine's folds

    const PerfilCmyk* icc = cmyk ? &doc.cmyk->perfil() : nullptr;
    std::vector<uint8_t> srgb;  // made once the front's raster is given back
    HojaPdf h;
    h.colores = colores;
    h.perfil = icc ? &icc->bytes : &srgb;
    h.condicion = !icc ? "sRGB IEC61966-2.1" : (icc->descripcion.empty() ? "Custom" : icc->descripcion);
    h.titulo = doc.titulo;
    h.fecha = doc.fecha;
    PaginaPdf pagina{g.media, g.sangrado, g.corte, std::move(contenido), {}};
    pagina.imagenes.push_back(ImagenHoja{g.anchoTrasera, &trasera.bytes, {}});
    // The front as it is compressed, its rows freed behind it.
    pagina.imagenes.push_back(ImagenHoja{anchoRaster, nullptr, [&](const VertedorFlujo& verter) -> Resultado<size_t> {
                                           Resultado<size_t> n =
                                               VerterRaster(frente, colores, 0, ruta, true, kNivelPdf, verter);
                                           frente.pixeles = Pixeles();
                                           if (n && !icc && (srgb = PerfilSrgb()).empty())
                                             return FalloSistema("write", ruta, ENOMEM);
                                           return n;
                                         }});

    const Resultado<void> escrito = GuardarHojaPdf(ruta, h, pagina);
    frente.pixeles = Pixeles();
    return escrito;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}

// ---------------------------------------------------------------- the run

namespace {

// A positive decimal number, "12", "12.5" or "12,5"; nothing for anything else.
std::optional<double> NumeroDecimal(std::string_view t) {
  double v = 0, peso = 0;
  bool cifras = false;
  for (char ch : t) {
    if (ch >= '0' && ch <= '9') {
      cifras = true;
      if (peso == 0) {
        v = v * 10 + (ch - '0');
      } else {
        v += (ch - '0') * peso;
        peso /= 10;
      }
    } else if ((ch == '.' || ch == ',') && peso == 0) {
      peso = 0.1;
    } else {
      return std::nullopt;
    }
    if (v > 1e9) return std::nullopt;
  }
  if (!cifras) return std::nullopt;
  return v;
}

void DecirError(std::string_view texto) {
  std::string linea(texto);
  linea.push_back('\n');
  EscribirEntero(STDERR_FILENO, linea);
}

}  // namespace

std::optional<std::string> OpcionesCubierta::Tomar(int c, const char* valor) {
  static constexpr const char* nombres[] = {"--cubierta", "--paginas", "--papel", "--grosor",
                                            "--lomo", "--isbn", "--lomo-ascendente"};
  const std::string v = valor ? valor : "";
  if (c > kOpcionCubierta && c <= kOpcionLomoAscendente) dadas.push_back(nombres[c - kOpcionCubierta]);
  switch (c) {
    case kOpcionCubierta: activa = true; return std::nullopt;
    case kOpcionLomoAscendente: ascendente = true; return std::nullopt;
    case kOpcionIsbn: isbn = v; return std::nullopt;
    case kOpcionPapel:
      lomo.papel = PapelDeNombre(v);
      if (!lomo.papel) return "papel desconocido: " + v + " (blanco o crema)";
      return std::nullopt;
    case kOpcionPaginas: {
      if (v.empty() || v.size() > 9 || v.find_first_not_of("0123456789") != std::string::npos)
        return "--paginas: «" + TextoValido(v) + "» no es un número de páginas";
      lomo.paginas = std::stol(v);
      return std::nullopt;
    }
    case kOpcionGrosor:
    case kOpcionLomo: {
      const std::optional<double> d = NumeroDecimal(v);
      const char* nombre = c == kOpcionGrosor ? "--grosor" : "--lomo";
      if (!d) return std::string(nombre) + ": «" + TextoValido(v) + "» no es un número (" +
                     (c == kOpcionGrosor ? "micras" : "milímetros") + ")";
      (c == kOpcionGrosor ? lomo.grosorMicras : lomo.lomoMm) = *d;
      if (c == kOpcionGrosor && *d <= 0) return "--grosor: una hoja de 0 micras no vale";
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

std::optional<std::string> OpcionesCubierta::Comprobar() const {
  if (!activa) {
    if (!dadas.empty()) return dadas.front() + " es para la cubierta: hace falta --cubierta";
    return std::nullopt;
  }
  if (lomo.papel && lomo.grosorMicras) return "--papel y --grosor dicen lo mismo: uno o el otro";
  if ((lomo.papel || lomo.grosorMicras) && !lomo.paginas)
    return std::string(lomo.papel ? "--papel" : "--grosor") + " necesita --paginas";
  if (!lomo.paginas && !lomo.lomoMm)
    return "la cubierta necesita el lomo: --paginas N con --papel o --grosor, o --lomo MM";
  if (lomo.paginas && !lomo.lomoMm && !lomo.papel && !lomo.grosorMicras)
    return "--paginas necesita --papel blanco|crema o --grosor MICRAS";
  return std::nullopt;
}

int CorrerCubierta(const OpcionesCubierta& op, ConversionCmyk* cmyk, bool marcas, const OpcionesPortada& portada) {
  PedidoCubierta p;
  p.ascendente = op.ascendente;
  Resultado<Lomo> lomo = CalcularLomo(op.lomo);
  if (!lomo) {
    DecirError("brenilla-imprenta: " + lomo.fallo().texto);
    return kEstadoFallo;
  }
  p.lomo = *lomo;
  for (const std::string& aviso : p.lomo.avisos) DecirError("brenilla-imprenta: " + aviso);
  if (op.isbn) {
    Resultado<Isbn> isbn = LeerIsbn(*op.isbn);
    if (!isbn) {
      DecirError("brenilla-imprenta: " + isbn.fallo().texto);
      return kEstadoFallo;
    }
    p.isbn = *isbn;
  }
  Resultado<std::vector<std::string>> contra = LeerContracubierta();
  if (!contra) {
    DecirError(contra.fallo().texto);
    return kEstadoFallo;
  }
  p.contra = std::move(*contra);

  Composicion c;
  AplicarOpciones(portada, c);
  Resultado<Respuestas> dialogo = Dialogar(c, anchoRaster, altoRaster);
  if (!dialogo) {
    DecirError(dialogo.fallo().texto);
    return kEstadoFallo;
  }
  const Respuestas& r = *dialogo;
  // The back first, compressed and freed before the front is painted; the
  // front's page, untouched so far, is given back meanwhile and had again.
  const size_t bytesFrente = c.pagina.pixeles.bytes();
  c.pagina.pixeles = Pixeles();
  Resultado<FlujoImagen> trasera = HacerTrasera(r, c.tema, p, cmyk);
  if (trasera) {
    c.pagina.pixeles = Pixeles(bytesFrente);
    if (!c.pagina.pixeles.datos()) trasera = FalloSistema("write", kFicheroCubierta, ENOMEM);
  }
  if (!trasera) {
    DecirError(trasera.fallo().texto);
    return kEstadoFallo;
  }
  ImagenEnCurso imagen;
  Resultado<bool> pintada = PintarPaginaImprenta(c, r, imagen);
  if (pintada && *pintada) {
    const DocumentoCubierta doc{r.titulo, cmyk, marcas, std::time(nullptr)};
    if (Resultado<void> g = GuardarCubierta(kFicheroCubierta, *trasera, c.pagina, p, doc, [&] { return imagen.Esperar(); }); !g)
      pintada = g.fallo();
  }
  if (!pintada) {
    DecirError(pintada.fallo().texto);
    return kEstadoFallo;
  }
  if (!*pintada) return kEstadoFallo;
  EscribirEntero(STDOUT_FILENO, std::string("Se ha generado '") + kFicheroCubierta + "\n");
  return kEstadoHecha;
}
