// The records of a run kept in a file as its rows end: given back in row
// order, whole, whether the file could be made or they stayed in memory; and
// the parent's memory not growing with the records' findings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string_view>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "lote/resultados.h"

namespace {

using nlohmann::ordered_json;

RegistroFila Fila(int n, std::string_view estado) {
  RegistroFila r;
  r.fila = n;
  r.fichero = std::to_string(n) + ".png";
  r.estado = std::string(estado);
  if (estado == kFallida) r.fallo = "open nada.png: no such file or directory";
  r.huella = "h" + std::to_string(n);
  r.titulo = "Libro; " + std::to_string(n);
  r.revision = ordered_json::array({{{"clase", "titulo_fuera_banda"}, {"gravedad", "aviso"}, {"resumen", "con el título fuera"}},
                                    {{"clase", "fuente_no_carga"}, {"gravedad", "error"}, {"resumen", "sin fuente"}, {"mensaje", "no carga"}},
                                    {{"clase", "titulo_fuera_banda"}, {"gravedad", "aviso"}, {"resumen", "otra vez"}}});
  r.segundos = 0.5;
  r.estadoHijo = 1;
  return r;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kConAsan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kConAsan = true;
#else
constexpr bool kConAsan = false;
#endif
#else
constexpr bool kConAsan = false;
#endif

// The resident set of this process, in KiB.
long Residente() {
  std::ifstream f("/proc/self/status");
  for (std::string l; std::getline(f, l);)
    if (l.rfind("VmRSS:", 0) == 0) return std::stol(l.substr(6));
  return -1;
}

struct Caso {
  const char* nombre;
  bool conFichero;  // the folder takes the file; else they stay in memory
};

class Apuntar : public ::testing::TestWithParam<Caso> {};

TEST_P(Apuntar, DevuelveCadaRegistroEnteroYEnOrdenDeFila) {
  CarpetaTemporal dir;
  const std::string carpeta = GetParam().conFichero ? dir.ruta() : dir / "no-existe";
  Apuntes a(carpeta);
  // Ended out of order, two rows alike kept in the order given.
  const std::vector<RegistroFila> dados = {Fila(5, kHecha), Fila(2, kFallida), Fila(9, kSinHacer), Fila(3, kSaltada)};
  for (const RegistroFila& r : dados) a.Anotar(r);
  RegistroFila otra = Fila(3, kHecha);
  otra.fichero = "otra.png";
  a.Anotar(otra);
  ASSERT_EQ(a.size(), 5u);
  a.Ordenar();
  const std::vector<std::pair<int, std::string>> esperadas = {{2, "2.png"}, {3, "3.png"}, {3, "otra.png"}, {5, "5.png"}, {9, "9.png"}};
  for (size_t i = 0; i < a.size(); ++i) {
    std::string linea;
    HechosFila h;
    ASSERT_TRUE(a.Leer(i, linea, h)) << i;
    EXPECT_EQ(h.fila, esperadas[i].first);
    EXPECT_EQ(h.fichero, esperadas[i].second);
    const RegistroFila* r = nullptr;
    for (const RegistroFila& d : dados)
      if (d.fila == h.fila && d.fichero == h.fichero) r = &d;
    if (!r) r = &otra;
    // The line is the results file's, and the facts those the record gives.
    EXPECT_EQ(linea, ALinea(*r));
    const HechosFila e = HechosDe(*r);
    EXPECT_EQ(h.estado, e.estado);
    EXPECT_EQ(h.fallo, e.fallo);
    EXPECT_EQ(h.huella, e.huella);
    EXPECT_EQ(h.marco, e.marco);
    EXPECT_EQ(h.avisos, e.avisos);
    EXPECT_EQ(h.titulo, e.titulo);
    EXPECT_EQ(h.peor, e.peor);
    EXPECT_EQ(h.mensaje, e.mensaje);
  }
  // The file has no name: nothing is left in the folder.
  if (GetParam().conFichero) {
    EXPECT_TRUE(std::filesystem::is_empty(dir.ruta()));
  }
}

INSTANTIATE_TEST_SUITE_P(Casos, Apuntar, ::testing::Values(Caso{"EnFichero", true}, Caso{"EnMemoria", false}),
                         [](const auto& i) { return std::string(i.param.nombre); });

TEST(Apuntes, LaMemoriaNoCreceConLosHallazgosDeLasFilas) {
  CarpetaTemporal dir;
  Apuntes a(dir.ruta());
  RegistroFila r = Fila(2, kHecha);
  // A review of some 16 KB, as a row's findings can be.
  for (int k = 0; k < 120; ++k)
    r.revision.push_back({{"clase", "contraste"}, {"gravedad", "nota"}, {"mensaje", std::string(120, 'x')}});
  const long antes = Residente();
  for (int n = 0; n < 4000; ++n) {
    r.fila = n;
    a.Anotar(r);
  }
  // 4000 such records are over 60 MB; their places are 64 KB. (The
  // address sanitizer keeps what is freed for a while: not measured then.)
  if (!kConAsan) {
    EXPECT_LT(Residente() - antes, 8 * 1024);
  }
  std::string linea;
  HechosFila h;
  a.Ordenar();
  ASSERT_TRUE(a.Leer(3999, linea, h));
  EXPECT_EQ(h.fila, 3999);
  EXPECT_GT(linea.size(), 16000u);
}

}  // namespace
