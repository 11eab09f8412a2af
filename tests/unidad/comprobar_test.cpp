// The review's checks on cover reports made by hand: no fonts, no pictures,
// no processes. Each case starts from a clean cover's report (a one-line
// title in the band, a one-line subtitle, the foot, a 1200 × 1100 picture), changes
// what it is about, and checks the warnings and errors found, in order, and
// their numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "revisar/comprobar.h"
#include "revisar/revision.h"
#include "revisar/texto_es.h"

namespace {

// Builds a drawn line's report without fonts. The pen width `ancho` and the ink box `tinta` are
// given apart, because the checks use both: overflow is reckoned from the width, nearness to an
// edge from the ink.
InformeLinea Linea(std::string texto, double x, int base, double ancho, Color color, Caja tinta) {
  InformeLinea l;
  l.texto = std::move(texto);
  l.plumaX = x;
  l.plumaY = base;
  l.base = base;
  l.ancho = ancho;
  l.color = color;
  // An empty box, passed as {}, means that the line left no ink, as with an empty subtitle line or
  // author.
  l.hayTinta = !tinta.vacia();
  // The box is half open: x1 and y1 are one past the last inked pixel, so ink with x1 = 2480 on a
  // page 2480 wide is at distance 0 from the right edge.
  l.x0 = static_cast<int>(tinta.x0), l.y0 = static_cast<int>(tinta.y0);
  l.x1 = static_cast<int>(tinta.x1), l.y1 = static_cast<int>(tinta.y1);
  return l;
}

// Builds a block's report from its lines. The lines keep the positions given to them: nothing here
// ties their baselines to `arriba` or `paso`, so a case can put them anywhere.
InformeBloque Bloque(double arriba, double altoLinea, std::vector<InformeLinea> lineas) {
  InformeBloque b;
  b.x0 = margenBloque;
  b.arriba = arriba;
  b.altoLinea = altoLinea;
  b.paso = altoLinea * interlineado;
  // With the page 2480 px wide and margins of 150, the box is 2180 px; the overflow expected for a
  // line that is too wide is counted from this.
  b.ancho = pagAncho - 2 * margenBloque;
  // The count and the copy of the last line are taken before `lineas` is moved into the block,
  // since the moved-from vector can no longer be relied on. An empty block leaves `ultima` at its
  // default.
  b.n = lineas.size();
  if (!lineas.empty()) b.ultima = lineas.back();
  b.lineas = std::move(lineas);
  return b;
}

// What a clean cover reports.
struct Caso {
  // Also the suffix of the test's name, so it must be unique among the cases and hold only
  // letters, digits and underscores.
  const char* nombre;
  // Gets the clean report, the steps done and the answers by reference and alters them in place,
  // before the checks run.
  std::function<void(InformePortada&, PasosHechos&, Respuestas&)> cambiar;
  std::vector<std::string> clases;  // the warnings and errors, in the order found
  // Looks at the final JSON, notes included, whereas `clases` leaves the notes out. Null means
  // that the list of kinds is enough.
  std::function<void(const Json&)> comprobar = nullptr;
  // GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
  // raw bytes of the struct.
  friend void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }
};

// The starting point of each case, which must itself give no warning or error: otherwise that kind
// would turn up in the expected list of cases that are about something else.
InformePortada Limpia() {
  InformePortada inf;
  // One line centred in the band, whose rows are 200 to 1119: the middle is 660, and half the
  // line's height is 50.625, so the block starts at 609.375.
  inf.titulo = Bloque(609.375, 101.25, {Linea("Un título", 150, 711, 560, colorTextoTitulo, {152, 620, 708, 711})});
  inf.resumen = Bloque(26, 54, {Linea("Sub", 150, 80, 120, colorTextoResumen, {152, 40, 268, 80})});
  // The publisher's ink ends at x = 440 and the author's begins at 1652, so the two are far from
  // touching; cases that make them collide widen the publisher.
  inf.editorial = Linea("Faro", editorialX, basePie, 300, colorAzul, {140, 3300, 440, 3390});
  inf.autor = Linea("Ana Gil", autorX, basePie, 400, colorAzul, {1652, 3320, 2052, 3380});
  inf.imagen.ancho = inf.imagen.alto = 2;
  inf.imagen.formato = "PNG";
  inf.imagen.x0 = imagenX, inf.imagen.y0 = imagenY;
  inf.imagen.vx0 = imagenX, inf.imagen.vy0 = imagenY, inf.imagen.vx1 = imagenX + 2, inf.imagen.vy1 = imagenY + 2;
  // A picture of 1200 × 1100 is no note of its own; each case that is about
  // the picture sets its own.
  inf.imagen.ancho = 1200, inf.imagen.alto = 1100;
  // The visible box ends where the picture does, so nothing is cut off. A case that enlarges the
  // picture has to set this box too, as nothing recomputes it.
  inf.imagen.vx1 = imagenX + 1200, inf.imagen.vy1 = imagenY + 1100;
  return inf;
}

