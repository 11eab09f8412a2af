/*
 * Checks the publisher and the author at the foot of the cover, working from what the drawing
 * steps reported of each. RevisarPie notes where the two lines run, then warns when the publisher
 * reaches into the author, when a line passes the page's right edge and when the bottom bar hides
 * ink. The first two warnings measure by the pen, from `plumaX` over `ancho`; the bar's goes by
 * the ink itself.
 */
#include "revisar/pie.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include "revisar/ajuste.h"
#include "revisar/lugares.h"
#include "revisar/texto_es.h"

namespace {

// "la editorial va de x = 140 a x = 440", or that it is empty.
std::string TramoDe(const InformeLinea& l, const char* nombre, const char* vacio) {
  if (l.texto.empty()) return std::string(nombre) + " " + vacio;
  return std::string(nombre) + " va de x = " + Decimal(l.plumaX, 0) + " a x = " + Decimal(l.plumaX + l.ancho, 0);
}

void NotaPie(const InformeLinea& e, const InformeLinea& a, bool hayEditorial, bool hayAutor, Hallazgos& h) {
  std::vector<std::string> partes;
  if (hayEditorial) partes.push_back(TramoDe(e, "la editorial", "está vacía"));
  if (hayAutor) partes.push_back(TramoDe(a, "el autor", "está vacío"));
  if (partes.empty()) return;
  // A text whose font loaded may still be empty. When neither has anything to draw, the note says
  // so and gives no baseline.
  const bool conTexto = (hayEditorial && !e.texto.empty()) || (hayAutor && !a.texto.empty());
  Hallazgo& f = h.Anadir("pie_lineas", Enumerar(partes) + (conTexto ? ", con la línea base en la fila " +
                                                                         std::to_string(hayEditorial ? e.base : a.base)
                                                                   : ": no se dibuja nada al pie"));
  if (hayEditorial) f.campos["editorial_fin"] = e.plumaX + e.ancho;
  if (hayAutor) f.campos["autor_inicio"] = a.plumaX, f.campos["autor_fin"] = a.plumaX + a.ancho;
}

void AvisoChoque(const InformeLinea& e, const InformeLinea& a, const std::string& mas, Hallazgos& h) {
  // With the publisher from 140 and 900 wide, and the author from 1000, `fin` is 1040, the overlap
  // 40 and the room offered 860.
  const double fin = e.plumaX + e.ancho, solape = fin - a.plumaX;
  Hallazgo& f = h.Anadir("editorial_choca_autor", "la editorial acaba en x = " + Decimal(fin, 0) + " y se mete " +
                                                      Px(solape) + " en el autor, que empieza en x = " +
                                                      Decimal(a.plumaX, 0) +
                                                      ": se dibujan uno sobre otro; acorte la editorial a " +
                                                      Px(a.plumaX - e.plumaX) + " como mucho (de x = " +
                                                      Decimal(e.plumaX, 0) + " a x = " + Decimal(a.plumaX, 0) + ")" + mas);
  f.campos["fin"] = fin;
  f.campos["inicio_autor"] = a.plumaX;
  f.campos["solape"] = solape;
  f.campos["sitio"] = a.plumaX - e.plumaX;
  // The mark covers the height of both lines together; one without ink is given an assumed height
  // over its baseline, 75 or 54 px.
  const long long y0 = std::min(e.hayTinta ? e.y0 : e.base - 75, a.hayTinta ? a.y0 : a.base - 54);
  const long long y1 = std::max(e.hayTinta ? e.y1 : e.base, a.hayTinta ? a.y1 : a.base);
  // Cut down on the left and rounded up on the right, so that pixels covered in part are marked
  // too: 1000.6 to 1040.2 gives 1000 to 1041.
  Rojo(f, {static_cast<long long>(a.plumaX), y0, static_cast<long long>(std::ceil(fin)), y1});
  Anclar(f, static_cast<long long>(a.plumaX) - 30, y0 - 40);
}

// `t.fueraPagina` must be set: kEditorial and kAutor have it, kTitulo does not.
void AvisoFueraDePagina(const InformeLinea& l, const Texto& t, const std::string& mas, Hallazgos& h) {
  const double fin = l.plumaX + l.ancho;
  // A line that ends exactly at pagAncho still fits.
  if (fin <= pagAncho) return;
  Hallazgo& f = h.Anadir(*t.fueraPagina, std::string(t.nombre) + " acaba en x = " + Decimal(fin, 0) +
                                            " y se pierden " + Px(fin - pagAncho) +
                                            " tras el borde derecho de la página; acorte " + t.nombre + " a " +
                                            Px(pagAncho - l.plumaX) + " como mucho (de x = " + Decimal(l.plumaX, 0) +
                                            " al borde)" + mas);
  f.campos["fin"] = fin;
  f.campos["sitio"] = pagAncho - l.plumaX;
  f.campos["cortado"] = fin - pagAncho;
  // The lost part lies off the page, so the mark is a 12 px strip just inside the edge.
  Rojo(f, {pagAncho - 12, l.hayTinta ? l.y0 : l.base - 60, pagAncho, l.hayTinta ? l.y1 : l.base});
  Anclar(f, pagAncho - 60, (l.hayTinta ? l.y0 : l.base) - 50);
}

// The bottom bar is painted over both.
void AvisoBajoBarra(const InformeLinea& e, const InformeLinea& a, bool hayEditorial, bool hayAutor, Hallazgos& h) {
  std::vector<std::string> bajo;
  Json claves = Json::array();
  std::vector<Marca> marcas;
  for (auto [l, hay, t] : {std::tuple{&e, hayEditorial, &kEditorial}, std::tuple{&a, hayAutor, &kAutor}}) {
    if (!hay || !l->hayTinta) continue;
    // Only ink that reaches into the bar's own box counts, so a text with no strokes that low
    // gives no finding.
    const Caja c = Interseccion(TintaDe(*l), kBarraAbajo);
    if (c.vacia()) continue;
    bajo.push_back(t->nombre);
    claves.push_back(t->clave);
    marcas.push_back({Marca::rojo, c});
  }
  if (bajo.empty()) return;
  Hallazgo& f = h.Anadir("pie_bajo_barra",
                         "la barra inferior (" + FilasDe(kBarraAbajo) + ") tapa los trazos bajos de " + Enumerar(bajo));
  f.campos["textos"] = std::move(claves);
  f.marcas = std::move(marcas);
  // Read back from `f`, since `marcas` has been moved from; a name in `bajo` means there is a
  // mark.
  Anclar(f, f.marcas[0].caja.x0, f.marcas[0].caja.y0 - 40);
}

}  // namespace

void RevisarPie(const InformePortada& inf, bool hayEditorial, bool hayAutor, Hallazgos& h) {
  const InformeLinea& e = inf.editorial;
  const InformeLinea& a = inf.autor;
  NotaPie(e, a, hayEditorial, hayAutor, h);
  // Both texts must have been drawn with something in them, and the publisher must end strictly
  // past the author's start: merely touching is no collision.
  if (hayEditorial && hayAutor && !e.texto.empty() && !a.texto.empty() && e.plumaX + e.ancho > a.plumaX)
    AvisoChoque(e, a, NecesitaTam(inf.ajuste, true), h);
  if (hayEditorial) AvisoFueraDePagina(e, kEditorial, NecesitaTam(inf.ajuste, true), h);
  if (hayAutor) AvisoFueraDePagina(a, kAutor, NecesitaTam(inf.ajuste, false), h);
  AvisoBajoBarra(e, a, hayEditorial, hayAutor, h);
}
