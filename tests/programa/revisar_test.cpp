// brenilla-revisar as a user meets it: working folders and answers against
// the findings expected, its JSON against its documented shape, every
// failure of brenilla with brenilla's own text, and the preview's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>

#include "apoyo/carpeta.h"
#include "apoyo/contraste.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/fixturas.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/contrato.h"
#include "portada/portada.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const char* const kRevisar = BRENILLA_REVISAR_EXE;

// The names the manual page sets in bold (".B name", ".BR name ,", ".BR a \", \" b"):
// its JSON section names every kind and field so.
const std::set<std::string>& NombresDelManual() {
  static const std::set<std::string> nombres = [] {
    const std::vector<uint8_t> b = LeerBytes(BRENILLA_MANUAL_REVISAR);
    const std::string m(b.begin(), b.end());
    std::set<std::string> r;
    const std::regex palabra("[a-z0-9_]+");
    for (size_t a = 0, z; (z = m.find('\n', a)) != std::string::npos; a = z + 1) {
      const std::string linea = m.substr(a, z - a);
      if (linea.rfind(".B ", 0) != 0 && linea.rfind(".BR ", 0) != 0) continue;
      for (std::sregex_iterator i(linea.begin() + 3, linea.end(), palabra), fin; i != fin; ++i) r.insert(i->str());
    }
    return r;
  }();
  return nombres;
}

std::vector<uint8_t> PngDe(uint32_t w, uint32_t h, Color c = Color{90, 120, 160, 255}) {
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], &c, 4);
  return HacerPng(w, h, rgba);
}

bool EsRoot() { return ::geteuid() == 0; }

// Runs the review (or brenilla) in `carpeta`; with `nadie`, as the user
// "nobody" (only root can), so that permissions bite.
Ejecucion Correr(const std::string& carpeta, const std::string& entrada, std::vector<std::string> args,
                 const char* programa = kRevisar, bool nadie = false) {
  OpcionesEjecucion op;
  op.programa = programa;
  op.argumentos = std::move(args);
  op.sinPrivilegios = nadie;
  return Ejecutar(carpeta, entrada, op);
}

// The JSON report checked against its documented shape and against the text
// report of the same run: an array of objects numbered 1, 2, ... with "clase"
// (lower-case ASCII), "gravedad" (errors, then warnings, then notes),
// "mensaje" (the text line without its number), "resumen" ("con ..." or
// "sin ..."), and the exit status that follows from the severities.
// The count line the text report opens with, from the JSON report's severities.
std::string RecuentoDe(const json& j) {
  std::string r;
  for (auto [g, una, varias] : {std::tuple{"error", "error", "errores"}, std::tuple{"aviso", "aviso", "avisos"},
                                std::tuple{"nota", "nota", "notas"}}) {
    long n = 0;
    for (const json& h : j) n += h.at("gravedad") == g;
    if (n) r += (r.empty() ? "" : ", ") + std::to_string(n) + " " + (n == 1 ? una : varias);
  }
  return r.empty() ? "ningún hallazgo" : r;
}

json Forma(const Ejecucion& conJson, const Ejecucion& comoTexto) {
  json j = json::parse(conJson.salida);  // throws on invalid JSON
  EXPECT_TRUE(j.is_array());
  std::vector<std::string> lineas;
  for (size_t a = 0, b; (b = comoTexto.salida.find('\n', a)) != std::string::npos; a = b + 1)
    lineas.push_back(comoTexto.salida.substr(a, b - a));
  // The text opens with the count of each severity, then one line a finding.
  EXPECT_EQ(lineas.empty() ? "" : lineas[0], RecuentoDe(j));
  if (!lineas.empty()) lineas.erase(lineas.begin());
  EXPECT_EQ(lineas.size(), j.size());
  const std::regex clase("[a-z0-9_]+");
  int rango = 0, estado = 0;
  for (size_t i = 0; i < j.size(); ++i) {
    const json& h = j[i];
    EXPECT_TRUE(h.is_object());
    EXPECT_EQ(h.at("n").get<int>(), static_cast<int>(i + 1));
    EXPECT_TRUE(std::regex_match(h.at("clase").get<std::string>(), clase)) << h.at("clase");
    const std::string g = h.at("gravedad").get<std::string>();
    const int r = g == "error" ? 0 : g == "aviso" ? 1 : g == "nota" ? 2 : -1;
    EXPECT_GE(r, rango) << "out of order: " << h.dump();
    rango = std::max(rango, r);
    if (r == 0) estado = 2;
    if (r == 1 && estado == 0) estado = 1;
    // Every kind and every field is documented.
    EXPECT_TRUE(NombresDelManual().count(h.at("clase").get<std::string>())) << h.at("clase");
    for (const auto& [campo, valor] : h.items())
      EXPECT_TRUE(NombresDelManual().count(campo)) << campo << " of " << h.at("clase");
    const std::string resumen = h.at("resumen").get<std::string>();
    EXPECT_TRUE(resumen.rfind("con ", 0) == 0 || resumen.rfind("sin ", 0) == 0) << resumen;
    if (i < lineas.size()) {
      EXPECT_EQ(lineas[i], std::to_string(i + 1) + ". " + g + ": " + h.at("mensaje").get<std::string>());
    }
  }
  EXPECT_EQ(conJson.estado, estado);
  EXPECT_EQ(comoTexto.estado, estado);
  return j;
}

// The findings of one kind.
std::vector<json> DeClase(const json& j, const std::string& clase) {
  std::vector<json> r;
  for (const json& h : j)
    if (h.at("clase") == clase) r.push_back(h);
  return r;
}

// The kinds of the errors and warnings: the notes every cover gets are
// checked where they matter.
std::vector<std::string> Clases(const json& j) {
  std::vector<std::string> r;
  for (const json& h : j)
    if (h.at("gravedad") != "nota") r.push_back(h.at("clase").get<std::string>());
  return r;
}

// The advance of `s` in Roboto at `tamano`, measured in process.
double Medida(const std::string& s, double tamano) {
  Lienzo l = std::move(*NuevoLienzo(8, 8));
  EXPECT_TRUE(CargarFuente(l, kRoboto, tamano).ok());
  return MedirTexto(l, s);
}

// ---------------------------------------------------------------- the table

struct Caso {
  const char* nombre;
  std::function<void(CarpetaTemporal&)> preparar;  // after the fonts and a 1200 × 1100 white imagen.png
  std::string respuestas;
  int estado;
  std::vector<std::string> clases;  // the kinds of its errors and warnings, in the report's order
  std::function<void(const json&)> comprobar;
  friend void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }
};

const std::string kCorto = LineasRespuestas("Un título", "Sub", "Ana Gil", "Faro", "A");

