// Any bytes as a house colour: taken exactly when they are a number sign and
// six hexadecimal digits, nothing more, and then written back as the same
// digits in upper case, opaque; the same on a second read.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "portada/portada.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  // A copy of exactly n bytes, so that a read past the end is caught.
  const std::string texto(reinterpret_cast<const char*>(datos), n);
  const std::optional<Color> c = LeerColorCasa(texto);
  bool forma = n == 7 && texto[0] == '#';
  for (size_t i = 1; forma && i < n; ++i) forma = std::isxdigit(static_cast<unsigned char>(texto[i])) != 0;
  if (c.has_value() != forma) std::abort();
  if (LeerColorCasa(texto) != c) std::abort();
  if (!c) return 0;
  if (c->a != 255) std::abort();
  std::string mayusculas = texto;
  for (char& d : mayusculas) d = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
  if (TextoColorCasa(*c) != mayusculas) std::abort();
  return 0;
}
