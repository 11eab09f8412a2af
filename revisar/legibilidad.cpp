/*
 * Measures how well the cover's texts stand out from the page under them and how close their ink
 * comes to its edges, and words both as findings. For contrast, Medir finds the worst line of each
 * text on one page, and MedirOtras folds that result and those of a folder's other entries into
 * one Rangos through Acumular. RevisarContraste turns the total into a note, then a warning per
 * text under its minimum. The measurements hold pointers into the caller's lines, which must stay
 * in place until the check returns.
 */
#include "revisar/legibilidad.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "revisar/contraste.h"
#include "revisar/texto_es.h"

namespace {

Caja VisibleDe(const InformePortada& inf) { return {inf.imagen.vx0, inf.imagen.vy0, inf.imagen.vx1, inf.imagen.vy1}; }

// Any overlap with the picture decides the answer, even if the ink also touches the band. For the
// band only rows are compared, because kBanda spans the page's full width; ink that starts above
// it or ends below it also lies on white.
const char* FondoDe(const Caja& tinta, const Caja& visible) {
  // A picture that failed or was not drawn left its visible box empty.
  if (!Interseccion(tinta, visible).vacia()) return "la imagen";
  const Caja enBanda = Interseccion(tinta, kBanda);
  if (enBanda.vacia()) return "la página blanca";
  if (tinta.y0 >= kBanda.y0 && tinta.y1 <= kBanda.y1) return "la banda";
  return "la banda y la página blanca";
}

// The contrast of each text's worst line, the texts in the order met, and
// the lines of each under its minimum.
struct Contrastes {
  std::map<std::string, std::pair<double, const LineaDeTexto*>> peor;
  // The maps sort by key, so the order in which the texts were met has to be kept apart.
  std::vector<std::string> orden;
  std::map<std::string, std::vector<int>> bajas;
};

// The part of the line's ink on the page; empty when it has none there.
Caja TintaEnPagina(const InformeLinea& l) { return l.hayTinta ? Interseccion(TintaDe(l), kPagina) : Caja{}; }

// A text with no ink on the page gets no entry in `peor` or `orden`, so it is later neither noted
// nor warned about.
Contrastes Medir(const std::vector<LineaDeTexto>& lineas, const Lienzo& fondo) {
  Contrastes m;
  for (const LineaDeTexto& lt : lineas) {
    const Caja v = TintaEnPagina(*lt.linea);
    if (v.vacia()) continue;
    const double r = ContrastePeorDecil(fondo, lt.linea->color, v.x0, v.y0, v.x1, v.y1);
    auto it = m.peor.find(lt.texto->clave);
    if (it == m.peor.end()) {
      m.orden.push_back(lt.texto->clave);
      m.peor[lt.texto->clave] = {r, &lt};
    } else if (r < it->second.first) {
      it->second = {r, &lt};
    }
    if (r < lt.texto->minimo) m.bajas[lt.texto->clave].push_back(lt.n);
  }
  return m;
}

// A text's worst entry of a folder: its contrast, line, lines under the
// minimum and the picture's visible box; how many entries were measured
// and in how many the text is under its minimum. One entry when the
// picture is not drawn from a folder.
struct PeorEntrada {
  double r = 21;
  const LineaDeTexto* lt = nullptr;
  std::vector<int> bajas;
  Caja visible;
  size_t bajoEn = 0;
};

// Call only with `bajoEn` above 0, since `lt` is null otherwise. `contrasteBajo` is set for all
// four texts, so it can be dereferenced below.
void AvisoContrasteBajo(const PeorEntrada& p, size_t medidas, bool carpeta, Hallazgos& h) {
  const double r = p.r;
  const LineaDeTexto& lt = *p.lt;
  const Texto& t = *lt.texto;
  const InformeLinea& l = *lt.linea;
  const char* fondoDe = FondoDe(TintaDe(l), p.visible);
  std::string consejo = "elija otro color de portada";
  if (std::strcmp(fondoDe, "la imagen") == 0) consejo = "use una imagen más clara u oscura bajo el texto";
  // The order matters: this line and the next overwrite the advice about the picture, so a title
  // that reaches the picture is told to be shortened. An author's line there keeps the picture's
  // advice.
  if (&t == &kTitulo && std::strcmp(fondoDe, "la banda") != 0) consejo = "acorte el título para que quede en la banda";
  if (&t == &kSubtitulo && std::strcmp(fondoDe, "la página blanca") != 0) consejo = "acorte el subtítulo";
  const std::string cuantas = !carpeta ? std::string()
                              : p.bajoEn == medidas ? " en las " + std::to_string(medidas) + " entradas medidas"
                                                    : " en " + std::to_string(p.bajoEn) + " de las " +
                                                          std::to_string(medidas) + " entradas medidas";
  Hallazgo& f = h.Anadir(*t.contrasteBajo, std::string(t.nombre) + " se lee mal sobre " + fondoDe + ": contraste " +
                                              Decimal(r) + ":1 en su línea " + std::to_string(lt.n) +
                                              " (el 10 % peor de sus píxeles), por debajo de " + Decimal(t.minimo) +
                                              ":1" + cuantas + "; " + consejo);
  f.campos["contraste"] = r;
  f.campos["minimo"] = t.minimo;
  f.campos["linea"] = lt.n;
  f.campos["lineas"] = p.bajas;
  f.campos["fondo"] = fondoDe;
  if (carpeta) f.campos["entradas_bajo"] = p.bajoEn, f.campos["entradas_medidas"] = medidas;
  Anclar(f, l.x0 - 130, l.y0);
}

// Each text's lowest and highest worst-line contrast over the folder's
// entries that load, the shown one first; how many were measured.
struct Rangos {
  std::map<std::string, std::pair<double, double>> de;
  std::map<std::string, PeorEntrada> peor;
  size_t medidas = 1;
};

// `de` takes in each entry, `peor` only those where the text falls short. Title contrasts of 4.2,
// 2.8 and 2.1 against a minimum of 3 give the range 2.1 to 4.2, `bajoEn` 2 and the details of the
// third entry.
void Acumular(const Contrastes& c, const Caja& visible, Rangos& r) {
  for (const auto& [clave, peor] : c.peor) {
    auto [it, nuevo] = r.de.try_emplace(clave, peor.first, peor.first);
    it->second = {std::min(it->second.first, peor.first), std::max(it->second.second, peor.first)};
    // Created even when the text is not under its minimum, because RevisarContraste looks up every
    // measured text with at().
    PeorEntrada& p = r.peor[clave];
    auto bajas = c.bajas.find(clave);
    if (bajas == c.bajas.end()) continue;
    ++p.bajoEn;
    // Contrast, line, low lines and visible box must change together, or the warning would name a
    // background from another entry.
    if (!p.lt || peor.first < p.r) p.r = peor.first, p.lt = peor.second, p.bajas = bajas->second, p.visible = visible;
  }
}

Rangos MedirOtras(const std::vector<LineaDeTexto>& lineas, const Contrastes& m, const Caja& visible,
                  const OtrasImagenes* otras) {
  Rangos r;
  Acumular(m, visible, r);
  if (!otras) return r;
  for (const std::string& ruta : otras->rutas) {
    Caja suya;
    const Lienzo* pagina = otras->pintar(ruta, suya);
    if (!pagina) continue;
    ++r.medidas;
    Acumular(Medir(lineas, *pagina), suya, r);
  }
  return r;
}

}  // namespace

