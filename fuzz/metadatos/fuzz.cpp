// The title answer as the PDF's metadata takes it: any bytes become valid
// UTF-8 without control characters, and the XMP packet holds them escaped,
// with no markup of their own: expat reads it as well-formed XML, its title
// the text given.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expat.h>
#include <string>
#include <string_view>

#include "imprenta/metadatos.h"

namespace {

// Strict UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF;
// no code point below U+0020 nor from U+007F to U+009F, nor U+FFFE, U+FFFF.
bool Utf8SinControles(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    const size_t n = b < 0x80 ? 1 : b >= 0xC2 && b < 0xE0 ? 2 : b >= 0xE0 && b < 0xF0 ? 3 : b >= 0xF0 && b < 0xF5 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t c = n == 1 ? b : n == 2 ? b & 0x1Fu : n == 3 ? b & 0x0Fu : b & 0x07u;
    for (size_t k = 1; k < n; ++k) {
      const auto t = static_cast<uint8_t>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = c << 6 | (t & 0x3Fu);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c < 0xE000)) return false;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xFFFE || c == 0xFFFF) return false;
    i += n;
  }
  return true;
}

// The packet parsed by expat: false when it is not well-formed; `titulo`
// gets the text of its rdf:li.
bool BienFormado(const std::string& xmp, std::string& titulo) {
  struct Lectura {
    int enLi = 0;
    std::string* texto;
  } l{0, &titulo};
  XML_Parser p = XML_ParserCreate("UTF-8");
  if (!p) std::abort();
  XML_SetUserData(p, &l);
  XML_SetElementHandler(
      p, [](void* u, const XML_Char* n, const XML_Char**) { static_cast<Lectura*>(u)->enLi += std::string_view(n) == "rdf:li"; },
      [](void* u, const XML_Char* n) { static_cast<Lectura*>(u)->enLi -= std::string_view(n) == "rdf:li"; });
  XML_SetCharacterDataHandler(p, [](void* u, const XML_Char* s, int n) {
    auto* e = static_cast<Lectura*>(u);
    if (e->enLi > 0) e->texto->append(s, static_cast<size_t>(n));
  });
  const bool bien = XML_Parse(p, xmp.data(), static_cast<int>(xmp.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(p);
  return bien;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string entrada(reinterpret_cast<const char*>(datos), n);
  const std::string titulo = TextoValido(entrada);
  if (!Utf8SinControles(titulo)) std::abort();
  // Valid input without controls is kept as it is.
  if (Utf8SinControles(entrada) && titulo != entrada) std::abort();
  Metadatos m{titulo, "c", "p", 0, "uuid:d", "uuid:i", true};
  const std::string xmp = PaqueteXmp(m);
  std::string leido;
  if (!BienFormado(xmp, leido) || leido != titulo) std::abort();
  m.titulo.clear();
  const std::string vacio = PaqueteXmp(m);
  for (char c : {'<', '>', '"', '\''})
    if (std::count(xmp.begin(), xmp.end(), c) != std::count(vacio.begin(), vacio.end(), c)) std::abort();
  return 0;
}
