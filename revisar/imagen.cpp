/*
 * Compares the box the picture is drawn in with the page, the bottom bar and the foot's texts, and
 * adds a finding for each thing worth telling. RevisarImagen always adds the descriptive note,
 * then works out the visible part, the part kept with the bleed and the height clear of the foot,
 * and passes these to the separate checks. Those checks decide for themselves whether to speak,
 * except AvisoCortada, whose condition is tested by the caller. RevisarOrientacion stands apart:
 * it needs only the picture's report and its Exif tag.
 */
#include "revisar/imagen.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "imprenta/sangrado.h"
#include "revisar/exif.h"
#include "revisar/lugares.h"
#include "revisar/texto_es.h"

namespace {

std::string Medidas(long long ancho, long long alto) { return std::to_string(ancho) + " × " + std::to_string(alto); }
// The constants here are set in the order they are written, and kHuecoConSangrado reads kSangrado,
// so it must stay below it.
const std::string kHueco = Medidas(anchoHuecoImagen, altoHuecoImagen);

// The press page's bleed past the trim, in pixels, as its check counts it.
const long long kSangrado = SangradoQueFalta(InformeImagen{}).sangrado;
// The picture's room with the bleed, when the press PDF is made too.
const std::string kHuecoConSangrado = Medidas(anchoHuecoImagen + kSangrado, altoHuecoImagen + kSangrado);

Caja VisibleDe(const InformeImagen& im) { return {im.vx0, im.vy0, im.vx1, im.vy1}; }

// Below these percentages of its room a picture is small (a note), or a
// postage stamp (a warning).
constexpr double kOcupaPequena = 25, kOcupaDiminuta = 5;

// The tallest picture the bottom bar does not cover.
constexpr long long kAltoSinBarra = kBarraAbajo.y0 - imagenY;

// The tallest picture that the foot's drawn texts (their ink, links and all)
// do not reach either; kAltoSinBarra when they stand below it or are not drawn.
long long AltoSinPie(const InformePortada& inf, bool hayEditorial, bool hayAutor) {
  // Starts from the bar's limit and lets each drawn text lower it to the top of its ink: ink that
  // starts 500 pixels below imagenY leaves a height of 500. A text that was not drawn, or has no
  // ink, changes nothing.
  long long alto = kAltoSinBarra;
  for (auto [l, hay] : {std::pair{&inf.editorial, hayEditorial}, std::pair{&inf.autor, hayAutor}})
    if (hay && l->hayTinta) alto = std::min<long long>(alto, TintaDe(*l).y0 - imagenY);
  // Ink that starts above imagenY would give a negative height, so the result stops at 0.
  return std::max<long long>(alto, 0);
}

// The widest picture to aim for: to the page's right edge, or with the press
// PDF to its bleed's.
long long AnchoLibre(bool imprenta) { return anchoHuecoImagen + (imprenta ? kSangrado : 0); }

// The size to aim for: clear of the bottom bar and, when the foot reaches
// higher, of the foot too.
std::string TamanoLibre(long long sinPie, bool imprenta) {
  const long long ancho = AnchoLibre(imprenta);
  std::string s = Medidas(ancho, kAltoSinBarra) + " para que la barra inferior no la tape";
  if (imprenta) s += " y llene el sangrado de la derecha";
  // The second, lower size is offered only when the foot is what limits the height; otherwise it
  // would repeat the first.
  if (sinPie < kAltoSinBarra)
    s += " (o " + Medidas(ancho, sinPie) + " para que tampoco quede bajo la editorial y el autor)";
  return s;
}

void NotaImagen(const InformeImagen& im, const std::string& ruta, bool imprenta, Hallazgos& h) {
  // A picture fitted to its room: its own size, and the size it is drawn at.
  const bool encajada = im.anchoFichero > 0;
  // This piece goes inside a parenthesis that the message has already opened. Both branches close
  // it after the size and open another for the coordinates, which the message closes, so the
  // brackets must be changed together.
  const std::string dibujo =
      encajada ? Medidas(im.anchoFichero, im.altoFichero) + ") se encaja en su espacio" +
                     (im.orientacion > 1 ? std::string(", derecha según su etiqueta Exif,") : std::string()) +
                     " a " + Medidas(im.ancho, im.alto) + " desde ("
               : Medidas(im.ancho, im.alto) + ") se dibuja sin escalar desde (";
  Hallazgo& f = h.Anadir("imagen", "la imagen " + Cita(ruta, 200) + " (" + im.formato + ", " + dibujo +
                                       std::to_string(im.x0) + ", " + std::to_string(im.y0) + "); su espacio es de " +
                                       kHueco +
                                       (imprenta ? ", y de " + kHuecoConSangrado + " con el sangrado del PDF"
                                                 : std::string()));
  f.campos["ruta"] = ruta;
  f.campos["formato"] = im.formato;
  f.campos["ancho"] = im.ancho;
  f.campos["alto"] = im.alto;
  f.campos["x"] = im.x0;
  f.campos["y"] = im.y0;
  // The file's own size is written only for a fitted picture; an unfitted one reports 0 there and
  // its drawn size is the only one.
  if (encajada) {
    f.campos["ancho_fichero"] = im.anchoFichero;
    f.campos["alto_fichero"] = im.altoFichero;
  }
}

// `w` × `hh`: the part of the picture kept, on the page or, with `imprenta`,
// on the press PDF's page with its bleed.
void AvisoCortada(const InformeImagen& im, long long w, long long hh, long long sinPie, bool imprenta, Hallazgos& h) {
  const Caja visible = VisibleDe(im);
  // What is lost is the full size less the part kept, so the caller's choice of `w` and `hh`
  // decides whether the bleed counts as kept.
  const long long columnas = im.ancho - w, filas = im.alto - hh;
  const double total = static_cast<double>(im.ancho) * im.alto;
  // Worked out from areas, so the corner lost both ways counts once: 1000 × 1000 with 900 × 800
  // kept loses 100 columns and 200 rows, and 28 % of the picture. The products are taken as
  // doubles, and an empty picture gives 0 instead of a division by zero.
  const double oculto = total > 0 ? 100.0 * (1.0 - static_cast<double>(w) * static_cast<double>(hh) / total) : 0;
  std::vector<std::string> partes;
  if (columnas) partes.push_back(std::to_string(columnas) + " columnas a la derecha");
  if (filas) partes.push_back(std::to_string(filas) + " filas abajo");
  Hallazgo& f = h.Anadir("imagen_cortada", "la imagen de " + Medidas(im.ancho, im.alto) + " no cabe en su espacio de " +
                                               (imprenta ? kHuecoConSangrado + " con el sangrado del PDF: el borde del sangrado"
                                                         : kHueco + ": el borde de la página") +
                                               " corta " + Enumerar(partes) +
                                               "; se pierde el " + Decimal(oculto) + " % de la imagen; redúzcala a " +
                                               TamanoLibre(sinPie, imprenta) + " como mucho");
  f.campos["columnas"] = columnas;
  f.campos["alto_sin_barra"] = kAltoSinBarra;
  f.campos["alto_sin_pie"] = sinPie;
  f.campos["filas"] = filas;
  f.campos["oculto"] = oculto;
  // The lost part is off the page and cannot be painted, so a strip 16 pixels wide along the
  // page's edge stands for it, as long as the visible picture.
  if (columnas) Rojo(f, {pagAncho - 16, visible.y0, pagAncho, visible.y1});
  if (filas) Rojo(f, {visible.x0, pagAlto - 16, visible.x1, pagAlto});
  // Each coordinate follows the page's edge on the side that is cut, and the picture's own edge on
  // a side that is not.
  Anclar(f, columnas ? pagAncho - 70 : visible.x1 - 70, filas ? pagAlto - 90 : visible.y1 - 90);
}

void AvisoBajoBarra(const InformeImagen& im, long long sinPie, bool imprenta, Hallazgos& h) {
  const Caja bajoBarra = Interseccion(VisibleDe(im), kBarraAbajo);
  if (bajoBarra.vacia()) return;
  // Rows are counted from 0 at the picture's top, and the last is inclusive while the box's y1 is
  // not: a picture at y0 = 200 covered over [1500, 1600) gives rows 1300 to 1399, and a "filas"
  // field of 100.
  const long long f0 = bajoBarra.y0 - im.y0, f1 = bajoBarra.y1 - 1 - im.y0;
  Hallazgo& f = h.Anadir("imagen_bajo_barra", "la barra inferior tapa las filas " + Filas(f0, f1) +
                                                  " de la imagen (" + ColumnasDe(bajoBarra) + " de la página); " +
                                                  "recórtela o redúzcala a " + TamanoLibre(sinPie, imprenta) +
                                                  " como mucho");
  f.campos["filas"] = bajoBarra.y1 - bajoBarra.y0;
  f.campos["alto_sin_barra"] = kAltoSinBarra;
  f.campos["alto_sin_pie"] = sinPie;
  f.campos["columnas"] = bajoBarra.x1 - bajoBarra.x0;
  Rojo(f, bajoBarra);
  Anclar(f, bajoBarra.x0 + 300, bajoBarra.y0 - 50);
}

void NotaPieEncima(const InformePortada& inf, bool hayEditorial, bool hayAutor, Hallazgos& h) {
  const Caja visible = VisibleDe(inf.imagen);
  std::vector<std::string> encima;
  Json claves = Json::array();
  // The ink is tested against the visible part of the picture, so a text whose slot touches it but
  // whose ink does not is left out. Names and keys are added together to keep the message and the
  // "textos" field in step.
  for (auto [l, hay, t] : {std::tuple{&inf.editorial, hayEditorial, &kEditorial},
                           std::tuple{&inf.autor, hayAutor, &kAutor}})
    if (hay && l->hayTinta && !Interseccion(TintaDe(*l), visible).vacia())
      encima.push_back(t->nombre), claves.push_back(t->clave);
  if (encima.empty()) return;
  Hallazgo& f = h.Anadir("pie_sobre_imagen", Enumerar(encima) + (encima.size() == 1 ? " se dibuja" : " se dibujan") +
                                                 " sobre la imagen: vea su contraste");
  f.campos["textos"] = std::move(claves);
}

void NotaPequena(const InformeImagen& im, long long w, long long hh, bool imprenta, Hallazgos& h) {
  const Caja visible = VisibleDe(im);
  const double hueco = static_cast<double>(anchoHuecoImagen) * altoHuecoImagen;
  // The share is taken of the room on the page without the bleed, even for the press. Half the
  // width by 40 % of the height is 20 %, a small picture; a fifth by a fifth is 4 %, a tiny one.
  // Exactly 25 % adds nothing, and exactly 5 % is still small.
  const double ocupa = 100.0 * static_cast<double>(w) * static_cast<double>(hh) / hueco;
  if (ocupa >= kOcupaPequena) return;
  // A postage stamp on the page weighs more than the bar over a picture's
  // last rows.
  const IdHallazgo clase = ocupa < kOcupaDiminuta ? IdHallazgo("imagen_diminuta") : IdHallazgo("imagen_pequena");
  // Shares under 1 % are written with four decimals, since one decimal could show a tiny picture
  // as 0.
  Hallazgo& f = h.Anadir(clase, "la imagen de " + Medidas(im.ancho, im.alto) + " ocupa el " +
                                               Decimal(ocupa, ocupa < 1 ? 4 : 1) + " % de su espacio: queda blanco " +
                                               Px(static_cast<double>(pagAncho - visible.x1)) + " a su derecha y " +
                                               Px(static_cast<double>(pagAlto - visible.y1)) +
                                               " debajo; use una imagen de unos " +
                                               Medidas(AnchoLibre(imprenta), kAltoSinBarra) +
                                               (imprenta ? " (la barra inferior no la tapa y llena el sangrado de la derecha)"
                                                         : " (la barra inferior no la tapa)"));
  f.campos["ocupa"] = ocupa;
  f.campos["blanco_derecha"] = pagAncho - visible.x1;
  f.campos["blanco_abajo"] = pagAlto - visible.y1;
  Anclar(f, visible.x1 + 20, visible.y0 + 20);
}

// A fitted picture enlarged: by how much (at most twice), what that does to
// it, and the size it would need not to be.
void NotaAmpliada(const InformeImagen& im, long long sinPie, Hallazgos& h) {
  // Only a fitted picture carries its file's size, and both sides must be positive because they
  // divide below.
  if (im.anchoFichero <= 0 || im.altoFichero <= 0) return;
  // Orientations 5 to 8 include a quarter turn, so the file's sides are swapped before they are
  // compared with the drawn ones. A 600 × 400 file with tag 6 stands as 400 × 600; drawn at 800 ×
  // 1200 it is enlarged 2 times, where the unswapped sides would give 3.
  const bool vuelta = im.orientacion >= 5 && im.orientacion <= 8;
  const double w = vuelta ? im.altoFichero : im.anchoFichero, hh = vuelta ? im.anchoFichero : im.altoFichero;
  const double veces = std::max(im.ancho / w, im.alto / hh);
  // The small margin keeps a drawn size rounded to whole pixels from passing for an enlargement.
  if (!(veces > 1.0005)) return;
  Hallazgo& f = h.Anadir("imagen_ampliada",
                         "la imagen de " + Medidas(static_cast<long long>(w), static_cast<long long>(hh)) +
                             " se amplía " + Decimal(veces, 2) + " veces, a " + Medidas(im.ancho, im.alto) +
                             ": cada píxel suyo se reparte en " + Decimal(veces, 2) + " × " + Decimal(veces, 2) +
                             " de la página y se verá " + (veces >= 1.5 ? "borrosa" : "algo blanda") +
                             " (no se amplía más de 2 veces); para que no se amplíe, use una imagen de al menos " +
                             Medidas(anchoHuecoImagen, sinPie));
  f.campos["ampliacion"] = veces;
  f.campos["ancho_sin_ampliar"] = anchoHuecoImagen;
  f.campos["alto_sin_ampliar"] = sinPie;
  Anclar(f, im.vx0 + 20, im.vy0 + 140);
}

}  // namespace

