/*
 * Finds letters followed by a detached combining mark in the four answers and warns once for each
 * text that has them. RevisarAcentos hands each answer to Buscar, which counts the letter and mark
 * pairs; Aviso turns those counts into a message and JSON fields, asking Compuesta for the
 * one-piece letter. The answers are only read, not normalized. Zero stands for "no letter" while
 * scanning and for "no composition" in the lookup.
 */
#include "revisar/acentos.h"

#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "revisar/lugares.h"
#include "revisar/texto_es.h"
#include "tipografia/utf8.h"

namespace {

// For each mark, its letters and what each composes to, in pairs.
struct Composiciones {
  char32_t marca;
  // UTF-8 with no separators: a letter, then its composed form, and so on. Entries must come in
  // twos, because one missing character would shift every later pair of the row.
  std::string_view pares;
};
// A pair that is not listed is still reported, only without its one-piece form: "j" with U+0301
// has no entry, so its message lacks the "(es …)" part.
constexpr Composiciones kComposiciones[] = {
    {0x300, "aàAÀeèEÈiìIÌnǹNǸoòOÒuùUÙwẁWẀyỳYỲ"},
    {0x301, "aáAÁcćCĆeéEÉgǵGǴiíIÍlĺLĹnńNŃoóOÓrŕRŔsśSŚuúUÚwẃWẂyýYÝzźZŹ"},
    {0x302, "aâAÂcĉCĈeêEÊgĝGĜiîIÎoôOÔsŝSŜuûUÛwŵWŴyŷYŶzẑZẐ"},
    {0x303, "aãAÃeẽEẼiĩIĨnñNÑoõOÕuũUŨyỹYỸ"},
    {0x304, "aāAĀeēEĒgḡGḠiīIĪoōOŌuūUŪyȳYȲ"},
    {0x306, "aăAĂeĕEĔgğGĞiĭIĬoŏOŎuŭUŬ"},
    {0x307, "aȧAȦcċCĊdḋDḊeėEĖgġGĠIİnṅNṄoȯOȮrṙRṘsṡSṠtṫTṪwẇWẆyẏYẎzżZŻ"},
    {0x308, "aäAÄeëEËiïIÏoöOÖtẗuüUÜwẅWẄyÿYŸ"},
    {0x30A, "aåAÅuůUŮwẘyẙ"},
    {0x30B, "oőOŐuűUŰ"},
    {0x30C, "aǎAǍcčCČdďDĎeěEĚgǧGǦiǐIǏlľLĽnňNŇoǒOǑrřRŘsšSŠtťTŤuǔUǓzžZŽ"},
    {0x327, "cçCÇdḑDḐeȩEȨgģGĢlļLĻnņNŅrŗRŖsşSŞtţTŢ"},
    {0x328, "aąAĄeęEĘiįIĮoǫOǪuųUŲ"},
};

bool EsMarca(char32_t c) { return c >= 0x300 && c <= 0x36F; }

// What a mark can sit on: anything drawn but a blank or a control character.
bool EsBase(char32_t c) { return c > 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0) && !EsMarca(c); }

// Encodes one code point in one to four bytes. U+00ED takes the two-byte branch: 0xC0 | 3 gives C3
// and 0x80 | 0x2D gives AD. The values passed here were decoded by LeerPunto, from an answer or
// from the table.
std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6)), s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12)), s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18)), s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// Each letter and mark found, with how many times, in the order first met.
using Secuencias = std::vector<std::pair<std::pair<char32_t, char32_t>, int>>;

