// brenilla-revisar's checks for brenilla-imprenta's PDF, run as a user runs
// them: a picture that leaves the printer's bleed white, and the cover's
// colours against a printer's profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/perfil_cmyk.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/contrato.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const std::string kRespuestas = LineasRespuestas("Título", "Subtítulo", "Ana Autora", "Faro", "R");

Ejecucion Revisar(const std::string& carpeta, std::vector<std::string> args, const std::string& entrada = kRespuestas) {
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

std::vector<uint8_t> Png(uint32_t w, uint32_t h) {
  const Color c{90, 120, 160, 255};
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], &c, 4);
  return HacerPng(w, h, rgba);
}

// The picture is drawn from (200, 1320): its room is 2280 × 2188, and the
// bottom bar covers the bleed below columns 60 to 2419.
struct CasoSangrado {
  const char* nombre;
  uint32_t ancho, alto;
  int columnas, filas;  // missing of the 36; both 0: no finding
};

class RevisarSangrado : public ::testing::TestWithParam<CasoSangrado> {};

TEST_P(RevisarSangrado, LaNotaDiceLoQueFalta) {
  const CasoSangrado& k = GetParam();
  CarpetaPortada c;
  EscribirFichero(c / "imagen.png", Png(k.ancho, k.alto));
  const Ejecucion sin = Revisar(c.ruta(), {"--json"});
  const json j = json::parse(sin.salida);
  const std::vector<json> f = DeClase(j, "imagen_sin_sangrado");
  if (!k.columnas && !k.filas) {
    EXPECT_TRUE(f.empty()) << sin.salida;
    return;
  }
  ASSERT_EQ(f.size(), 1u) << sin.salida;
  EXPECT_EQ(f[0].at("gravedad"), "nota");
  EXPECT_EQ(f[0].at("columnas_faltan"), k.columnas);
  EXPECT_EQ(f[0].at("filas_faltan"), k.filas);
  EXPECT_EQ(f[0].at("ancho"), k.ancho + static_cast<uint32_t>(k.columnas));
  EXPECT_EQ(f[0].at("alto"), k.alto + static_cast<uint32_t>(k.filas));
  const std::string mensaje = f[0].at("mensaje").get<std::string>();
  EXPECT_EQ(mensaje.rfind("para la imprenta: la imagen llega al borde de la página", 0), 0u);
  // What the press does with what is missing.
  const std::string repite = k.columnas && k.filas ? "repitiendo su última columna y su última fila;"
                             : k.columnas          ? "repitiendo su última columna;"
                                                   : "repitiendo su última fila;";
  EXPECT_NE(mensaje.find("que brenilla-imprenta llena " + repite), std::string::npos) << mensaje;
  // A note: the status is the one the other findings give.
  const Ejecucion texto = Revisar(c.ruta(), {});
  EXPECT_NE(texto.salida.find("nota: para la imprenta: "), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RevisarSangrado,
    ::testing::Values(CasoSangrado{"LlenaSuHuecoJusto", 2280, 2188, 36, 36},
                      CasoSangrado{"VeinteColumnasDeMas", 2300, 1000, 16, 0},
                      CasoSangrado{"ConSuSangradoEntero", 2316, 2224, 0, 0},
                      CasoSangrado{"MuchoMayor", 3000, 2600, 0, 0},
                      // Its bottom edge lies under the bar's columns: the bar goes on over the bleed.
                      CasoSangrado{"AbajoBajoLaBarra", 2200, 2188, 0, 0},
                      CasoSangrado{"AbajoAlLadoDeLaBarra", 2250, 2200, 0, 24},
                      CasoSangrado{"NoLlegaAlBorde", 1200, 1100, 0, 0}),
    [](const ::testing::TestParamInfo<CasoSangrado>& i) { return std::string(i.param.nombre); });

// With the press PDF in view (--imprenta, or --perfil, which implies it) the
// bleed's 36 columns and rows are the picture's room too, 2316 × 2224: a
// picture that fills them is not cut, and the size the advice gives is one
// that neither the cover's checks nor the bleed's complain of. Without it
// the cover alone counts, as before.
TEST(RevisarImprenta, UnSoloTamanoParaLaPortadaYElPdf) {
  CarpetaPortada c;
  const std::string perfil = c / "imprenta.icc";
  EscribirFichero(perfil, PerfilCmykDePrueba());
  const auto hallazgos = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--json");
    const Ejecucion r = Revisar(c.ruta(), args);
    EXPECT_EQ(r.errores, "");
    return json::parse(r.salida);
  };
  const std::regex consejo("redúzcala a ([0-9]+) × ([0-9]+) ");
  std::smatch m;

  EscribirFichero(c / "imagen.png", Png(3000, 2600));
  const json cortada = DeClase(hallazgos({"--imprenta"}), "imagen_cortada").at(0);
  EXPECT_EQ(cortada.at("columnas"), 3000 - 2316);
  EXPECT_EQ(cortada.at("filas"), 2600 - 2224);
  const std::string mensaje = cortada.at("mensaje");
  EXPECT_NE(mensaje.find("no cabe en su espacio de 2316 × 2224 con el sangrado del PDF: el borde del sangrado corta "
                         "684 columnas a la derecha y 376 filas abajo"),
            std::string::npos)
      << mensaje;
  ASSERT_TRUE(std::regex_search(mensaje, m, consejo)) << mensaje;
  const uint32_t w = static_cast<uint32_t>(std::stoul(m[1])), h = static_cast<uint32_t>(std::stoul(m[2]));
  EXPECT_EQ(w, 2316u);

  // That size: nothing more about the picture's size, whichever way the PDF
  // is in view.
  EscribirFichero(c / "imagen.png", Png(w, h));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--imprenta"}, {"--perfil", perfil}}) {
    SCOPED_TRACE(args[0]);
    const json j = hallazgos(args);
    for (const char* clase : {"imagen_cortada", "imagen_sin_sangrado", "imagen_bajo_barra", "imagen_pequena"})
      EXPECT_TRUE(DeClase(j, clase).empty()) << clase << " in " << j.dump();
    EXPECT_NE(DeClase(j, "imagen").at(0).at("mensaje").get<std::string>().find(
                  "su espacio es de 2280 × 2188, y de 2316 × 2224 con el sangrado del PDF"),
              std::string::npos);
  }
  // The batch's row: the same review in its file, then the cover.
  const Ejecucion fila = Revisar(c.ruta(), {"--con-portada", "--imprenta"});
  EXPECT_EQ(fila.estado, 0) << fila.errores;
  const std::vector<uint8_t> escrita = LeerBytes(c / kSalidaRevision);
  const json deLaFila = json::parse(std::string(escrita.begin(), escrita.end()));
  EXPECT_TRUE(DeClase(deLaFila, "imagen_cortada").empty()) << deLaFila.dump();
  EXPECT_TRUE(fs::is_regular_file(c / "brenilla.png"));

  // Without the PDF the page cuts the 36 columns, and the advice is the
  // page's room.
  const std::vector<json> sinPdf = DeClase(hallazgos({}), "imagen_cortada");
  ASSERT_EQ(sinPdf.size(), 1u);
  EXPECT_EQ(sinPdf[0].at("columnas"), 36);
  EXPECT_EQ(sinPdf[0].at("filas"), 0);
  const std::string paraLaPagina = sinPdf[0].at("mensaje");
  ASSERT_TRUE(std::regex_search(paraLaPagina, m, consejo)) << paraLaPagina;
  EXPECT_EQ(m[1], "2280");

  // The page's width leaves the bleed white: the note asks for the advice's
  // width, and the page does not cut it.
  EscribirFichero(c / "imagen.png", Png(2280, h));
  const json estrecha = hallazgos({"--imprenta"});
  EXPECT_TRUE(DeClase(estrecha, "imagen_cortada").empty());
  const json nota = DeClase(estrecha, "imagen_sin_sangrado").at(0);
  EXPECT_EQ(nota.at("ancho"), w);
  EXPECT_EQ(nota.at("alto"), h);
}

