/*
 * Draws text from constant bitmap tables, each set bit becoming one filled square of the page, in
 * two separate alphabets: 5 × 7 capitals with two accent rows above them, and 3 × 5 glyphs for
 * digits and labels. For UTF-8 text each alphabet has one reader, which takes the character at a
 * byte index and moves the index past it. Measuring and drawing go through the same reader, so a
 * width worked out beforehand agrees with what is drawn. No state is kept between calls.
 */
#include "lienzo/cifras.h"

#include <cstddef>
#include <cstdint>

namespace {

// Rows from the top, bit 2 the left column.
constexpr uint8_t kCifras[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// 5 × 7 capitals, rows from the top, bit 4 the left column.
constexpr uint8_t kLetras[26][7] = {
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},  // A B
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E},  // C D
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},  // E F
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},  // G H
    {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}, {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C},  // I J
    {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F},  // K L
    {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}, {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11},  // M N
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10},  // O P
    {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},  // Q R
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},  // S T
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04},  // U V
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11},  // W X
    {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F},  // Y Z
};
// The digits at the letters' size, and the hyphen.
constexpr uint8_t kCifrasGrandes[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};
// 0x0E in the fourth of seven rows is a bar three cells wide at mid height, with a blank column on
// either side.
constexpr uint8_t kGuion[7] = {0, 0, 0, 0x0E, 0, 0, 0};
constexpr uint8_t kBlanco[7] = {0, 0, 0, 0, 0, 0, 0};

// The two rows above a letter.
constexpr uint8_t kAgudo[2] = {0x02, 0x04};
constexpr uint8_t kVirgulilla[2] = {0x0D, 0x16};
// The empty second row keeps the dots clear of the letter's top.
constexpr uint8_t kDieresis[2] = {0x0A, 0x00};
constexpr uint8_t kSinAcento[2] = {0, 0};

// Both pointers lead into the constant tables above, so a Letra owns nothing and can be copied
// freely.
struct Letra {
  const uint8_t* filas;   // 7 rows
  const uint8_t* encima;  // 2 rows
};

// Folds to capitals first, so that the switch needs only one case per accented letter. Those reuse
// the bare letter's rows and differ only in `encima`. A character without a drawing gets blank
// rows and so still takes its place in the line.
Letra LetraDe(char32_t c) {
  if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
  // é, 0xE9, becomes 0xC9, É. 0xF7 is the division sign, not a letter, and 0xFF stays out because
  // its capital does not lie 0x20 below it.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) c -= 0x20;  // Latin-1's lower case
  switch (c) {
    case U'Á': return {kLetras['A' - 'A'], kAgudo};
    case U'É': return {kLetras['E' - 'A'], kAgudo};
    case U'Í': return {kLetras['I' - 'A'], kAgudo};
    case U'Ó': return {kLetras['O' - 'A'], kAgudo};
    case U'Ú': return {kLetras['U' - 'A'], kAgudo};
    case U'Ü': return {kLetras['U' - 'A'], kDieresis};
    case U'Ñ': return {kLetras['N' - 'A'], kVirgulilla};
    case U'-': return {kGuion, kSinAcento};
    default: break;
  }
  if (c >= 'A' && c <= 'Z') return {kLetras[c - 'A'], kSinAcento};
  if (c >= '0' && c <= '9') return {kCifrasGrandes[c - '0'], kSinAcento};
  return {kBlanco, kSinAcento};
}

// Bit 4 is column 0, so a row of 0x11 fills columns 0 and 4; a clear bit leaves the page as it
// was. `filas` must hold at least `n` rows: 2 for an accent, 7 for a letter.
void Celdas(Lienzo& l, const uint8_t* filas, int n, int x, int y, int escala, Color c) {
  for (int f = 0; f < n; ++f)
    for (int b = 0; b < 5; ++b)
      if (filas[f] & (16 >> b)) RellenarRectangulo(l, c, x + b * escala, y + f * escala, escala, escala);
}

