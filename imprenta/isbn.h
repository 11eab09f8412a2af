// The book's ISBN as the wrap's barcode takes it.
//
// An ISBN-13 is 13 digits beginning 978 or 979, its last the EAN-13 check
// digit (weights 1 and 3 in turn over the first twelve, the check making the
// sum a multiple of 10). An ISBN-10 is 10, its last the check digit modulo 11
// (weights 10 down to 2; a check of 10 is written X); it becomes the ISBN-13
// 978, its first nine digits and a new check digit. Hyphens and blanks may
// separate the digits, and a leading "ISBN", "ISBN-13" or "ISBN-10" (with or
// without a colon) may name it.
#pragma once

#include <string>
#include <string_view>

#include "base/fallo.h"

struct Isbn {
  std::string ean;     // the 13 digits of its EAN-13 (the ISBN-13)
  std::string rotulo;  // as printed above the bars: "ISBN " and the ISBN-13 with the typed hyphens (a blank as one)
};

// Reads the ISBN of `texto`. Failures, with the text quoted as valid UTF-8:
//   ISBN «T»: no es una cifra: «C»              (a character other than a digit, a hyphen or a blank;
//                                               an X but as an ISBN-10's last)
//   ISBN «T»: tiene N cifras; un ISBN tiene 13 (o 10)
//   ISBN «T»: es un ISBN-10 (ISBN-13) pero tiene N cifras   (the name and the count disagree)
//   ISBN «T»: un ISBN de 13 cifras empieza por 978 o 979
//   ISBN «T»: el dígito de control debe ser D, no E          (D may be X for an ISBN-10)
Resultado<Isbn> LeerIsbn(std::string_view texto);

// The check digits, of the first 12 (EAN-13) or 9 (ISBN-10) digits given:
// '0' to '9', or 'X' for an ISBN-10's 10.
char ControlEan13(std::string_view doce);
char ControlIsbn10(std::string_view nueve);