// A FIFO as the profile is refused by its type before the banner, as a bad
// profile is; under timeout(1), so that a run that waits fails instead of
// hanging.
TEST(RevisarPerfil, UnaFifoSeRechazaSinEsperar) {
  CarpetaPortada c;
  ASSERT_EQ(mkfifo((c / "fifo.icc").c_str(), 0644), 0);
  OpcionesEjecucion op;
  op.programa = "/usr/bin/timeout";
  op.argumentos = {"20", BRENILLA_REVISAR_EXE, "--perfil", "fifo.icc"};
  const Ejecucion r = Ejecutar(c.ruta(), kRespuestas, op);
  EXPECT_EQ(r.estado, 64);
  EXPECT_EQ(r.salida, "");
  EXPECT_EQ(r.errores.substr(0, r.errores.find('\n')), "brenilla-revisar: fifo.icc: es una FIFO, no un fichero");
}

// Against Ghostscript's CMYK profile, the cover's red and green are out of
// reach; the blue, the yellow and black texts are not.
TEST(RevisarGama, ElRojoYElVerdeQuedanFuera) {
  const std::string perfil = PerfilCmykDeGhostscript();
  ASSERT_FALSE(perfil.empty()) << "no Ghostscript CMYK profile (libgs-common)";
  CarpetaPortada c;
  for (const char* color : {"R", "V", "A", "M"}) {
    SCOPED_TRACE(color);
    const Ejecucion r = Revisar(c.ruta(), {"--json", "--perfil", perfil},
                                LineasRespuestas("Título", "Subtítulo", "Ana Autora", "Faro", color));
    const json j = json::parse(r.salida);
    const std::vector<json> g = DeClase(j, "color_fuera_gama");
    const bool fuera = color[0] == 'R' || color[0] == 'V';
    ASSERT_EQ(g.size(), fuera ? 1u : 0u) << r.salida;
    if (!fuera) continue;
    EXPECT_EQ(r.estado, 1);
    EXPECT_EQ(g[0].at("gravedad"), "aviso");
    EXPECT_EQ(g[0].at("perfil"), perfil);
    EXPECT_EQ(g[0].at("elementos"), json({"banda", "barras", "editorial", "autor"}));
    EXPECT_EQ(g[0].at("rgb"), color[0] == 'R' ? json({202, 31, 0}) : json({29, 149, 27}));
    EXPECT_GE(g[0].at("delta_e2000").get<double>(), 3);
    EXPECT_EQ(g[0].at("cmyk").size(), 4u);
    EXPECT_NE(g[0].at("mensaje").get<std::string>().find("queda fuera de la gama de la imprenta"), std::string::npos);
    // The colour proposed prints well: given as the house colour, the band
    // and the bars are in the gamut.
    const std::string propuesto = g[0].at("propuesto");
    ASSERT_TRUE(std::regex_match(propuesto, std::regex("#[0-9A-F]{6}"))) << propuesto;
    EXPECT_LT(g[0].at("delta_e2000_propuesto").get<double>(), 3);
    EXPECT_NE(g[0].at("mensaje").get<std::string>().find("el más cercano que la imprenta reproduce es " + propuesto +
                                                          " (se imprime a ΔE2000 "),
              std::string::npos);
    const json otra = json::parse(Revisar(c.ruta(), {"--json", "--perfil", perfil, "--color", propuesto},
                                          LineasRespuestas("Título", "Subtítulo", "Ana Autora", "Faro", color))
                                      .salida);
    for (const json& f : DeClase(otra, "color_fuera_gama"))
      EXPECT_EQ(std::count(f.at("elementos").begin(), f.at("elementos").end(), "banda"), 0) << f.dump();
  }
  // Without --perfil nothing is measured.
  EXPECT_TRUE(DeClase(json::parse(Revisar(c.ruta(), {"--json"}).salida), "color_fuera_gama").empty());
}

