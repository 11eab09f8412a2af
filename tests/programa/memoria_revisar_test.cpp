// brenilla-revisar under an address-space limit, beside brenilla: the review
// costs no more memory than the cover it reviews, and no limit kills it with
// an exception nobody caught.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <sys/resource.h>

#include "apoyo/carpeta.h"
#include "apoyo/proceso.h"

namespace {

const std::string& Respuestas() {
  static const std::string r =
      LineasRespuestas("El \xC3\xBAltimo invierno de los relojeros del norte",
                       "Una novela sobre el tiempo, la memoria y las m\xC3\xA1quinas que nunca olvidan",
                       "Marta Ortega Ruiz", "Ediciones del Faro Azul", "R");
  return r;
}

Ejecucion Con(const char* programa, size_t limite, std::vector<std::string> argumentos = {}) {
  CarpetaDeTrabajo t;
  OpcionesEjecucion op;
  op.programa = programa;
  op.limiteMemoria = limite;
  op.argumentos = std::move(argumentos);
  return t.Correr(Respuestas(), op);
}

// The smallest limit, to `paso`, under which `programa` ends as `bien` says.
size_t Minimo(const char* programa, bool (*bien)(const Ejecucion&), size_t paso) {
  size_t bajo = 30 << 20, alto = 512 << 20;
  EXPECT_TRUE(bien(Con(programa, alto))) << programa;
  EXPECT_FALSE(bien(Con(programa, bajo))) << programa;
  while (alto - bajo > paso) {
    const size_t medio = (bajo + alto) / 2 / 4096 * 4096;
    (bien(Con(programa, medio)) ? alto : bajo) = medio;
  }
  return alto;
}

bool PortadaHecha(const Ejecucion& e) { return e.estado == 0; }
// The example's answers give warnings, not errors: the review said it all.
bool RevisionHecha(const Ejecucion& e) { return e.estado == 0 || e.estado == 1; }

TEST(MemoriaRevision, CabeDondeCabeLaPortada) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  const size_t portada = Minimo(RutaPrograma(), PortadaHecha, 64 << 10);
  const size_t revision = Minimo(BRENILLA_REVISAR_EXE, RevisionHecha, 64 << 10);
  std::printf("smallest address-space limits: cover %.1f MiB, review %.1f MiB\n",
              static_cast<double>(portada) / (1 << 20), static_cast<double>(revision) / (1 << 20));
  EXPECT_LE(revision, portada + portada / 10);
}

// Every limit in 16 KB steps from one under which the page alone cannot be
// had to one where the review is whole: a report, or one line of failure with
// status 2, never a signal.
TEST(MemoriaRevision, NingunLimiteLaHaceAbortar) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  int seguidas = 0;
  for (size_t limite = 34 << 20; limite < size_t{96} << 20 && seguidas < 16; limite += 16 << 10) {
    const Ejecucion e = Con(BRENILLA_REVISAR_EXE, limite);
    ASSERT_EQ(e.senal, 0) << "limit " << limite << ": " << e.errores;
    if (RevisionHecha(e)) {
      ++seguidas;
      continue;
    }
    seguidas = 0;
    ASSERT_EQ(e.estado, 2) << "limit " << limite << ": " << e.errores;
    EXPECT_TRUE(e.errores.rfind("brenilla-revisar: ", 0) == 0 && e.errores.find('\n') == e.errores.size() - 1)
        << "limit " << limite << ": " << e.errores;
  }
  EXPECT_EQ(seguidas, 16) << "no limit under 96 MB let the review through";
}

// With --vista the review keeps a second page and writes the preview: under
// every limit up to where it is whole, a shortage is told as the review's
// own, with the prefix the manual gives, never as brenilla's page.
TEST(MemoriaRevision, ConVistaLaFaltaDeMemoriaEsDeLaRevision) {
  if (ConSanitizadores()) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here";
  CarpetaTemporal fuera;
  const std::string vista = fuera / "vista.png";
  int seguidas = 0, fallidas = 0;
  for (size_t limite = 34 << 20; limite < size_t{160} << 20 && seguidas < 8; limite += 256 << 10) {
    const Ejecucion e = Con(BRENILLA_REVISAR_EXE, limite, {"--vista", vista});
    ASSERT_EQ(e.senal, 0) << "limit " << limite << ": " << e.errores;
    if (RevisionHecha(e)) {
      EXPECT_TRUE(Existe(vista)) << "limit " << limite;
      ++seguidas;
      continue;
    }
    seguidas = 0;
    ++fallidas;
    EXPECT_TRUE(e.estado == 2 || e.estado == 74) << "limit " << limite << ": " << e.errores;
    EXPECT_TRUE(e.errores.rfind("brenilla-revisar: sin memoria para la revisión: ", 0) == 0 &&
                e.errores.find('\n') == e.errores.size() - 1)
        << "limit " << limite << ": " << e.errores;
  }
  EXPECT_EQ(seguidas, 8) << "no limit under 160 MB let the review through";
  EXPECT_GT(fallidas, 0);
}

}  // namespace
