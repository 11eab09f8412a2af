/*
 * Paints the cover once, hands the steps' reports to the separate checks, and turns the findings
 * they gather in one list into a Revision, which the Informe functions then print. The order in
 * Revisar matters: the theme is set before painting, the checks of the drawing need its reports,
 * and the list, the report and the page under the texts are moved out at the end, after their last
 * reader. Concluir must run before a report is written, since it gives the findings their numbers.
 */
#include "revisar/revision.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "imprenta/sangrado.h"
#include "revisar/acentos.h"
#include "revisar/ajuste.h"
#include "revisar/comprobar.h"
#include "revisar/cubierta.h"
#include "revisar/eleccion.h"
#include "revisar/exif.h"
#include "revisar/imagen.h"
#include "revisar/imprenta.h"
#include "revisar/pintura.h"
#include "revisar/respuestas.h"

// Takes the findings by value because it rewrites them: number, "primero" field and, for one of
// them, the message.
Revision Concluir(std::vector<Hallazgo> hallazgos) {
  Revision rev;
  rev.hallazgos = std::move(hallazgos);
  // Relies on Gravedad declaring error before aviso before nota. The sort must be stable to keep
  // the order found, which decides below which error is brenilla's first.
  std::stable_sort(rev.hallazgos.begin(), rev.hallazgos.end(),
                   [](const Hallazgo& a, const Hallazgo& b) { return a.gravedad < b.gravedad; });
  bool primero = true;
  for (size_t i = 0; i < rev.hallazgos.size(); ++i) {
    Hallazgo& f = rev.hallazgos[i];
    // Numbered after sorting, so the numbers follow the order printed, from 1.
    f.n = static_cast<int>(i + 1);
    if (f.gravedad == Gravedad::error) {
      rev.estado = kRevisionSinPortada;
      // An error that is not brenilla's own does not use up the first place: with errors of the
      // review, brenilla and brenilla, "primero" is false, true, false.
      const bool suyo = primero && f.deBrenilla;
      f.campos["primero"] = suyo;
      if (suyo) f.mensaje += " (es el primer fallo con que se detendría brenilla)";
      if (f.deBrenilla) primero = false;
    } else if (f.gravedad == Gravedad::aviso && rev.estado == kRevisionNotas) {
      rev.estado = kRevisionAvisos;
    }
  }
  return rev;
}

