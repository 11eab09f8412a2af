// brenilla-revisar --con-portada, the row brenilla-lote runs: in one process
// the review and then the cover, each exactly as the two programs give them
// apart. Every case lays out the same folder twice: brenilla and the plain
// review run in one, --con-portada in the other, and everything they leave
// is compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/contrato.h"

namespace fs = std::filesystem;

namespace {

const char* const kRevisar = BRENILLA_REVISAR_EXE;

Ejecucion Correr(const std::string& carpeta, const std::string& entrada, std::vector<std::string> args,
                 const char* programa) {
  OpcionesEjecucion op;
  op.programa = programa;
  op.argumentos = std::move(args);
  return Ejecutar(carpeta, entrada, op);
}

std::string Texto(const std::string& ruta) {
  const std::vector<uint8_t> b = LeerBytes(ruta);
  return std::string(b.begin(), b.end());
}

// A picture of colour bands, so that a picture drawn wrong or shifted
// changes the cover.
std::vector<uint8_t> Bandas(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x + y) / 4);
      p[3] = static_cast<uint8_t>(x % 7 == 0 ? 128 : 255);
    }
  return HacerPng(w, h, rgba);
}

std::vector<uint8_t> Foto(int w, int h) {
  JpegPrueba j;
  j.ancho = w;
  j.alto = h;
  j.calidad = 85;
  j.hLuma = j.vLuma = 2;
  j.muestras.resize(static_cast<size_t>(w) * h * 3);
  for (size_t i = 0; i < j.muestras.size(); ++i) j.muestras[i] = static_cast<uint8_t>((i * 37) ^ (i / 977));
  return HacerJpegPrueba(j);
}

struct Caso {
  const char* nombre;
  std::function<void(CarpetaTemporal&)> preparar;  // on a CarpetaPortada
  std::string respuestas;
  int estado;  // brenilla's
  friend void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }
};

const std::string kRespuestas = LineasRespuestas("Don Quijote de la Mancha", "Primera parte", "Miguel de Cervantes",
                                                 "Juan de la Cuesta", "R");

std::vector<Caso> Casos() {
  const auto imagen = [](std::vector<uint8_t> bytes) {
    return [bytes](CarpetaTemporal& c) { EscribirFichero(c / "imagen.png", bytes); };
  };
  return {
      {"PngConTransparencia", imagen(Bandas(900, 700)), kRespuestas, 0},
      {"FotoMayorQueSuEspacio", imagen(Foto(2600, 2400)),
       LineasRespuestas("Cien años de soledad y otras cosas que no caben en una sola línea de la banda", "", "Gabo",
                        "Sudamericana", "M"),
       0},
      {"SinRespuestas", imagen(Bandas(40, 30)), "", 0},
      {"GlifosQueFaltan", imagen(Bandas(40, 30)), LineasRespuestas("東京 ¿¡ñ", "Ω", "ß", "€", "V"), 0},
      {"CarpetaDeUnaImagen",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directory(c / "imagenes");
         EscribirFichero(c / "imagenes/una.png", Bandas(300, 200));
       },
       kRespuestas, 0},
      // No entry loads, though the sample is a part of the folder.
      {"CarpetaGrandeSinImagenQueCargue",
       [](CarpetaTemporal& c) {
         fs::remove(c / "imagen.png");
         fs::create_directory(c / "imagenes");
         for (int i = 0; i < 100; ++i) EscribirFichero(c / ("imagenes/e" + std::to_string(i)), std::string("no"));
       },
       kRespuestas, 1},
      {"FuenteQueFalta", [](CarpetaTemporal& c) { fs::remove(c / "fuentes/Bebas.ttf"); }, kRespuestas, 1},
      {"ImagenRota", imagen(RomperCrc(Bandas(20, 20), "IDAT")), kRespuestas, 1},
      {"SinImagen", [](CarpetaTemporal& c) { fs::remove(c / "imagen.png"); }, kRespuestas, 1},
      {"PortadaHaciaDevFull", [](CarpetaTemporal& c) { fs::create_symlink("/dev/full", c / "brenilla.png"); },
       kRespuestas, 1},
  };
}

class ConPortada : public testing::TestWithParam<Caso> {};

TEST_P(ConPortada, EsLaRevisionYLaPortadaDeLosDosProgramas) {
  const Caso& k = GetParam();
  CarpetaPortada aparte, junta;
  k.preparar(aparte);
  k.preparar(junta);

  const Ejecucion revision = Correr(aparte.ruta(), k.respuestas, {"--json"}, kRevisar);
  const Ejecucion portada = Correr(aparte.ruta(), k.respuestas, {}, RutaPrograma());
  const Ejecucion fila = Correr(junta.ruta(), k.respuestas, {"--con-portada"}, kRevisar);
  ASSERT_EQ(portada.estado, k.estado) << portada.salida << portada.errores;

  // The cover's half: brenilla's streams, status and file.
  EXPECT_EQ(fila.estado, portada.estado);
  EXPECT_EQ(fila.salida, portada.salida);
  EXPECT_EQ(fila.errores, portada.errores);
  const bool hecha = fs::is_regular_file(aparte / "brenilla.png");
  EXPECT_EQ(hecha, k.estado == 0);
  ASSERT_EQ(fs::is_regular_file(junta / "brenilla.png"), hecha);
  if (hecha) {
    EXPECT_TRUE(LeerBytes(junta / "brenilla.png") == LeerBytes(aparte / "brenilla.png"));
  }

  // The review's half, in its three files.
  EXPECT_EQ(Texto(junta / kSalidaRevision), revision.salida);
  EXPECT_EQ(Texto(junta / kErroresRevision), revision.errores);
  EXPECT_EQ(Texto(junta / kEstadoRevision), std::to_string(revision.estado) + "\n");
  EXPECT_EQ(revision.estado == kRevisionSinPortada, k.estado != 0) << revision.salida;
}

INSTANTIATE_TEST_SUITE_P(Casos, ConPortada, testing::ValuesIn(Casos()),
                         [](const testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

TEST(ConPortada, NoLlevaVistaYNoSigueEnlaces) {
  CarpetaPortada c;
  const Ejecucion v = Correr(c.ruta(), kRespuestas, {"--con-portada", "--vista", "v.png"}, kRevisar);
  EXPECT_EQ(v.estado, kRevisionMalUso);
  EXPECT_EQ(v.errores.rfind("brenilla-revisar: --con-portada no lleva --vista\nuso: brenilla-revisar ", 0), 0u)
      << v.errores;
  EXPECT_FALSE(fs::exists(c / "brenilla.png"));

  // The review's files are the working folder's own: a link planted in the
  // place of one is not written through, and the cover is still made.
  EscribirFichero(c / "fuera.json", std::string("intacto"));
  fs::create_symlink(c / "fuera.json", c / kSalidaRevision);
  const Ejecucion f = Correr(c.ruta(), kRespuestas, {"--con-portada"}, kRevisar);
  EXPECT_EQ(f.estado, 0) << f.errores;
  EXPECT_EQ(Texto(c / "fuera.json"), "intacto");
  EXPECT_TRUE(LeerPngFichero(c / "brenilla.png").valido);
}

}  // namespace
