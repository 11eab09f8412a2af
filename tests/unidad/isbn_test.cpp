// The wrap's inputs: the ISBN as typed, checked and made an EAN-13; the
// spine's width from the page count and the paper, a leaf's thickness or
// the printer's figure; the back text's paragraphs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "imprenta/cubierta.h"
#include "imprenta/isbn.h"
#include "imprenta/lomo.h"

namespace {

struct CasoIsbn {
  const char* texto;
  const char* ean;     // nullptr: refused
  const char* salida;  // the label, or the failure's text
};

TEST(Isbn, LeeCompruebaYConvierte) {
  const CasoIsbn casos[] = {
      {"9780306406157", "9780306406157", "ISBN 9780306406157"},
      {"978-0-306-40615-7", "9780306406157", "ISBN 978-0-306-40615-7"},
      {"  ISBN 978 0 306 40615 7 ", "9780306406157", "ISBN 978-0-306-40615-7"},
      {"ISBN-13: 979-10-90636-07-1", "9791090636071", "ISBN 979-10-90636-07-1"},
      {"ISBN:9791090636071", "9791090636071", "ISBN 9791090636071"},
      // ISBN-10: 978 in front, a new check digit; its hyphens kept, one after 978.
      {"0-306-40615-2", "9780306406157", "ISBN 978-0-306-40615-7"},
      {"ISBN-10: 0306406152", "9780306406157", "ISBN 9780306406157"},
      {"080442957X", "9780804429573", "ISBN 9780804429573"},
      {"0-8044-2957-x", "9780804429573", "ISBN 978-0-8044-2957-3"},
      // Every weight of the EAN's check, and a check of 0.
      {"978-84-376-0494-7", "9788437604947", "ISBN 978-84-376-0494-7"},
      {"9781234567897", "9781234567897", "ISBN 9781234567897"},
      {"9790000000001", "9790000000001", "ISBN 9790000000001"},
      {"9780000000002", "9780000000002", "ISBN 9780000000002"},
      // Refused: the check digit named as it should be.
      {"978-0-306-40615-0", nullptr, "ISBN «978-0-306-40615-0»: el dígito de control debe ser 7, no 0"},
      {"0-306-40615-3", nullptr, "ISBN «0-306-40615-3»: el dígito de control debe ser 2, no 3"},
      {"0804429571", nullptr, "ISBN «0804429571»: el dígito de control debe ser X, no 1"},
      {"0306406152X", nullptr, "ISBN «0306406152X»: tiene 11 cifras; un ISBN tiene 13 (o 10)"},
      {"978030640615", nullptr, "ISBN «978030640615»: tiene 12 cifras; un ISBN tiene 13 (o 10)"},
      {"", nullptr, "ISBN «»: tiene 0 cifras; un ISBN tiene 13 (o 10)"},
      {"ISBN", nullptr, "ISBN «ISBN»: tiene 0 cifras; un ISBN tiene 13 (o 10)"},
      {"97803064O6157", nullptr, "ISBN «97803064O6157»: no es una cifra: «O»"},
      {"978030640615X", nullptr, "ISBN «978030640615X»: no es una cifra: «X»"},
      {"03064X6152", nullptr, "ISBN «03064X6152»: no es una cifra: «X»"},
      {"978-0-306-40615-7ñ", nullptr, "ISBN «978-0-306-40615-7ñ»: no es una cifra: «ñ»"},
      {"978\xff", nullptr, "ISBN «978\xef\xbf\xbd»: no es una cifra: «\xef\xbf\xbd»"},
      {"isbn 9780306406157", nullptr, "ISBN «isbn 9780306406157»: no es una cifra: «i»"},
      {"9770306406157", nullptr, "ISBN «9770306406157»: un ISBN de 13 cifras empieza por 978 o 979"},
      {"ISBN-10: 9780306406157", nullptr, "ISBN «ISBN-10: 9780306406157»: es un ISBN-10 pero tiene 13 cifras"},
      {"ISBN-13: 0306406152", nullptr, "ISBN «ISBN-13: 0306406152»: es un ISBN-13 pero tiene 10 cifras"},
  };
  for (const CasoIsbn& c : casos) {
    SCOPED_TRACE(c.texto);
    Resultado<Isbn> r = LeerIsbn(c.texto);
    if (c.ean) {
      ASSERT_TRUE(r) << r.fallo().texto;
      EXPECT_EQ(r->ean, c.ean);
      EXPECT_EQ(r->rotulo, c.salida);
    } else {
      ASSERT_FALSE(r) << r->ean;
      EXPECT_EQ(r.fallo().texto, c.salida);
    }
  }
}

// The check digits against a plain count over every place: no other single
// wrong digit passes.
TEST(Isbn, UnaCifraCambiadaSiempreFalla) {
  const std::string bueno = "9788437604947";
  for (size_t i = 3; i < 13; ++i)
    for (char d = '0'; d <= '9'; ++d) {
      if (d == bueno[i]) continue;
      std::string malo = bueno;
      malo[i] = d;
      EXPECT_FALSE(LeerIsbn(malo)) << malo;
    }
  const std::string diez = "843760494X";
  ASSERT_TRUE(LeerIsbn(bueno));
  ASSERT_TRUE(LeerIsbn(diez));
  for (size_t i = 0; i < 10; ++i)
    for (char d : std::string("0123456789X")) {
      if (d == diez[i] || (d == 'X' && i != 9)) continue;
      std::string malo = diez;
      malo[i] = d;
      EXPECT_FALSE(LeerIsbn(malo)) << malo;
    }
}

struct CasoLomo {
  DatosLomo datos;
  double mm;  // < 0: refused
  int px;
  std::string salida;  // the warning, or the failure's text
};

TEST(Lomo, AnchoAvisosYFallos) {
  const CasoLomo casos[] = {
      {{300, Papel::blanco, {}, {}}, 17.16, 203, ""},
      {{300, Papel::crema, {}, {}}, 19.05, 225, ""},
      {{24, Papel::blanco, {}, {}}, 1.3728, 16, ""},
      {{2000, Papel::blanco, {}, {}}, 114.4, 1351, "aviso: un lomo de 114,4 mm es muy grueso (más de 80 mm)"},
      // A leaf is two pages.
      {{200, {}, 100.0, {}}, 10, 118, ""},
      {{301, {}, 90.0, {}}, 13.545, 160, ""},
      // The printer's figure wins over the count.
      {{300, Papel::blanco, {}, 12.5}, 12.5, 148, ""},
      {{{}, {}, {}, 80.0}, 80, 945, ""},
      {{{}, {}, {}, 80.01}, 80.01, 945, "aviso: un lomo de 80,01 mm es muy grueso (más de 80 mm)"},
      {{{}, {}, {}, 0.05}, 0.05, 1, ""},
      {{23, Papel::crema, {}, {}}, 1.4605, 17,
       "aviso: un libro de 23 páginas es muy fino: las imprentas piden al menos 24"},
      {{1, Papel::crema, {}, {}}, 0.0635, 1, "aviso: un libro de 1 página es muy fino: las imprentas piden al menos 24"},
      {{0, Papel::blanco, {}, {}}, -1, 0, "un libro de 0 páginas no se puede imprimir (de 1 a 2000)"},
      {{2001, Papel::blanco, {}, {}}, -1, 0, "un libro de 2001 páginas no se puede imprimir (de 1 a 2000)"},
      {{100000, {}, {}, 10.0}, -1, 0, "un libro de 100000 páginas no se puede imprimir (de 1 a 2000)"},
      {{{}, {}, {}, 0.0}, -1, 0, "un lomo de 0 mm no vale"},
      {{{}, {}, {}, 200.5}, -1, 0, "un lomo de 200,5 mm es demasiado grueso (a lo sumo 200 mm)"},
      {{2000, {}, 300.0, {}}, -1, 0, "un lomo de 300 mm es demasiado grueso (a lo sumo 200 mm)"},
  };
  for (const CasoLomo& c : casos) {
    SCOPED_TRACE(c.mm);
    SCOPED_TRACE(c.salida);
    Resultado<Lomo> r = CalcularLomo(c.datos);
    if (c.mm < 0) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.fallo().texto, c.salida);
      continue;
    }
    ASSERT_TRUE(r) << r.fallo().texto;
    EXPECT_NEAR(r->mm, c.mm, 1e-9);
    EXPECT_EQ(r->px, c.px);
    // Within half a pixel of its millimetres, but where one pixel is the least.
    if (c.px > 1) {
      EXPECT_LE(std::abs(r->px - r->mm * 300 / 25.4), 0.5);
    }
    ASSERT_EQ(r->avisos.size(), c.salida.empty() ? 0u : 1u);
    if (!c.salida.empty()) {
      EXPECT_EQ(r->avisos[0], c.salida);
    }
  }
}

