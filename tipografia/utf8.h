// Walking UTF-8 text by code points.
#pragma once

#include <cstddef>
#include <string_view>

struct PuntoCodigo {
  char32_t valor;  // the code point, or U+FFFD for a byte that begins no valid sequence
  size_t largo;    // bytes taken from the text: 1 to 4

  // A byte that begins no valid sequence (a U+FFFD written in the text takes 3).
  bool invalido() const { return valor == 0xFFFD && largo == 1; }
};

// The code point that begins at byte `i` of `s` (i < s.size()). A byte that
// does not begin a valid sequence (a stray continuation byte, a truncated or
// overlong sequence, a surrogate, a value above U+10FFFF) is one character,
// U+FFFD, and the walk moves on by that one byte.
PuntoCodigo LeerPunto(std::string_view s, size_t i);

// Whether `s` is valid UTF-8 throughout: no byte of it begins no valid sequence.
bool EsUtf8(std::string_view s);
