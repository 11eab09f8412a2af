// The back text's reader over any bytes: a refusal names the file and is
// valid UTF-8 on one line; the paragraphs read are valid UTF-8, none empty,
// none with a line feed or white space at either end, and together they hold
// every word of the text, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "imprenta/cubierta.h"
#include "imprenta/metadatos.h"
#include "tipografia/ajuste.h"
#include "tipografia/utf8.h"

namespace {

// The words of `s`: runs of what is not white space.
std::vector<std::string> Palabras(std::string_view s) {
  std::vector<std::string> v;
  std::string w;
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    if (EsBlanco(p.valor)) {
      if (!w.empty()) v.push_back(w);
      w.clear();
    } else {
      w.append(s.substr(i, p.largo));
    }
    i += p.largo;
  }
  if (!w.empty()) v.push_back(w);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  std::string_view texto(reinterpret_cast<const char*>(datos), n);
  Resultado<std::vector<std::string>> r = ParrafosContracubierta(texto, "./contracubierta.txt");
  if (!r) {
    const std::string& t = r.fallo().texto;
    if (t.rfind("./contracubierta.txt: ", 0) != 0 || t.find('\n') != std::string::npos || TextoValido(t) != t)
      std::abort();
    return 0;
  }
  if (texto.substr(0, 3) == "\xEF\xBB\xBF") texto.remove_prefix(3);
  std::vector<std::string> leidas;
  for (const std::string& p : *r) {
    if (p.empty() || p.find('\n') != std::string::npos) std::abort();
    for (size_t i = 0; i < p.size();) {
      const PuntoCodigo c = LeerPunto(p, i);
      if (c.invalido()) std::abort();
      i += c.largo;
    }
    if (EsBlanco(LeerPunto(p, 0).valor)) std::abort();
    for (std::string& w : Palabras(p)) leidas.push_back(std::move(w));
  }
  // A carriage return before a line feed is dropped; any other is white space.
  if (leidas != Palabras(texto)) std::abort();
  return 0;
}
