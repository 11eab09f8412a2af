// brenilla-revisar --encaje and brenilla-imprenta --encaje on a table of
// pictures a production folder holds: camera photos with each turn, a web
// picture, a small one. The picture region of each cover against the
// reference library's turn and fit (tests/apoyo/pillow.py), the review's
// findings of the fitted cover, and the press PDF's front and right bleed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/proceso.h"
#include "lienzo/cargar_imagen.h"

using nlohmann::json;

namespace {

const std::string kRespuestas = LineasRespuestas("Título", "Subtítulo", "Ana Autora", "Ediciones del Faro", "A");

Ejecucion Correr(const char* programa, const std::string& carpeta, std::vector<std::string> args) {
  OpcionesEjecucion op;
  op.programa = programa;
  op.argumentos = std::move(args);
  return Ejecutar(carpeta, kRespuestas, op);
}

void Sistema(const std::string& orden) { ASSERT_EQ(std::system(orden.c_str()), 0) << orden; }

Imagen Cargar(const std::string& ruta) {
  Resultado<Imagen> r = CargarImagen(ruta);
  if (!r) ADD_FAILURE() << ruta << ": " << r.fallo().texto;
  return r ? std::move(*r) : Imagen{};
}



std::vector<json> DeClase(const json& j, const std::string& clase) {
  std::vector<json> r;
  for (const json& f : j)
    if (f.at("clase") == clase) r.push_back(f);
  return r;
}

struct Caso {
  const char* nombre;
  int ancho, alto, orientacion;
  bool jpeg, pdf;
};

// The room the review advises for the answers' foot (alto_sin_pie), from an
// unfitted review of a photo too big for it.
long long AltoSinPie() {
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  EscribirFichero(c / "imagen.png", FotoParecida(3000, 2000, true));
  const Ejecucion e = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--json"});
  const std::vector<json> cortada = DeClase(json::parse(e.salida), "imagen_cortada");
  if (cortada.size() != 1) return 0;
  return cortada[0].at("alto_sin_pie").get<long long>();
}

void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

class Encajadas : public testing::TestWithParam<Caso> {};

TEST_P(Encajadas, DerechaYEncajadaComoLaReferencia) {
  constexpr int kX = 200, kY = 1320, kAncho = 2280;
  const Caso& k = GetParam();
  const long long sinPie = AltoSinPie();
  ASSERT_GT(sinPie, 1800);
  ASSERT_LT(sinPie, 2168);
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  std::vector<uint8_t> bytes = FotoParecida(k.ancho, k.alto, k.jpeg);
  if (k.orientacion != 1) bytes = ConOrientacion(bytes, k.orientacion);
  EscribirFichero(c / "imagen.png", bytes);
  const bool vuelta = k.orientacion >= 5;
  const int W = vuelta ? k.alto : k.ancho, H = vuelta ? k.ancho : k.alto;  // upright

  // The review of the fitted cover finds nothing cut, covered or turned.
  const Ejecucion rev = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--json", "--encaje", "cubrir"});
  const json j = json::parse(rev.salida);
  for (const char* clase : {"imagen_cortada", "imagen_bajo_barra", "imagen_girada", "pie_sobre_imagen"})
    EXPECT_TRUE(DeClase(j, clase).empty()) << clase << ": " << rev.salida;
  const std::vector<json> nota = DeClase(j, "imagen");
  ASSERT_EQ(nota.size(), 1u);
  const json& campos = nota[0];
  // Scaled to fill the room, twice its size at most, centred.
  const int w = campos.at("ancho"), h = campos.at("alto"), x = campos.at("x"), y = campos.at("y");
  const bool doble = std::max(static_cast<double>(kAncho) / W, static_cast<double>(sinPie) / H) > 2;
  EXPECT_EQ(w, doble ? std::min(kAncho, 2 * W) : kAncho);
  EXPECT_EQ(h, doble ? std::min<long long>(sinPie, 2 * H) : sinPie);
  EXPECT_EQ(x, kX + (kAncho - w) / 2);
  EXPECT_EQ(y, kY + (sinPie - h) / 2);
  EXPECT_EQ(campos.at("ancho_fichero"), k.ancho);
  // An enlarged one is said to be, by how much.
  const std::vector<json> ampliada = DeClase(j, "imagen_ampliada");
  const double veces = std::max(static_cast<double>(kAncho) / W, static_cast<double>(sinPie) / H);
  if (veces > 1) {
    ASSERT_EQ(ampliada.size(), 1u) << rev.salida;
    EXPECT_NEAR(ampliada[0].at("ampliacion").get<double>(), std::min(veces, 2.0), 0.01);
    EXPECT_EQ(ampliada[0].at("alto_sin_ampliar"), sinPie);
  } else {
    EXPECT_TRUE(ampliada.empty()) << rev.salida;
  }

  // The cover made so, against the reference's turn and fit (or its
  // doubling, centred).
  const Ejecucion hecha = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--con-portada", "--encaje", "cubrir"});
  ASSERT_EQ(hecha.estado, 0) << hecha.errores;
  const Imagen portada = Cargar(c / "brenilla.png");
  char medidas[64];
  std::snprintf(medidas, sizeof medidas, " %d %d", w, h);
  const std::string pillow = std::string("/usr/bin/python3 ") + BRENILLA_PILLOW;
  if (doble) {
    Sistema(pillow + " doble " + c / "imagen.png" + " " + c / "ref.png");
  } else {
    Sistema(pillow + " encajar " + c / "imagen.png" + " " + c / "ref.png" + medidas + (k.pdf ? " 36" : ""));
  }
  const Imagen ref = Cargar(c / "ref.png");
  ASSERT_GE(ref.ancho, w);
  ASSERT_GE(ref.alto, h);
  const int rx = doble ? (ref.ancho - w) / 2 : 0, ry = doble ? (ref.alto - h) / 2 : 0;
  EXPECT_GE(PsnrZona(portada, x, y, w, h, ref, rx, ry), 35);
  // The page's white around a small one, and below the room.
  const int cp = CanalesDe(portada.tipo);
  const uint8_t* bajo = portada.fila(kY + static_cast<int>(sinPie)) + (kX + 10) * cp;
  EXPECT_EQ(bajo[0] + bajo[1] + bajo[2], 3 * 255);
  if (x > kX) {
    const uint8_t* izquierda = portada.fila(y + h / 2) + (x - 1) * cp;
    EXPECT_EQ(izquierda[0] + izquierda[1] + izquierda[2], 3 * 255);
  }

  if (!k.pdf) return;
  // The press PDF: its front is the cover, its right bleed the picture's
  // own further pixels.
  const Ejecucion pdf = Correr(BRENILLA_IMPRENTA_EXE, c.ruta(), {"--encaje", "cubrir"});
  ASSERT_EQ(pdf.estado, 0) << pdf.errores;
  Sistema("pdfimages -png " + c / "brenilla.pdf" + " " + c / "pagina");
  const Imagen prensa = Cargar(c / "pagina-000.png");
  constexpr int s = 36;
  ASSERT_EQ(prensa.ancho, portada.ancho + 2 * s);
  const int cr = CanalesDe(prensa.tipo);
  bool frenteIgual = true, bordeRepetido = true;
  for (int fila = 0; fila < portada.alto; ++fila)
    for (int col = 0; col < portada.ancho; ++col)
      frenteIgual &= std::memcmp(portada.fila(fila) + col * cp, prensa.fila(fila + s) + (col + s) * cr, 3) == 0;
  for (int fila = y; fila < y + h; ++fila)
    bordeRepetido &= std::memcmp(prensa.fila(fila + s) + (s + portada.ancho + 20) * cr,
                                 prensa.fila(fila + s) + (s + portada.ancho - 1) * cr, 3) == 0;
  EXPECT_TRUE(frenteIgual);
  EXPECT_FALSE(bordeRepetido);
  EXPECT_GE(PsnrZona(prensa, s + portada.ancho, s + y, s, h, ref, w), 35);
}

INSTANTIATE_TEST_SUITE_P(Fotos, Encajadas,
                         testing::Values(Caso{"camara", 3000, 2000, 1, true, true},
                                         Caso{"cabeza_abajo", 3000, 2000, 3, true, false},
                                         Caso{"tumbada", 2000, 3000, 6, true, true},
                                         Caso{"tumbada_al_otro_lado", 3000, 2000, 8, true, false},
                                         Caso{"web", 1280, 720, 1, false, false},
                                         Caso{"pequena", 600, 450, 1, true, false}),
                         [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

TEST(Encaje, ContenerLaMuestraEnteraSobreBlanco) {
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  EscribirFichero(c / "imagen.png", FotoParecida(3000, 1000, true));
  const Ejecucion hecha = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--con-portada", "--encaje", "contener"});
  ASSERT_EQ(hecha.estado, 0) << hecha.errores;
  const Imagen portada = Cargar(c / "brenilla.png");
  Sistema(std::string("/usr/bin/python3 ") + BRENILLA_PILLOW + " escalar " + c / "imagen.png" + " " + c / "ref.png" +
          " 2280 760");
  const Imagen ref = Cargar(c / "ref.png");
  // 2280 × 760, centred in the room's height.
  const json j = json::parse(Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--json", "--encaje", "contener"}).salida);
  const std::vector<json> nota = DeClase(j, "imagen");
  ASSERT_EQ(nota.size(), 1u);
  const json& campos = nota[0];
  EXPECT_EQ(campos.at("ancho"), 2280);
  EXPECT_EQ(campos.at("alto"), 760);
  const int y = campos.at("y");
  EXPECT_GT(y, 1320 + 500);
  EXPECT_GE(PsnrZona(portada, 200, y, 2280, 760, ref), 35);
  const uint8_t* encima = portada.fila(y - 1) + 1000 * CanalesDe(portada.tipo);
  EXPECT_EQ(encima[0] + encima[1] + encima[2], 3 * 255);
}

TEST(Encaje, UnModoDesconocidoEsMalUso) {
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  const Ejecucion r = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--encaje", "estirar"});
  EXPECT_EQ(r.estado, 64);
  EXPECT_EQ(r.errores.find("brenilla-revisar: encaje desconocido: estirar (cubrir o contener)\n"), 0u) << r.errores;
  const Ejecucion i = Correr(BRENILLA_IMPRENTA_EXE, c.ruta(), {"--encaje", "no"});
  EXPECT_EQ(i.estado, 64);
  EXPECT_EQ(i.errores.find("brenilla-imprenta: encaje desconocido: no (cubrir o contener)\n"), 0u) << i.errores;
  EXPECT_FALSE(Existe(c / "brenilla.pdf"));
}

TEST(Encaje, UnaFuenteFifoNoDetieneLaRevision) {
  // The room is measured with the foot's fonts: a FIFO in their place is
  // not opened to wait for a writer, and is reported as without the fit.
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  EscribirFichero(c / "imagen.png", FotoParecida(800, 600, true));
  ASSERT_EQ(std::remove((c / "fuentes/Sketch.ttf").c_str()), 0);
  ASSERT_EQ(mkfifo((c / "fuentes/Sketch.ttf").c_str(), 0644), 0);
  const Ejecucion r = Correr(BRENILLA_REVISAR_EXE, c.ruta(), {"--json", "--encaje", "cubrir"});
  EXPECT_EQ(r.estado, 2) << r.errores;
  const json j = json::parse(r.salida);
  EXPECT_EQ(DeClase(j, "fuente_fifo").size(), 1u) << r.salida;
  EXPECT_EQ(DeClase(j, "imagen").size(), 1u) << r.salida;
}

}  // namespace

// The texts' sizes are settled first, and the picture is fitted to the room
// they leave: a foot that --ajustar makes smaller leaves a taller room.
TEST(Encaje, ConAjustarLaImagenLlenaElSitioQueDejaElPie) {
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  EscribirFichero(c / "imagen.png", FotoParecida(3000, 3000, true));
  const std::string respuestas = LineasRespuestas("Título", "Subtítulo", "Ramón María del Valle-Inclán y de la Peña",
                                                  "Ediciones de la Muy Noble y Muy Leal Ciudad", "A");
  const auto alto = [&](std::vector<std::string> args) {
    OpcionesEjecucion op;
    op.programa = BRENILLA_REVISAR_EXE;
    op.argumentos = std::move(args);
    const Ejecucion e = Ejecutar(c.ruta(), respuestas, op);
    const std::vector<json> nota = DeClase(json::parse(e.salida), "imagen");
    return nota.size() == 1 ? nota[0].at("alto").get<int>() : -1;
  };
  const int sinAjustar = alto({"--json", "--encaje", "cubrir"});
  const int conAjustar = alto({"--json", "--encaje", "cubrir", "--ajustar"});
  ASSERT_GT(sinAjustar, 0);
  EXPECT_GT(conAjustar, sinAjustar);
  // The room ends where the settled foot's ink begins: nothing of the
  // foot lies on the picture.
  OpcionesEjecucion op;
  op.programa = BRENILLA_REVISAR_EXE;
  op.argumentos = {"--json", "--encaje", "cubrir", "--ajustar"};
  const json j = json::parse(Ejecutar(c.ruta(), respuestas, op).salida);
  EXPECT_TRUE(DeClase(j, "pie_sobre_imagen").empty()) << j.dump(1);
  EXPECT_TRUE(DeClase(j, "imagen_cortada").empty()) << j.dump(1);
}