std::vector<Caso> Casos() {
  const std::string diezLineas = [] {
    std::string t;
    for (int i = 0; i < 10; ++i) t.append(i ? " WWWWWWWWWW" : "WWWWWWWWWW");
    return t;
  }();
  const std::string palabra(34, 'A');  // one word of about 3000 px
  return {
      {"Limpia", nullptr, kCorto, 0,
       {},
       [](const json& j) {
         const json c = DeClase(j, "color")[0];
         EXPECT_EQ(c.at("color"), json({60, 92, 153}));
         const json t = DeClase(j, "titulo_lineas")[0];
         EXPECT_EQ(t.at("n_lineas"), 1);
         EXPECT_EQ(t.at("arriba"), 609);  // 609.375 floored
         EXPECT_EQ(t.at("abajo"), 710);   // baseline 710.625 drawn on row 711
         EXPECT_EQ(t.at("lineas")[0].at("ancho").get<double>(), Medida("Un título", 135));
         EXPECT_EQ(t.at("lineas")[0].at("x").get<double>(), 150);
         const json p = DeClase(j, "pie_lineas")[0];
         EXPECT_EQ(p.at("autor_inicio").get<double>(), 1652);
         const json im = DeClase(j, "imagen")[0];
         EXPECT_EQ(im.at("formato"), "PNG");
         EXPECT_EQ(im.at("ancho"), 1200);
         EXPECT_EQ(im.at("x"), 200);
         EXPECT_EQ(im.at("y"), 1320);
         // White at opacity 230 over the blue band: (236, 239, 245) against (60, 92, 153).
         const json k = DeClase(j, "contraste")[0].at("textos")[0];
         EXPECT_EQ(k.at("texto"), "titulo");
         EXPECT_NEAR(k.at("contraste").get<double>(), Wcag({236, 239, 245, 255}, {60, 92, 153, 255}), 1e-4);
       }},
      {"PortadaAmarilla", nullptr, LineasRespuestas("Un título", "Sub", "Ana Gil", "Faro", "M"), 1,
       {"titulo_contraste_bajo", "editorial_contraste_bajo"},
       [](const json& j) {
         // White at opacity 230 over yellow (223, 217, 26) is (252, 252, 233).
         const json t = DeClase(j, "titulo_contraste_bajo")[0];
         EXPECT_NEAR(t.at("contraste").get<double>(), Wcag({252, 252, 233, 255}, {223, 217, 26, 255}), 1e-4);
         EXPECT_EQ(t.at("minimo").get<double>(), 3);
         EXPECT_EQ(t.at("fondo"), "la banda");
         // The publisher in yellow on white; the author is black on a yellow cover.
         EXPECT_LT(DeClase(j, "editorial_contraste_bajo")[0].at("contraste").get<double>(), 1.5);
         EXPECT_TRUE(DeClase(j, "autor_contraste_bajo").empty());
       }},
      {"TituloDeDiezLineas", nullptr, LineasRespuestas(diezLineas, "Sub", "Ana", "Faro", "A"), 1,
       {"titulo_fuera_banda", "titulo_contraste_bajo", "texto_cerca_borde"},
       [](const json& j) {
         // 10 lines: top −74.0625, last baseline 1394.0625 (drawn on row 1394).
         const json f = DeClase(j, "titulo_fuera_banda")[0];
         EXPECT_EQ(f.at("arriba"), -75);
         EXPECT_EQ(f.at("abajo"), 1393);
         EXPECT_EQ(f.at("sobra_arriba"), 275);
         EXPECT_EQ(f.at("sobra_abajo"), 274);
         EXPECT_EQ(f.at("lineas_fuera"), json({1, 2, 9, 10}));
         EXPECT_NE(f.at("mensaje").get<std::string>().find("75 px fuera de la página"), std::string::npos);
         EXPECT_EQ(DeClase(j, "titulo_lineas")[0].at("n_lineas"), 10);
         // White title lines over the white page: nothing to see.
         const json k = DeClase(j, "titulo_contraste_bajo")[0];
         EXPECT_EQ(k.at("contraste").get<double>(), 1);
         EXPECT_EQ(k.at("fondo"), "la página blanca");
       }},
      {"PalabraDe3000px", nullptr, LineasRespuestas(palabra, "Sub", "Ana", "Faro", "A"), 1,
       {"titulo_linea_ancha", "texto_cerca_borde"},
       [palabra](const json& j) {
         const json f = DeClase(j, "titulo_linea_ancha")[0];
         const double ancho = Medida(palabra, 135);
         EXPECT_GT(ancho, 2900);
         EXPECT_EQ(f.at("ancho").get<double>(), ancho);
         EXPECT_EQ(f.at("exceso").get<double>(), ancho - 2180);
         EXPECT_EQ(f.at("cortado").get<double>(), 150 + ancho - 2480);
         EXPECT_EQ(f.at("linea"), 1);
         EXPECT_EQ(f.at("lineas"), json({1}));
         const json b = DeClase(j, "texto_cerca_borde")[0].at("textos")[0];
         EXPECT_EQ(b.at("borde"), "derecho");
         EXPECT_EQ(b.at("distancia"), 0);
       }},
      {"RespuestasCrLf", nullptr, "Un título\r\nSub\r\nAna\r\nFaro\r\nR\r\n", 1,
       {"retorno_carro", "color_no_reconocido", "glifo_ausente", "glifo_ausente"},
       [](const json& j) {
         const json r = DeClase(j, "retorno_carro")[0];
         EXPECT_EQ(r.at("respuestas"), json({"titulo", "subtitulo", "autor", "editorial", "color"}));
         const json c = DeClase(j, "color_no_reconocido")[0];
         EXPECT_EQ(c.at("respuesta"), "R\r");
         EXPECT_EQ(c.at("color"), json({60, 92, 153}));
         EXPECT_NE(c.at("mensaje").get<std::string>().find("«R\\r» no es «R»"), std::string::npos);
         // The foot fonts map no U+000D: a box at the end of each foot line.
         for (const json& g : DeClase(j, "glifo_ausente")) {
           EXPECT_EQ(g.at("caracteres"), json::parse(R"([{"punto": "U+000D", "caracter": "", "veces": 1}])"));
           EXPECT_TRUE(g.at("respuesta") == "editorial" || g.at("respuesta") == "autor");
         }
       }},
      // A zero byte is no letter, whatever follows it.
      {"ColorCeroConRetornoDeCarro", nullptr, std::string("Un título\nSub\nAna\nFaro\n\0\r\n", 27), 1,
       {"retorno_carro", "color_no_reconocido"},
       [](const json& j) {
         const json c = DeClase(j, "color_no_reconocido")[0];
         EXPECT_EQ(c.at("respuesta"), std::string("\0\r", 2));
         EXPECT_NE(c.at("mensaje").get<std::string>().find("«\\x00\\r» no es N, R, V, A ni M:"), std::string::npos)
             << c.at("mensaje");
       }},
      {"BytesQueNoSonUtf8", nullptr, LineasRespuestas("Ti\xC3tulo", "Sub", "Ana", "Edit\xFF\xFEx", "A"), 1,
       {"utf8_invalido", "utf8_invalido"},
       [](const json& j) {
         const std::vector<json> u = DeClase(j, "utf8_invalido");
         EXPECT_EQ(u[0].at("respuesta"), "titulo");
         EXPECT_EQ(u[0].at("bytes"), json({2}));
         EXPECT_EQ(u[1].at("respuesta"), "editorial");
         EXPECT_EQ(u[1].at("bytes"), json({4, 5}));
         // Roboto has U+FFFD; Cabin Sketch has not, and draws its missing-glyph box.
         EXPECT_EQ(u[0].at("dibujo"), "U+FFFD");
         EXPECT_EQ(u[1].at("dibujo"), "caja");
         EXPECT_TRUE(DeClase(j, "glifo_ausente").empty());
       }},
      // A phone photo held sideways: drawn as stored, told how it turns.
      {"FotoConOrientacion6",
       [](CarpetaTemporal& c) {
         JpegPrueba p;
         p.ancho = 40, p.alto = 30;
         p.muestras = std::vector<uint8_t>(40 * 30 * 3, 128);
         p.marcadores.push_back({0xE1, {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3,
                                        0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0}});
         EscribirFichero(c / "imagen.png", HacerJpegPrueba(p));
       },
       kCorto, 1, {"imagen_diminuta", "imagen_girada"},
       [](const json& j) {
         const json g = DeClase(j, "imagen_girada")[0];
         EXPECT_EQ(g.at("orientacion"), 6);
         EXPECT_EQ(g.at("giro"), 90);
         EXPECT_EQ(g.at("espejo"), false);
         EXPECT_EQ(g.at("ruta"), "./imagen.png");
         EXPECT_EQ(DeClase(j, "imagen")[0].at("ancho"), 40);  // as stored
       }},
      // Decomposed text, as copied from a PDF: each accent told, with the letter it makes.
      {"AcentosAparte", nullptr, LineasRespuestas("Marti\xCC\x81", "Sub", "Jose\xCC\x81", "Faro", "A"), 1,
       {"acento_separado", "acento_separado"},
       [](const json& j) {
         const std::vector<json> a = DeClase(j, "acento_separado");
         EXPECT_EQ(a[0].at("respuesta"), "titulo");
         EXPECT_EQ(a[0].at("secuencias"),
                   json::parse(R"([{"base": "i", "marca": "U+0301", "compuesta": "í", "veces": 1}])"));
         EXPECT_EQ(a[1].at("respuesta"), "autor");
         // The fonts have the mark: nothing is missing, it is drawn apart.
         EXPECT_TRUE(DeClase(j, "glifo_ausente").empty());
       }},
      {"RobotoSinEnie",
       [](CarpetaTemporal& c) {
         fs::copy_file(Fixtura("roboto_sin_enie.ttf"), c / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
       },
       LineasRespuestas("Mañana, niño", "Año", "Ana", "Faro", "A"), 1,
       {"glifo_ausente", "glifo_ausente"},
       [](const json& j) {
         const std::vector<json> g = DeClase(j, "glifo_ausente");
         EXPECT_EQ(g[0].at("respuesta"), "titulo");
         EXPECT_EQ(g[0].at("fuente"), "./fuentes/Roboto.ttf");
         EXPECT_EQ(g[0].at("caracteres"), json::parse(R"([{"punto": "U+00F1", "caracter": "ñ", "veces": 2}])"));
         EXPECT_EQ(g[0].at("lineas"), json({1}));
         EXPECT_EQ(g[1].at("respuesta"), "subtitulo");
         EXPECT_EQ(g[1].at("caracteres")[0].at("veces"), 1);
       }},
      {"ImagenesConEntradasRotas",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directories(c / "imagenes");
         for (const char* n : {"a.png", "b.png", "c.png"}) EscribirFichero(c / ("imagenes/" + std::string(n)), PngDe(4, 4));
         EscribirFichero(c / "imagenes/nota.txt", std::string("hola"));
         ASSERT_EQ(symlink("no-esta.png", (c / "imagenes/perdida.png").c_str()), 0);
       },
       kCorto, 1,
       {"imagenes_fallan", "imagen_diminuta"},
       [](const json& j) {
         const json f = DeClase(j, "imagenes_fallan")[0];
         EXPECT_EQ(f.at("fallan"), 2);
         EXPECT_EQ(f.at("total"), 5);
         EXPECT_EQ(f.at("cada").get<double>(), 2.5);
         EXPECT_EQ(f.at("gravedad"), "aviso");
         EXPECT_EQ(f.at("mensaje").get<std::string>().rfind(
                       "2 de 5 entradas fallan: una ejecución de cada 2,5 no hace la portada", 0),
                   0u);
         std::set<json> entradas(f.at("entradas").begin(), f.at("entradas").end());
         EXPECT_EQ(entradas, (std::set<json>{
                                 {{"ruta", "./imagenes/nota.txt"}, {"texto", "image: unknown format"}},
                                 {{"ruta", "./imagenes/perdida.png"},
                                  {"texto", "open ./imagenes/perdida.png: no such file or directory"}}}));
         EXPECT_EQ(DeClase(j, "carpeta_imagenes")[0].at("entradas"), 5);
       }},
      // A restart marker planted in the entropy-coded rows the page never
      // shows: decoded, they would fail; brenilla walks them and draws the
      // picture, so the draw over the folder never fails on it.
      {"EntradaDanadaSoloDebajoDeLaPagina",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directories(c / "imagenes");
         std::vector<uint8_t> b = JpegAlta(false);
         size_t i = b.size() * 9 / 10;
         while (b[i] == 0xFF || b[i - 1] == 0xFF || b[i + 1] == 0xFF) ++i;
         b[i] = 0xFF;
         b[i + 1] = 0xD3;
         EscribirFichero(c / "imagenes/alta.jpg", b);
         CarpetaDeTrabajo brenilla;
         brenilla.Poner("imagen.png", b);
         ASSERT_EQ(brenilla.Correr(kCorto).estado, 0) << "brenilla draws it";
       },
       kCorto, 1,
       {"imagen_cortada", "imagen_diminuta", "editorial_contraste_bajo"},
       [](const json& j) { EXPECT_TRUE(DeClase(j, "imagenes_fallan").empty()); }},
      {"ImagenEsFifo", [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         ASSERT_EQ(mkfifo((c / "imagen.png").c_str(), 0644), 0);
       },
       kCorto, 2, {"imagen_fifo"},
       [](const json& j) {
         EXPECT_EQ(DeClase(j, "imagen_fifo")[0].at("rutas"), json({"./imagen.png"}));
         EXPECT_EQ(DeClase(j, "imagen_fifo")[0].at("primero"), true);
         EXPECT_TRUE(DeClase(j, "imagen").empty());  // never opened
       }},
      {"Imagen3000x2600", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(3000, 2600)); }, kCorto,
       1,
       {"imagen_cortada", "editorial_contraste_bajo", "autor_contraste_bajo"},
       [](const json& j) {
         const json f = DeClase(j, "imagen_cortada")[0];
         // The foot in blue over the picture's (90, 120, 160).
         EXPECT_NEAR(DeClase(j, "autor_contraste_bajo")[0].at("contraste").get<double>(),
                     Wcag({60, 92, 153, 255}, {90, 120, 160, 255}), 1e-4);
         // The picture's room is its "espacio"; "hueco" names only a line's gap.
         for (const json& g : j) {
           if (g.at("clase").get<std::string>().rfind("imagen", 0) != 0) continue;
           EXPECT_EQ(g.at("mensaje").get<std::string>().find("hueco"), std::string::npos) << g;
         }
         EXPECT_NE(f.at("mensaje").get<std::string>().find("no cabe en su espacio de 2280 × 2188"), std::string::npos)
             << f;
         EXPECT_EQ(f.at("columnas"), 720);  // 200 + 3000 − 2480
         EXPECT_EQ(f.at("filas"), 412);     // 1320 + 2600 − 3508
         EXPECT_NEAR(f.at("oculto").get<double>(), 100.0 * (1 - 2280.0 * 2188 / (3000.0 * 2600)), 1e-3);
         const json b = DeClase(j, "imagen_bajo_barra")[0];
         EXPECT_EQ(b.at("filas"), 20);
         EXPECT_EQ(b.at("columnas"), 2220);  // columns 200 to 2419
         EXPECT_EQ(DeClase(j, "pie_sobre_imagen")[0].at("textos"), json({"editorial", "autor"}));
       }},
      // A postage stamp weighs more than the bar over a picture's last rows.
      {"Imagen1x1", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(1, 1)); }, kCorto, 1,
       {"imagen_diminuta"},
       [](const json& j) {
         const json f = DeClase(j, "imagen_diminuta")[0];
         EXPECT_EQ(f.at("blanco_derecha"), 2279);
         EXPECT_EQ(f.at("blanco_abajo"), 2187);
         EXPECT_NEAR(f.at("ocupa").get<double>(), 100.0 / (2280.0 * 2188), 1e-6);
         EXPECT_EQ(f.at("gravedad"), "aviso");
       }},
      // Small but no stamp (5 % to 25 % of the room): a note.
      {"Imagen600x400", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(600, 400)); }, kCorto, 1,
       {"imagen_diminuta"},
       [](const json& j) {
         const std::string m = DeClase(j, "imagen_diminuta")[0].at("mensaje");
         EXPECT_NE(m.find(" % de su espacio: "), std::string::npos) << m;
         const std::string n = DeClase(j, "imagen")[0].at("mensaje");
         EXPECT_NE(n.find("; su espacio es de 2280 × 2188"), std::string::npos) << n;
       }},
      {"Imagen1000x600", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(1000, 600)); }, kCorto, 0,
       {},
       [](const json& j) {
         EXPECT_EQ(DeClase(j, "imagen_pequena")[0].at("gravedad"), "nota");
         EXPECT_TRUE(DeClase(j, "imagen_diminuta").empty());
       }},
      {"ImagenTranslucida",
       [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(2280, 2188, Color{255, 0, 0, 128})); }, kCorto,
       1,
       {"editorial_contraste_bajo", "autor_contraste_bajo"},
       [](const json& j) {
         // Blue (60, 92, 153) over half-transparent red on white: (255, 127, 127).
         const json k = DeClase(j, "autor_contraste_bajo")[0];
         EXPECT_NEAR(k.at("contraste").get<double>(), Wcag({60, 92, 153, 255}, {255, 127, 127, 255}), 1e-4);
         EXPECT_EQ(k.at("fondo"), "la imagen");
         EXPECT_EQ(DeClase(j, "imagen_translucida").at(0).at("translucida"), true);
       }},
      {"LineasVacias", nullptr,
       LineasRespuestas(std::string(70, ' ') + "hola", std::string(" WWWWWWWWWWWWWWWWWW    "), "Ana", "Faro", "A"), 1,
       {"titulo_linea_vacia"},
       [](const json& j) {
         // Blanks wider than the line before the word: an empty first line.
         EXPECT_EQ(DeClase(j, "titulo_linea_vacia")[0].at("lineas"), json({1}));
         EXPECT_EQ(DeClase(j, "titulo_lineas")[0].at("lineas")[1].at("texto"), "hola");
         // The subtitle's trailing blanks fit (72 px), so no empty line there.
         EXPECT_EQ(DeClase(j, "subtitulo_lineas")[0].at("n_lineas"), 1);
       }},
      {"SubtituloLargoYPieQueChoca", nullptr,
       LineasRespuestas("T",
                  "Uno dos tres cuatro cinco seis siete ocho nueve diez once doce trece catorce quince dieciséis "
                  "diecisiete dieciocho diecinueve veinte veintiuno veintidós veintitrés veinticuatro veinticinco "
                  "veintiséis veintisiete veintiocho veintinueve treinta",
                  "Un autor de nombre larguísimo", "Una editorial con un nombre larguísimo", "V"),
       1,
       {"subtitulo_bajo_barra", "subtitulo_fuera_pagina", "subtitulo_en_banda", "editorial_choca_autor",
        "autor_fuera_pagina", "texto_cerca_borde"},
       [](const json& j) {
         EXPECT_EQ(DeClase(j, "subtitulo_lineas")[0].at("n_lineas"), 4);
         // Four lines: baselines −14.5, 66.5, 147.5, 228.5 (drawn on −14, 67, 148, 229).
         EXPECT_EQ(DeClase(j, "subtitulo_fuera_pagina")[0].at("lineas"), json({1}));
         EXPECT_EQ(DeClase(j, "subtitulo_en_banda")[0].at("lineas"), json({4}));
         const json c = DeClase(j, "editorial_choca_autor")[0];
         EXPECT_EQ(c.at("inicio_autor").get<double>(), 1652);
         EXPECT_EQ(c.at("solape").get<double>(), c.at("fin").get<double>() - 1652);
         EXPECT_GT(DeClase(j, "autor_fuera_pagina")[0].at("cortado").get<double>(), 0);
       }},
  };
}