Secuencias Buscar(std::string_view texto) {
  Secuencias s;
  // The letter the next mark would sit on, or 0 when there is none.
  char32_t base = 0;
  for (size_t i = 0; i < texto.size();) {
    const PuntoCodigo p = LeerPunto(texto, i);
    // The loop ends only if `largo` is at least 1, for an invalid sequence too.
    i += p.largo;
    // A mark leaves `base` as it is, so several marks on one letter are each paired with it: "a",
    // U+0302, U+0301 gives two entries, both with base "a". Invalid bytes, blanks and control
    // characters clear it.
    if (p.invalido() || !EsMarca(p.valor)) {
      base = !p.invalido() && EsBase(p.valor) ? p.valor : 0;
      continue;
    }
    // A mark at the start of the text, or after something that cannot carry it, is not counted.
    if (base == 0) continue;
    const std::pair<char32_t, char32_t> clave{base, p.valor};
    bool visto = false;
    // A linear search over a vector, not a map, keeps the pairs in the order first met, which is
    // the order the message lists them in.
    for (auto& [k, veces] : s)
      if (k == clave) ++veces, visto = true;
    if (!visto) s.push_back({clave, 1});
  }
  return s;
}

void Aviso(const Texto& t, const Secuencias& s, Hallazgos& h) {
  std::vector<std::string> partes;
  Json lista = Json::array();
  // Adds up occurrences, not distinct pairs, and decides singular or plural: one pair seen three
  // times reads "3 letras". A letter with two marks counts twice.
  int total = 0;
  bool punto = false;
  for (const auto& [k, veces] : s) {
    // Once true it stays true, so a single "i" or "j" among the pairs is enough to add the remark
    // about the dot.
    punto = punto || k.first == 'i' || k.first == 'j';
    const char32_t c = Compuesta(k.first, k.second);
    partes.push_back("«" + Utf8(k.first) + "» + " + NombrePunto(k.second) + (veces > 1 ? " ×" + std::to_string(veces) : "") +
                     (c ? " (es «" + Utf8(c) + "»)" : ""));
    lista.push_back({{"base", Utf8(k.first)}, {"marca", NombrePunto(k.second)}, {"compuesta", c ? Utf8(c) : ""},
                     {"veces", veces}});
    total += veces;
  }
  Hallazgo& f = h.Anadir(
      "acento_separado",
      std::string(t.nombre) + " tiene " + (total == 1 ? "una letra" : std::to_string(total) + " letras") +
          " con el acento aparte (texto descompuesto, como el que se copia de algunos PDF o de macOS): " +
          Enumerar(partes) + "; se dibuja" + (total == 1 ? "" : "n") +
          " la letra entera y el acento suelto encima" + (punto ? " (la «i» conserva su punto)" : "") +
          "; escriba esas letras de una pieza: "
          "normalice las respuestas a NFC (uconv -x any-nfc, de icu-devtools) o vuelva a teclearlas");
  f.campos["respuesta"] = t.clave;
  f.campos["secuencias"] = std::move(lista);
}

}  // namespace

// Finds the row of the mark, then walks its pairs. For "i" and U+0301 it passes over "aá", "AÁ",
// "cć" and the rest until the letter read is "i", and returns the "í" after it.
char32_t Compuesta(char32_t base, char32_t marca) {
  for (const Composiciones& c : kComposiciones) {
    if (c.marca != marca) continue;
    for (size_t i = 0; i < c.pares.size();) {
      const PuntoCodigo letra = LeerPunto(c.pares, i);
      const PuntoCodigo hecha = LeerPunto(c.pares, i + letra.largo);
      if (letra.valor == base) return hecha.valor;
      // Steps over both halves of the pair, so that a composed form is never compared with `base`.
      i += letra.largo + hecha.largo;
    }
  }
  return 0;
}

void RevisarAcentos(const Respuestas& r, Hallazgos& h) {
  // Pointers into `r`, so no answer is copied. The order here is the order of the warnings.
  const std::pair<const std::string*, const Texto*> textos[] = {
      {&r.titulo, &kTitulo}, {&r.subtitulo, &kSubtitulo}, {&r.autor, &kAutor}, {&r.editorial, &kEditorial}};
  for (const auto& [texto, de] : textos)
    if (const Secuencias s = Buscar(*texto); !s.empty()) Aviso(*de, s, h);
}
