/*
 * Checks the laid-out title and subtitle and reports where their lines fall. Each public function
 * starts with a note listing the lines, stops there if the block is empty, and then goes through
 * LineasRaras for wide and empty lines before its own checks of position. Line numbers told to the
 * reader count from 1, while `b.lineas` is indexed from 0, hence the conversions between them.
 * Boxes are half-open: `y1` is the first row past the box.
 */
#include "revisar/bloques.h"

#include <algorithm>
#include <cmath>

#include "revisar/lugares.h"
#include "revisar/texto_es.h"

namespace {

// Returns the text for the message and fills `campos` as it goes. The message quotes twelve lines
// at most, then a single "…"; `campos` gets every line of the report.
std::string ListaDeLineas(const InformeBloque& b, Json& campos) {
  std::string lineas;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const InformeLinea& l = b.lineas[i];
    if (i < 12) {
      lineas += "; " + std::to_string(i + 1) + " " + CitaLinea(l.texto) + " " + Px(l.ancho);
    } else if (i == 12) {
      lineas += "; …";
    }
    campos.push_back({{"texto", l.texto}, {"ancho", l.ancho}, {"x", l.plumaX}, {"base", l.base}});
  }
  return lineas;
}

// The lines of a block, as a note.
void NotaBloque(const InformeBloque& b, const Texto& t, Hallazgos& h) {
  // `t` must have its `vacio` and `lineas` ids set, since they are dereferenced here. For an empty
  // block the "lineas" field is the number 0, not an array.
  if (b.lineas.empty()) {
    Hallazgo& f = h.Anadir(*t.vacio, std::string(t.nombre) + " está vacío: no se dibuja nada");
    f.campos["lineas"] = 0;
    return;
  }
  Json campos = Json::array();
  const std::string lineas = ListaDeLineas(b, campos);
  // Floor and not a plain cast, which rounds towards zero: a top of -0.5 belongs to row -1, and a
  // cast would say 0.
  const long long arriba = static_cast<long long>(std::floor(b.arriba));
  // The baseline is the edge below the last row, so the row told is one less.
  const long long abajo = b.ultima.base - 1;
  Hallazgo& f = h.Anadir(*t.lineas,
                         std::string(t.nombre) + " ocupa " + std::to_string(b.n) + (b.n == 1 ? " línea" : " líneas") +
                             ", de la fila " + std::to_string(arriba) + " a la " + std::to_string(abajo) +
                             " (hueco de la primera línea a última línea base), ancho " + Px(b.ancho) +
                             (b.n > b.lineas.size() ? " (se revisan las primeras " + std::to_string(b.lineas.size()) + ")"
                                                    : std::string()) +
                             lineas);
  // The full count, which can be larger than the number of lines listed in `campos`; the message
  // then says how many were looked at.
  f.campos["n_lineas"] = b.n;
  f.campos["arriba"] = arriba;
  f.campos["abajo"] = abajo;
  f.campos["ancho_ajuste"] = b.ancho;
  f.campos["lineas"] = std::move(campos);
}

// The widest of the lines wider than the wrap width told in full, the
// others by number.
void AvisoLineaAncha(const InformeBloque& b, const Texto& t, size_t peor, const std::vector<int>& anchas,
                     std::vector<Marca> marcas, Hallazgos& h) {
  // `peor` is an index from 0, while `anchas` holds numbers from 1.
  const InformeLinea& l = b.lineas[peor];
  // `exceso` is measured against the box and `cortado` against the page. With the pen at 100, a
  // line of 900 and a box of 700, the excess is 200; a page 950 wide would cut 50 of it.
  const double fin = l.plumaX + l.ancho, exceso = l.ancho - b.ancho;
  const double cortado = std::max(0.0, fin - pagAncho);
  std::string m = "la línea " + std::to_string(peor + 1) + " " + t.del + ", " + CitaLinea(l.texto) + ", mide " +
                  Px(l.ancho) + ", " + Px(exceso) + " más que el ancho de " + Px(b.ancho) +
                  " (una palabra sin blancos donde partirla)";
  m += cortado > 0 ? "; pasa del borde derecho de la página y se pierden " + Px(cortado)
                   : "; se sale del margen derecho";
  if (anchas.size() > 1) m += "; en todo, " + Lineas(anchas) + " son más anchas que su caja";
  m += "; parta la palabra o acórtela";
  Hallazgo& f = h.Anadir(*t.lineaAncha, m);
  f.campos["linea"] = static_cast<int>(peor + 1);
  f.campos["texto"] = l.texto;
  f.campos["ancho"] = l.ancho;
  f.campos["exceso"] = exceso;
  f.campos["cortado"] = cortado;
  f.campos["lineas"] = anchas;
  f.marcas = std::move(marcas);
  // Anchored 30 pixels inside the right edge of the box, at the top of the line, next to where the
  // overflow begins.
  Anclar(f, static_cast<long long>(b.x0 + b.ancho) - 30, HuecoDe(l, b.altoLinea).y0);
}

