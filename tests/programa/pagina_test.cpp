// The bare cover: page layout in the written file and the reports of a
// failed write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"

namespace {

struct Trabajo : CarpetaDeTrabajo {
  Ejecucion Correr(const std::string& color, const OpcionesEjecucion& op = {}) const {
    // Empty texts: nothing but the page, the band, the picture and the bars.
    return CarpetaDeTrabajo::Correr(LineasRespuestas("", "", "", "", color), op);
  }
};

TEST(Pagina, BandaYBarrasEnSuSitio) {
  Trabajo t;
  const Ejecucion e = t.Correr("M");
  ASSERT_EQ(e.estado, 0) << e.errores;
  const PngLeido p = LeerPngFichero(t.carpeta / "brenilla.png");
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_EQ(p.ancho, 2480u);
  EXPECT_EQ(p.alto, 3508u);
  EXPECT_EQ(p.profundidad, 8);
  EXPECT_EQ(p.tipoColor, 2);
  EXPECT_EQ(p.entrelazado, 0);
  // Signature, IHDR, IDAT chunks, IEND; nothing else.
  ASSERT_GE(p.chunks.size(), 3u);
  EXPECT_EQ(p.chunks.front(), "IHDR");
  EXPECT_EQ(p.chunks.back(), "IEND");
  for (size_t i = 1; i + 1 < p.chunks.size(); ++i) EXPECT_EQ(p.chunks[i], "IDAT") << i;

  const Color blanco = colorBlanco, tema = colorAmarillo;
  for (uint32_t x : {0u, 1240u, 2479u}) {
    EXPECT_EQ(p.En(x, 199), blanco) << x;
    EXPECT_EQ(p.En(x, 200), tema) << x;
    EXPECT_EQ(p.En(x, 1119), tema) << x;
    EXPECT_EQ(p.En(x, 1120), blanco) << x;
  }
  for (uint32_t y : {0u, 19u, 3488u, 3507u}) {
    EXPECT_EQ(p.En(59, y), blanco) << y;
    EXPECT_EQ(p.En(60, y), tema) << y;
    EXPECT_EQ(p.En(2419, y), tema) << y;
    EXPECT_EQ(p.En(2420, y), blanco) << y;
    EXPECT_EQ(p.En(0, y), blanco) << y;
    EXPECT_EQ(p.En(2479, y), blanco) << y;
  }
  EXPECT_EQ(p.En(60, 20), blanco);
  EXPECT_EQ(p.En(2419, 3487), blanco);
  // Every pixel is opaque.
  for (size_t i = 3; i < p.rgba.size(); i += 4) ASSERT_EQ(p.rgba[i], 255) << i / 4;
}

// The older file is replaced whole: no byte of it stays after the new IEND.
TEST(Pagina, UnPngAnteriorMasLargoSeReemplazaEntero) {
  Trabajo t;
  EscribirFichero(t.carpeta / "brenilla.png", std::vector<uint8_t>(40u << 20, 0xAB));
  const Ejecucion e = t.Correr("V");
  ASSERT_EQ(e.estado, 0) << e.errores;
  const std::vector<uint8_t> bytes = LeerBytes(t.carpeta / "brenilla.png");
  ASSERT_GE(bytes.size(), 12u);
  // The file ends with IEND's empty chunk and its CRC: nothing of the old one.
  const uint8_t iend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  EXPECT_TRUE(std::equal(iend, iend + 12, bytes.end() - 12));
  EXPECT_LT(bytes.size(), 40u << 20);
  EXPECT_TRUE(LeerPng(bytes).valido);
}

struct CasoEscritura {
  const char* nombre;
  void (*preparar)(const CarpetaTemporal&);
  bool sinPrivilegios;
  std::string error;
  friend void PrintTo(const CasoEscritura& c, std::ostream* os) { *os << c.nombre; }
};

class EscrituraFallida : public ::testing::TestWithParam<CasoEscritura> {};

TEST_P(EscrituraFallida, SeInformaEnErroresYTerminaConEstado1) {
  const CasoEscritura& c = GetParam();
  Trabajo t;
  c.preparar(t.carpeta);
  OpcionesEjecucion op;
  op.sinPrivilegios = c.sinPrivilegios;
  const Ejecucion e = t.Correr("A", op);
  EXPECT_EQ(e.estado, 1);
  EXPECT_EQ(e.errores, c.error + "\n");
  EXPECT_FALSE(TerminaCon(e.salida, kCierre)) << e.salida;
  EXPECT_TRUE(TerminaCon(e.salida, kProgreso)) << e.salida;
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EscrituraFallida,
    ::testing::Values(
        CasoEscritura{"Carpeta",
                      [](const CarpetaTemporal& c) { ASSERT_EQ(mkdir((c / "brenilla.png").c_str(), 0755), 0); },
                      false, "open brenilla.png: is a directory"},
        // As an unprivileged user: root would write anyway.
        CasoEscritura{"SinPermiso", [](const CarpetaTemporal& c) { ASSERT_EQ(chmod(c.ruta().c_str(), 0555), 0); },
                      true, "open brenilla.png: permission denied"},
        CasoEscritura{"DispositivoLleno",
                      [](const CarpetaTemporal& c) {
                        ASSERT_EQ(symlink("/dev/full", (c / "brenilla.png").c_str()), 0);
                      },
                      false, "write brenilla.png: no space left on device"}),
    [](const ::testing::TestParamInfo<CasoEscritura>& i) { return std::string(i.param.nombre); });

}  // namespace