void RevisarContraste(const std::vector<LineaDeTexto>& lineas, const Lienzo& fondo, const InformePortada& inf,
                      Hallazgos& h, const OtrasImagenes* otras) {
  Contrastes m = Medir(lineas, fondo);
  // A folder with a single entry that loads is treated as a fixed picture: no range and no count
  // of entries.
  const bool carpeta = otras && otras->cargan > 1;
  const Rangos rangos = MedirOtras(lineas, m, VisibleDe(inf), carpeta ? otras : nullptr);
  std::vector<std::string> resumen;
  Json valores = Json::array();
  bool varia = false;
  for (const std::string& clave : m.orden) {
    const auto& [r, lt] = m.peor[clave];
    std::string cifra = Decimal(r) + ":1", fondoDe = FondoDe(TintaDe(*lt->linea), VisibleDe(inf));
    Json v = {{"texto", clave}, {"contraste", r}, {"minimo", lt->texto->minimo}};
    if (carpeta) {
      // The shown page was folded in too, so at() finds the text. The ends are compared as they
      // are printed: two that read alike leave a single figure in the message, while `rango` keeps
      // both measured values.
      const auto [bajo, alto] = rangos.de.at(clave);
      // Only the picture differs from one entry to another.
      if (Decimal(bajo) != Decimal(alto)) {
        cifra = "de " + Decimal(bajo) + ":1 a " + Decimal(alto) + ":1", varia = true;
        if (fondoDe != "la imagen") fondoDe += " o la imagen";
      }
      v["rango"] = Json::array({bajo, alto});
    }
    resumen.push_back(std::string(lt->texto->nombre) + " " + cifra + " sobre " + fondoDe);
    valores.push_back(std::move(v));
  }
  if (!resumen.empty()) {
    std::string mensaje = "contraste (WCAG 2, el 10 % peor de los píxeles bajo cada línea): " + Enumerar(resumen);
    if (carpeta && varia)
      mensaje += "; según la entrada de la carpeta que salga, medido sobre " +
                 (rangos.medidas == otras->cargan ? "las " + std::to_string(rangos.medidas)
                                                  : std::to_string(rangos.medidas) + " de las " +
                                                        std::to_string(otras->cargan)) +
                 " que cargan";
    Hallazgo& f = h.Anadir("contraste", mensaje);
    f.campos["textos"] = std::move(valores);
    if (carpeta) f.campos["entradas_medidas"] = rangos.medidas, f.campos["entradas_cargan"] = otras->cargan;
  }
  // A text that reads well on the shown page still gets a warning if another entry of the folder
  // puts it under its minimum.
  for (const std::string& clave : m.orden)
    if (const PeorEntrada& p = rangos.peor.at(clave); p.bajoEn > 0) AvisoContrasteBajo(p, rangos.medidas, carpeta, h);
}

