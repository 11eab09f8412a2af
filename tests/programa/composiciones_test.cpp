// Compositions side by side in one process: each on a Composicion of its
// own, run on threads at once, gives byte for byte the cover it gives alone,
// and the cover program's own run gives the same bytes as its composition.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <cstdint>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/proceso.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/png_escritor.h"
#include "portada/portada.h"

namespace {

struct Encargo {
  Respuestas respuestas;
  OrigenPortada origen;  // a page larger by twice the origin, as the press page
};

const std::vector<Encargo> kEncargos = {
    {{"El último invierno de los relojeros del norte", "Una novela", "Ana Pérez", "Ediciones del Faro", "A"}, {}},
    {{"Ñandú", "Un subtítulo bastante largo que tiene que partirse en más de una línea de la página",
      "Gabriel de la Concepción", "Editorial Con Un Nombre Muy Largo", "R"},
     {}},
    {{"minúscula", "sub", "aut", "edi", "M"}, {36, 36}},
    {{"", "", "", "", "N"}, {}},
    {{"Verde", "sobre verde", "Autora", "Casa", "V"}, {36, 36}},
    {{"Otro color", "cualquiera", "Nadie", "Nada", "x"}, {}},
};

// A picture larger than its room, so that it is still being read on its
// thread while the texts are drawn: a gradient that no two rows share.
void PonerImagen(const std::string& carpeta) {
  Resultado<Lienzo> l = NuevoLienzo(2400, 2300);
  ASSERT_TRUE(l.ok());
  for (int y = 0; y < l->alto; ++y)
    for (int x = 0; x < l->ancho; ++x) {
      uint8_t* p = l->pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  ASSERT_TRUE(GuardarPng(carpeta + "/imagen.png", *l).ok());
}

// The cover of `e` composed in memory and written to `ruta`, as the cover
// program composes and writes it; its bytes, or none on a failure.
std::vector<uint8_t> Componer(const Encargo& e, const std::string& ruta) {
  Composicion c;
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho + 2 * e.origen.x, pagAlto + 2 * e.origen.y);
  if (!pagina) return {};
  c.pagina = std::move(*pagina);
  c.tema = ElegirColorTema(e.respuestas.color);
  c.origen = e.origen;
  PintarFondo(c);
  const std::optional<std::string> imagen = ElegirImagen(c.salida);
  if (!imagen) return {};
  ImagenEnCurso enCurso;
  GanchosPortada ganchos(enCurso);
  if (!PintarPasos(c, *imagen, e.respuestas, ganchos).ok() || !enCurso.Esperar().ok()) return {};
  if (!GuardarPng(ruta, c.pagina).ok()) return {};
  return LeerBytes(ruta);
}

// The working folder (fonts and picture) every composition reads, made the
// process's, and a folder for the covers.
class Composiciones : public ::testing::Test {
 protected:
  void SetUp() override {
    PonerFuentes(trabajo_.ruta());
    PonerImagen(trabajo_.ruta());
    char antes[PATH_MAX];
    ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
    antes_ = antes;
    ASSERT_EQ(chdir(trabajo_.ruta().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(antes_.c_str()), 0); }

  CarpetaTemporal trabajo_, portadas_;
  std::string antes_;
};

TEST_F(Composiciones, EnHilosDanLasMismasPortadasQueSolas) {
  std::vector<std::vector<uint8_t>> solas;
  for (size_t i = 0; i < kEncargos.size(); ++i) {
    solas.push_back(Componer(kEncargos[i], portadas_ / std::string("sola").append(std::to_string(i)).append(".png")));
    ASSERT_FALSE(solas.back().empty()) << i;
  }
  // Every cover differs from every other: a composition that read another's
  // page, colour or origin could not give its own.
  for (size_t i = 0; i < solas.size(); ++i)
    for (size_t j = i + 1; j < solas.size(); ++j) EXPECT_NE(solas[i], solas[j]) << i << " " << j;

  // Twice each, all at once, released together.
  constexpr int kVeces = 2;
  std::vector<std::vector<uint8_t>> enHilos(kEncargos.size() * kVeces);
  std::atomic<int> listos{0};
  std::vector<std::thread> hilos;
  for (size_t k = 0; k < enHilos.size(); ++k)
    hilos.emplace_back([&, k] {
      listos.fetch_add(1);
      while (listos.load() < static_cast<int>(enHilos.size())) std::this_thread::yield();
      enHilos[k] = Componer(kEncargos[k % kEncargos.size()], portadas_ / std::string("hilo").append(std::to_string(k)).append(".png"));
    });
  for (std::thread& h : hilos) h.join();
  for (size_t k = 0; k < enHilos.size(); ++k)
    EXPECT_TRUE(enHilos[k] == solas[k % kEncargos.size()]) << "composition " << k << " differs from its own alone";
}

// The cover program, run in the same folder with the first answers, writes
// the bytes its composition gives in memory.
TEST_F(Composiciones, ElProgramaDaLaDeSuComposicion) {
  const Encargo& e = kEncargos[0];
  const std::vector<uint8_t> sola = Componer(e, portadas_ / "sola.png");
  ASSERT_FALSE(sola.empty());
  const Respuestas& r = e.respuestas;
  const Ejecucion x = Ejecutar(trabajo_.ruta(), LineasRespuestas(r.titulo, r.subtitulo, r.autor, r.editorial, r.color));
  ASSERT_EQ(x.estado, 0) << x.errores;
  EXPECT_TRUE(LeerBytes(trabajo_ / "brenilla.png") == sola);
}

// A composition cancelled before it starts takes no step: the page stays as
// its ground left it, and the loop says why it stopped.
TEST_F(Composiciones, CanceladaNoDaNingunPaso) {
  Composicion c;
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho, pagAlto);
  ASSERT_TRUE(pagina.ok());
  c.pagina = std::move(*pagina);
  PintarFondo(c);
  const std::vector<uint8_t> fondo(c.pagina.pixeles.datos(), c.pagina.pixeles.datos() + c.pagina.pixeles.bytes());
  std::atomic<bool> cancelar{true};
  c.cancelar = &cancelar;
  GanchosPasos ganchos;
  const Resultado<void> r = PintarPasos(c, kImagenFija, kEncargos[0].respuestas, ganchos);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fallo().texto, kComposicionCancelada);
  EXPECT_TRUE(std::equal(fondo.begin(), fondo.end(), c.pagina.pixeles.datos()));
  cancelar = false;
  EXPECT_TRUE(PintarPasos(c, kImagenFija, kEncargos[0].respuestas, ganchos).ok());
  EXPECT_FALSE(std::equal(fondo.begin(), fondo.end(), c.pagina.pixeles.datos()));
}

}  // namespace