class Revision : public testing::TestWithParam<Caso> {};

TEST_P(Revision, DaLosHallazgosEsperados) {
  const Caso& c = GetParam();
  CarpetaPortada carpeta;
  if (c.preparar) c.preparar(carpeta);
  const std::set<std::string> antes = [&] {
    std::set<std::string> s;
    for (const auto& e : fs::recursive_directory_iterator(carpeta.ruta())) s.insert(e.path().string());
    return s;
  }();
  const Ejecucion j = Correr(carpeta.ruta(), c.respuestas, {"--json"});
  const Ejecucion t = Correr(carpeta.ruta(), c.respuestas, {});
  ASSERT_TRUE(j.errores.empty()) << j.errores;
  const json hallazgos = Forma(j, t);
  EXPECT_EQ(j.estado, c.estado) << t.salida;
  EXPECT_EQ(Clases(hallazgos), c.clases) << t.salida;
  if (c.comprobar) c.comprobar(hallazgos);
  // With a preview to draw the review paints the whole cover; without one it
  // keeps the page under the texts instead of copying it: the same findings.
  CarpetaTemporal fuera;
  const Ejecucion v = Correr(carpeta.ruta(), c.respuestas, {"--json", "--vista", fuera / "v.png"});
  EXPECT_EQ(v.estado, j.estado);
  EXPECT_EQ(v.salida, j.salida);
  // Nothing is written in the working folder.
  std::set<std::string> despues;
  for (const auto& e : fs::recursive_directory_iterator(carpeta.ruta())) despues.insert(e.path().string());
  EXPECT_EQ(antes, despues);
}

