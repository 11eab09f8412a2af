// Letters whose accent comes apart, as decomposed text has them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "revisar/acentos.h"

namespace {

Json Secuencias(const Respuestas& r, const char* respuesta) {
  Hallazgos h;
  RevisarAcentos(r, h);
  for (const Hallazgo& f : h.lista())
    if (f.campos.at("respuesta") == respuesta) return f.campos.at("secuencias");
  return Json();
}

TEST(Acentos, SeDicenLasLetrasConElAcentoAparte) {
  struct Caso {
    const char* texto;
    const char* esperado;  // the "secuencias" field as JSON; "null" when there is no finding
  } casos[] = {
      {"Martí", "null"},  // composed: nothing to say
      {"Marti\xCC\x81", R"([{"base": "i", "marca": "U+0301", "compuesta": "í", "veces": 1}])"},
      {"Jose\xCC\x81 Marti\xCC\x81 nin\xCC\x83o",
       R"([{"base": "e", "marca": "U+0301", "compuesta": "é", "veces": 1},
           {"base": "i", "marca": "U+0301", "compuesta": "í", "veces": 1},
           {"base": "n", "marca": "U+0303", "compuesta": "ñ", "veces": 1}])"},
      {"a\xCC\x81 a\xCC\x81", R"([{"base": "a", "marca": "U+0301", "compuesta": "á", "veces": 2}])"},
      // Two marks on one letter: each with its letter.
      {"u\xCC\x88\xCC\x81", R"([{"base": "u", "marca": "U+0308", "compuesta": "ü", "veces": 1},
                                {"base": "u", "marca": "U+0301", "compuesta": "ú", "veces": 1}])"},
      // No composed form in the table.
      {"q\xCC\x81", R"([{"base": "q", "marca": "U+0301", "compuesta": "", "veces": 1}])"},
      // A mark with no letter under it (at the start, after a blank, after an
      // invalid byte) is no accent apart.
      {"\xCC\x81" "a \xCC\x81\xFF\xCC\x81", "null"},
      // The range's ends.
      {"x\xCD\xAF" "y\xCC\x80", R"([{"base": "x", "marca": "U+036F", "compuesta": "", "veces": 1},
                                  {"base": "y", "marca": "U+0300", "compuesta": "ỳ", "veces": 1}])"},
      {"x\xCD\xB0", "null"},  // U+0370 is past it
  };
  for (const Caso& c : casos) {
    Respuestas r;
    r.autor = c.texto;
    EXPECT_EQ(Secuencias(r, "autor"), Json::parse(c.esperado)) << c.texto;
  }
}

TEST(Acentos, UnAvisoPorTextoConSuConsejo) {
  Respuestas r;
  r.titulo = "Marti\xCC\x81";
  r.subtitulo = "sin nada";
  r.editorial = "A\xCC\x80 la page";
  Hallazgos h;
  RevisarAcentos(r, h);
  ASSERT_EQ(h.lista().size(), 2u);
  const Hallazgo& t = h.lista()[0];
  EXPECT_EQ(t.clase, "acento_separado");
  EXPECT_EQ(t.gravedad, Gravedad::aviso);
  EXPECT_EQ(t.campos.at("respuesta"), "titulo");
  EXPECT_NE(t.mensaje.find("el título tiene una letra con el acento aparte"), std::string::npos) << t.mensaje;
  EXPECT_NE(t.mensaje.find("«i» + U+0301 (es «í»)"), std::string::npos) << t.mensaje;
  EXPECT_NE(t.mensaje.find("conserva su punto"), std::string::npos) << t.mensaje;
  EXPECT_NE(t.mensaje.find("NFC"), std::string::npos) << t.mensaje;
  const Hallazgo& e = h.lista()[1];
  EXPECT_EQ(e.campos.at("respuesta"), "editorial");
  EXPECT_EQ(e.mensaje.find("punto"), std::string::npos) << e.mensaje;
}

TEST(Acentos, LaComposicionEsLaDeUnicode) {
  EXPECT_EQ(Compuesta(U'i', 0x301), U'í');
  EXPECT_EQ(Compuesta(U'N', 0x303), U'Ñ');
  EXPECT_EQ(Compuesta(U'c', 0x327), U'ç');
  EXPECT_EQ(Compuesta(U'Z', 0x30C), U'Ž');
  EXPECT_EQ(Compuesta(U'I', 0x307), U'İ');
  EXPECT_EQ(Compuesta(U'i', 0x307), 0u);  // "i" has its dot already: no one code point
  EXPECT_EQ(Compuesta(U'q', 0x301), 0u);
  EXPECT_EQ(Compuesta(U'a', 0x305), 0u);
}

}  // namespace
