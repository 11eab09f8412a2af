/*
 * Turns the answers into findings added to the caller's Hallazgos, each with a Spanish message and
 * fields for the JSON report. RevisarRespuestas needs nothing but the answers, so Revisar calls it
 * before painting. RevisarUtf8 also takes the lines the steps reported, so it has to come after
 * them: it finds the bad bytes in the answer itself and takes from those lines how they were drawn
 * and where to mark them.
 */
#include "revisar/respuestas.h"

#include <string_view>

#include "portada/portada.h"
#include "revisar/lugares.h"
#include "revisar/texto_es.h"
#include "tipografia/utf8.h"

namespace {

// The opening parenthesis makes the size 1, so the first number gets no comma before it: 255, 0,
// 10 gives "(255, 0, 10)".
std::string Rgb(Color c) {
  std::string r = "(";
  for (int v : {int{c.r}, int{c.g}, int{c.b}}) r.append(r.size() > 1 ? ", " : "").append(std::to_string(v));
  return r + ")";
}

// Gives one finding however many answers are affected, since a single cause in the file explains
// them all; the effect is told per answer because each is used differently.
void RevisarRetornos(const Respuestas& r, Hallazgos& h) {
  struct {
    const std::string* texto;
    const char* clave;
    const char* del;     // "del título"
    const char* efecto;  // what the carriage return does to it
  } respuestas[] = {
      {&r.titulo, kTitulo.clave, kTitulo.del, "no se ve: cuenta como blanco"},
      {&r.subtitulo, kSubtitulo.clave, kSubtitulo.del, "no se ve: cuenta como blanco"},
      {&r.autor, kAutor.clave, kAutor.del, "se dibuja como un carácter más"},
      {&r.editorial, kEditorial.clave, kEditorial.del, "se dibuja como un carácter más"},
      {&r.color, "color", "del color", "ya no es una letra sola"},
  };
  std::vector<std::string> partes;
  Json claves = Json::array();
  // Looks at the last byte alone, so a carriage return in the middle of an answer is not told
  // here. The empty test must come first: back() on an empty string is undefined.
  for (const auto& x : respuestas)
    if (!x.texto->empty() && x.texto->back() == '\r') {
      partes.push_back(std::string(x.del) + " (" + x.efecto + ")");
      claves.push_back(x.clave);
    }
  if (partes.empty()) return;
  Hallazgo& f = h.Anadir("retorno_carro",
                         "las respuestas tienen finales de línea CR LF: queda un retorno de carro al final " +
                             Enumerar(partes) + "; guarde las respuestas con finales LF (dos2unix respuestas.txt)");
  f.campos["respuestas"] = std::move(claves);
}

// Adds one finding in either case: a note of the colour, or the letter that was not recognised.
// The numbers come from ElegirColorTema but the word "azul" below is fixed text, so the two agree
// only while its fallback is blue.
void RevisarColor(const std::string& color, Hallazgos& h) {
  static const std::map<std::string, const char*> kNombres = {
      {"N", "negra"}, {"R", "roja"}, {"V", "verde"}, {"A", "azul"}, {"M", "amarilla"}};
  const Color c = ElegirColorTema(color);
  const Json rgb = Json::array({int{c.r}, int{c.g}, int{c.b}});
  // The match is exact: "n", "N " and an empty answer all end up here.
  if (kNombres.count(color) == 0) {
    std::string porque = "no es N, R, V, A ni M";
    // "R\r" is two bytes long and its first is a known letter, so the message blames the carriage
    // return instead of the letter.
    if (color.size() == 2 && color[1] == '\r' && kNombres.count(color.substr(0, 1)) != 0)
      porque = std::string("no es «").append(color, 0, 1).append("» por el retorno de carro del final");
    Hallazgo& f = h.Anadir("color_no_reconocido", "la respuesta del color " + Cita(color) + " " + porque +
                                                      ": la portada saldrá azul " + Rgb(c) +
                                                      "; responda con una sola letra mayúscula");
    f.campos["respuesta"] = color;
    f.campos["color"] = rgb;
  } else {
    Hallazgo& f = h.Anadir("color", std::string("la portada será ") + kNombres.at(color) + " " + Rgb(c));
    f.campos["respuesta"] = color;
    f.campos["color"] = rgb;
  }
}

// How a drawn text shows its invalid bytes: its font's U+FFFD, or its
// missing-glyph box; and where.
struct DibujoInvalidos {
  // Both stay false when no line was reported, and both can be true when the lines differ.
  bool caja = false, reemplazo = false;
  std::vector<Marca> marcas;
};

DibujoInvalidos ComoSeDibujan(const std::vector<const InformeLinea*>* lineas) {
  DibujoInvalidos d;
  if (!lineas) return d;
  for (const InformeLinea* l : *lineas)
    for (const CaracterAusente& c : l->ausentes) {
      // The list also holds valid characters, which do not concern this finding.
      if (!c.invalido) continue;
      (c.sinGlifo ? d.caja : d.reemplazo) = true;
      // A box without width gets no mark, though the flag above has already counted it. The cap
      // keeps a long run of bad bytes from filling the report with marks.
      if (c.x0 < c.x1 && d.marcas.size() < 1000) d.marcas.push_back({Marca::glifo, {c.x0, c.y0, c.x1, c.y1}});
    }
  return d;
}

// Needs `malos` not empty, which RevisarUtf8 sees to. When both flags are equal, neither or both,
// the wording stays open and names the two ways.
void AvisoUtf8(const Texto& t, const std::vector<int>& malos, DibujoInvalidos d, Hallazgos& h) {
  std::string como = "como U+FFFD o como la caja de glifo ausente";
  if (d.caja && !d.reemplazo) como = "como la caja de glifo ausente (la fuente no tiene U+FFFD)";
  if (d.reemplazo && !d.caja) como = "como el carácter de reemplazo U+FFFD (�)";
  std::vector<std::string> pos;
  // Offsets count from 0 in `malos` and in the "bytes" field, but from 1 in the message: offset 4
  // is told as byte 5. The message lists eight at most, then an ellipsis, while the field holds
  // them all.
  for (size_t k = 0; k < malos.size() && k < 8; ++k) pos.push_back(std::to_string(malos[k] + 1));
  if (malos.size() > 8) pos.push_back("…");
  const bool uno = malos.size() == 1;
  Hallazgo& f = h.Anadir("utf8_invalido", std::string(t.nombre) + " tiene " + std::to_string(malos.size()) +
                                              (uno ? " byte que no es UTF-8 válido (el byte "
                                                   : " bytes que no son UTF-8 válido (bytes ") +
                                              Enumerar(pos) + "): se dibuja" + (uno ? " " : "n ") + como +
                                              "; guarde las respuestas en UTF-8");
  f.campos["respuesta"] = t.clave;
  f.campos["bytes"] = malos;
  f.campos["dibujo"] = d.caja && !d.reemplazo ? "caja" : d.reemplazo && !d.caja ? "U+FFFD" : "ambos";
  f.marcas = std::move(d.marcas);
  // Anchored a little left of and above the first mark: a box at x 200, y 300 gives 190, 200. A
  // text whose lines were not reported has no marks, hence the test.
  if (!f.marcas.empty()) Anclar(f, f.marcas[0].caja.x0 - 10, f.marcas[0].caja.y0 - 100);
}

}  // namespace