INSTANTIATE_TEST_SUITE_P(Casos, Revision, testing::ValuesIn(Casos()),
                         [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

// ---------------------------------------------------------------- brenilla's failures

struct CasoFallo {
  const char* nombre;
  std::function<void(CarpetaTemporal&)> preparar;
  const char* texto;  // brenilla's failure; a prefix when it ends in "..."
  int estadoBrenilla;
  const char* clase;
  bool permisos = false;  // needs permissions that bind: as root, both run as "nobody"
  const char* formato = nullptr;  // the picture's format, named in the message, when it is one often met
  friend void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }
};

std::vector<CasoFallo> CasosFallo() {
  auto quitarImagen = [](CarpetaTemporal& c) { fs::remove(c / "imagen.png"); };
  return {
      {"SinRoboto", [](CarpetaTemporal& c) { fs::remove(c / "fuentes/Roboto.ttf"); },
       "open ./fuentes/Roboto.ttf: no such file or directory", 1, "fuente_no_carga"},
      {"SketchEsCarpeta",
       [](CarpetaTemporal& c) {
         fs::remove(c / "fuentes/Sketch.ttf");
         fs::create_directory(c / "fuentes/Sketch.ttf");
       },
       "read ./fuentes/Sketch.ttf: is a directory", 1, "fuente_no_carga"},
      {"BebasCff",
       [](CarpetaTemporal& c) {
         fs::copy_file(kBebasNeueCff, c / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
       },
       "truetype: invalid TrueType format: bad TTF version", 1, "fuente_no_carga"},
      {"ImagenEsCarpeta",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directory(c / "imagen.png");
       },
       "image: unknown format", 1, "imagen_no_carga"},
      {"ImagenConCrcRoto",
       [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", RomperCrc(PngDe(2, 2), "IHDR")); },
       "png: invalid format: ...", 1, "imagen_no_carga"},
      {"ImagenIlegible", [](CarpetaTemporal& c) { chmod((c / "imagen.png").c_str(), 0); },
       "open ./imagen.png: permission denied", 1, "imagen_no_carga", true},
      {"SinImagenNiCarpeta", quitarImagen, "open ./imagenes: no such file or directory", 1, "carpeta_imagenes_falla"},
      {"EnlaceRotoSinCarpeta",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         fs::create_symlink("no-esta.png", c / "imagen.png");
       },
       "open ./imagen.png: no such file or directory", 1, "carpeta_imagenes_falla"},
      {"ImagenesEsFichero",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         EscribirFichero(c / "imagenes", std::string("x"));
       },
       "readdirent ./imagenes: not a directory", 1, "carpeta_imagenes_falla"},
      {"ImagenesVacia",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         fs::create_directory(c / "imagenes");
       },
       "readdirent ./imagenes: empty folder", 1, "carpeta_imagenes_falla"},
      {"ImagenesSinBusqueda",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         fs::create_directory(c / "imagenes");
         EscribirFichero(c / "imagenes/a.png", PngDe(2, 2));
         chmod((c / "imagenes").c_str(), 0644);
       },
       "lstat ./imagenes/a.png: permission denied", 1, "carpeta_imagenes_falla", true},
      {"ImagenesTodasRotas",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         fs::create_directory(c / "imagenes");
         EscribirFichero(c / "imagenes/a.gif", std::string("GIF89a"));
       },
       "image: unknown format", 1, "imagenes_fallan", false, "GIF"},
      {"ImagenWebP",
       [](CarpetaTemporal& c) {
         EscribirFichero(c / "imagen.png", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + std::string(20, '\0'));
       },
       "image: unknown format", 1, "imagen_no_carga", false, "WebP"},
      {"ImagenHeicDeUnTelefono",
       [](CarpetaTemporal& c) {
         EscribirFichero(c / "imagen.png", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(64, '\0'));
       },
       "image: unknown format", 1, "imagen_no_carga", false, "HEIC"},
      {"ImagenesIlegible",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         fs::create_directory(c / "imagenes");
         EscribirFichero(c / "imagenes/a.png", PngDe(2, 2));
         chmod((c / "imagenes").c_str(), 0);
       },
       "open ./imagenes: permission denied", 1, "carpeta_imagenes_falla", true},
      {"EnlaceColganteEnImagenes",
       [=](CarpetaTemporal& c) {
         quitarImagen(c);
         fs::create_directory(c / "imagenes");
         fs::create_symlink("no-esta.png", c / "imagenes/perdida.png");
       },
       "open ./imagenes/perdida.png: no such file or directory", 1, "imagenes_fallan"},
      {"ImagenCortada",
       [](CarpetaTemporal& c) {
         std::vector<uint8_t> png = PngDe(50, 50, Color{1, 2, 3, 255});
         png.resize(png.size() - 30);
         EscribirFichero(c / "imagen.png", png);
       },
       "unexpected EOF", 1, "imagen_no_carga"},
      {"ImagenDemasiadoAncha", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", PngDe(30001, 1)); },
       "png: unsupported feature: picture too large (30001 × 1)", 1, "imagen_no_carga"},
      {"ImagenEnorme",
       [](CarpetaTemporal& c) {
         // A sparse file over the read limit that begins like a PNG.
         std::vector<uint8_t> png = PngDe(1, 1);
         png.resize(8);
         EscribirFichero(c / "imagen.png", png);
         fs::resize_file(c / "imagen.png", (uintmax_t{256} << 20) + 1);
       },
       "read ./imagen.png: file too large", 1, "imagen_no_carga"},
      {"JpegSinImagen", [](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", std::string("\xFF\xD8\xFF\xD9")); },
       "invalid JPEG format: ...", 1, "imagen_no_carga"},
      {"FuenteRota",
       [](CarpetaTemporal& c) {
         EscribirFichero(c / "fuentes/Sketch.ttf", std::string("\x00\x01\x00\x00 no es una fuente", 22));
       },
       "truetype: invalid TrueType format: ...", 1, "fuente_no_carga"},
      {"FuenteNoAdmitida",
       [](CarpetaTemporal& c) {
         fs::copy_file(Fixtura("kern_version1.ttf"), c / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
       },
       "truetype: unsupported TrueType feature: kern version: 1", 1, "fuente_no_carga"},
      {"PortadaEsCarpeta", [](CarpetaTemporal& c) { fs::create_directory(c / "brenilla.png"); },
       "open brenilla.png: is a directory", 1, "portada_no_se_escribe"},
      // It opens, and the write fails.
      {"PortadaEnlazadaAlDispositivoLleno",
       [](CarpetaTemporal& c) { fs::create_symlink("/dev/full", c / "brenilla.png"); },
       "write brenilla.png: no space left on device", 1, "portada_no_se_escribe"},
      {"CarpetaSinEscritura", [](CarpetaTemporal& c) { chmod(c.ruta().c_str(), 0555); },
       "open brenilla.png: permission denied", 1, "portada_no_se_escribe", true},
  };
}

class FalloDeBrenilla : public testing::TestWithParam<CasoFallo> {};