// The character at byte `i`, moving `i` past it: ASCII and the two-byte
// sequences are read (the letters drawn are there); any other sequence, or a
// stray byte, is one blank.
char32_t Siguiente(std::string_view s, size_t& i) {
  // Needs i < s.size(). Taking the byte before any check means each call advances, which is what
  // ends the callers' loops.
  const unsigned char b = static_cast<unsigned char>(s[i++]);
  // Looks at the next byte without taking it; false at the end of the text, so a sequence cut
  // short is not read past its end.
  auto seguida = [&] { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  if (b < 0x80) return b;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the blank. C3
  // B1 gives 3 << 6 | 0x31 = 0xF1, ñ.
  if ((b & 0xE0) == 0xC0 && b >= 0xC2 && seguida())
    return static_cast<char32_t>((b & 0x1F) << 6 | (static_cast<unsigned char>(s[i++]) & 0x3F));
  // Continuation bytes go with their lead, so that E2 82 AC makes one blank and not three. A byte
  // that does not continue the sequence stops the loop and is read next as a character of its own.
  if (b >= 0xE0)
    for (int k = 0; k < (b >= 0xF0 ? 3 : 2) && seguida(); ++k) ++i;
  return U' ';
}

// Counts characters, not bytes: "Ñu" is three bytes and gives 2.
size_t Letras(std::string_view texto) {
  size_t n = 0;
  for (size_t i = 0; i < texto.size(); ++n) Siguiente(texto, i);
  return n;
}

// 3 × 5 capitals for the labels, rows from the top, bit 2 the left column.
constexpr uint8_t kLetras35[26][5] = {
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
    {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},
    {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},
    {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},
};

// The opening marks are ? and ! turned by half a circle. Ñ gives its top row to the bar and the
// next to a gap, which leaves three rows for the letter.
constexpr uint8_t kBlanco35[5] = {0, 0, 0, 0, 0}, kInterrogacion[5] = {7, 1, 2, 0, 2}, kEnie[5] = {7, 0, 6, 5, 5},
                  kAbreInterrogacion[5] = {2, 0, 2, 4, 7}, kAbreExclamacion[5] = {2, 0, 2, 2, 2};

struct Signo {
  char c;
  uint8_t filas[5];
};
constexpr Signo kSignos[] = {
    {' ', {0, 0, 0, 0, 0}}, {'-', {0, 0, 7, 0, 0}}, {'_', {0, 0, 0, 0, 7}}, {'.', {0, 0, 0, 0, 2}},
    {',', {0, 0, 0, 2, 4}}, {':', {0, 2, 0, 2, 0}}, {';', {0, 2, 0, 2, 4}}, {'/', {1, 1, 2, 4, 4}},
    {'(', {1, 2, 2, 2, 1}}, {')', {4, 2, 2, 2, 4}}, {'+', {0, 2, 7, 2, 0}}, {'\'', {2, 2, 0, 0, 0}},
    {'#', {5, 7, 5, 7, 5}}, {'!', {2, 2, 2, 0, 2}}, {'?', {7, 1, 2, 0, 2}},
};

// Lower case shares the capitals' glyphs; a control character or a sign not in kSignos comes out
// as "?".
const uint8_t* DeAscii(unsigned char c) {
  if (c >= '0' && c <= '9') return kCifras[c - '0'];
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return kLetras35[c - 'A'];
  for (const Signo& s : kSignos)
    if (s.c == static_cast<char>(c)) return s.filas;
  return kInterrogacion;
}

// The letter a two-byte sequence C3 xx stands for, folded to its capital
// without accent; 0 when it is none of them.
char LetraLatina(unsigned char b) {
  // á (A1) and Á (81) both become 0x81, so one set of ranges serves both cases. The gaps between
  // the ranges keep out what has no bare letter here, such as × at 0x97.
  b = static_cast<unsigned char>(b & ~0x20u);  // capitals 0x80-0x9F, small 0xA0-0xBF
  if (b >= 0x80 && b <= 0x85) return 'A';
  if (b == 0x87) return 'C';
  if (b >= 0x88 && b <= 0x8B) return 'E';
  if (b >= 0x8C && b <= 0x8F) return 'I';
  if (b >= 0x92 && b <= 0x96) return 'O';
  if (b >= 0x99 && b <= 0x9C) return 'U';
  return 0;
}

// The glyph of the character at `i` in `s`, and where the next one starts.
const uint8_t* Glifo35(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return DeAscii(b);
  size_t largo = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
  // The >= 0xE0 test above gives these bytes 2, but they begin no valid sequence, so each stands
  // alone.
  if (b >= 0xF8) largo = 0;
  size_t n = 0;
  while (n < largo && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  const unsigned char segundo = n ? static_cast<unsigned char>(s[i]) : 0;
  // Skips the continuation bytes found even when there are too few, so a broken sequence shows one
  // "?" rather than one for each byte.
  i += n;
  if (n != largo || largo != 1) return kInterrogacion;
  if (b == 0xC2 && segundo == 0xBF) return kAbreInterrogacion;
  if (b == 0xC2 && segundo == 0xA1) return kAbreExclamacion;
  if (b == 0xC2 && segundo == 0xA0) return kBlanco35;
  if (b != 0xC3) return kInterrogacion;
  // Has to come before LetraLatina, which gives 0 for 0x91 and would turn Ñ into "?".
  if (segundo == 0x91 || segundo == 0xB1) return kEnie;
  const char letra = LetraLatina(segundo);
  return letra ? DeAscii(static_cast<unsigned char>(letra)) : kInterrogacion;
}

size_t Caracteres(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) (void)Glifo35(s, i);
  return n;
}

// As Celdas, but three columns wide, with bit 2 on the left, and always five rows.
void Pintar(Lienzo& l, const uint8_t* glifo, int x, int arriba, int escala, Color c) {
  for (int f = 0; f < 5; ++f)
    for (int b = 0; b < 3; ++b)
      if (glifo[f] & (4 >> b)) RellenarRectangulo(l, c, x + b * escala, arriba + f * escala, escala, escala);
}

}  // namespace

