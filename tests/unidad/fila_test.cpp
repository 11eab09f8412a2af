// A row's working folder laid out in process: each input given in by a hard
// link, or from another file system by a link to the run's one copy of it,
// and refused when it is not the file its digest read.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "lote/fila.h"
#include "lote/huella.h"
#include "lote/registro.h"

namespace fs = std::filesystem;

namespace {

struct CasoEntrega {
  const char* nombre;
  bool otroSistema;  // the picture on another file system (/dev/shm) when there is one
  bool cambiada;     // replaced by a rename between its digest and the layout
};

class Entregas : public ::testing::TestWithParam<CasoEntrega> {};

TEST_P(Entregas, LaFilaRecibeLoQueSeLeyoONada) {
  const CasoEntrega& c = GetParam();
  CarpetaTemporal t;
  PonerFuentes(t.ruta());
  // The other file system's folder, removed with the test.
  std::string fuera = t.ruta();
  struct stat shm, tmp;
  if (c.otroSistema && ::stat("/dev/shm", &shm) == 0 && ::stat(t.ruta().c_str(), &tmp) == 0 &&
      shm.st_dev != tmp.st_dev && ::access("/dev/shm", W_OK) == 0) {
    char plantilla[] = "/dev/shm/brenilla-prueba-XXXXXX";
    ASSERT_NE(::mkdtemp(plantilla), nullptr);
    fuera = plantilla;
  }
  struct Quitar {
    std::string ruta, de;
    ~Quitar() {
      if (ruta != de) fs::remove_all(ruta);
    }
  } quitar{fuera, t.ruta()};
  const std::string foto = fuera + "/foto.png";
  EscribirFichero(foto, std::string("los bytes leídos"));

  Encargo e;
  e.pedido = {{"T", "S", "A", "E", "N"}, foto, "fila.png", t / "fuentes"};
  std::vector<Leido> leidos;
  HuellasFicheros cache;
  ASSERT_TRUE(HuellaFila(e.pedido, cache, "", &leidos));
  ASSERT_EQ(leidos.size(), 4u);
  for (size_t i = 0; i < leidos.size(); ++i)
    e.entregas.push_back({leidos[i], i < 3 ? "fuentes/" + std::string(kFuentes[i]) : std::string("imagen.png")});
  if (c.cambiada) {
    EscribirFichero(fuera + "/otra.png", std::string("otros bytes"));
    fs::rename(fuera + "/otra.png", foto);
  }
  e.salida = t / "salida";
  fs::create_directories(t / "salida/.lote/trabajo");
  e.trabajo = t / "salida/.lote/trabajo/fila";
  e.imagen = foto;

  Resultado<void> m = Montar(e);
  if (c.cambiada) {
    ASSERT_FALSE(m);
    EXPECT_EQ(m.fallo().texto, foto + ": cambió después de leerse");
    return;
  }
  ASSERT_TRUE(m) << m.fallo().texto;
  // A second row of the same picture.
  Encargo otra = e;
  otra.carpeta.reset();
  otra.trabajo = t / "salida/.lote/trabajo/otra";
  ASSERT_TRUE(Montar(otra));
  EXPECT_EQ(LeerBytes(e.trabajo + "/imagen.png"), LeerBytes(foto));
  EXPECT_EQ(LeerBytes(otra.trabajo + "/imagen.png"), LeerBytes(foto));
  struct stat de, en, en2;
  ASSERT_EQ(::stat(foto.c_str(), &de), 0);
  ASSERT_EQ(::lstat((e.trabajo + "/imagen.png").c_str(), &en), 0);
  ASSERT_EQ(::lstat((otra.trabajo + "/imagen.png").c_str(), &en2), 0);
  EXPECT_TRUE(S_ISREG(en.st_mode));
  // A link where the file system allows one; elsewhere both rows link one
  // copy, the run's.
  EXPECT_EQ(de.st_dev == en.st_dev && de.st_ino == en.st_ino, fuera == t.ruta());
  EXPECT_EQ(en.st_ino, en2.st_ino);
  const std::string copias = t / "salida/.lote/trabajo/.copias";
  EXPECT_EQ(Existe(copias) && !fs::is_empty(copias), fuera != t.ruta());
  for (const char* f : kFuentes) {
    ASSERT_EQ(::lstat((e.trabajo + "/fuentes/" + f).c_str(), &en), 0) << f;
    ASSERT_EQ(::stat((t / ("fuentes/" + std::string(f))).c_str(), &de), 0) << f;
    EXPECT_EQ(en.st_ino, de.st_ino) << f;
  }
  EXPECT_EQ(LeerBytes(e.dentro + "/" + kFicheroRespuestas), LeerBytes(e.trabajo + "/" + kFicheroRespuestas));
  // Written in place afterwards: the row that links it tells; a copy does not change.
  EXPECT_FALSE(EntregasCambiadas(e));
  { std::ofstream(foto, std::ios::app) << "más"; }
  const std::optional<Fallo> cambiada = EntregasCambiadas(e);
  EXPECT_EQ(cambiada.has_value(), fuera == t.ruta());
  if (cambiada) {
    EXPECT_EQ(cambiada->texto, foto + ": cambió mientras se hacía la fila");
  }
  Desmontar(e);
  EXPECT_FALSE(Existe(e.trabajo));
  EXPECT_EQ(Existe(copias) && !fs::is_empty(copias), fuera != t.ruta()) << "still linked by the other row";
  Desmontar(otra);
  EXPECT_TRUE(!Existe(copias) || fs::is_empty(copias));
  EXPECT_TRUE(Existe(foto));
}

INSTANTIATE_TEST_SUITE_P(Casos, Entregas,
                         ::testing::Values(CasoEntrega{"Enlace", false, false}, CasoEntrega{"Copia", true, false},
                                           CasoEntrega{"EnlaceCambiada", false, true},
                                           CasoEntrega{"CopiaCambiada", true, true}),
                         [](const ::testing::TestParamInfo<CasoEntrega>& i) { return std::string(i.param.nombre); });

// A record's line as a later run reads it back: the draw kept, and numbers
// that are no int refused rather than converted.
TEST(LineaDeResultados, LaElegidaVuelveYLoQueNoEsEnteroNo) {
  const std::string bien =
      R"({"fila":4,"fichero":"0003.png","estado":"hecha","fallo":null,"saltos":[],"revision":[],"huella":"ab",)"
      R"("imagen":"fotos/serie/f1.png","salida":{"estado":0},"segundos":0.25})";
  Resultado<RegistroFila> r = DeLinea(bien);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->imagen, "fotos/serie/f1.png");
  EXPECT_EQ(ALinea(*r), bien);
  RegistroFila sin = *r;
  sin.imagen.clear();
  EXPECT_EQ(ALinea(sin).find("imagen"), std::string::npos);  // a row of a picture file has none
  const std::string cola = R"(,"fichero":"a.png","estado":"hecha","fallo":null,"saltos":[],"revision":[],"huella":"")";
  for (const std::string& mala : {
           R"({"fila":211110049722448814944)" + cola + "}",
           R"({"fila":2147483648)" + cola + "}",
           R"({"fila":-2147483649)" + cola + "}",
           R"({"fila":2.5)" + cola + "}",
           R"({"fila":2)" + cola + R"(,"imagen":3})",
           R"({"fila":2)" + cola + R"(,"salida":{"estado":1e300}})",
           R"({"fila":2)" + cola + R"(,"salida":{"senal":4294967296}})",
       }) {
    Resultado<RegistroFila> m = DeLinea(mala);
    ASSERT_FALSE(m) << mala;
    EXPECT_EQ(m.fallo().texto, "no es una línea de resultados");
  }
  Resultado<RegistroFila> negativa = DeLinea(R"({"fila":-2147483648)" + cola + "}");
  ASSERT_TRUE(negativa);
  EXPECT_EQ(negativa->fila, INT_MIN);
}

}  // namespace
