/*
 * Puts into words what the fitting of the texts decided, without fitting anything itself.
 * NotaAjuste compares each size with the text's own size and writes one note with the changed
 * sizes and the forced colours. NecesitaTam gives the ending of a sentence that another warning
 * begins, so its result starts with a semicolon or is empty.
 */
#include "revisar/ajuste.h"

#include <string>
#include <vector>

#include "revisar/lugares.h"
#include "revisar/texto_es.h"

namespace {

// Whatever is not colorNegro is called white, so it holds only for a choice between those two.
const char* NombreColor(Color c) { return c == colorNegro ? "negro" : "blanco"; }

}  // namespace

void NotaAjuste(const AjusteTextos& a, const Respuestas& r, Hallazgos& h) {
  const struct {
    const Texto* t;
    int tam, propio;
    const std::optional<Color>* color;
    bool hay;
  } textos[] = {
      {&kTitulo, a.tam.titulo, tamTitulo, &a.colorTitulo, !r.titulo.empty()},
      {&kSubtitulo, a.tam.resumen, tamResumen, &a.colorResumen, !r.subtitulo.empty()},
      {&kEditorial, a.tam.editorial, tamEditorial, &a.colorEditorial, !r.editorial.empty()},
      {&kAutor, a.tam.autor, tamAutor, &a.colorAutor, !r.autor.empty()},
  };
  std::vector<std::string> tamanos, colores;
  Json tams = Json::object(), cols = Json::object();
  for (const auto& x : textos) {
    // An empty answer draws nothing, so it appears neither in the message nor in the fields.
    if (!x.hay) continue;
    // The field takes the size of every text present, changed or not; the message names only those
    // whose size differs from their own.
    tams[x.t->clave] = x.tam;
    if (x.tam != x.propio)
      tamanos.push_back(std::string(x.t->nombre) + " a " + Px(x.tam) + " (de " + Px(x.propio) + ")");
    if (*x.color) {
      colores.push_back(std::string(x.t->nombre) + " en " + NombreColor(**x.color) + " opaco");
      cols[x.t->clave] = TextoColorCasa(**x.color);
    }
  }
  std::string m = "con --ajustar, ";
  m += tamanos.empty() ? "cada texto va a su tamaño" : Enumerar(tamanos) + ", para que quepa" +
                                                           (tamanos.size() == 1 ? "" : "n");
  if (!colores.empty())
    m += "; " + Enumerar(colores) + (colores.size() == 1 ? ", que se lee" : ", que se leen") +
         " mejor que su color sobre lo que tiene debajo";
  Hallazgo& f = h.Anadir("textos_ajustados", m);
  f.campos["tamanos"] = std::move(tams);
  f.campos["colores"] = std::move(cols);
}

std::string NecesitaTam(const std::optional<AjusteTextos>& a, bool editorial) {
  if (!a) return "";
  const int propio = editorial ? tamEditorial : tamAutor;
  const int necesita = editorial ? a->necesitaEditorial : a->necesitaAutor;
  // Adding 99 before dividing by 100 rounds the minimum up to a whole pixel: 60 % of 33 is 19.8,
  // and (1980 + 99) / 100 gives 20.
  const std::string minimo = " (con --ajustar no baja de " + Px((propio * kAjusteMinimoPorCiento + 99) / 100) +
                             ", el " + std::to_string(kAjusteMinimoPorCiento) + " % de " + Px(propio) + ")";
  // A needed size of 0 means that no size fits, not a size to print.
  if (necesita == 0) return "; no cabe a ningún tamaño" + minimo;
  return "; cabría a " + Px(necesita) + minimo;
}