// Failures of memory or of the gamut check return at once and drop the findings made so far; what
// is wrong with the cover itself becomes a finding and the review goes on.
Resultado<Revision> Revisar(Composicion& c, const Respuestas& r, bool paginaEntera, const PerfilCmyk* perfil, Lienzo* fondo,
                            bool imprenta, const OpcionesCubierta* cubierta) {
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho, pagAlto);
  if (!pagina) return Fallo{std::string(kSinMemoriaRevision) + pagina.fallo().texto};
  c.pagina = std::move(*pagina);
  c.tema = TemaDe(c, r.color);
  // A fitted picture is drawn as the press page draws it, on into the right
  // bleed with its own pixels where it has them (the page ends before), so
  // that the press check knows what the bleed will hold.
  if (c.encaje != ModoEncaje::no) c.encajeMasDerecha = SangradoQueFalta(InformeImagen{}).sangrado;
  Hallazgos h;
  RevisarRespuestas(r, h, c.colorCasa ? &*c.colorCasa : nullptr);
  RevisarAcentos(r, h);
  const Eleccion eleccion = RevisarEleccion(h, c.carpeta);
  InformePortada informe;
  Resultado<Pintura> pintura = Pintar(c, r, eleccion.fichImagen, informe, paginaEntera);
  if (!pintura) return pintura.fallo();
  Pintura& p = *pintura;
  if (c.ajustar) informe.ajuste = c.ajuste;
  RevisarFallos(p, eleccion.fichImagen, h, c.carpeta);
  // at() throws when a step has no entry, so Pintar must record all five, including those that did
  // not draw.
  const PasosHechos hechos{p.hecho.at(Paso::imagen), p.hecho.at(Paso::titulo), p.hecho.at(Paso::resumen),
                           p.hecho.at(Paso::editorial), p.hecho.at(Paso::autor)};
  // The folder's other entries, each painted in turn on the page under the
  // texts once the shown one has been measured (the cover itself is kept).
  const OtrasImagenes otras{eleccion.otras, eleccion.cargan, [&](const std::string& ruta, Caja& visible) -> const Lienzo* {
                              // On a composition of its own, with the same colour.
                              Composicion otra;
                              // The page is lent to this composition rather than allocated again,
                              // and `p.fondo` holds no page until it is moved back below.
                              otra.pagina = std::move(p.fondo);
                              otra.tema = c.tema;
                              otra.carpeta = c.carpeta;
                              otra.encaje = c.encaje;
                              otra.encajeMasDerecha = c.encajeMasDerecha;
                              // Paints the ground again, so that the previous picture does not
                              // show around or under this one.
                              PintarFondo(otra);
                              InformePortada descarte;
                              // Reports into a throwaway, so `informe` still describes the picture
                              // the cover shows.
                              const bool hecho = DarPaso(otra, Paso::imagen, ruta, r, &descarte).ok();
                              // Given back whether or not the step succeeded, and before the
                              // return, which points at `p.fondo`. The next call paints over the
                              // same page, so the caller must finish measuring one entry before
                              // asking for another.
                              p.fondo = std::move(otra.pagina);
                              const InformeImagen& i = descarte.imagen;
                              visible = {i.vx0, i.vy0, i.vx1, i.vy1};
                              return hecho ? &p.fondo : nullptr;
                            }};
  // May call the function above, which overwrites `p.fondo`. A profile counts as asking for the
  // press PDF even if `imprenta` is false.
  RevisarDibujo(r, informe, hechos, p.fondo, eleccion.fichImagen, h, &otras, imprenta || perfil);
  if (informe.ajuste) NotaAjuste(*informe.ajuste, r, h);
  // A fitted picture is turned upright already.
  if (hechos.imagen && informe.imagen.formato == std::string_view("JPEG") && c.encaje == ModoEncaje::no)
    if (std::optional<int> o = OrientacionExifDe(eleccion.fichImagen, c.carpeta))
      RevisarOrientacion(informe.imagen, eleccion.fichImagen, *o, h);
  if (hechos.imagen) RevisarSangrado(informe.imagen, h);
  if (perfil)
    if (Resultado<void> g = RevisarGama(*perfil, c.tema, informe, h); !g) return g.fallo();
  // Adds to the same list, so the wrap's findings are sorted and numbered with the cover's and
  // count towards the status.
  if (cubierta) RevisarCubierta(*cubierta, r, h);
  // Empties the list: a check placed after this line would not reach the report.
  Revision rev = Concluir(std::move(h.lista()));
  rev.informe = std::move(informe);
  // Last, because the checks above still read the page. RevisarYHacer tells from the size of
  // `fondo` whether it was handed over.
  if (fondo && hechos.imagen && eleccion.fichImagen == kImagenFija) *fondo = std::move(p.fondo);
  return rev;
}

// One error, no warnings and nine notes give "1 error, 9 notas".
std::string Recuento(const Revision& r) {
  static constexpr struct {
    Gravedad g;
    const char *una, *varias;
  } kNombres[] = {{Gravedad::error, "error", "errores"}, {Gravedad::aviso, "aviso", "avisos"},
                  {Gravedad::nota, "nota", "notas"}};
  std::string s;
  for (const auto& k : kNombres) {
    const auto n = std::count_if(r.hallazgos.begin(), r.hallazgos.end(),
                                 [&](const Hallazgo& f) { return f.gravedad == k.g; });
    if (n == 0) continue;
    s += (s.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? k.una : k.varias);
  }
  return s.empty() ? "ningún hallazgo" : s;
}

// With no findings the count line stands alone.
std::string InformeTexto(const Revision& r) {
  std::string s = Recuento(r) + "\n";
  for (const Hallazgo& f : r.hallazgos)
    s += std::to_string(f.n) + ". " + NombreGravedad(f.gravedad) + ": " + f.mensaje + "\n";
  return s;
}

// The brackets and commas are written by hand to get one object a line; no findings give "[]".
std::string InformeJson(const Revision& r) {
  std::string s = "[";
  for (size_t i = 0; i < r.hallazgos.size(); ++i) {
    const Hallazgo& f = r.hallazgos[i];
    Json o = {{"n", f.n},
              {"clase", f.clase},
              {"gravedad", NombreGravedad(f.gravedad)},
              {"mensaje", f.mensaje},
              {"resumen", f.resumen}};
    // Copied beside the fixed keys, not nested, so a field named like one of them, such as "n",
    // would replace it.
    for (const auto& [k, v] : f.campos.items()) o[k] = v;
    s += i ? ",\n " : "\n ";
    s += JsonEnLinea(std::move(o));
  }
  s += r.hallazgos.empty() ? "]\n" : "\n]\n";
  return s;
}
