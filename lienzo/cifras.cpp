#include "lienzo/cifras.h"

#include <cstddef>
#include <cstdint>

namespace {

// Rows from the top, bit 2 the left column.
constexpr uint8_t kCifras[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

constexpr uint8_t kLetras[26][5] = {
    {2, 5, 7, 5, 5}, {6, 5, 6, 5, 6}, {3, 4, 4, 4, 3}, {6, 5, 5, 5, 6}, {7, 4, 6, 4, 7}, {7, 4, 6, 4, 4},
    {3, 4, 5, 5, 3}, {5, 5, 7, 5, 5}, {7, 2, 2, 2, 7}, {1, 1, 1, 5, 2}, {5, 5, 6, 5, 5}, {4, 4, 4, 4, 7},
    {5, 7, 7, 5, 5}, {6, 5, 5, 5, 5}, {2, 5, 5, 5, 2}, {6, 5, 6, 4, 4}, {2, 5, 5, 6, 3}, {6, 5, 6, 5, 5},
    {3, 4, 2, 1, 6}, {7, 2, 2, 2, 2}, {5, 5, 5, 5, 7}, {5, 5, 5, 5, 2}, {5, 5, 7, 7, 5}, {5, 5, 2, 5, 5},
    {5, 5, 2, 2, 2}, {7, 1, 2, 4, 7},
};

constexpr uint8_t kBlanco[5] = {0, 0, 0, 0, 0}, kInterrogacion[5] = {7, 1, 2, 0, 2}, kEnie[5] = {7, 0, 6, 5, 5},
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

const uint8_t* DeAscii(unsigned char c) {
  if (c >= '0' && c <= '9') return kCifras[c - '0'];
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return kLetras[c - 'A'];
  for (const Signo& s : kSignos)
    if (s.c == static_cast<char>(c)) return s.filas;
  return kInterrogacion;
}

// The letter a two-byte sequence C3 xx stands for, folded to its capital
// without accent; 0 when it is none of them.
char LetraLatina(unsigned char b) {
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
const uint8_t* Siguiente(std::string_view s, size_t& i) {
  const auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return DeAscii(b);
  size_t largo = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 ? 1 : 0;
  if (b >= 0xF8) largo = 0;
  size_t n = 0;
  while (n < largo && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
  const unsigned char segundo = n ? static_cast<unsigned char>(s[i]) : 0;
  i += n;
  if (n != largo || largo != 1) return kInterrogacion;
  if (b == 0xC2 && segundo == 0xBF) return kAbreInterrogacion;
  if (b == 0xC2 && segundo == 0xA1) return kAbreExclamacion;
  if (b == 0xC2 && segundo == 0xA0) return kBlanco;
  if (b != 0xC3) return kInterrogacion;
  if (segundo == 0x91 || segundo == 0xB1) return kEnie;
  const char letra = LetraLatina(segundo);
  return letra ? DeAscii(static_cast<unsigned char>(letra)) : kInterrogacion;
}

size_t Caracteres(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) (void)Siguiente(s, i);
  return n;
}

void Pintar(Lienzo& l, const uint8_t* glifo, int x, int arriba, int escala, Color c) {
  for (int f = 0; f < 5; ++f)
    for (int b = 0; b < 3; ++b)
      if (glifo[f] & (4 >> b)) RellenarRectangulo(l, c, x + b * escala, arriba + f * escala, escala, escala);
}

}  // namespace

void DibujarCifras(Lienzo& l, std::string_view cifras, int centroX, int arriba, int escala, Color c) {
  int n = 0;
  for (char d : cifras) n += d >= '0' && d <= '9';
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
  for (size_t i = 0; i < texto.size(); izquierda += 4 * escala) Pintar(l, Siguiente(texto, i), izquierda, arriba, escala, c);
}

std::string RotuloQueCabe(std::string_view texto, int ancho, int escala) {
  if (AnchoRotulo(texto, escala) <= ancho) return std::string(texto);
  const int caben = (ancho + escala) / (4 * escala) - 2;  // room left for ".."
  size_t i = 0;
  for (int n = 0; n < caben && i < texto.size(); ++n) (void)Siguiente(texto, i);
  return std::string(texto.substr(0, i)) + "..";
}
