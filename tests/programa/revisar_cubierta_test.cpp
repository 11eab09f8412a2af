// brenilla-revisar --cubierta, run as a user runs it: the wrap's findings for
// a table of spines, ISBNs and back texts, their fields, the exit status,
// and the failures said as brenilla-imprenta --cubierta says them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/proceso.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Standard input for the tests whose title stays fixed. The table's test builds its own answers,
// because there the title varies by row.
const std::string kRespuestas = LineasRespuestas("Título", "Subtítulo", "Ana Autora", "Faro", "R");

// The program is a parameter so that brenilla-revisar and brenilla-imprenta can be given the same
// folder, options and answers and their results compared. `entrada` is what the program reads on
// standard input.
Ejecucion Correr(const char* programa, const std::string& carpeta, std::vector<std::string> args,
                 const std::string& entrada) {
  OpcionesEjecucion op;
  op.programa = programa;
  op.argumentos = std::move(args);
  return Ejecutar(carpeta, entrada, op);
}

// The wrap's kinds of finding.
const std::set<std::string> kDeCubierta = {
    "lomo_no_vale", "isbn_no_vale",    "contracubierta_no_se_lee", "contracubierta_no_cabe", "libro_fino",
    "lomo_grueso",  "lomo_texto_largo", "lomo_sin_texto",           "cubierta_sin_isbn",      "cubierta"};

// One paragraph of n words ending in a newline: 2 gives "palabra palabra\n", 0 gives just the
// newline. The 3000 words used below come to 24000 bytes.
std::string Palabras(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? " palabra" : "palabra";
  return s + "\n";
}

// One row of the table. `comoImprenta` comes last with a default so that a row can leave it out. A
// row that sets it must list its error first, since the test compares the first finding with the
// press's message; a row that doesn't must expect no finding of severity error.
struct CasoCubierta {
  const char* nombre;
  std::vector<std::string> opciones;  // after --json --cubierta
  // An empty string is not the same as null: it writes an empty file, which is accepted and gives
  // `tam_contracubierta` 0, while null leaves the file out and gives `contracubierta_no_se_lee`.
  const char* contra;                 // contracubierta.txt; null: none
  std::string titulo;
  int estado;  // the wrap's own; the run's is the worse of it and the front's
  // The wrap's findings in the report's order, each its kind, severity and
  // the fields it must have (numbers to 1e-4).
  std::vector<std::pair<std::string, json>> hallazgos;
  // When the failure is one brenilla-imprenta --cubierta also gives: its
  // text, which the review's message says after "para la cubierta: ".
  bool comoImprenta = false;
};

// "Historia " is 9 bytes, so the loop stops after 100 rounds at exactly 900, trailing space
// included.
std::string Larguisimo() {
  std::string t;
  while (t.size() < 900) t += "Historia ";
  return t;
}

