// The ISBN reader over any bytes: a refusal is one line of valid UTF-8
// naming the text; an ISBN read is 13 digits beginning 978 or 979 with the
// right check digit, its label those digits with hyphens between, and read
// again it gives itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "imprenta/isbn.h"
#include "imprenta/metadatos.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), n);
  Resultado<Isbn> r = LeerIsbn(texto);
  if (!r) {
    const std::string& t = r.fallo().texto;
    if (t.rfind("ISBN «", 0) != 0 || t.find('\n') != std::string::npos || TextoValido(t) != t) std::abort();
    return 0;
  }
  const std::string& e = r->ean;
  if (e.size() != 13 || (e.compare(0, 3, "978") != 0 && e.compare(0, 3, "979") != 0)) std::abort();
  for (char c : e)
    if (c < '0' || c > '9') std::abort();
  if (ControlEan13(e) != e[12]) std::abort();
  std::string sinGuiones;
  for (char c : r->rotulo.substr(5))
    if (c != '-') sinGuiones.push_back(c);
  if (r->rotulo.rfind("ISBN ", 0) != 0 || sinGuiones != e) std::abort();
  Resultado<Isbn> otra = LeerIsbn(r->rotulo);
  if (!otra || otra->ean != e || otra->rotulo != r->rotulo) std::abort();
  return 0;
}