void RevisarImagen(const InformePortada& inf, const std::string& ruta, bool hayEditorial, bool hayAutor,
                   Hallazgos& h, bool imprenta) {
  const InformeImagen& im = inf.imagen;
  const Caja visible = VisibleDe(im);
  NotaImagen(im, ruta, imprenta, h);
  // An empty visible box may be inverted, so its sides are taken as 0 to keep negative sizes out
  // of the checks.
  const long long w = visible.vacia() ? 0 : visible.x1 - visible.x0, hh = visible.vacia() ? 0 : visible.y1 - visible.y0;
  const long long sinPie = AltoSinPie(inf, hayEditorial, hayAutor);
  // What the press PDF keeps: the page grown by the bleed on every side.
  const Caja conSangrado = Interseccion({im.x0, im.y0, im.x0 + im.ancho, im.y0 + im.alto},
                                        {-kSangrado, -kSangrado, pagAncho + kSangrado, pagAlto + kSangrado});
  // With a bleed of 36 pixels, a picture reaching 50 past the right edge loses 14 columns for the
  // press and 50 without it; one reaching 20 past loses none for the press.
  const long long wc = imprenta ? (conSangrado.vacia() ? 0 : conSangrado.x1 - conSangrado.x0) : w;
  const long long hc = imprenta ? (conSangrado.vacia() ? 0 : conSangrado.y1 - conSangrado.y0) : hh;
  if (im.ancho - wc > 0 || im.alto - hc > 0) AvisoCortada(im, wc, hc, sinPie, imprenta, h);
  AvisoBajoBarra(im, sinPie, imprenta, h);
  NotaPieEncima(inf, hayEditorial, hayAutor, h);
  // Takes the part seen on the page, not the one kept with the bleed, because it is compared with
  // the page's room.
  NotaPequena(im, w, hh, imprenta, h);
  NotaAmpliada(im, sinPie, h);
  if (im.translucido) {
    Hallazgo& f = h.Anadir("imagen_translucida",
                           "la imagen tiene píxeles transparentes o translúcidos: en ellos se ve la página blanca de debajo");
    f.campos["translucida"] = true;
    Anclar(f, visible.x0 + 20, visible.y0 + 60);
  }
}