// A null `casa` means that the answer decides the colour. With a house colour the letter is not
// judged, so a wrong one raises no finding.
void RevisarRespuestas(const Respuestas& r, Hallazgos& h, const Color* casa) {
  RevisarRetornos(r, h);
  if (!casa) return RevisarColor(r.color, h);
  // The answer is not read: the colour given takes its place.
  Hallazgo& f = h.Anadir("color", "la portada será " + TextoColorCasa(*casa) + " " + Rgb(*casa) + ", el de --color");
  // The answer is kept as given even though it has no effect; "color" holds the house colour.
  f.campos["respuesta"] = r.color;
  f.campos["color"] = Json::array({int{casa->r}, int{casa->g}, int{casa->b}});
}

// The colour answer is left out: RevisarColor already reports whatever is not one of its letters.
void RevisarUtf8(const Respuestas& r, const std::map<std::string, std::vector<const InformeLinea*>>& dibujadas,
                 Hallazgos& h) {
  const struct {
    const std::string* texto;
    const Texto* de;
  } respuestas[] = {
      {&r.titulo, &kTitulo}, {&r.subtitulo, &kSubtitulo}, {&r.autor, &kAutor}, {&r.editorial, &kEditorial}};
  for (const auto& x : respuestas) {
    std::vector<int> malos;
    // The loop has no step of its own: it moves by the length LeerPunto reports, so that must be
    // at least 1 for it to end. The offsets kept are in bytes, not characters.
    for (size_t i = 0; i < x.texto->size();) {
      const PuntoCodigo p = LeerPunto(*x.texto, i);
      if (p.invalido()) malos.push_back(static_cast<int>(i));
      i += p.largo;
    }
    if (malos.empty()) continue;
    // A text with no entry is still reported, with a null list and so no marks.
    auto it = dibujadas.find(x.de->clave);
    AvisoUtf8(*x.de, malos, ComoSeDibujan(it == dibujadas.end() ? nullptr : &it->second), h);
  }
}
