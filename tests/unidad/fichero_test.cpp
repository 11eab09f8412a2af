// Reading whole files up to a limit: a regular file (whose size is known
// before it is read) and a pipe (whose size is not) at the limit and one byte
// past it, and content that comes in many blocks; content handed out in
// pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

// Content in pieces: from memory one piece; from a file the bytes already
// read first, then the rest in blocks, at sizes around the block's, until
// the end; nothing is lost, repeated or reordered.
std::vector<uint8_t> Juntar(FlujoBytes& f) {
  std::vector<uint8_t> v;
  const uint8_t* p;
  size_t n;
  while (f.Siguiente(&p, &n)) {
    EXPECT_GT(n, 0u);
    v.insert(v.end(), p, p + n);
  }
  EXPECT_FALSE(f.Siguiente(&p, &n));  // the end stays the end
  return v;
}

TEST(FlujoBytes, TodoElContenidoEnOrden) {
  CarpetaTemporal t;
  constexpr size_t kB = FlujoBytes::kBloqueFlujo;
  for (size_t largo : {size_t{0}, size_t{5}, kB - 1, kB, kB + 8, 3 * kB + 17}) {
    const std::vector<uint8_t> contenido = Contenido(largo);
    FlujoBytes m(contenido.data(), contenido.size());
    EXPECT_EQ(Juntar(m), contenido) << largo;

    EscribirFichero(t / "f", contenido);
    const int fd = ::open((t / "f").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t primeros = std::min<size_t>(largo, 8);
    std::vector<uint8_t> leidos(primeros);
    ASSERT_EQ(::read(fd, leidos.data(), primeros), static_cast<ssize_t>(primeros));
    FlujoBytes f(fd, leidos.data(), leidos.size());
    EXPECT_EQ(Juntar(f), contenido) << largo;
    ::close(fd);
  }
}

}  // namespace