void RevisarOrientacion(const InformeImagen& im, const std::string& ruta, int orientacion, Hallazgos& h) {
  // Tag 1 needs no change, and values outside 1 to 8 are not orientations; neither adds a finding.
  if (orientacion < 2 || orientacion > 8) return;
  const GiroExif g = GiroDe(orientacion);
  std::string sale, arreglo;
  // With tag 1 already gone, no turn leaves only the plain mirror.
  if (g.grados == 0) {
    sale = "en espejo (la izquierda a la derecha)";
    arreglo = "volteada de izquierda a derecha";
  } else {
    sale = g.grados == 180 ? "cabeza abajo" : "tumbada";
    sale += g.espejo ? " y en espejo" : "";
    // The remedy is told in the order GiroExif sets, mirror first and then turn; swapping the two
    // would give another picture for a quarter turn. A clockwise turn of 270 is worded as 90° the
    // other way, though the "giro" field keeps 270.
    arreglo = std::string(g.espejo ? "volteada de izquierda a derecha y " : "") + "girada " +
              std::to_string(g.grados == 270 ? 90 : g.grados) + "°" +
              (g.grados == 180 ? std::string() : g.grados == 90 ? " en el sentido de las agujas del reloj"
                                                                 : " en sentido contrario a las agujas del reloj");
  }
  // A quarter turn swaps the sides, so the message also gives the corrected size: 4000 × 3000
  // becomes 3000 × 4000.
  const bool vuelta = g.grados == 90 || g.grados == 270;
  Hallazgo& f = h.Anadir(
      "imagen_girada",
      "la imagen " + Cita(ruta, 200) + " lleva la etiqueta Exif de orientación " + std::to_string(orientacion) +
          ": brenilla la dibuja tal como está guardada (" + Medidas(static_cast<long long>(im.ancho), static_cast<long long>(im.alto)) +
          "), sin mirar la etiqueta, y sale " + sale + "; se vería bien " + arreglo +
          (vuelta ? " (" + Medidas(static_cast<long long>(im.alto), static_cast<long long>(im.ancho)) + ")" : std::string()) +
          ": guárdela así y sin la etiqueta (exiftran -ai FICHERO), o haga la portada con --encaje cubrir o contener "
          "(brenilla-imprenta, o brenilla-revisar --con-portada), que la pone derecha");
  f.campos["ruta"] = ruta;
  f.campos["orientacion"] = orientacion;
  f.campos["giro"] = g.grados;
  f.campos["espejo"] = g.espejo;
  const Caja visible = VisibleDe(im);
  Anclar(f, visible.x0 + 20, visible.y0 + 100);
}