// The profile is read from where the program was started, before the
// folder is entered; one that is not for a printer is bad usage.
TEST(RevisarGama, ElPerfilSeLeeDondeSeArranca) {
  CarpetaTemporal fuera;
  fs::create_directories(fuera / "trabajo");
  PonerFuentes(fuera / "trabajo");
  EscribirFichero(fuera / "trabajo/imagen.png", Png(100, 100));
  EscribirFichero(fuera / "prueba.icc", PerfilCmykDePrueba());
  EscribirFichero(fuera / "srgb.icc", PerfilSrgbDePrueba());
  const Ejecucion bien = Revisar(fuera.ruta(), {"--json", "--perfil", "prueba.icc", "trabajo"});
  EXPECT_EQ(bien.errores, "");
  // The tests' plain ink model is far from sRGB everywhere but white.
  EXPECT_FALSE(DeClase(json::parse(bien.salida), "color_fuera_gama").empty());

  const std::string uso =
      "uso: brenilla-revisar [--json] [--vista FICHERO.png] [--imprenta] [--perfil IMPRENTA.icc] [CARPETA] < respuestas.txt\n";
  const Ejecucion srgb = Revisar(fuera.ruta(), {"--perfil", "srgb.icc", "trabajo"});
  EXPECT_EQ(srgb.estado, 64);
  EXPECT_EQ(srgb.salida, "");
  EXPECT_EQ(srgb.errores, "brenilla-revisar: icc srgb.icc: not a CMYK output profile (class 'mntr', colour space 'RGB ')\n" + uso);
  const Ejecucion falta = Revisar(fuera.ruta(), {"--perfil"});
  EXPECT_EQ(falta.estado, 64);
  EXPECT_EQ(falta.errores, "brenilla-revisar: a --perfil le falta su valor\n" + uso);
  const Ejecucion perdido = Revisar(fuera / "trabajo", {"--perfil", "prueba.icc"});
  EXPECT_EQ(perdido.estado, 64);
  EXPECT_EQ(perdido.errores, "brenilla-revisar: open prueba.icc: no such file or directory\n" + uso);
}

}  // namespace