// `vacias` must not be empty: its first number, less one, picks the line the finding is anchored
// to.
void AvisoLineasVacias(const InformeBloque& b, const Texto& t, const std::vector<int>& vacias, Hallazgos& h) {
  const bool una = vacias.size() == 1;
  Hallazgo& f = h.Anadir(*t.lineaVacia, Lineas(vacias) + " " + t.del + (una ? " queda vacía" : " quedan vacías") +
                                           " (por los blancos del principio o del final) pero cuenta" +
                                           (una ? "" : "n") + " en el bloque, que se desplaza; quite esos blancos");
  f.campos["lineas"] = vacias;
  const InformeLinea& l = b.lineas[static_cast<size_t>(vacias[0] - 1)];
  Anclar(f, static_cast<long long>(b.x0), static_cast<long long>(l.base - b.altoLinea));
}

// Lines wider than the wrap width, and empty lines, of either block.
void LineasRaras(const InformeBloque& b, const Texto& t, Hallazgos& h) {
  std::vector<int> vacias, anchas;
  size_t peor = 0;
  std::vector<Marca> marcas;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const InformeLinea& l = b.lineas[i];
    const int n = static_cast<int>(i + 1);
    if (l.texto.empty()) vacias.push_back(n);
    // A line exactly as wide as the box fits.
    if (l.ancho <= b.ancho) continue;
    if (anchas.empty() || l.ancho > b.lineas[peor].ancho) peor = i;
    anchas.push_back(n);
    const Caja hueco = HuecoDe(l, b.altoLinea);
    // The part of the line past the right edge of the box, clipped to the page. If nothing of it
    // is on the page there is no mark, but the line still counts in `anchas`.
    const Caja fuera = Interseccion({static_cast<long long>(b.x0 + b.ancho), hueco.y0, hueco.x1, hueco.y1}, kPagina);
    if (!fuera.vacia()) marcas.push_back({Marca::rojo, fuera});
  }
  if (!anchas.empty()) AvisoLineaAncha(b, t, peor, anchas, std::move(marcas), h);
  if (!vacias.empty()) AvisoLineasVacias(b, t, vacias, h);
}

// Called with at least one of the two excesses above zero; otherwise the message would have no
// reason after its colon.
void AvisoFueraDeBanda(const InformeBloque& b, long long arriba, long long sobraArriba, long long sobraAbajo,
                       Hallazgos& h) {
  const long long ultimaBase = b.ultima.base;
  std::vector<int> fuera;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const Caja c = HuecoDe(b.lineas[i], b.altoLinea);
    // Judged on each line's gap, not on its ink, so a line can be listed although its letters stay
    // inside the band.
    if (c.y0 < kBanda.y0 || c.y1 > kBanda.y1) fuera.push_back(static_cast<int>(i + 1));
  }
  std::string m = "el título sale de la banda (" + FilasDe(kBanda) + "):";
  if (sobraArriba) {
    m += " empieza en la fila " + std::to_string(arriba) + ", " + Px(static_cast<double>(sobraArriba)) + " por encima";
    if (arriba < 0) m += " (" + Px(static_cast<double>(-arriba)) + " fuera de la página)";
  }
  if (sobraAbajo) {
    m += std::string(sobraArriba ? ", y" : "") + " acaba en la fila " + std::to_string(ultimaBase - 1) + ", " +
         Px(static_cast<double>(sobraAbajo)) + " por debajo";
    // The last row is `ultimaBase - 1`, so this holds from the picture's first row on: with the
    // picture at 500, a baseline of 501 ends on row 500.
    if (ultimaBase > imagenY)
      m += " (ya sobre la imagen, que empieza en la fila " + std::to_string(imagenY) + ")";
  }
  m += "; " + Lineas(fuera) + " de " + std::to_string(b.n) +
       " quedan fuera, sobre la página blanca o la imagen; acorte el título";
  Hallazgo& f = h.Anadir("titulo_fuera_banda", m);
  f.campos["arriba"] = arriba;
  f.campos["abajo"] = ultimaBase - 1;
  f.campos["sobra_arriba"] = sobraArriba;
  f.campos["sobra_abajo"] = sobraAbajo;
  f.campos["lineas_fuera"] = fuera;
  const long long x0 = static_cast<long long>(b.x0), x1 = static_cast<long long>(b.x0 + b.ancho);
  // Only the strips outside the band are marked, over the full width of the box and not of the
  // lines.
  if (sobraArriba) Rojo(f, {x0, arriba, x1, kBanda.y0});
  if (sobraAbajo) Rojo(f, {x0, kBanda.y1, x1, ultimaBase});
  // When the title overflows on both sides the upper one takes the anchor, kept at row 0 or below
  // for a title that starts off the page.
  Anclar(f, x0 - 130, sobraArriba ? std::max(0LL, arriba) : kBanda.y1);
}