// The page under the texts: white, the blue band.
const Lienzo& Fondo() {
  // Built on first use and then shared by the cases; being const, it cannot carry one case's
  // changes into the next.
  static const Lienzo l = [] {
    Lienzo p = std::move(*NuevoLienzo(pagAncho, pagAlto));
    RellenarRectangulo(p, colorBlanco, 0, 0, pagAncho, pagAlto);
    // Painted after the white, which covers the whole page and would otherwise hide the band.
    RellenarRectangulo(p, colorAzul, 0, arribaBanda, pagAncho, AltoAreaTitulo);
    return p;
  }();
  return l;
}

// Returns a copy of the finding number `cual`, from 0, among those of kind `clase`. The counter
// only advances on findings of that kind, because && skips the increment for the others.
Json De(const Json& j, const std::string& clase, size_t cual = 0) {
  size_t visto = 0;
  for (const Json& h : j)
    if (h.at("clase") == clase && visto++ == cual) return h;
  // This marks the test as failed but does not stop it, so a value must still be returned.
  ADD_FAILURE() << "no " << clase;
  return Json::object();
}

// Each entry gives a name, the change to the clean cover, the kinds of warning and error expected
// in the order found, and a check of the numbers in the JSON.
std::vector<Caso> Casos() {
  return {
      {"Limpia", [](InformePortada&, PasosHechos&, Respuestas&) {}, {},
       [](const Json& j) {
         EXPECT_EQ(De(j, "titulo_lineas").at("arriba"), 609);
         // Rows in the report are inclusive: the line ends at 711, exclusive, so its last row is
         // 710.
         EXPECT_EQ(De(j, "titulo_lineas").at("abajo"), 710);
         EXPECT_EQ(De(j, "imagen").at("ancho"), 1200);
         EXPECT_EQ(De(j, "impresion").at("ppp"), 300);
       }},
      {"TituloFueraDeLaBanda",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         // The lines are placed by hand: the first crosses the band's top at 200, the second lies
         // inside, the third is wholly below the band's last row, 1119.
         inf.titulo = Bloque(150.5, 100, {Linea("a", 150, 250, 50, colorTextoTitulo, {150, 170, 200, 250}),
                                          Linea("b", 150, 700, 50, colorTextoTitulo, {150, 620, 200, 700}),
                                          Linea("c", 150, 1200, 50, colorTextoTitulo, {150, 1120, 200, 1200})});
       },
       {"titulo_fuera_banda", "titulo_contraste_bajo"},
       [](const Json& j) {
         const Json f = De(j, "titulo_fuera_banda");
         EXPECT_EQ(f.at("arriba"), 150);
         EXPECT_EQ(f.at("abajo"), 1199);
         // Measured from the block's top, 150.5 cut to 150, and not from the first line's ink at
         // 170: 200 - 150 = 50.
         EXPECT_EQ(f.at("sobra_arriba"), 50);
         // The last row is 1199 and the band's last is 1119, which leaves 80.
         EXPECT_EQ(f.at("sobra_abajo"), 80);
         // Lines are numbered from 1 in the findings, unlike the vector's indexes.
         EXPECT_EQ(f.at("lineas_fuera"), Json::array({1, 3}));
         EXPECT_NE(f.at("mensaje").get<std::string>().find("(filas 200–1119)"), std::string::npos);
         // The first line's ink straddles the band's top, the third lies on
         // the white page under it: white on white at their worst decile.
         EXPECT_EQ(De(j, "titulo_contraste_bajo").at("fondo"), "la banda y la página blanca");
         EXPECT_EQ(De(j, "titulo_contraste_bajo").at("lineas"), Json::array({1, 3}));
       }},
      {"LineaMasAnchaQueSuCaja",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         inf.titulo = Bloque(609.375, 101.25, {Linea("AAAA", 150, 711, 2500, colorTextoTitulo, {150, 620, 2480, 711})});
       },
       {"titulo_linea_ancha", "texto_cerca_borde"},
       [](const Json& j) {
         const Json f = De(j, "titulo_linea_ancha");
         // The width 2500 less the box of 2180 gives 320.
         EXPECT_EQ(f.at("exceso"), 320);
         // The pen starts at 150 and ends at 2650, 170 past the page's width of 2480. This follows
         // the width, as the ink given here stops exactly at the edge.
         EXPECT_EQ(f.at("cortado"), 170);
         const Json b = De(j, "texto_cerca_borde").at("textos");
         EXPECT_EQ(b, Json::parse(R"([{"texto":"titulo","linea":1,"borde":"derecho","distancia":0}])"));
       }},
      {"LineaVacia",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         inf.resumen = Bloque(26, 54, {Linea("", 150, 80, 0, colorTextoResumen, {}),
                                       Linea("Sub", 150, 161, 120, colorTextoResumen, {152, 121, 268, 161})});
       },
       {"subtitulo_linea_vacia"},
       [](const Json& j) { EXPECT_EQ(De(j, "subtitulo_linea_vacia").at("lineas"), Json::array({1})); }},
      {"SubtituloFueraDeSuHueco",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         // The first line is wholly above the page, the second crosses its top edge, and the
         // third, with ink in rows 190 to 229, crosses into the band at 200.
         inf.resumen = Bloque(-70, 54, {Linea("uno", 150, -20, 120, colorTextoResumen, {152, -60, 268, -20}),
                                        Linea("dos", 150, 15, 120, colorTextoResumen, {152, -5, 268, 15}),
                                        Linea("tres", 150, 230, 120, colorTextoResumen, {152, 190, 268, 230})});
       },
       {"subtitulo_bajo_barra", "subtitulo_fuera_pagina", "subtitulo_en_banda", "subtitulo_contraste_bajo",
        "texto_cerca_borde"},
       [](const Json& j) {
         // Only the second line has ink in rows 0 to 19; the first ends above row 0, so it is off
         // the page but not under the bar.
         EXPECT_EQ(De(j, "subtitulo_bajo_barra").at("lineas"), Json::array({2}));
         EXPECT_EQ(De(j, "subtitulo_fuera_pagina").at("lineas"), Json::array({1, 2}));
         EXPECT_EQ(De(j, "subtitulo_en_banda").at("lineas"), Json::array({3}));
         EXPECT_NE(De(j, "subtitulo_bajo_barra").at("mensaje").get<std::string>().find(
                       "(filas 0–19, columnas 60–2419)"),
                   std::string::npos);
         EXPECT_EQ(De(j, "subtitulo_contraste_bajo").at("fondo"), "la banda y la página blanca");
       }},
      {"PieQueChocaYSeSale",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         inf.editorial = Linea("Editorial", editorialX, basePie, 1600, colorAzul, {140, 3300, 1740, 3390});
         inf.autor = Linea("Autor", autorX, basePie, 900, colorAzul, {1652, 3320, 2470, 3495});
       },
       {"editorial_choca_autor", "autor_fuera_pagina", "pie_bajo_barra", "texto_cerca_borde"},
       [](const Json& j) {
         // The publisher ends at 140 + 1600 = 1740, which is 88 past the author's start at 1652.
         EXPECT_EQ(De(j, "editorial_choca_autor").at("solape"), 88);
         // The author ends at 1652 + 900 = 2552, 72 beyond the page's 2480.
         EXPECT_EQ(De(j, "autor_fuera_pagina").at("cortado"), 72);
         // The advice gives the room: left of the author, and from the author to the edge.
         EXPECT_EQ(De(j, "editorial_choca_autor").at("sitio"), 1512);
         EXPECT_NE(De(j, "editorial_choca_autor").at("mensaje").get<std::string>().find(
                       "acorte la editorial a 1512 px como mucho (de x = 140 a x = 1652)"),
                   std::string::npos);
         EXPECT_EQ(De(j, "autor_fuera_pagina").at("sitio"), 828);
         EXPECT_NE(De(j, "autor_fuera_pagina").at("mensaje").get<std::string>().find(
                       "acorte el autor a 828 px como mucho (de x = 1652 al borde)"),
                   std::string::npos);
         EXPECT_EQ(De(j, "pie_bajo_barra").at("textos"), Json::array({"autor"}));
         EXPECT_EQ(De(j, "texto_cerca_borde").at("textos").size(), 2u);  // right and bottom
       }},
      // A line of the block is quoted whole, past 40 characters, so its break shows.
      {"LineaLargaCitadaEntera",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         inf.titulo = Bloque(609.375, 101.25,
                             {Linea("Historia de los caminos reales del norte, tomo", 150, 711, 2100, colorTextoTitulo,
                                    {152, 620, 2250, 711})});
       },
       {},
       [](const Json& j) {
         EXPECT_NE(De(j, "titulo_lineas").at("mensaje").get<std::string>().find(
                       "; 1 «Historia de los caminos reales del norte, tomo» 2100 px"),
                   std::string::npos);
       }},
      // An empty author or publisher is said to be empty, not to run from x to x.
      {"AutorVacio",
       [](InformePortada& inf, PasosHechos&, Respuestas& r) {
         r.autor.clear();
         inf.autor = Linea("", autorX, basePie, 0, colorAzul, {});
       },
       {},
       [](const Json& j) {
         EXPECT_EQ(De(j, "pie_lineas").at("mensaje"),
                   "la editorial va de x = 140 a x = 440 y el autor está vacío, con la línea base en la fila 3378");
       }},
      {"EditorialYAutorVacios",
       [](InformePortada& inf, PasosHechos&, Respuestas& r) {
         r.autor.clear(), r.editorial.clear();
         inf.autor = Linea("", autorX, basePie, 0, colorAzul, {});
         inf.editorial = Linea("", editorialX, basePie, 0, colorAzul, {});
       },
       {},
       [](const Json& j) {
         EXPECT_EQ(De(j, "pie_lineas").at("mensaje"),
                   "la editorial está vacía y el autor está vacío: no se dibuja nada al pie");
       }},
      {"ImagenCortadaYBajoLaBarra",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         inf.imagen.ancho = 3000, inf.imagen.alto = 2600;
         inf.imagen.vx1 = pagAncho, inf.imagen.vy1 = pagAlto;
       },
       {"imagen_cortada"},
       [](const Json& j) {
         // The picture starts at x = 200, so it would end at 3200, and 720 columns fall off the
         // page.
         EXPECT_EQ(De(j, "imagen_cortada").at("columnas"), 720);
         EXPECT_EQ(De(j, "imagen_cortada").at("filas"), 412);
         // This finding and the next are notes: they are looked up in the JSON but are absent from
         // the expected kinds.
         EXPECT_EQ(De(j, "imagen_bajo_barra").at("filas"), 20);
         // The bar spans columns 60 to 2419 and the picture starts at 200, so they share 2420 -
         // 200 = 2220 columns.
         EXPECT_EQ(De(j, "imagen_bajo_barra").at("columnas"), 2220);
         EXPECT_EQ(De(j, "pie_sobre_imagen").at("textos"), Json::array({"editorial", "autor"}));
       }},
      {"GlifoAusente",
       [](InformePortada& inf, PasosHechos&, Respuestas&) {
         CaracterAusente a;
         // The offset counts bytes from 0: in "Mañana" the ñ comes after two one-byte letters.
         a.punto = U'ñ', a.byte = 2, a.sinGlifo = true, a.x0 = 300, a.y0 = 630, a.x1 = 360, a.y1 = 711;
         inf.titulo.lineas[0].texto = "Mañana";
         inf.titulo.lineas[0].ausentes = {a};
       },
       {"glifo_ausente"},
       [](const Json& j) {
         const Json g = De(j, "glifo_ausente");
         EXPECT_EQ(g.at("caracteres"), Json::parse(R"([{"punto":"U+00F1","caracter":"ñ","veces":1}])"));
         EXPECT_EQ(g.at("cajas"), Json::parse("[[300, 630, 360, 711]]"));
       }},
      {"BytesQueNoSonUtf8",
       [](InformePortada& inf, PasosHechos&, Respuestas& r) {
         // 0xC3 opens a two-byte UTF-8 sequence, but the t after it is no continuation byte, so
         // the byte at offset 2 is invalid.
         r.titulo = "Ti\xC3tulo";
         CaracterAusente a;
         a.punto = 0xFFFD, a.byte = 2, a.invalido = true, a.x0 = 300, a.y0 = 630, a.x1 = 360, a.y1 = 711;
         inf.titulo.lineas[0].ausentes = {a};
       },
       {"utf8_invalido"},
       [](const Json& j) {
         EXPECT_EQ(De(j, "utf8_invalido").at("bytes"), Json::array({2}));
         EXPECT_EQ(De(j, "utf8_invalido").at("dibujo"), "U+FFFD");
       }},
      {"ColorDeLaBanda",
       [](InformePortada& inf, PasosHechos&, Respuestas&) { inf.titulo.lineas[0].color = colorAzul; },
       {"titulo_contraste_bajo"},
       [](const Json& j) {
         // A colour against itself has a contrast ratio of 1, the lowest there is.
         EXPECT_EQ(De(j, "titulo_contraste_bajo").at("contraste"), 1);
         EXPECT_EQ(De(j, "titulo_contraste_bajo").at("fondo"), "la banda");
       }},
      {"CercaDelBordeIzquierdo",
       [](InformePortada& inf, PasosHechos&, Respuestas&) { inf.editorial.x0 = 10; },
       {"texto_cerca_borde"},
       [](const Json& j) {
         EXPECT_EQ(De(j, "texto_cerca_borde").at("textos")[0].at("distancia"), 10);
         // At 300 pixels per inch, 3 mm are 3 / 25.4 × 300 = 35.4, given as 35 px.
         EXPECT_NE(De(j, "texto_cerca_borde").at("mensaje").get<std::string>().find("3 mm (35 px)"),
                   std::string::npos);
       }},
      // Steps that did not draw (their font failed) are not looked at.
      {"PasosSinHacer",
       [](InformePortada& inf, PasosHechos& hechos, Respuestas&) {
         // Blue on the blue band, and below an author far wider than the page: both would be
         // warned about if their steps counted as done.
         inf.titulo.lineas[0].color = colorAzul;
         inf.autor.ancho = 5000;
         hechos.titulo = hechos.autor = hechos.imagen = false;
       },
       {},
       [](const Json& j) {
         for (const Json& h : j) EXPECT_NE(h.at("clase"), "titulo_lineas");
         for (const Json& h : j) EXPECT_NE(h.at("clase"), "imagen");
       }},
  };
}

