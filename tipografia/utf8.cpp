/*
 * Decodes by lead byte, then continuation bytes, then a range check on the value; every failure
 * takes one byte, so a walk adding largo always advances.
 */
#include "tipografia/utf8.h"

PuntoCodigo LeerPunto(std::string_view s, size_t i) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned c0 = b(i);
  if (c0 < 0x80) return {c0, 1};
  size_t largo;
  char32_t v, minimo;
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    largo = 2, v = c0 & 0x1F, minimo = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    largo = 3, v = c0 & 0x0F, minimo = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    largo = 4, v = c0 & 0x07, minimo = 0x10000;
  } else {
    return {0xFFFD, 1};  // a continuation byte, C0, C1 or F5..FF
  }
  if (s.size() - i < largo) return {0xFFFD, 1};
  for (size_t k = 1; k < largo; ++k) {
    const unsigned c = b(i + k);
    // Only the lead byte is consumed, so the byte that broke the sequence is read afresh: in C3
    // 41, the 41 still yields U+0041.
    if ((c & 0xC0) != 0x80) return {0xFFFD, 1};
    v = (v << 6) | (c & 0x3F);
  }
  // E0 81 81 passes the loop with v = 0x41, and only minimo = 0x800 rejects it.
  if (v < minimo || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return {0xFFFD, 1};
  return {v, largo};
}

bool EsUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    if (p.invalido()) return false;
    i += p.largo;
  }
  return true;
}