// The subtitle's lines whose ink is somewhere it should not be, with the
// part there.
struct LineasEn {
  std::vector<int> lineas;
  // Can be shorter than `lineas`: a line with no visible part is noted by its number alone, so the
  // two must not be matched by index.
  std::vector<Marca> marcas;
  void Anotar(int n, const Caja& c) {
    lineas.push_back(n);
    if (!c.vacia()) marcas.push_back({Marca::rojo, c});
  }
};

// Adds nothing when no line was noted. The marks are moved out of `en`, so each LineasEn serves
// for one warning.
void AvisoSubtitulo(const InformeBloque& b, LineasEn& en, IdHallazgo clase, const std::string& una,
                    const std::string& varias, const std::string& resto, Hallazgos& h) {
  if (en.lineas.empty()) return;
  Hallazgo& f = h.Anadir(clase, Lineas(en.lineas) + " del subtítulo " + (en.lineas.size() == 1 ? una : varias) + resto);
  f.campos["lineas"] = en.lineas;
  f.marcas = std::move(en.marcas);
  const Caja primera = TintaDe(b.lineas[static_cast<size_t>(en.lineas[0] - 1)]);
  Anclar(f, primera.x0 - 130, std::max(0LL, primera.y0));
}

}  // namespace

void RevisarTitulo(const InformeBloque& b, Hallazgos& h) {
  NotaBloque(b, kTitulo, h);
  if (b.lineas.empty()) return;
  LineasRaras(b, kTitulo, h);
  const long long arriba = static_cast<long long>(std::floor(b.arriba));
  const long long sobraArriba = std::max(0LL, kBanda.y0 - arriba);
  // How far the last baseline passes the bottom of the band, or 0: a band ending at 400 and a
  // baseline of 412 give 12. Descenders under that baseline are not counted.
  const long long sobraAbajo = std::max(0LL, static_cast<long long>(b.ultima.base) - kBanda.y1);
  if (sobraArriba != 0 || sobraAbajo != 0) AvisoFueraDeBanda(b, arriba, sobraArriba, sobraAbajo, h);
}

void RevisarSubtitulo(const InformeBloque& b, Hallazgos& h) {
  NotaBloque(b, kSubtitulo, h);
  if (b.lineas.empty()) return;
  LineasRaras(b, kSubtitulo, h);
  // The three lists are independent, and one line may be in several, giving a warning in each.
  LineasEn barra, encima, banda;
  for (size_t i = 0; i < b.lineas.size(); ++i) {
    const InformeLinea& l = b.lineas[i];
    if (!l.hayTinta) continue;
    const int n = static_cast<int>(i + 1);
    const Caja tinta = TintaDe(l);
    if (!Interseccion(tinta, kBarraArriba).vacia()) barra.Anotar(n, Interseccion(tinta, kBarraArriba));
    // The ink above row 0 cannot be shown, so the mark covers what is left of the line within the
    // top `altoBarra` rows. A line wholly above the page keeps just its number.
    if (tinta.y0 < 0) encima.Anotar(n, Interseccion(tinta, {tinta.x0, 0, tinta.x1, altoBarra}));
    // `y1` is exclusive: ink ending right at the band's first row has not entered it.
    if (tinta.y1 > kBanda.y0) banda.Anotar(n, Interseccion(tinta, {tinta.x0, kBanda.y0, tinta.x1, tinta.y1}));
  }
  AvisoSubtitulo(b, barra, "subtitulo_bajo_barra", "pasa", "pasan",
                 " bajo la barra superior (" + FilasDe(kBarraArriba) + ", " + ColumnasDe(kBarraArriba) +
                     "), que se pinta encima; acorte el subtítulo",
                 h);
  AvisoSubtitulo(b, encima, *kSubtitulo.fueraPagina, "empieza", "empiezan",
                 " por encima de la página y se corta en su borde superior; acorte el subtítulo a dos líneas", h);
  AvisoSubtitulo(b, banda, "subtitulo_en_banda", "baja", "bajan",
                 " hasta la banda (fila " + std::to_string(kBanda.y0) +
                     " en adelante), sobre ella y sobre el título; acorte el subtítulo",
                 h);
}