class Comprobar : public testing::TestWithParam<Caso> {};

// Changes a clean cover, runs the checks on it and compares twice: the kinds straight from the
// list, in the order found, and the numbers from the JSON made after Concluir has sorted the
// findings.
TEST_P(Comprobar, DaLosAvisosYNumerosEsperados) {
  const Caso& c = GetParam();
  InformePortada inf = Limpia();
  PasosHechos hechos{true, true, true, true, true};
  Respuestas r{"Un título", "Sub", "Ana Gil", "Faro", "A"};
  c.cambiar(inf, hechos, r);
  Hallazgos h;
  RevisarDibujo(r, inf, hechos, Fondo(), "./imagen.png", h);
  std::vector<std::string> clases;
  // Notes are left out, since even a clean cover yields several.
  for (const Hallazgo& f : h.lista())
    if (f.gravedad != Gravedad::nota) clases.push_back(f.clase);
  EXPECT_EQ(clases, c.clases);
  const Json j = Json::parse(InformeJson(Concluir(h.lista())));
  if (c.comprobar) c.comprobar(j);
}

INSTANTIATE_TEST_SUITE_P(Casos, Comprobar, testing::ValuesIn(Casos()),
                         [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

// Errors first, then warnings, then notes, each kind keeping its order; the
// first error marked; the status from the worst.
TEST(Concluir, OrdenaNumeraYDaElEstado) {
  Hallazgos h;
  // Added from mildest to worst, so that the order expected below can only come from sorting.
  h.Anadir("color", "nota");
  h.Anadir("imagenes_fallan", "aviso");
  // The same kind as the warning above, but with the flag set it counts as an error.
  h.Anadir("imagenes_fallan", true, "error sin remedio");
  h.Anadir("fuente_no_carga", "error");
  const Revision r = Concluir(h.lista());
  ASSERT_EQ(r.hallazgos.size(), 4u);
  EXPECT_EQ(r.estado, kRevisionSinPortada);
  // Concluir adds the words in brackets to the first error's message; the error was added third
  // but sorts to the front.
  EXPECT_EQ(r.hallazgos[0].mensaje, "error sin remedio (es el primer fallo con que se detendría brenilla)");
  EXPECT_EQ(r.hallazgos[0].campos.at("primero"), true);
  EXPECT_EQ(r.hallazgos[1].clase, "fuente_no_carga");
  EXPECT_EQ(r.hallazgos[1].campos.at("primero"), false);
  EXPECT_EQ(r.hallazgos[2].gravedad, Gravedad::aviso);
  // Findings are numbered from 1 after sorting: the note was added first and ends as number 4.
  EXPECT_EQ(r.hallazgos[3].n, 4);
  // An empty list is no failure and gives the status for notes.
  EXPECT_EQ(Concluir({}).estado, kRevisionNotas);
  Hallazgos avisos;
  avisos.Anadir("imagen_fifo", "aviso");
  EXPECT_EQ(Concluir(avisos.lista()).estado, kRevisionAvisos);
}

// The text report opens with how many findings of each severity there are:
// singular and plural, the severities with none left out.
TEST(Recuento, CuentaCadaGravedadEnSingularOPlural) {
  struct {
    int errores, avisos, notas;
    const char* linea;
  } const casos[] = {{0, 2, 9, "2 avisos, 9 notas"},     {1, 0, 1, "1 error, 1 nota"},
                     {2, 1, 0, "2 errores, 1 aviso"},    {0, 0, 3, "3 notas"},
                     {1, 3, 2, "1 error, 3 avisos, 2 notas"}, {0, 0, 0, "ningún hallazgo"}};
  for (const auto& c : casos) {
    Hallazgos h;
    // Added in the reverse of the order in which the summary names them, so the summary cannot
    // just follow the list.
    for (int i = 0; i < c.notas; ++i) h.Anadir("color", "una nota");
    for (int i = 0; i < c.avisos; ++i) h.Anadir("imagen_fifo", "un aviso");
    for (int i = 0; i < c.errores; ++i) h.Anadir("fuente_no_carga", "un error");
    const Revision r = Concluir(h.lista());
    EXPECT_EQ(Recuento(r), c.linea);
    const std::string texto = InformeTexto(r);
    EXPECT_EQ(texto.substr(0, texto.find('\n')), c.linea);
    // One line for the summary and one for each finding, each ended by a newline: 2 warnings and 9
    // notes make 12.
    EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'), 1 + c.errores + c.avisos + c.notas);
  }
}

}  // namespace

namespace {

// Answers are quoted up to their bound, cut at the end; a block's lines whole
// up to 200 characters, past that with both ends kept, so that where a line
// breaks can always be seen. Control characters and stray bytes are shown,
// each counted as one character.
TEST(Cita, MuestraCadaByteYCortaDondeSeVe) {
  // 307 characters, past the bound of 200: the first 100 and the last 100 stay, and the 107
  // between them, " medio " among them, give way to the ellipsis.
  const std::string larga = std::string(150, 'a') + " medio " + std::string(150, 'z');
  struct {
    // Bounds count characters, not bytes, and a text of exactly the bound stays whole. With an odd
    // bound the end gets the extra one: 5 keeps "ab" and "fgh". In "ñandú\r" cut to 4, the last
    // two are ú and the carriage return, which counts as one though it is shown as two.
    std::string cita, esperada;
  } const casos[] = {
      {Cita("R\r"), "«R\\r»"},
      {Cita("a\tb\x01\xff"), "«a\\tb\\x01\\xFF»"},
      {Cita("abcdef", 3), "«abc…»"},
      {Cita("abc", 3), "«abc»"},
      {Cita("ñañaña", 2), "«ña…»"},
      {CitaLinea("una línea de más de cuarenta caracteres que acaba en «fin»"),
       "«una línea de más de cuarenta caracteres que acaba en «fin»»"},
      {CitaLinea(larga), "«" + std::string(100, 'a') + "…" + std::string(100, 'z') + "»"},
      {CitaLinea("abcdefgh", 5), "«ab…fgh»"},
      {CitaLinea("ñandú\r", 4), "«ña…ú\\r»"},
      {CitaLinea("abcde", 5), "«abcde»"},
  };
  for (const auto& c : casos) EXPECT_EQ(c.cita, c.esperada);
}

}  // namespace