void RevisarBordes(const std::vector<LineaDeTexto>& lineas, Hallazgos& h) {
  std::vector<std::string> partes;
  Json valores = Json::array();
  std::vector<Marca> marcas;
  Caja primero;
  for (const LineaDeTexto& lt : lineas) {
    // Clipped to the page, so no distance below is negative: ink running off the right edge counts
    // as 0 px from it.
    const Caja v = TintaEnPagina(*lt.linea);
    if (v.vacia()) continue;
    // Stops moving once there is a mark, so it ends as the box of the first line found near an
    // edge.
    if (marcas.empty()) primero = v;
    const struct {
      const char* borde;
      long long distancia;
      Caja franja;
    } bordes[] = {
        {"izquierdo", v.x0, {0, 0, kMargenCorte, pagAlto}},
        {"derecho", pagAncho - v.x1, {pagAncho - kMargenCorte, 0, pagAncho, pagAlto}},
        {"superior", v.y0, {0, 0, pagAncho, kMargenCorte}},
        {"inferior", pagAlto - v.y1, {0, pagAlto - kMargenCorte, pagAncho, pagAlto}},
    };
    for (const auto& b : bordes) {
      // Ink exactly kMargenCorte away passes. A line in a corner is reported once for each edge it
      // is near.
      if (b.distancia >= kMargenCorte) continue;
      std::string quien = lt.texto->nombre;
      if (lt.texto == &kTitulo || lt.texto == &kSubtitulo) quien = "la línea " + std::to_string(lt.n) + " " + lt.texto->del;
      // Only the message stops at 12; `valores` and the marks keep all the cases, so 15 of them
      // read as 12 and "otras 3".
      if (partes.size() < 12) partes.push_back(quien + " a " + Px(static_cast<double>(b.distancia)) + " del borde " + b.borde);
      valores.push_back({{"texto", lt.texto->clave}, {"linea", lt.n}, {"borde", b.borde}, {"distancia", b.distancia}});
      marcas.push_back({Marca::rojo, Interseccion(v, b.franja)});
    }
  }
  if (partes.empty()) return;
  if (valores.size() > partes.size()) partes.push_back("otras " + std::to_string(valores.size() - partes.size()));
  Hallazgo& f = h.Anadir("texto_cerca_borde", "texto a menos de " + std::to_string(kMmCorte) + " mm (" +
                                                  Px(kMargenCorte) +
                                                  ") del borde, donde el corte de la imprenta puede comérselo: " +
                                                  Enumerar(partes));
  f.campos["textos"] = std::move(valores);
  // Marks and values are pushed together, so past the return above `marcas[0]` exists. A mark on
  // the right edge starts far along its line, which is why the anchor below also looks at where
  // that line begins.
  f.marcas = std::move(marcas);
  // In the left margin beside the first text near an edge, out of its way.
  Anclar(f, std::min(f.marcas[0].caja.x0, primero.x0) - 130, f.marcas[0].caja.y0);
}

void NotaImpresion(Hallazgos& h) {
  const std::string ppp = std::to_string(pppPagina);
  Hallazgo& f = h.Anadir("impresion", "la página es A4 a " + ppp + " ppp (" + std::to_string(pagAncho) + " × " +
                                          std::to_string(pagAlto) + " px, " + std::to_string(anchoMm) + " × " +
                                          std::to_string(altoMm) +
                                          " mm); el fichero no guarda su resolución: diga a la imprenta que la "
                                          "imprima a " + ppp + " ppp");
  f.campos["ppp"] = pppPagina;
  f.campos["ancho_mm"] = anchoMm;
  f.campos["alto_mm"] = altoMm;
}
