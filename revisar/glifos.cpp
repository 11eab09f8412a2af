/*
 * Gathers the characters that a text's font has no glyph for and reports them as one finding.
 * Contar walks the lines once, tallying each character and keeping the line numbers and the boxes
 * to mark. RevisarGlifos stops there if the tally is empty; otherwise it words the message from
 * it, copies the details into the fields and moves the marks into the finding.
 */
#include "revisar/glifos.h"

#include <map>
#include <utility>

#include "revisar/texto_es.h"
#include "tipografia/utf8.h"

namespace {

// Each character: how many times, and its bytes as the text has them (empty
// for a control character, which the message names instead).
struct Ausentes {
  std::map<char32_t, std::pair<int, std::string>> veces;
  std::vector<int> donde;  // the lines they are on, from 1
  std::vector<Marca> marcas;
  int blanco = 0;  // the gap's width when glyph 0 draws nothing, else 0
};

Ausentes Contar(const std::vector<const InformeLinea*>& lineas) {
  Ausentes r;
  for (size_t i = 0; i < lineas.size(); ++i) {
    bool aqui = false;
    const InformeLinea& l = *lineas[i];
    for (const CaracterAusente& a : l.ausentes) {
      if (!a.sinGlifo || a.invalido) continue;
      // A new entry starts at zero with no bytes; the count goes up below for first and repeated
      // sightings alike.
      auto [it, nuevo] = r.veces.try_emplace(a.punto);
      const char32_t c = a.punto;
      // C0 controls, DEL and the C1 range 0x80 to 0x9F keep an empty string, which RevisarGlifos
      // reads as "name it as a control character".
      if (nuevo && c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0))
        it->second.second = l.texto.substr(a.byte, LeerPunto(l.texto, a.byte).largo);
      ++it->second.first;
      aqui = true;
      if (a.enBlanco) r.blanco = a.avance;
      // A box with no width is still counted, only not marked. The cap of 1000 limits the marks,
      // not the counts.
      if (a.x0 < a.x1 && r.marcas.size() < 1000) r.marcas.push_back({Marca::glifo, {a.x0, a.y0, a.x1, a.y1}});
    }
    if (aqui) r.donde.push_back(static_cast<int>(i + 1));
  }
  return r;
}

}  // namespace

void RevisarGlifos(const std::vector<const InformeLinea*>& lineas, const Texto& t, Hallazgos& h) {
  Ausentes a = Contar(lineas);
  if (a.veces.empty()) return;
  std::vector<std::string> partes;
  Json caracteres = Json::array();
  for (const auto& [c, kv] : a.veces) {
    const auto& [k, visto] = kv;
    partes.push_back((visto.empty() ? std::string("el carácter de control ") : "«" + visto + "» ") + "(" +
                     NombrePunto(c) + ")" + (k > 1 ? " ×" + std::to_string(k) : ""));
    caracteres.push_back({{"punto", NombrePunto(c)}, {"caracter", visto}, {"veces", k}});
  }
  const std::string donde = lineas.size() > 1 ? ", en " + Lineas(a.donde) : std::string();
  // Singular verb only for one character seen once: a single character seen three times still
  // takes "dibujan".
  const bool uno = caracteres.size() == 1 && a.veces.begin()->second.first == 1;
  Hallazgo& f = h.Anadir("glifo_ausente", std::string(t.fuente) + " no tiene " + Enumerar(partes) + " " + t.del +
                                              donde + ": se dibuja" + (uno ? "" : "n") +
                                              (a.blanco > 0 ? " como un hueco en blanco de " + std::to_string(a.blanco) +
                                                                  " px (el glifo ausente de esa fuente no tiene trazo)"
                                                            : std::string(" como la caja de glifo ausente")) +
                                              "; use una fuente que los tenga o cambie el texto");
  f.campos["respuesta"] = t.clave;
  f.campos["fuente"] = t.fuente;
  f.campos["caracteres"] = std::move(caracteres);
  f.campos["lineas"] = a.donde;
  f.campos["blanco"] = a.blanco;
  Json cajas = Json::array();
  for (const Marca& m : a.marcas) cajas.push_back(Json::array({m.caja.x0, m.caja.y0, m.caja.x1, m.caja.y1}));
  f.campos["cajas"] = std::move(cajas);
  // This move empties the marks, so it has to follow the loop that copies their boxes.
  f.marcas = std::move(a.marcas);
  if (!f.marcas.empty()) Anclar(f, f.marcas[0].caja.x0 - 10, f.marcas[0].caja.y0 - 100);
}
