// Reading whole files up to a limit: a regular file (whose size is known
// before it is read) and a pipe (whose size is not) at the limit and one byte
// past it, and content that comes in many blocks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "base/fichero.h"

namespace {

struct CasoLimite {
  const char* nombre;
  bool tuberia;    // a named pipe fed by a writer, else a regular file
  size_t largo;    // bytes in the file
  size_t maximo;   // the limit handed to LeerFichero
  bool cabe;
  friend void PrintTo(const CasoLimite& c, std::ostream* os) { *os << c.nombre; }
};

class Limite : public ::testing::TestWithParam<CasoLimite> {};

std::vector<uint8_t> Contenido(size_t n) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return b;
}

TEST_P(Limite, HastaElLimiteSeLeeYUnoMasEsDemasiado) {
  const CasoLimite& c = GetParam();
  CarpetaTemporal t;
  const std::string ruta = t / "f";
  const std::vector<uint8_t> contenido = Contenido(c.largo);
  std::thread escritor;
  if (c.tuberia) {
    ASSERT_EQ(::mkfifo(ruta.c_str(), 0644), 0);
    escritor = std::thread([&] {
      const int fd = ::open(ruta.c_str(), O_WRONLY | O_CLOEXEC);
      for (size_t hecho = 0; fd >= 0 && hecho < contenido.size();) {
        const ssize_t n = ::write(fd, contenido.data() + hecho, std::min<size_t>(contenido.size() - hecho, 4096));
        if (n <= 0) break;  // the reader has gone
        hecho += static_cast<size_t>(n);
      }
      if (fd >= 0) ::close(fd);
    });
  } else {
    EscribirFichero(ruta, contenido);
  }
  PasoLectura donde = PasoLectura::abrir;
  const Resultado<std::vector<uint8_t>> r = LeerFichero(ruta, &donde, c.maximo);
  if (escritor.joinable()) escritor.join();
  if (c.cabe) {
    ASSERT_TRUE(r) << r.fallo().texto;
    EXPECT_EQ(*r, contenido);
  } else {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto, "read " + ruta + ": file too large");
    EXPECT_EQ(donde, PasoLectura::leer);
  }
}

constexpr size_t kMiB = size_t{1} << 20;

INSTANTIATE_TEST_SUITE_P(
    Tabla, Limite,
    ::testing::Values(CasoLimite{"FicheroVacio", false, 0, 0, true},
                      CasoLimite{"FicheroJustoEnElLimite", false, 1000, 1000, true},
                      CasoLimite{"FicheroUnByteDeMas", false, 1001, 1000, false},
                      CasoLimite{"TuberiaVacia", true, 0, 0, true},
                      CasoLimite{"TuberiaJustoEnElLimite", true, 1000, 1000, true},
                      CasoLimite{"TuberiaUnByteDeMas", true, 1001, 1000, false},
                      // Several blocks of 1 MiB and a part of one, put back in order.
                      CasoLimite{"TuberiaDeVariosBloques", true, 3 * kMiB + 12345, 3 * kMiB + 12345, true},
                      CasoLimite{"TuberiaDeVariosBloquesUnByteDeMas", true, 3 * kMiB + 1, 3 * kMiB, false}),
    [](const ::testing::TestParamInfo<CasoLimite>& i) { return std::string(i.param.nombre); });

}  // namespace
