/*
 * Runs the checks that suit what the steps drew, all of them adding to the same findings. The
 * flags in `hechos` decide which blocks, lines and picture are looked at; the foot's check is
 * called in any case and gets its two flags. The lines drawn are gathered once, and the UTF-8,
 * glyph, contrast and edge checks work from that list or from its index by text.
 */
#include "revisar/comprobar.h"

#include <map>
#include <vector>

#include "revisar/bloques.h"
#include "revisar/glifos.h"
#include "revisar/imagen.h"
#include "revisar/legibilidad.h"
#include "revisar/pie.h"
#include "revisar/respuestas.h"

namespace {

// Every line drawn, by text, in the cover's order.
struct Dibujadas {
  std::vector<LineaDeTexto> todas;
  std::map<std::string, std::vector<const InformeLinea*>> deTexto;  // by key
};

// The result points into `inf`, so it must not outlive the report or see its lines moved.
Dibujadas LineasDibujadas(const InformePortada& inf, const PasosHechos& hechos) {
  Dibujadas d;
  auto anadir = [&](const InformeLinea& l, const Texto& t, size_t i) {
    d.todas.push_back({&l, &t, static_cast<int>(i + 1)});
    d.deTexto[t.clave].push_back(&l);
  };
  if (hechos.titulo)
    for (size_t i = 0; i < inf.titulo.lineas.size(); ++i) anadir(inf.titulo.lineas[i], kTitulo, i);
  if (hechos.resumen)
    for (size_t i = 0; i < inf.resumen.lineas.size(); ++i) anadir(inf.resumen.lineas[i], kSubtitulo, i);
  if (hechos.editorial) anadir(inf.editorial, kEditorial, 0);
  if (hechos.autor) anadir(inf.autor, kAutor, 0);
  return d;
}

}  // namespace

void RevisarDibujo(const Respuestas& r, const InformePortada& inf, const PasosHechos& hechos, const Lienzo& fondo,
                   const std::string& ruta, Hallazgos& h, const OtrasImagenes* otras, bool imprenta) {
  if (hechos.titulo) RevisarTitulo(inf.titulo, h);
  if (hechos.resumen) RevisarSubtitulo(inf.resumen, h);
  RevisarPie(inf, hechos.editorial, hechos.autor, h);
  if (hechos.imagen) RevisarImagen(inf, ruta, hechos.editorial, hechos.autor, h, imprenta);
  const Dibujadas d = LineasDibujadas(inf, hechos);
  RevisarUtf8(r, d.deTexto, h);
  // A text with no line drawn has no key here, so its glyphs are not checked.
  for (const Texto* t : {&kTitulo, &kSubtitulo, &kEditorial, &kAutor})
    if (auto it = d.deTexto.find(t->clave); it != d.deTexto.end()) RevisarGlifos(it->second, *t, h);
  RevisarContraste(d.todas, fondo, inf, h, hechos.imagen ? otras : nullptr);
  RevisarBordes(d.todas, h);
  NotaImpresion(h);
}
