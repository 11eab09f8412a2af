// Answers of any bytes, valid UTF-8 or not, through the word wrap: the first
// two bytes pick the width, the rest is the text. The wrap runs under a
// measure with zero-width and kerned characters; the words of the lines must
// be the words of the text, in order, and no line may begin or end with white
// space.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tipografia/ajuste.h"
#include "tipografia/utf8.h"

namespace {

// 0 to 12 pixels a character by its code point, less 3 between an "A" and a
// "V" (in either order): whole pixels, like the page's measure.
double Medida(std::string_view s) {
  double m = 0;
  char32_t antes = 0;
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    m += static_cast<double>(p.valor % 13);
    if ((antes == 'A' && p.valor == 'V') || (antes == 'V' && p.valor == 'A')) m -= 3;
    antes = p.valor;
    i += p.largo;
  }
  return m;
}

std::vector<std::string> Palabras(const std::vector<std::string_view>& textos) {
  std::vector<std::string> palabras;
  for (std::string_view t : textos) {
    std::string actual;
    for (size_t i = 0; i < t.size();) {
      const PuntoCodigo p = LeerPunto(t, i);
      if (EsBlanco(p.valor)) {
        if (!actual.empty()) palabras.push_back(std::move(actual));
        actual.clear();
      } else {
        actual.append(t.substr(i, p.largo));
      }
      i += p.largo;
    }
    if (!actual.empty()) palabras.push_back(std::move(actual));
  }
  return palabras;
}

bool Recortada(std::string_view l) {
  bool primero = true, blanco = false;
  for (size_t i = 0; i < l.size();) {
    const PuntoCodigo p = LeerPunto(l, i);
    blanco = EsBlanco(p.valor);
    if (primero && blanco) return false;
    primero = false;
    i += p.largo;
  }
  return !blanco;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  if (n < 2) return 0;
  const double ancho = static_cast<double>((datos[0] << 8 | datos[1]) % 400);
  const std::string_view texto(reinterpret_cast<const char*>(datos) + 2, n - 2);

  const std::vector<std::string> lineas = PartirEnLineas(texto, ancho, Medida);
  std::vector<std::string_view> vistas(lineas.begin(), lineas.end());
  if (Palabras(vistas) != Palabras({texto})) std::abort();
  for (const std::string& l : lineas)
    if (!Recortada(l)) std::abort();
  return 0;
}