// Spine pixels follow from millimetres at 300 px per inch, rounded to nearest: 10 mm gives 118.1,
// so 118, and 6.5 mm gives 76.8, so 77. In VeintePaginas, 20 pages are 10 sheets, and 10 × 100
// thousandths of a millimetre make the 1 mm expected. The control digits are the standard ones:
// 978-84-376-0494 sums to 133 with weights 1 and 3, so 7 completes the ten; as an ISBN-10 it sums
// to 276, which is 1 modulo 11, so the digit is X. Empty braces after a kind mean that none of its
// fields are compared.
const CasoCubierta kCasos[] = {
    {"Cabe",
     {"--paginas", "200", "--papel", "blanco", "--isbn", "978-84-376-0494-7"},
     "Un texto breve\npartido en dos líneas.\n\nOtro párrafo.\n",
     "Título",
     0,
     {{"cubierta",
       {{"gravedad", "nota"}, {"lomo_mm", 11.44}, {"lomo_px", 135}, {"tam_lomo", 80}, {"tam_contracubierta", 72}}}}},
    {"ContracubiertaLarga",
     {"--lomo", "10", "--isbn", "9788437604947"},
     nullptr,  // Palabras(3000), below
     "Título",
     2,
     {{"contracubierta_no_cabe",
       {{"gravedad", "error"}, {"sobran_lineas", 147}, {"tam_minimo", 36}, {"tam_cabe", 17}, {"primero", false}}},
      {"cubierta", {{"lomo_mm", 10}, {"lomo_px", 118}, {"tam_lomo", 66}}}},
     true},
    {"TituloLargoEnLomoFino",
     {"--lomo", "6.5", "--isbn", "9788437604947"},
     "",
     Larguisimo(),
     1,
     {{"lomo_texto_largo",
       {{"gravedad", "aviso"}, {"largo_px", 3051}, {"largo_lomo_px", 3036}, {"tam_minimo", 8}, {"tam_cabe", 7}}},
      {"cubierta", {{"lomo_mm", 6.5}, {"lomo_px", 77}, {"tam_lomo", 0}, {"tam_contracubierta", 0}}}}},
    {"LomoDe5mm",
     {"--lomo", "5", "--isbn", "9788437604947"},
     "Breve.\n",
     "Título",
     0,
     {{"lomo_sin_texto", {{"gravedad", "nota"}, {"lomo_mm", 5}, {"minimo_mm", 6}}},
      {"cubierta", {{"lomo_mm", 5}, {"lomo_px", 59}, {"tam_lomo", 0}, {"tam_contracubierta", 72}}}}},
    {"VeintePaginas",
     {"--paginas", "20", "--grosor", "100", "--isbn", "9788437604947"},
     "",
     "Título",
     1,
     {{"libro_fino", {{"gravedad", "aviso"}, {"paginas", 20}, {"minimo", 24}}},
      {"lomo_sin_texto", {{"lomo_mm", 1}}},
      {"cubierta", {{"lomo_mm", 1}, {"lomo_px", 12}, {"tam_lomo", 0}}}}},
    {"LomoDe90mm",
     {"--lomo", "90", "--isbn", "9788437604947"},
     "",
     "Título",
     1,
     {{"lomo_grueso", {{"gravedad", "aviso"}, {"lomo_mm", 90}, {"maximo_mm", 80}}},
      {"cubierta", {{"lomo_mm", 90}, {"lomo_px", 1063}}}}},
    {"IsbnMal",
     {"--lomo", "10", "--isbn", "978-84-376-0494-8"},
     "",
     "Título",
     2,
     {{"isbn_no_vale", {{"gravedad", "error"}, {"isbn", "978-84-376-0494-8"}, {"control", "7"}}}, {"cubierta", {}}},
     true},
    {"Isbn10Mal",
     {"--lomo", "10", "--isbn", "ISBN-10: 84-376-0494-1"},
     "",
     "Título",
     2,
     {{"isbn_no_vale", {{"isbn", "ISBN-10: 84-376-0494-1"}, {"control", "X"}}}, {"cubierta", {}}},
     true},
    {"IsbnCorto",
     {"--lomo", "10", "--isbn", "978843760494"},
     "",
     "Título",
     2,
     {{"isbn_no_vale", {{"isbn", "978843760494"}}}, {"cubierta", {}}},
     true},
    {"SinIsbn",
     {"--lomo", "10"},
     "",
     "Título",
     0,
     {{"cubierta_sin_isbn", {{"gravedad", "nota"}}}, {"cubierta", {{"tam_contracubierta", 0}}}}},
    {"SinContracubierta",
     {"--lomo", "10", "--isbn", "9788437604947"},
     nullptr,
     "Título",
     2,
     {{"contracubierta_no_se_lee", {{"gravedad", "error"}}}, {"cubierta", {}}},
     true},
    {"CeroPaginas",
     {"--paginas", "0", "--papel", "crema", "--isbn", "9788437604947"},
     "",
     "Título",
     2,
     {{"lomo_no_vale", {{"gravedad", "error"}}}},
     true},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace.
// Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const CasoCubierta& k, std::ostream* o) { *o << k.nombre; }

class RevisarCubierta : public ::testing::TestWithParam<CasoCubierta> {};

// Each row runs the plain review, then the same review with --cubierta, and for shared failures
// brenilla-imprenta too, all in one folder with the same answers, so that any difference comes
// from the options.
TEST_P(RevisarCubierta, HallazgosYCampos) {
  const CasoCubierta& k = GetParam();
  CarpetaPortada c;
  // The null check is needed because building a std::string from a null pointer is undefined.
  if (k.contra) EscribirFichero(c / "contracubierta.txt", std::string(k.contra));
  // This row is picked by its name, so renaming it there means renaming it here; otherwise no file
  // is written and the row meets a missing back text. `contra` is a bare pointer and can't own a
  // text built at run time.
  if (std::string(k.nombre) == "ContracubiertaLarga") EscribirFichero(c / "contracubierta.txt", Palabras(3000));
  const std::string respuestas = LineasRespuestas(k.titulo, "Subtítulo", "Ana Autora", "Faro", "R");
  // The front's own findings: the wrap's come on top of them.
  const Ejecucion sola = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--json"}, respuestas);
  // A front that already gave 2 would hide the wrap's status in the maximum taken below.
  ASSERT_TRUE(sola.estado == 0 || sola.estado == 1) << sola.salida;

  std::vector<std::string> args = {"--json", "--cubierta"};
  args.insert(args.end(), k.opciones.begin(), k.opciones.end());
  const Ejecucion e = Correr(BRENILLA_REVISAR_EXE, c.ruta(), args, respuestas);
  // With a front of 1, a row of 0 expects 1 and a row of 2 expects 2.
  EXPECT_EQ(e.estado, std::max(k.estado, sola.estado)) << e.salida << e.errores;
  // Even the wrap's errors are findings in the report, so nothing goes to standard error.
  EXPECT_EQ(e.errores, "");
  const json j = json::parse(e.salida);
  // Keeps the report's order, which the comparison by index relies on. A new kind of wrap finding
  // must be added to `kDeCubierta`, or it is counted among the front's and the sizes stop
  // matching.
  std::vector<json> propios;
  for (const json& f : j)
    if (kDeCubierta.count(f.at("clase"))) propios.push_back(f);
  // Nothing else changes: the front's findings are those of the plain review.
  EXPECT_EQ(j.size() - propios.size(), json::parse(sola.salida).size());
  // Fatal, because the loop indexes the row's list by the report's positions and would read past
  // its end if the report had more.
  ASSERT_EQ(propios.size(), k.hallazgos.size()) << e.salida;
  for (size_t i = 0; i < propios.size(); ++i) {
    const json& f = propios[i];
    EXPECT_EQ(f.at("clase"), k.hallazgos[i].first) << e.salida;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(f.at("mensaje").get<std::string>().rfind("para la cubierta: ", 0), 0u) << f;
    // Only the fields listed in the row are compared; the finding may carry others.
    for (const auto& [campo, valor] : k.hallazgos[i].second.items()) {
      ASSERT_TRUE(f.contains(campo)) << campo << " in " << f;
      // A JSON boolean is not a number, so `primero` is compared exactly in the other branch.
      if (valor.is_number())
        EXPECT_NEAR(f.at(campo).get<double>(), valor.get<double>(), 1e-4) << campo << " in " << f;
      else
        EXPECT_EQ(f.at(campo), valor) << campo << " in " << f;
    }
  }
  if (!k.comoImprenta) {
    EXPECT_EQ(std::count_if(propios.begin(), propios.end(), [](const json& f) { return f.at("gravedad") == "error"; }),
              0);
    return;
  }
  // The error's text is brenilla-imprenta's own, which stops on it with
  // nothing written.
  std::vector<std::string> cubierta = {"--cubierta"};
  cubierta.insert(cubierta.end(), k.opciones.begin(), k.opciones.end());
  const Ejecucion imprenta = Correr(BRENILLA_IMPRENTA_EXE, c.ruta(), cubierta, respuestas);
  // The same failure ends brenilla-imprenta with 1, where the review gives 2.
  EXPECT_EQ(imprenta.estado, 1) << imprenta.errores;
  EXPECT_FALSE(Existe(c / "brenilla-cubierta.pdf"));
  // Takes the last line of standard error. Starting at size - 2 skips the final newline: in
  // "aviso\nfallo\n", of 12 bytes, the search from 10 finds the newline at 5 and the line starts
  // at 6. With a single line nothing is found, and npos + 1 wraps to 0, the whole text.
  std::string linea = imprenta.errores.substr(imprenta.errores.rfind('\n', imprenta.errores.size() - 2) + 1);
  if (linea.rfind("brenilla-imprenta: ", 0) == 0) linea.erase(0, std::string("brenilla-imprenta: ").size());
  if (!linea.empty() && linea.back() == '\n') linea.pop_back();
  const std::string mensaje = propios[0].at("mensaje").get<std::string>();
  // Only the beginning is compared, as the review's message may go on after the press's text.
  EXPECT_EQ(mensaje.substr(0, std::string("para la cubierta: ").size() + linea.size()), "para la cubierta: " + linea)
      << mensaje;
}

// GoogleTest builds the test names from `nombre`, so it must be unique and hold no spaces or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Casos, RevisarCubierta, ::testing::ValuesIn(kCasos),
                         [](const auto& i) { return std::string(i.param.nombre); });

