/*
 * Turns typed text into a checked 13-digit code and the label printed above its bars. LeerIsbn
 * trims the text, drops a leading name and fills two parallel strings, the digits and the gaps
 * after them, which must stay aligned until the label is built. Its checks run in a fixed order,
 * so the first rule broken decides the message. ControlEan13 both verifies a typed code and gives
 * a converted ten-digit one its new last digit.
 */
#include "imprenta/isbn.h"

#include <string>

#include "imprenta/metadatos.h"
#include "tipografia/utf8.h"

namespace {

bool Cifra(char c) { return c >= '0' && c <= '9'; }
bool Blanco(char c) { return c == ' ' || c == '\t'; }

Fallo FalloIsbn(std::string_view texto, const std::string& razon) {
  return Fallo{"ISBN «" + TextoValido(texto) + "»: " + razon};
}

}  // namespace

// Reads only the first 12 characters, so a full 13-digit string may be passed. 978030640615 sums
// to 93 and gives 7; the outer % 10 turns a 10 into 0 when the sum is already a multiple of ten.
char ControlEan13(std::string_view doce) {
  int suma = 0;
  for (size_t i = 0; i < 12; ++i) suma += (doce[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return static_cast<char>('0' + (10 - suma % 10) % 10);
}

// 030640615 sums to 130, which leaves 9 modulo 11, so the check is 2.
char ControlIsbn10(std::string_view nueve) {
  int suma = 0;
  for (size_t i = 0; i < 9; ++i) suma += (nueve[i] - '0') * static_cast<int>(10 - i);
  const int control = (11 - suma % 11) % 11;
  return control == 10 ? 'X' : static_cast<char>('0' + control);
}

Resultado<Isbn> LeerIsbn(std::string_view texto) {
  std::string_view resto = texto;
  while (!resto.empty() && Blanco(resto.front())) resto.remove_prefix(1);
  while (!resto.empty() && Blanco(resto.back())) resto.remove_suffix(1);
  // The name, if any: "ISBN", "ISBN-13" or "ISBN-10", perhaps a colon.
  int nombrado = 0;
  if (resto.substr(0, 4) == "ISBN") {
    resto.remove_prefix(4);
    if (resto.substr(0, 3) == "-13" || resto.substr(0, 3) == "-10") {
      nombrado = resto[2] == '3' ? 13 : 10;
      resto.remove_prefix(3);
    }
    if (!resto.empty() && resto.front() == ':') resto.remove_prefix(1);
    while (!resto.empty() && Blanco(resto.front())) resto.remove_prefix(1);
  }
  // The digits, and where a hyphen or a blank stood between two of them.
  std::string cifras;
  // Kept the same length as cifras.
  std::string huecos;  // 'h' after the digit of the same index
  for (size_t i = 0; i < resto.size(); ++i) {
    const char c = resto[i];
    if (Cifra(c) || ((c == 'X' || c == 'x') && i + 1 == resto.size())) {
      cifras.push_back(c == 'x' ? 'X' : c);
      huecos.push_back(' ');
    } else if (c == '-' || Blanco(c)) {
      // A run of separators leaves a single mark, and one before the first digit leaves none.
      if (!huecos.empty()) huecos.back() = 'h';
    } else {
      // The whole code point is quoted, so the message never shows half of a multibyte character.
      const PuntoCodigo p = LeerPunto(resto, i);
      return FalloIsbn(texto, "no es una cifra: «" + TextoValido(resto.substr(i, p.largo)) + "»");
    }
  }
  const size_t n = cifras.size();
  if (n != 13 && n != 10)
    return FalloIsbn(texto, "tiene " + std::to_string(n) + (n == 1 ? " cifra" : " cifras") +
                                "; un ISBN tiene 13 (o 10)");
  if (nombrado != 0 && static_cast<size_t>(nombrado) != n)
    return FalloIsbn(texto, "es un ISBN-" + std::to_string(nombrado) + " pero tiene " + std::to_string(n) + " cifras");
  // An X at the end of 13 characters got through the loop, which did not yet know the count.
  if (cifras.back() == 'X' && n != 10) return FalloIsbn(texto, "no es una cifra: «X»");
  const char debida = n == 13 ? ControlEan13(cifras) : ControlIsbn10(cifras);
  if (n == 13 && cifras.compare(0, 3, "978") != 0 && cifras.compare(0, 3, "979") != 0)
    return FalloIsbn(texto, "un ISBN de 13 cifras empieza por 978 o 979");
  if (cifras.back() != debida)
    return FalloIsbn(texto, std::string("el dígito de control debe ser ") + debida + ", no " + cifras.back());

  Isbn isbn;
  if (n == 13) {
    isbn.ean = cifras;
  } else {
    // 978, the first nine, the new check; a hyphen after 978 when any was typed.
    isbn.ean = "978" + cifras.substr(0, 9);
    isbn.ean.push_back(ControlEan13(isbn.ean));
    const bool conGuiones = huecos.find('h') != std::string::npos;
    // Three more places for 978 keep the indices level with ean: 0-306-40615-2 becomes
    // 978-0-306-40615-7.
    huecos = std::string(conGuiones ? "  h" : "   ") + huecos;
  }
  isbn.rotulo = "ISBN ";
  for (size_t i = 0; i < 13; ++i) {
    isbn.rotulo.push_back(isbn.ean[i]);
    // A hyphen typed after the last digit is dropped here.
    if (i + 1 < 13 && huecos[i] == 'h') isbn.rotulo.push_back('-');
  }
  return isbn;
}