struct CasoContra {
  std::string bytes;
  std::vector<std::string> parrafos;
  const char* fallo;  // nullptr: read
};

TEST(Contracubierta, ParrafosYFallos) {
  const std::string ruta = "./contracubierta.txt";
  const CasoContra casos[] = {
      {"", {}, nullptr},
      {"\n  \n\t\n", {}, nullptr},
      {"Uno.", {"Uno."}, nullptr},
      // A single line feed inside a paragraph is a space; blank lines split them.
      {"Una línea\ny otra.\n\nSegundo\n", {"Una línea y otra.", "Segundo"}, nullptr},
      {"\n\n  Con blancos   \n   al principio \n \n\n\nY más  ", {"Con blancos al principio", "Y más"}, nullptr},
      // The byte-order mark and the carriage returns of CR LF go; a line of
      // no-break spaces alone is blank.
      {"\xEF\xBB\xBFPrimero\r\nsigue\r\n\xC2\xA0\r\nFin\r\n", {"Primero sigue", "Fin"}, nullptr},
      {"Uno\n\xE2\x80\x83\nDos", {"Uno", "Dos"}, nullptr},
      {"bien\nbien\n\xC3\x28mal\n", {}, "./contracubierta.txt: no es texto UTF-8 (línea 3)"},
      {"\xFF", {}, "./contracubierta.txt: no es texto UTF-8 (línea 1)"},
      {"\xED\xA0\x80", {}, "./contracubierta.txt: no es texto UTF-8 (línea 1)"},
      {std::string(65537, 'a'), {}, "./contracubierta.txt: demasiado largo para la contracubierta: 65537 bytes (a lo sumo 65536)"},
  };
  for (const CasoContra& c : casos) {
    SCOPED_TRACE(c.bytes.substr(0, 40));
    Resultado<std::vector<std::string>> r = ParrafosContracubierta(c.bytes, ruta);
    if (c.fallo) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.fallo().texto, c.fallo);
    } else {
      ASSERT_TRUE(r) << r.fallo().texto;
      EXPECT_EQ(*r, c.parrafos);
    }
  }
  EXPECT_TRUE(ParrafosContracubierta(std::string(65536, 'a'), ruta));
}

}  // namespace