int AnchoLetras(std::string_view texto, int escala) {
  const size_t n = Letras(texto);
  // Five columns and a gap for each letter, less the last gap: three letters at escala 2 take 3 ×
  // 12 − 2 = 34.
  return n == 0 ? 0 : static_cast<int>(n) * 6 * escala - escala;
}

void DibujarLetras(Lienzo& l, std::string_view texto, int izquierda, int arriba, int escala, Color c) {
  int x = izquierda;
  for (size_t i = 0; i < texto.size();) {
    const Letra letra = LetraDe(Siguiente(texto, i));
    Celdas(l, letra.encima, 2, x, arriba, escala, c);
    // The letter starts two cells down whether or not it has an accent, so all letters share a
    // baseline.
    Celdas(l, letra.filas, 7, x, arriba + 2 * escala, escala, c);
    x += 6 * escala;
  }
}

void DibujarCifras(Lienzo& l, std::string_view cifras, int centroX, int arriba, int escala, Color c) {
  int n = 0;
  for (char d : cifras) n += d >= '0' && d <= '9';
  // Only digits were counted, as only digits are drawn below. Two of them at escala 3 take 2 × 12
  // − 3 = 21 and start at centroX − 10.
  const int ancho = n * 4 * escala - escala;
  int x = centroX - ancho / 2;
  for (char d : cifras) {
    if (d < '0' || d > '9') continue;
    Pintar(l, kCifras[d - '0'], x, arriba, escala, c);
    x += 4 * escala;
  }
}

int AnchoRotulo(std::string_view texto, int escala) {
  const int n = static_cast<int>(Caracteres(texto));
  return n ? n * 4 * escala - escala : 0;
}

void DibujarRotulo(Lienzo& l, std::string_view texto, int izquierda, int arriba, int escala, Color c) {
  for (size_t i = 0; i < texto.size(); izquierda += 4 * escala) Pintar(l, Glifo35(texto, i), izquierda, arriba, escala, c);
}

std::string RotuloQueCabe(std::string_view texto, int ancho, int escala) {
  if (AnchoRotulo(texto, escala) <= ancho) return std::string(texto);
  // Adding one escala makes up for the gap the last glyph lacks. With ancho 39 and escala 1, 40 /
  // 4 − 2 = 8 characters stay, and with the dots 10 × 4 − 1 = 39.
  const int caben = (ancho + escala) / (4 * escala) - 2;  // room left for ".."
  size_t i = 0;
  // Glifo35 is called only to move `i`, which therefore stops between characters, so the cut does
  // not split a sequence.
  for (int n = 0; n < caben && i < texto.size(); ++n) (void)Glifo35(texto, i);
  return std::string(texto.substr(0, i)) + "..";
}