// Too long at 36 px: the message says both by how much and the size at which
// it would fit.
TEST(RevisarCubiertaTexto, ElMensajeDiceCuantoYAQueTamano) {
  CarpetaPortada c;
  EscribirFichero(c / "contracubierta.txt", Palabras(3000));
  const Ejecucion e = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--cubierta", "--lomo", "10"}, kRespuestas);
  EXPECT_EQ(e.estado, 2);
  // The 147 lines and the 17 px are also in the ContracubiertaLarga row; a change to the layout
  // moves both.
  EXPECT_NE(e.salida.find("1. error: para la cubierta: contracubierta.txt: el texto no cabe en la contracubierta: "
                          "sobran 147 líneas a 36 px; cabría a 17 px: acórtelo\n"),
            std::string::npos)
      << e.salida;
  // It stops brenilla-imprenta --cubierta, not brenilla: it is not called
  // brenilla's first failure.
  EXPECT_EQ(e.salida.find("es el primer fallo"), std::string::npos) << e.salida;
}

// The wrap's options are read as brenilla-imprenta reads them.
TEST(RevisarCubiertaUso, LasOpcionesComoLasDeLaImprenta) {
  CarpetaPortada c;
  // With the back text present, even if empty, its absence can't be what either program complains
  // of.
  EscribirFichero(c / "contracubierta.txt", std::string());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--paginas", "200", "--papel", "blanco"},
           {"--cubierta", "--paginas", "200"},
           {"--cubierta"},
           {"--cubierta", "--paginas", "doce", "--papel", "blanco"},
           {"--cubierta", "--lomo", "10", "--papel", "azul"},
       }) {
    const Ejecucion r = Correr(BRENILLA_REVISAR_EXE, c.ruta(), args, kRespuestas);
    const Ejecucion i = Correr(BRENILLA_IMPRENTA_EXE, c.ruta(), args, kRespuestas);
    EXPECT_EQ(r.estado, 64) << args[0];
    // Only the first line is compared, since it holds the complaint; the program's name is swapped
    // before comparing.
    const std::string primera = i.errores.substr(0, i.errores.find('\n'));
    ASSERT_EQ(primera.rfind("brenilla-imprenta: ", 0), 0u) << i.errores;
    EXPECT_EQ(r.errores.substr(0, r.errores.find('\n')),
              "brenilla-revisar: " + primera.substr(std::string("brenilla-imprenta: ").size()));
  }
}

// With --con-portada the wrap is reviewed into revision.json, and the cover
// alone is made.
TEST(RevisarCubiertaConPortada, LaRevisionLlevaLaCubiertaYSoloSeHaceLaPortada) {
  CarpetaPortada c;
  EscribirFichero(c / "contracubierta.txt", std::string("Breve.\n"));
  const Ejecucion e = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--con-portada", "--cubierta", "--lomo", "90"}, kRespuestas);
  // The same 90 mm spine gives at least 1 in the table's plain review; here the warning goes to
  // the file and the run still ends with 0.
  EXPECT_EQ(e.estado, 0) << e.errores;
  EXPECT_TRUE(Existe(c / "brenilla.png"));
  EXPECT_FALSE(Existe(c / "brenilla-cubierta.pdf"));
  std::ifstream f(c / "revision.json");
  const json j = json::parse(f);
  std::vector<std::string> clases;
  for (const json& h : j)
    if (kDeCubierta.count(h.at("clase"))) clases.push_back(h.at("clase"));
  // The whole list is compared, so both an extra wrap finding and a change of order fail.
  EXPECT_EQ(clases, (std::vector<std::string>{"lomo_grueso", "cubierta_sin_isbn", "cubierta"}));
}

}  // namespace