TEST_P(FalloDeBrenilla, SeCitaConSuTextoYEstado) {
  const CasoFallo& c = GetParam();
  const bool nadie = c.permisos && EsRoot();
  CarpetaPortada carpeta;
  if (nadie) chmod(carpeta.ruta().c_str(), 0777);
  c.preparar(carpeta);
  const std::string entrada = kCorto;
  const Ejecucion j = Correr(carpeta.ruta(), entrada, {"--json"}, kRevisar, nadie);
  const Ejecucion t = Correr(carpeta.ruta(), entrada, {}, kRevisar, nadie);
  const json hallazgos = Forma(j, t);
  EXPECT_EQ(j.estado, 2) << t.salida;
  EXPECT_FALSE(fs::is_regular_file(carpeta / "brenilla.png"));

  // The first error is brenilla's failure, quoted as it stands.
  const json* primero = nullptr;
  for (const json& h : hallazgos)
    if (h.at("gravedad") == "error" && h.at("primero") == true) primero = &h;
  ASSERT_NE(primero, nullptr) << t.salida;
  EXPECT_EQ(primero->at("clase"), c.clase);
  const std::string texto = primero->contains("texto") ? primero->at("texto").get<std::string>()
                                                       : primero->at("entradas")[0].at("texto").get<std::string>();
  const std::string esperado = c.texto;
  if (esperado.size() > 3 && esperado.compare(esperado.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(texto.rfind(esperado.substr(0, esperado.size() - 3), 0), 0u) << texto;
  } else {
    EXPECT_EQ(texto, esperado);
  }
  EXPECT_NE(primero->at("mensaje").get<std::string>().find("«" + texto + "»"), std::string::npos);
  EXPECT_EQ(primero->at("estado"), c.estadoBrenilla);
  if (c.formato) {
    const std::string nombrado = std::string("es una imagen ") + c.formato + ", no PNG ni JPEG";
    EXPECT_NE(primero->at("mensaje").get<std::string>().find(nombrado), std::string::npos) << primero->at("mensaje");
    if (primero->contains("texto")) {
      EXPECT_EQ(primero->at("formato"), c.formato);
    }
  } else {
    EXPECT_FALSE(primero->contains("formato"));
    EXPECT_EQ(primero->at("mensaje").get<std::string>().find("es una imagen "), std::string::npos);
  }

  // brenilla, run there, says the same and ends the same way.
  const Ejecucion b = Correr(carpeta.ruta(), entrada, {}, RutaPrograma(), nadie);
  EXPECT_EQ(b.estado, c.estadoBrenilla);
  if (c.clase != std::string("carpeta_imagenes_falla")) {
    EXPECT_EQ(b.errores, texto + "\n");
  } else {
    // The folder's failures are told on standard output.
    EXPECT_EQ(b.errores, "");
    EXPECT_TRUE(b.salida.size() >= texto.size() + 1 &&
                b.salida.compare(b.salida.size() - texto.size() - 1, std::string::npos, texto + "\n") == 0)
        << b.salida;
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, FalloDeBrenilla, testing::ValuesIn(CasosFallo()),
                         [](const testing::TestParamInfo<CasoFallo>& i) { return std::string(i.param.nombre); });

// What brenilla would wait on for ever: the review opens none of it, tells
// it as an error with no exit status of brenilla's, and still checks the rest.
TEST(Revision, LasFifoSeDicenSinAbrirlas) {
  struct Caso {
    const char* nombre;
    const char* ruta;  // made a FIFO (a link to one where `enlace`)
    bool enlace;
    const char* clase;
    const char* campo;
    const char* valor;
  };
  const Caso casos[] = {
      {"PortadaFifo", "brenilla.png", false, "portada_fifo", "ruta", "brenilla.png"},
      {"PortadaEnlazadaAFifo", "brenilla.png", true, "portada_fifo", "ruta", "brenilla.png"},
      {"FuenteDelTituloFifo", "fuentes/Roboto.ttf", false, "fuente_fifo", "fuente", "./fuentes/Roboto.ttf"},
      {"FuenteDelAutorFifo", "fuentes/Bebas.ttf", true, "fuente_fifo", "fuente", "./fuentes/Bebas.ttf"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    CarpetaPortada carpeta;
    fs::remove(carpeta / c.ruta);
    const std::string fifo = c.enlace ? carpeta / "tubo" : carpeta / c.ruta;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    if (c.enlace) fs::create_symlink(fifo, carpeta / c.ruta);
    const Ejecucion j = Correr(carpeta.ruta(), kCorto, {"--json"});
    const json hallazgos = Forma(j, Correr(carpeta.ruta(), kCorto, {}));
    EXPECT_EQ(j.estado, 2);
    const std::vector<json> f = DeClase(hallazgos, c.clase);
    ASSERT_EQ(f.size(), 1u) << j.salida;
    EXPECT_EQ(f[0].at("gravedad"), "error");
    EXPECT_EQ(f[0].at(c.campo), c.valor);
    EXPECT_FALSE(f[0].contains("estado"));
    EXPECT_EQ(f[0].at("primero"), true);
    EXPECT_NE(f[0].at("mensaje").get<std::string>().find("es una FIFO"), std::string::npos);
    // The picture is still looked at.
    EXPECT_EQ(DeClase(hallazgos, "imagen").size(), 1u);
  }
}

// Two fonts missing: both are told, each with its text, the first as brenilla's.
TEST(Revision, CadaFuenteQueFallaSeDice) {
  CarpetaPortada carpeta;
  fs::remove(carpeta / "fuentes/Sketch.ttf");
  fs::copy_file(kBebasNeueCff, carpeta / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
  const json j = Forma(Correr(carpeta.ruta(), kCorto, {"--json"}), Correr(carpeta.ruta(), kCorto, {}));
  const std::vector<json> f = DeClase(j, "fuente_no_carga");
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].at("fuente"), "./fuentes/Sketch.ttf");
  EXPECT_EQ(f[0].at("primero"), true);
  EXPECT_EQ(f[1].at("fuente"), "./fuentes/Bebas.ttf");
  EXPECT_EQ(f[1].at("texto"), "truetype: invalid TrueType format: bad TTF version");
  EXPECT_EQ(f[1].at("primero"), false);
}

// A title of 20 000 lines: the first ones are reviewed one by one, the
// block's ends come from its last line, and the report stays one line a finding.
TEST(Revision, TituloDeMuchasLineas) {
  CarpetaPortada carpeta;
  std::string titulo;
  for (int i = 0; i < 20000; ++i) titulo += "WWWWWWWWWW ";
  const std::string entrada = LineasRespuestas(titulo, "Sub", "Ana", "Faro", "A");
  const json j = Forma(Correr(carpeta.ruta(), entrada, {"--json"}), Correr(carpeta.ruta(), entrada, {}));
  const json l = DeClase(j, "titulo_lineas").at(0);
  EXPECT_EQ(l.at("n_lineas"), 20000);
  EXPECT_EQ(l.at("lineas").size(), kLineasInforme);
  EXPECT_NE(l.at("mensaje").get<std::string>().find("se revisan las primeras 4096"), std::string::npos);
  // 20 000 lines 151.875 apart, centred on 660.
  const json f = DeClase(j, "titulo_fuera_banda").at(0);
  const double arriba = 660 - (20000 * 101.25 * 1.5 - 101.25 * 0.5) / 2;
  EXPECT_EQ(f.at("arriba"), static_cast<long long>(std::floor(arriba)));
  EXPECT_EQ(f.at("abajo"), static_cast<long long>(std::floor(arriba + 19999 * 151.875 + 101.25 + 0.5)) - 1);
}

// ---------------------------------------------------------------- usage

TEST(Revision, UsoYCarpeta) {
  CarpetaPortada carpeta;
  struct {
    std::vector<std::string> args;
    int estado;
    const char* enErrores;
  } casos[] = {
      {{"--help"}, 0, ""},
      {{"--version"}, 0, ""},
      {{"--js"}, 64, "brenilla-revisar: opción desconocida: --js\n"},  // no abbreviations
      {{"--json=1"}, 64, "brenilla-revisar: opción desconocida: --json=1\n"},
      {{"-x"}, 64, "brenilla-revisar: opción desconocida: -x\n"},
      {{"-h"}, 64, "brenilla-revisar: opción desconocida: -h\n"},  // no short letters
      {{"--nada", "--help"}, 0, ""},                                 // the help wins over what is wrong
      // "--help" is the preview's file here, not the help.
      {{"--vista", "--help", "uno", "dos"}, 64, "brenilla-revisar: sobra un argumento: dos\n"},
      {{"--vista="}, 64, "brenilla-revisar: a --vista le falta su valor\n"},
      {{"--", "--json"}, 64, "brenilla-revisar: no se puede entrar en la carpeta --json: "},
      {{"--nada"}, 64, "brenilla-revisar: opción desconocida: --nada\nuso: brenilla-revisar"},
      {{"--vista"}, 64, "brenilla-revisar: a --vista le falta su valor\n"},
      {{"uno", "dos"}, 64, "brenilla-revisar: sobra un argumento: dos\n"},
      {{"/no/existe"}, 64, "brenilla-revisar: no se puede entrar en la carpeta /no/existe: no such file or directory\n"},
      {{carpeta.ruta()}, 0, ""},
      {{"--vista", carpeta / "brenilla.png", carpeta.ruta()},
       64,
       "brenilla-revisar: la vista no puede ser el brenilla.png de la carpeta de trabajo\n"},
  };
  for (const auto& c : casos) {
    const Ejecucion e = Correr("/", kCorto, c.args);
    EXPECT_EQ(e.estado, c.estado) << c.args[0];
    EXPECT_EQ(e.errores.rfind(c.enErrores, 0), 0u) << e.errores;
  }
  EXPECT_FALSE(Existe(carpeta / "brenilla.png"));
  EXPECT_NE(Correr("/", "", {"--help"}).salida.find("--vista FICHERO"), std::string::npos);
  EXPECT_EQ(Correr("/", "", {"--version"}).salida, "brenilla-revisar " BRENILLA_VERSION "\n");
  // CARPETA is the working folder: the same report as run inside it.
  EXPECT_EQ(Correr("/", kCorto, {carpeta.ruta()}).salida, Correr(carpeta.ruta(), kCorto, {}).salida);
}

// A report that cannot be written is told on standard error, with a status
// of its own, whatever the findings; the preview asked for is still made.
TEST(Revision, UnInformePerdidoSeDiceConSuEstado) {
  CarpetaPortada carpeta;
  CarpetaTemporal fuera;
  struct Caso {
    const char* nombre;
    bool lleno;  // standard output on the full device, else a pipe whose reader is gone
    const char* error;
  };
  for (const Caso& c : {Caso{"DispositivoLleno", true, "brenilla-revisar: write standard output: no space left on device\n"},
                        Caso{"TuboSinLector", false, "brenilla-revisar: write standard output: broken pipe\n"}}) {
    SCOPED_TRACE(c.nombre);
    for (const bool json : {false, true}) {
      const std::string vista = fuera / (std::string(c.nombre) + (json ? "j.png" : ".png"));
      OpcionesEjecucion op;
      op.programa = kRevisar;
      op.argumentos = {"--vista", vista};
      if (json) op.argumentos.push_back("--json");
      if (c.lleno) op.salidaHacia = "/dev/full";
      op.cerrarSalida = !c.lleno;
      const Ejecucion e = Ejecutar(carpeta.ruta(), kCorto, op);
      EXPECT_EQ(e.estado, 74);
      EXPECT_EQ(e.errores, c.error);
      EXPECT_TRUE(fs::is_regular_file(vista));
    }
  }
}

// A folder's picture is drawn at random: the contrast note gives each text's
// range over the entries that load, each the value a review of that entry
// alone as imagen.png gives; past a few entries only the first are decoded
// for it, and the note says how many of how many.
TEST(Revision, ElContrasteDeUnaCarpetaEsElRangoDeSusEntradas) {
  const uint32_t w = pagAncho - imagenX, h = pagAlto - imagenY;  // the room: the foot lies over the picture
  // One entry the foot texts' own blue, so they are under their minimum there.
  const Color azul{60, 92, 153, 255}, blanco{255, 255, 255, 255};
  auto contrastes = [](const json& j) {
    std::map<std::string, json> r;
    const json nota = DeClase(j, "contraste").at(0);
    for (const json& t : nota.at("textos")) r[t.at("texto").get<std::string>()] = t;
    return r;
  };
  std::map<std::string, double> solo[2];
  for (int i = 0; i < 2; ++i) {
    CarpetaPortada carpeta;
    EscribirFichero(carpeta / "imagen.png", PngDe(w, h, i ? blanco : azul));
    const Ejecucion e = Correr(carpeta.ruta(), kCorto, {"--json"});
    for (const auto& [clave, t] : contrastes(json::parse(e.salida))) solo[i][clave] = t.at("contraste").get<double>();
    ASSERT_EQ(solo[i].size(), 4u) << e.salida << e.errores;
  }
  ASSERT_NE(solo[0]["autor"], solo[1]["autor"]);

  CarpetaPortada carpeta;
  fs::remove(carpeta / "imagen.png");
  fs::create_directories(carpeta / "imagenes");
  EscribirFichero(carpeta / "imagenes/azul.png", PngDe(w, h, azul));
  EscribirFichero(carpeta / "imagenes/blanca.png", PngDe(w, h, blanco));
  EscribirFichero(carpeta / "imagenes/rota.png", std::string("not a picture"));
  const json j = Forma(Correr(carpeta.ruta(), kCorto, {"--json"}), Correr(carpeta.ruta(), kCorto, {}));
  const json nota = DeClase(j, "contraste").at(0);
  EXPECT_EQ(nota.at("entradas_medidas"), 2);
  EXPECT_EQ(nota.at("entradas_cargan"), 2);
  for (const auto& [clave, t] : contrastes(j)) {
    SCOPED_TRACE(clave);
    EXPECT_DOUBLE_EQ(t.at("rango")[0].get<double>(), std::min(solo[0][clave], solo[1][clave]));
    EXPECT_DOUBLE_EQ(t.at("rango")[1].get<double>(), std::max(solo[0][clave], solo[1][clave]));
  }
  const std::string m = nota.at("mensaje");
  EXPECT_NE(m.find("el autor de "), std::string::npos) << m;
  EXPECT_NE(m.find("medido sobre las 2 que cargan"), std::string::npos) << m;
  // The warnings follow the range: whichever entry is shown, a text under
  // its minimum on either entry alone is warned, with its worst figure and
  // how many of the two put it under.
  bool algunoBajo = false;
  for (const auto& [clave, t] : contrastes(j)) {
    SCOPED_TRACE(clave);
    const double minimo = t.at("minimo").get<double>();
    const int bajo = (solo[0][clave] < minimo) + (solo[1][clave] < minimo);
    const json avisos = DeClase(j, clave + "_contraste_bajo");
    if (bajo == 0) {
      EXPECT_TRUE(avisos.empty()) << avisos;
      continue;
    }
    algunoBajo = true;
    ASSERT_EQ(avisos.size(), 1u) << j;
    EXPECT_DOUBLE_EQ(avisos[0].at("contraste").get<double>(), std::min(solo[0][clave], solo[1][clave]));
    EXPECT_EQ(avisos[0].at("entradas_bajo"), bajo);
    EXPECT_EQ(avisos[0].at("entradas_medidas"), 2);
    const std::string a = avisos[0].at("mensaje");
    EXPECT_NE(a.find(bajo == 2 ? "en las 2 entradas medidas" : "en 1 de las 2 entradas medidas"), std::string::npos)
        << a;
  }
  EXPECT_TRUE(algunoBajo) << "the fixture puts no text under its minimum";

  // Ten that load: eight measured, whichever eight the folder lists first
  // (the order is the file system's): each fills the room in a grey of its
  // own, so any eight give the foot's texts a range.
  fs::remove(carpeta / "imagenes/rota.png");
  for (int i = 0; i < 8; ++i) {
    const uint8_t g = static_cast<uint8_t>(20 + 30 * i);
    EscribirFichero(carpeta / ("imagenes/gris" + std::to_string(i) + ".png"), PngDe(w, h, Color{g, g, g, 255}));
  }
  const json diez = DeClase(json::parse(Correr(carpeta.ruta(), kCorto, {"--json"}).salida), "contraste").at(0);
  EXPECT_EQ(diez.at("entradas_medidas"), 8);
  EXPECT_EQ(diez.at("entradas_cargan"), 10);
  EXPECT_NE(diez.at("mensaje").get<std::string>().find("medido sobre 8 de las 10 que cargan"), std::string::npos)
      << diez.at("mensaje");
}

// A big folder is checked on a sample: a fixed stride over the listing, the
// first entry always among them; the finding says how many of how many, and
// a broken entry outside the sample is not named.
TEST(Revision, UnaCarpetaGrandeSeCompruebaEnUnaMuestra) {
  CarpetaPortada carpeta;
  fs::remove(carpeta / "imagen.png");
  fs::create_directories(carpeta / "imagenes");
  const std::vector<uint8_t> png = PngDe(1, 1, Color{90, 90, 90, 255});
  constexpr int kTotal = 300;  // a stride of 5: 60 entries checked
  for (int i = 0; i < kTotal; ++i) EscribirFichero(carpeta / ("imagenes/e" + std::to_string(i) + ".png"), png);
  // The listing's order is the file system's; rewriting contents keeps it.
  std::vector<std::string> orden;
  for (const auto& d : fs::directory_iterator(carpeta / "imagenes")) orden.push_back(d.path().filename().string());
  ASSERT_EQ(orden.size(), static_cast<size_t>(kTotal));
  for (const size_t i : {0, 5, 1, 299}) EscribirFichero(carpeta / ("imagenes/" + orden[i]), std::string("not a picture"));
  const json j = json::parse(Correr(carpeta.ruta(), kCorto, {"--json"}).salida);
  const json f = DeClase(j, "imagenes_fallan").at(0);
  EXPECT_EQ(f.at("gravedad"), "aviso");
  EXPECT_EQ(f.at("total"), kTotal);
  EXPECT_EQ(f.at("comprobadas"), 60);
  EXPECT_EQ(f.at("fallan"), 2);
  EXPECT_NEAR(f.at("proporcion").get<double>(), 2.0 / 60, 1e-4);
  std::set<std::string> nombradas;
  for (const json& e : f.at("entradas")) nombradas.insert(e.at("ruta").get<std::string>());
  EXPECT_EQ(nombradas, (std::set<std::string>{"./imagenes/" + orden[0], "./imagenes/" + orden[5]}));
  const std::string m = f.at("mensaje");
  EXPECT_NE(m.find("2 de las 60 entradas comprobadas de 300 fallan (una de cada 5"), std::string::npos) << m;
  EXPECT_NE(m.find("se calcula que 3,3 % de las ejecuciones"), std::string::npos) << m;
  EXPECT_EQ(m.find(orden[1]), std::string::npos) << m;
  EXPECT_EQ(m.find(orden[299]), std::string::npos) << m;
}

// When no entry of the sample loads, the rest of the folder is gone through
// until one does: none loading is an error (no run makes the cover), one
// loading keeps the sample's estimate as a warning and shows that entry.
// Every entry is a link, so that what each one is can be chosen once the
// listing's order (the file system's) is known, and the order stays.
TEST(Revision, SinEntradaQueCargueEnLaMuestraSeMiraElResto) {
  enum Es { rota, fifo, buena };
  struct Caso {
    const char* nombre;
    size_t total;
    Es muestra, resto;    // what the sampled entries are, and the others
    bool ultimaBuena;     // the last entry outside the sample loads
    int estado;
    const char* gravedad;
    size_t fallan, comprobadas;
    const char* dice;     // a piece of the message
  };
  const Caso casos[] = {
      {"TodasRotas", 100, rota, rota, false, 2, "error", 100, 100,
       "100 de 100 entradas fallan: ninguna ejecución hace la portada (brenilla acaba con estado 1)"},
      {"SoloCargaUnaFuera", 100, rota, rota, true, 1, "aviso", 50, 50,
       "se calcula que 100 % de las ejecuciones no hace la portada, aunque fuera de ellas carga «./imagenes/"},
      {"ElRestoSonFifo", 100, rota, fifo, false, 2, "error", 50, 100,
       "50 de 100 entradas fallan y las otras 50 son FIFO: ninguna ejecución hace la portada"},
      {"LaMuestraSonFifo", 100, fifo, rota, false, 2, "error", 50, 100,
       "50 de 100 entradas fallan y las otras 50 son FIFO: ninguna ejecución hace la portada"},
      // A folder small enough to be loaded whole: the same rule.
      {"PocasRotasYUnaFifo", 3, rota, rota, false, 2, "error", 2, 3,
       "2 de 3 entradas fallan y la otra es una FIFO: ninguna ejecución hace la portada"},
  };
  const std::vector<uint8_t> png = PngDe(40, 30);
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    CarpetaPortada carpeta;
    fs::remove(carpeta / "imagen.png");
    fs::create_directories(carpeta / "imagenes");
    fs::create_directories(carpeta / "objetos");
    for (size_t i = 0; i < c.total; ++i)
      fs::create_symlink("../objetos/o" + std::to_string(i), carpeta / ("imagenes/e" + std::to_string(i)));
    std::vector<std::string> orden;
    for (const auto& d : fs::directory_iterator(carpeta / "imagenes")) orden.push_back(d.path().filename().string());
    ASSERT_EQ(orden.size(), c.total);
    const size_t paso = (c.total + 63) / 64;
    for (size_t i = 0; i < c.total; ++i) {
      const std::string objeto = (carpeta / "objetos/o") + orden[i].substr(1);
      Es es = i % paso == 0 ? c.muestra : c.resto;
      if (c.ultimaBuena && i + 1 == c.total) es = buena;
      if (c.total == 3 && i == 1) es = fifo;
      if (es == fifo) {
        ASSERT_EQ(mkfifo(objeto.c_str(), 0644), 0);
      } else {
        EscribirFichero(objeto, es == buena ? png : std::vector<uint8_t>{'n', 'o', '\n'});
      }
    }
    const Ejecucion r = Correr(carpeta.ruta(), kCorto, {"--json"});
    const json j = Forma(r, Correr(carpeta.ruta(), kCorto, {}));
    EXPECT_EQ(r.estado, c.estado) << r.salida;
    const std::vector<json> f = DeClase(j, "imagenes_fallan");
    ASSERT_EQ(f.size(), 1u) << r.salida;
    EXPECT_EQ(f[0].at("gravedad"), c.gravedad);
    EXPECT_EQ(f[0].value("primero", false), c.estado == 2) << f[0];
    EXPECT_EQ(f[0].at("total"), c.total);
    EXPECT_EQ(f[0].at("fallan"), c.fallan);
    EXPECT_EQ(f[0].at("comprobadas"), c.comprobadas);
    const std::string m = f[0].at("mensaje");
    EXPECT_NE(m.find(c.dice), std::string::npos) << m;
    // Only the sample's failing entries are named, the rest counted.
    if (c.fallan > f[0].at("entradas").size()) {
      EXPECT_NE(m.find(std::to_string(c.fallan - f[0].at("entradas").size()) + " entradas"),
                std::string::npos)
          << m;
    }
    // The entry that loads is the one the review shows.
    const json sorteo = DeClase(j, "carpeta_imagenes").at(0);
    EXPECT_EQ(sorteo.at("muestra"), c.ultimaBuena ? "./imagenes/" + orden.back() : "");
    EXPECT_EQ(DeClase(j, "imagen").size(), c.ultimaBuena ? 1u : 0u);
    if (c.ultimaBuena) {
      EXPECT_NE(m.find("«./imagenes/" + orden.back() + "»"), std::string::npos) << m;
    }
  }
}

// At a terminal the five questions are asked, as brenilla asks them, on
// standard error; standard output holds the report alone, as it does when
// the answers come from a file (where nothing is asked).
TEST(Revision, EnUnTerminalPreguntaPorLaSalidaDeErrores) {
  CarpetaPortada carpeta;
  CarpetaTemporal fuera;
  int amo = -1, esclavo = -1;
  if (openpty(&amo, &esclavo, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "no pseudo-terminal to be had here (openpty: " << std::strerror(errno) << ")";
  const std::string salida = fuera / "salida", errores = fuera / "errores";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int o = open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errores.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (o < 0 || e < 0 || dup2(esclavo, 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) _exit(126);
    close(amo);
    execl(kRevisar, kRevisar, carpeta.ruta().c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(esclavo);
  ASSERT_EQ(write(amo, kCorto.data(), kCorto.size()), static_cast<ssize_t>(kCorto.size()));
  int st = 0;
  ASSERT_EQ(waitpid(pid, &st, 0), pid);
  close(amo);
  ASSERT_TRUE(WIFEXITED(st));
  const std::vector<uint8_t> o = LeerBytes(salida), e = LeerBytes(errores);
  std::string preguntas;
  for (const PreguntaRespuesta& p : kPreguntas) preguntas += std::string(p.pregunta) + "\n";
  EXPECT_EQ(std::string(e.begin(), e.end()), preguntas);
  const Ejecucion deFichero = Correr(carpeta.ruta(), kCorto, {});
  EXPECT_EQ(deFichero.errores, "");
  EXPECT_EQ(std::string(o.begin(), o.end()), deFichero.salida);
  EXPECT_EQ(WEXITSTATUS(st), deFichero.estado);
}

// ---------------------------------------------------------------- the preview

// The preview never goes over what brenilla reads or writes in the working
// folder, however it is reached; it is refused as bad usage and nothing there
// changes.
TEST(Vista, NuncaPisaLaCarpetaDeTrabajo) {
  struct Caso {
    const char* nombre;
    // Lays out the preview's path in `fuera` (or in the working folder `c`) and gives it.
    std::function<std::string(const CarpetaTemporal& c, const CarpetaTemporal& fuera)> preparar;
    const char* mensaje;
  };
  const std::string portada = "brenilla-revisar: la vista no puede ser el brenilla.png de la carpeta de trabajo\n";
  const std::string imagen = "brenilla-revisar: la vista no puede ser la imagen ./imagen.png de la carpeta de trabajo\n";
  const Caso casos[] = {
      {"EnlaceALaPortada",
       [](const CarpetaTemporal& c, const CarpetaTemporal& f) {
         fs::create_symlink(c / "brenilla.png", f / "v.png");
         return f / "v.png";
       },
       portada.c_str()},
      {"EnlaceDuroALaPortada",
       [](const CarpetaTemporal& c, const CarpetaTemporal&) {
         fs::create_hard_link(c / "brenilla.png", c / "otra.png");
         return c / "otra.png";
       },
       portada.c_str()},
      {"EnlaceDentroDeLaCarpeta",
       [](const CarpetaTemporal& c, const CarpetaTemporal&) {
         fs::create_symlink("brenilla.png", c / "v.png");
         return c / "v.png";
       },
       portada.c_str()},
      // No cover yet: the link would make it.
      {"EnlaceALaPortadaQueNoHay",
       [](const CarpetaTemporal& c, const CarpetaTemporal& f) {
         fs::remove(c / "brenilla.png");
         fs::create_symlink(c / "brenilla.png", f / "v.png");
         return f / "v.png";
       },
       portada.c_str()},
      {"LaImagen", [](const CarpetaTemporal& c, const CarpetaTemporal&) { return c / "imagen.png"; }, imagen.c_str()},
      {"EnlaceALaImagen",
       [](const CarpetaTemporal& c, const CarpetaTemporal& f) {
         fs::create_symlink(c / "imagen.png", f / "v.png");
         return f / "v.png";
       },
       imagen.c_str()},
      {"UnaEntradaDeImagenes",
       [](const CarpetaTemporal& c, const CarpetaTemporal&) {
         fs::create_directory(c / "imagenes");
         EscribirFichero(c / "imagenes/a.png", PngDe(2, 2));
         return c / "imagenes/a.png";
       },
       "brenilla-revisar: la vista no puede ser la imagen ./imagenes/a.png de la carpeta de trabajo\n"},
      {"NuevaEnImagenes",
       [](const CarpetaTemporal& c, const CarpetaTemporal&) {
         fs::create_directory(c / "imagenes");
         return c / "imagenes/vista.png";
       },
       "brenilla-revisar: la vista no puede ir en la carpeta ./imagenes de la carpeta de trabajo\n"},
      {"UnaFuente", [](const CarpetaTemporal& c, const CarpetaTemporal&) { return c / "fuentes/Bebas.ttf"; },
       "brenilla-revisar: la vista no puede ser la fuente ./fuentes/Bebas.ttf de la carpeta de trabajo\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    CarpetaPortada carpeta;
    CarpetaTemporal fuera;
    EscribirFichero(carpeta / "brenilla.png", std::string("an older cover"));
    const std::string vista = c.preparar(carpeta, fuera);
    std::map<std::string, std::vector<uint8_t>> antes;
    for (const auto& e : fs::recursive_directory_iterator(carpeta.ruta()))
      if (fs::is_regular_file(e.symlink_status())) antes[e.path().string()] = LeerBytes(e.path().string());
    const Ejecucion r = Correr("/", kCorto, {"--vista", vista, carpeta.ruta()});
    EXPECT_EQ(r.estado, 64);
    EXPECT_EQ(r.errores.substr(0, r.errores.find('\n') + 1), c.mensaje);
    EXPECT_EQ(r.salida, "");
    std::map<std::string, std::vector<uint8_t>> despues;
    for (const auto& e : fs::recursive_directory_iterator(carpeta.ruta()))
      if (fs::is_regular_file(e.symlink_status())) despues[e.path().string()] = LeerBytes(e.path().string());
    EXPECT_EQ(antes, despues);
  }
  // A preview beside the folder's files is written.
  CarpetaPortada carpeta;
  const Ejecucion r = Correr("/", kCorto, {"--vista", carpeta / "vista.png", carpeta.ruta()});
  EXPECT_EQ(r.errores, "");
  EXPECT_TRUE(fs::is_regular_file(carpeta / "vista.png"));
}

// The mean of the 4 × 4 block of the cover behind preview pixel (x, y).
Color Bloque(const PngLeido& portada, uint32_t x, uint32_t y) {
  uint32_t s[4] = {0, 0, 0, 0};
  for (uint32_t j = 0; j < 4; ++j)
    for (uint32_t i = 0; i < 4; ++i) {
      const Color c = portada.En(4 * x + i, 4 * y + j);
      s[0] += c.r, s[1] += c.g, s[2] += c.b, s[3] += c.a;
    }
  return Color{static_cast<uint8_t>((s[0] + 8) / 16), static_cast<uint8_t>((s[1] + 8) / 16),
               static_cast<uint8_t>((s[2] + 8) / 16), static_cast<uint8_t>((s[3] + 8) / 16)};
}

bool Rojizo(Color c) { return c.r > 150 && c.r > c.g + 60 && c.r > c.b + 60; }

TEST(Vista, EsLaPortadaReducidaConLosHallazgosEncima) {
  CarpetaPortada carpeta;
  EscribirFichero(carpeta / "imagen.png", PngDe(3000, 2600));
  const std::string palabra(34, 'A');
  const std::string entrada = LineasRespuestas(palabra, "Sub", "Ana", "Faro", "A");
  CarpetaTemporal fuera;
  const std::string vista = fuera / "vista.png";
  const Ejecucion r = Correr(carpeta.ruta(), entrada, {"--vista", vista});
  ASSERT_EQ(r.estado, 1) << r.errores;
  const PngLeido v = LeerPngFichero(vista);
  ASSERT_TRUE(v.valido) << v.error;
  EXPECT_EQ(v.ancho, 620u);
  EXPECT_EQ(v.alto, 877u);

  // The cover brenilla makes there, for the untouched spots.
  const Ejecucion b = Correr(carpeta.ruta(), entrada, {}, RutaPrograma());
  ASSERT_EQ(b.estado, 0) << b.errores;
  const PngLeido portada = LeerPngFichero(carpeta / "brenilla.png");
  ASSERT_TRUE(portada.valido);
  for (auto [x, y] : {std::pair{300u, 120u}, {580u, 120u}, {300u, 500u}, {100u, 300u}, {400u, 60u}})
    EXPECT_EQ(v.En(x, y), Bloque(portada, x, y)) << x << ", " << y;

  // The rooms outlined: the band (rows 200–1119: preview rows 50–280) in
  // cyan, the picture's room (from (200, 1320): preview (50, 330)) in magenta.
  EXPECT_EQ(v.En(300, 50), (Color{0, 170, 230, 255}));
  EXPECT_EQ(v.En(300, 279), (Color{0, 170, 230, 255}));
  EXPECT_EQ(v.En(50, 600), (Color{210, 0, 180, 255}));
  EXPECT_EQ(v.En(300, 330), (Color{210, 0, 180, 255}));
  // The title's word past the wrap width (x = 2330 on: preview 583) in red,
  // over the blue band; the same row before it is not.
  const Color pasado = v.En(600, 165), dentro = v.En(560, 165);
  EXPECT_TRUE(Rojizo(pasado)) << int{pasado.r} << " " << int{pasado.g} << " " << int{pasado.b};
  EXPECT_FALSE(Rojizo(dentro));
  // The cut picture: a red strip along the page's right edge.
  EXPECT_TRUE(Rojizo(v.En(618, 600)));
  EXPECT_FALSE(Rojizo(v.En(560, 600)));
  // Every warning has its numbered badge.
  size_t insignias = 0;
  for (uint32_t y = 0; y < v.alto; ++y)
    for (uint32_t x = 0; x < v.ancho; ++x) insignias += v.En(x, y) == (Color{225, 110, 0, 255});
  EXPECT_GT(insignias, 4u * 300u);  // at least four badges of 20 × 20
}

TEST(Vista, MarcaLosGlifosAusentesYLoQueSaleDeLaBanda) {
  CarpetaPortada carpeta;
  fs::copy_file(Fixtura("roboto_sin_enie.ttf"), carpeta / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
  std::string titulo;
  for (int i = 0; i < 9; ++i) titulo += "WWWWWWWWWW ";
  titulo += "ñ";
  CarpetaTemporal fuera;
  const Ejecucion j = Correr(carpeta.ruta(), LineasRespuestas(titulo, "", "", "", "A"), {"--json", "--vista", fuera / "v.png"});
  ASSERT_EQ(j.estado, 1);
  const json h = json::parse(j.salida);
  const json g = DeClase(h, "glifo_ausente").at(0);
  EXPECT_EQ(g.at("lineas"), json({9}));  // "WWWWWWWWWW ñ" fits one line
  const PngLeido v = LeerPngFichero(fuera / "v.png");
  ASSERT_TRUE(v.valido);
  // Above the band (page rows 0–199: preview 0–49) the title's slots are red.
  EXPECT_TRUE(Rojizo(v.En(300, 30)));
  // The "ñ" drawn as glyph 0 has its box in orange, just outside it.
  const json caja = g.at("cajas").at(0);
  const long long x0 = caja[0].get<long long>() / 4, y0 = caja[1].get<long long>() / 4;
  const long long x1 = (caja[2].get<long long>() + 3) / 4, y1 = (caja[3].get<long long>() + 3) / 4;
  EXPECT_GT(caja[1].get<long long>(), 1200);  // on the ninth line, below the band
  size_t naranja = 0;
  for (long long y = y0 - 2; y < y1 + 2; ++y)
    for (long long x = x0 - 2; x < x1 + 2; ++x)
      naranja += v.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == (Color{255, 130, 0, 255});
  EXPECT_GE(naranja, static_cast<size_t>(2 * (x1 - x0) + 2 * (y1 - y0)));
}

// The size advice leads somewhere: a picture of the size it gives is neither
// cut nor under the bar, and of the smaller size it gives, clear of the foot.
TEST(Revision, ElTamanoAconsejadoNoDaMasAvisos) {
  const std::string entrada = LineasRespuestas("Un título", "Sub", "Ana Gil", "Faro", "A");
  CarpetaPortada carpeta;
  EscribirFichero(carpeta / "imagen.png", PngDe(3000, 2600));
  const json antes = Forma(Correr(carpeta.ruta(), entrada, {"--json"}), Correr(carpeta.ruta(), entrada, {}));
  const json cortada = DeClase(antes, "imagen_cortada").at(0);
  const json barra = DeClase(antes, "imagen_bajo_barra").at(0);
  const int sinBarra = cortada.at("alto_sin_barra"), sinPie = cortada.at("alto_sin_pie");
  EXPECT_EQ(sinBarra, pagAlto - altoBarra - imagenY);
  EXPECT_LT(sinPie, sinBarra);
  EXPECT_EQ(barra.at("alto_sin_pie"), sinPie);
  const std::string consejo = "redúzcala a 2280 × " + std::to_string(sinBarra) +
                              " para que la barra inferior no la tape (o 2280 × " + std::to_string(sinPie) +
                              " para que tampoco quede bajo la editorial y el autor) como mucho";
  EXPECT_NE(cortada.at("mensaje").get<std::string>().find(consejo), std::string::npos) << cortada.at("mensaje");

  EscribirFichero(carpeta / "imagen.png", PngDe(2280, static_cast<uint32_t>(sinBarra)));
  const json libre = Forma(Correr(carpeta.ruta(), entrada, {"--json"}), Correr(carpeta.ruta(), entrada, {}));
  EXPECT_TRUE(DeClase(libre, "imagen_cortada").empty());
  EXPECT_TRUE(DeClase(libre, "imagen_bajo_barra").empty());
  EXPECT_FALSE(DeClase(libre, "pie_sobre_imagen").empty());  // the foot is still over it

  EscribirFichero(carpeta / "imagen.png", PngDe(2280, static_cast<uint32_t>(sinPie)));
  const Ejecucion j = Correr(carpeta.ruta(), entrada, {"--json"});
  const json sinNada = Forma(j, Correr(carpeta.ruta(), entrada, {}));
  for (const char* clase : {"imagen_cortada", "imagen_bajo_barra", "pie_sobre_imagen", "editorial_contraste_bajo",
                            "autor_contraste_bajo", "imagen_pequena"})
    EXPECT_TRUE(DeClase(sinNada, clase).empty()) << clase;
  EXPECT_EQ(j.estado, 0) << j.salida;
}

// A font whose missing-glyph glyph has no outline: the character is a blank
// gap on the cover, and the review says so, where it is and how wide.
TEST(Revision, UnGlifoAusenteSinTrazoEsUnHuecoEnBlanco) {
  CarpetaPortada carpeta;
  fs::copy_file(Fixtura("roboto_glifo_ausente_vacio.ttf"), carpeta / "fuentes/Roboto.ttf",
                fs::copy_options::overwrite_existing);
  const std::string entrada = LineasRespuestas("¡Hola!", "Sub", "Ana", "Faro", "A");
  CarpetaTemporal fuera;
  const Ejecucion j = Correr(carpeta.ruta(), entrada, {"--json", "--vista", fuera / "v.png"});
  const json h = Forma(j, Correr(carpeta.ruta(), entrada, {}));
  EXPECT_EQ(j.estado, 1);
  const std::vector<json> g = DeClase(h, "glifo_ausente");
  ASSERT_EQ(g.size(), 1u) << j.salida;
  EXPECT_EQ(g[0].at("caracteres"), json::parse(R"([{"punto": "U+00A1", "caracter": "¡", "veces": 1}])"));
  // 908 of 2048 units at the title's size.
  const int blanco = g[0].at("blanco").get<int>();
  EXPECT_EQ(blanco, static_cast<int>(std::lround(908.0 * tamTitulo / 2048)));
  const std::string mensaje = g[0].at("mensaje").get<std::string>();
  EXPECT_NE(mensaje.find("como un hueco en blanco de " + std::to_string(blanco) + " px"), std::string::npos) << mensaje;
  EXPECT_EQ(mensaje.find("caja"), std::string::npos) << mensaje;
  ASSERT_EQ(g[0].at("cajas").size(), 1u);
  const json caja = g[0].at("cajas")[0];
  const int x0 = caja[0], y0 = caja[1], x1 = caja[2], y1 = caja[3];
  EXPECT_NEAR(x1 - x0, blanco, 1);
  EXPECT_GT(y1 - y0, 0);
  // brenilla leaves that gap the band's colour, and draws ink right after it.
  const Ejecucion b = Correr(carpeta.ruta(), entrada, {}, RutaPrograma());
  ASSERT_EQ(b.estado, 0) << b.errores;
  const PngLeido portada = LeerPngFichero(carpeta / "brenilla.png");
  ASSERT_TRUE(portada.valido);
  const Color banda = portada.En(static_cast<uint32_t>(x0), static_cast<uint32_t>(y0));
  size_t distintos = 0, tinta = 0;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) distintos += !(portada.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == banda);
    for (int x = x1; x < x1 + 3 * blanco; ++x) tinta += !(portada.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == banda);
  }
  EXPECT_EQ(distintos, 0u);
  EXPECT_GT(tinta, 100u);
  // The preview marks the gap.
  const PngLeido v = LeerPngFichero(fuera / "v.png");
  ASSERT_TRUE(v.valido);
  size_t naranja = 0;
  for (int y = y0 / 4 - 2; y < (y1 + 3) / 4 + 2; ++y)
    for (int x = x0 / 4 - 2; x < (x1 + 3) / 4 + 2; ++x)
      naranja += v.En(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) == (Color{255, 130, 0, 255});
  EXPECT_GT(naranja, 0u);
}

// No font loads: the cover would not be made, so the preview is framed in red,
// and the numbers are drawn in the preview's own digits.
TEST(Vista, SinFuentesLosNumerosSeVenIgual) {
  CarpetaPortada carpeta;
  fs::remove_all(carpeta / "fuentes");
  CarpetaTemporal fuera;
  const Ejecucion r = Correr(carpeta.ruta(), kCorto, {"--vista", fuera / "v.png"});
  ASSERT_EQ(r.estado, 2);
  const PngLeido v = LeerPngFichero(fuera / "v.png");
  ASSERT_TRUE(v.valido);
  EXPECT_EQ(v.En(2, 400), (Color{230, 0, 0, 255}));
  EXPECT_EQ(v.En(617, 10), (Color{230, 0, 0, 255}));
  // Error badges, each with white digit pixels inside.
  size_t rojo = 0, blanco = 0;
  for (uint32_t y = 6; y < v.alto - 6; ++y)
    for (uint32_t x = 6; x < v.ancho - 6; ++x) {
      const Color c = v.En(x, y);
      if (c == Color{190, 0, 0, 255}) {
        ++rojo;
        for (auto [dx, dy] : {std::pair{2u, 0u}, {0u, 2u}}) blanco += v.En(x + dx, y + dy) == Color{255, 255, 255, 255};
      }
    }
  EXPECT_GT(rojo, 3u * 300u);  // three fonts fail
  EXPECT_GT(blanco, 20u);
  // The rooms' names are drawn in the preview's own letters: at the right end
  // of the subtitle's room (its frame aside), in the room's green.
  size_t verde = 0;
  for (uint32_t y = 26; y < 47; ++y)
    for (uint32_t x = 360; x < 612; ++x) verde += v.En(x, y) == Color{30, 170, 60, 255};
  EXPECT_GT(verde, 150u);
}

TEST(Vista, SinPermisoDeEscrituraFallaConEstado74) {
  CarpetaPortada carpeta;
  const Ejecucion r = Correr(carpeta.ruta(), kCorto, {"--vista", "/no/existe/v.png"});
  EXPECT_EQ(r.estado, 74);
  EXPECT_EQ(r.errores, "brenilla-revisar: open /no/existe/v.png: no such file or directory\n");
}

}  // namespace
