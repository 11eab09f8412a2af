// The texts set to fit and to be read (--ajustar) and a house colour
// (--color #RRGGBB), run as a user runs brenilla-revisar: the review of the
// cover as it would be made, and the cover itself (--con-portada).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/contraste.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"

using nlohmann::json;

namespace {

Ejecucion Revisar(const std::string& carpeta, std::vector<std::string> args, const std::string& entrada) {
  OpcionesEjecucion op;
  op.programa = BRENILLA_REVISAR_EXE;
  op.argumentos = std::move(args);
  return Ejecutar(carpeta, entrada, op);
}

std::vector<json> DeClase(const json& j, const std::string& clase) {
  std::vector<json> r;
  for (const json& f : j)
    if (f.at("clase") == clase) r.push_back(f);
  return r;
}

std::set<std::string> Clases(const json& j) {
  std::set<std::string> r;
  for (const json& f : j) r.insert(f.at("clase").get<std::string>());
  return r;
}

// What the user cannot leave as it is: a text cut, over another, out of its
// room or unreadable.
const std::set<std::string> kTextoMal = {
    "editorial_choca_autor",    "editorial_fuera_pagina",   "autor_fuera_pagina",  "titulo_fuera_banda",
    "subtitulo_bajo_barra",     "subtitulo_fuera_pagina",   "subtitulo_en_banda",  "titulo_contraste_bajo",
    "subtitulo_contraste_bajo", "editorial_contraste_bajo", "autor_contraste_bajo"};

std::string Texto(const std::string& ruta) {
  const std::vector<uint8_t> b = LeerBytes(ruta);
  return std::string(b.begin(), b.end());
}

struct CasoCatalogo {
  const char* nombre;
  const char *titulo, *subtitulo, *autor, *editorial, *color;
  std::vector<std::string> opciones;  // besides --ajustar
  std::vector<std::string> sinAjustar;  // what the review warns of without --ajustar
};

// The theme colour the row asks for: its --color, else its answer's.
Color TemaCaso(const CasoCatalogo& k) {
  for (size_t i = 0; i + 1 < k.opciones.size(); ++i)
    if (k.opciones[i] == "--color") return *LeerColorCasa(k.opciones[i + 1]);
  return ElegirColorTema(k.color);
}

class Catalogo : public ::testing::TestWithParam<CasoCatalogo> {};

// Each row is warned of as it is, and with --ajustar it reads and fits: no
// warning of a text, the foot's ink inside the page and apart, the sizes
// told, and the cover made as the review saw it.
TEST_P(Catalogo, ConAjustarNadaSeCortaNiSeLeeMal) {
  const CasoCatalogo& k = GetParam();
  CarpetaPortada c;
  const std::string entrada = LineasRespuestas(k.titulo, k.subtitulo, k.autor, k.editorial, k.color);
  std::vector<std::string> sin = k.opciones;
  sin.push_back("--json");
  const json antes = json::parse(Revisar(c.ruta(), sin, entrada).salida);
  for (const std::string& clase : k.sinAjustar) EXPECT_EQ(Clases(antes).count(clase), 1u) << clase;
  EXPECT_TRUE(DeClase(antes, "textos_ajustados").empty());

  std::vector<std::string> con = k.opciones;
  con.push_back("--ajustar");
  con.push_back("--con-portada");
  const Ejecucion e = Revisar(c.ruta(), con, entrada);
  ASSERT_EQ(e.estado, 0) << e.errores;
  const json j = json::parse(Texto(c / "revision.json"));
  for (const std::string& clase : Clases(j)) EXPECT_EQ(kTextoMal.count(clase), 0u) << clase << "\n" << j.dump(1);

  const json pie = DeClase(j, "pie_lineas").at(0);
  EXPECT_LE(pie.at("editorial_fin").get<double>(), pie.at("autor_inicio").get<double>());
  EXPECT_LE(pie.at("autor_fin").get<double>(), 2480);
  const json a = DeClase(j, "textos_ajustados").at(0);
  for (const char* t : {"titulo", "subtitulo", "editorial", "autor"}) {
    const int tam = a.at("tamanos").at(t).get<int>();
    const int propio = std::string(t) == "titulo" ? 135 : std::string(t) == "editorial" ? 100 : 72;
    EXPECT_LE(tam, propio) << t;
    EXPECT_GE(tam * 100, propio * 60) << t;
  }

  // The cover is the one the review measured: its band in the theme colour,
  // and no ink of the foot in the last columns.
  const PngLeido p = LeerPngFichero(c / "brenilla.png");
  ASSERT_TRUE(p.valido) << p.error;
  const Color tema = TemaCaso(k);
  EXPECT_EQ(p.En(5, 205), tema);
  EXPECT_EQ(p.En(2475, 1115), tema);
  EXPECT_EQ(p.En(1240, 5), tema);  // the top bar
  for (uint32_t y = 3250; y < 3488; ++y) EXPECT_EQ(p.En(2479, y), colorBlanco) << y;
}

const char* const kQuijote =
    "En un lugar de la Mancha, de cuyo nombre no quiero acordarme, no ha mucho tiempo que vivía un hidalgo de los "
    "de lanza en astillero, adarga antigua, rocín flaco y galgo corredor, y una olla de algo más vaca que carnero";

INSTANTIATE_TEST_SUITE_P(
    Tabla, Catalogo,
    ::testing::Values(
        CasoCatalogo{"AutorLargo", "La vida es sueño", "Comedia", "Pedro Calderón de la Barca", "Cátedra", "A", {},
                     {"autor_fuera_pagina"}},
        CasoCatalogo{"AutorAlBorde", "La Regenta", "Novela", "Leopoldo Alas «Clarín»", "Alianza", "V", {},
                     {"autor_fuera_pagina"}},
        CasoCatalogo{"EditorialSobreElAutor", "Rimas", "Poesía", "Bécquer",
                     "Editorial Castalia y Biblioteca Nueva de Clásicos", "N", {}, {"editorial_choca_autor"}},
        CasoCatalogo{"ColorDeCasa", "Luces de bohemia", "Esperpento", "Ramón María del Valle-Inclán",
                     "Espasa Calpe", "R", {"--color", "#7a1F5c"}, {"autor_fuera_pagina"}},
        CasoCatalogo{"BandaAmarilla", "Fortunata y Jacinta", "Dos historias de casadas", "Benito Pérez Galdós",
                     "Austral", "M", {}, {"titulo_contraste_bajo", "editorial_contraste_bajo"}},
        CasoCatalogo{"TituloYSubtituloLargos", kQuijote,
                     "Edición anotada con las novelas ejemplares, el viaje del Parnaso y los entremeses de Miguel de "
                     "Cervantes",
                     "Cervantes", "Castalia", "A", {}, {"titulo_fuera_banda", "subtitulo_bajo_barra"}}),
    [](const ::testing::TestParamInfo<CasoCatalogo>& i) { return std::string(i.param.nombre); });

// The yellow band's white title reads at 1.4:1; with --ajustar it is opaque
// black, at 4.5:1 or better on the band, as the cover's own pixels show.
TEST(Ajustar, LaBandaAmarillaLlevaElTituloEnNegro) {
  CarpetaPortada c;
  const std::string entrada = LineasRespuestas("Fortunata y Jacinta", "", "Galdós", "Austral", "M");
  ASSERT_EQ(Revisar(c.ruta(), {"--ajustar", "--con-portada"}, entrada).estado, 0);
  const json j = json::parse(Texto(c / "revision.json"));
  const json a = DeClase(j, "textos_ajustados").at(0);
  EXPECT_EQ(a.at("colores").at("titulo"), "#000000");
  EXPECT_NE(a.at("mensaje").get<std::string>().find("el título en negro opaco"), std::string::npos) << a.dump();
  const json contraste = DeClase(j, "contraste").at(0);
  for (const json& t : contraste.at("textos"))
    if (t.at("texto") == "titulo") {
      EXPECT_GE(t.at("contraste").get<double>(), 4.5);
    }
  const PngLeido p = LeerPngFichero(c / "brenilla.png");
  ASSERT_TRUE(p.valido) << p.error;
  size_t negros = 0, otros = 0;
  for (uint32_t y = 200; y < 1120; ++y)
    for (uint32_t x = 0; x < 2480; ++x) {
      const Color px = p.En(x, y);
      if (px == colorNegro) ++negros;
      else if (px != colorAmarillo) ++otros;  // the glyphs' antialiased edges
    }
  EXPECT_GT(negros, 10000u);
  EXPECT_LT(otros, negros);
  EXPECT_GE(Wcag(colorNegro, colorAmarillo), 4.5);
}

// An author that fits at no size down to 60 % keeps its own and is cut as
// ever; the warning says the size it would need.
TEST(Ajustar, ElAutorQueNoCabeNiAlSesentaDiceCuantoNecesita) {
  CarpetaPortada c;
  const std::string entrada =
      LineasRespuestas("Divinas palabras", "", "Ramón María del Valle-Inclán y de la Peña Montenegro", "Faro", "A");
  const json j = json::parse(Revisar(c.ruta(), {"--json", "--ajustar"}, entrada).salida);
  const json f = DeClase(j, "autor_fuera_pagina").at(0);
  const std::string m = f.at("mensaje");
  EXPECT_NE(m.find("; cabría a 29 px (con --ajustar no baja de 44 px, el 60 % de 72 px)"), std::string::npos) << m;
  EXPECT_EQ(DeClase(j, "textos_ajustados").at(0).at("tamanos").at("autor"), 72);
  // Without --ajustar the warning is today's.
  const json sin = json::parse(Revisar(c.ruta(), {"--json"}, entrada).salida);
  EXPECT_EQ(DeClase(sin, "autor_fuera_pagina").at(0).at("mensaje").get<std::string>().find("cabría"),
            std::string::npos);
}

// Texts that fit and read change nothing: the cover is brenilla's own.
TEST(Ajustar, LoQueYaCabeYSeLeeQuedaComoEsta) {
  CarpetaPortada c;
  const std::string entrada = LineasRespuestas("Niebla", "Nivola", "Unamuno", "Faro", "A");
  ASSERT_EQ(Ejecutar(c.ruta(), entrada).estado, 0);
  const std::vector<uint8_t> brenilla = LeerBytes(c / "brenilla.png");
  ASSERT_EQ(Revisar(c.ruta(), {"--ajustar", "--con-portada"}, entrada).estado, 0);
  EXPECT_TRUE(LeerBytes(c / "brenilla.png") == brenilla);
  const json a = DeClase(json::parse(Texto(c / "revision.json")), "textos_ajustados").at(0);
  EXPECT_EQ(a.at("mensaje"), "con --ajustar, cada texto va a su tamaño");
  EXPECT_TRUE(a.at("colores").empty());
}

// --color takes the theme's place whatever the fifth answer; the answer's
// own rule is kept without it.
TEST(ColorCasa, LaBandaYLasBarrasLoToman) {
  CarpetaPortada c;
  const std::string entrada = LineasRespuestas("Niebla", "", "Unamuno", "Faro", "#7A1F5C");
  ASSERT_EQ(Revisar(c.ruta(), {"--con-portada"}, entrada).estado, 0);
  EXPECT_EQ(LeerPngFichero(c / "brenilla.png").En(5, 205), colorAzul);  // an answer is never a house colour
  ASSERT_EQ(Revisar(c.ruta(), {"--con-portada", "--color", "#7A1F5C"}, entrada).estado, 0);
  const PngLeido p = LeerPngFichero(c / "brenilla.png");
  const Color casa{0x7A, 0x1F, 0x5C, 255};
  for (auto [x, y] : {std::pair{0u, 200u}, {2479u, 1119u}, {60u, 0u}, {2419u, 3507u}}) EXPECT_EQ(p.En(x, y), casa);
  const json j = json::parse(Texto(c / "revision.json"));
  EXPECT_EQ(DeClase(j, "color").at(0).at("mensaje"), "la portada será #7A1F5C (122, 31, 92), el de --color");
  EXPECT_TRUE(DeClase(j, "color_no_reconocido").empty());
}

TEST(ColorCasa, LoQueNoEsRRGGBBEsMalUso) {
  CarpetaPortada c;
  const std::string entrada = LineasRespuestas("Niebla", "", "Unamuno", "Faro", "A");
  for (const char* mal : {"azul", "#7A1F5", "#7A1F5C0", "7A1F5C", "#7A1F5G", "#0x1F5C", " #7A1F5C"}) {
    const Ejecucion e = Revisar(c.ruta(), {"--color", mal}, entrada);
    EXPECT_EQ(e.estado, 64) << mal;
    EXPECT_EQ(e.errores.rfind(std::string("brenilla-revisar: --color no es un color #RRGGBB: ") + mal + "\nuso: ", 0), 0u)
        << e.errores;
  }
  const Ejecucion falta = Revisar(c.ruta(), {"--color"}, entrada);
  EXPECT_EQ(falta.estado, 64);
  EXPECT_EQ(falta.errores.rfind("brenilla-revisar: a --color le falta su valor\n", 0), 0u) << falta.errores;
}

// The parser alone: a number sign and six hexadecimal digits, either case,
// and nothing else (no sign, no "0x", no blank a number reader would skip).
TEST(ColorCasa, SoloSeisCifrasHexadecimales) {
  EXPECT_EQ(LeerColorCasa("#3c5C99"), (Color{60, 92, 153, 255}));
  EXPECT_EQ(LeerColorCasa("#000000"), colorNegro);
  EXPECT_EQ(LeerColorCasa("#FFFFFF"), colorBlanco);
  for (const char* mal : {"", "#", "#FFF", "#+12345", "#-12345", "# 12345", "#12345 ", "#1234567", "##12345",
                          "#12345g", "#1234\x00F"})
    EXPECT_FALSE(LeerColorCasa(mal).has_value()) << mal;
  EXPECT_FALSE(LeerColorCasa(std::string_view("#12345\0", 7)).has_value());
  EXPECT_EQ(TextoColorCasa(Color{0x7a, 0x1f, 0x05, 255}), "#7A1F05");
}

}  // namespace
