// The picture fuzz target's committed seeds, replayed in the normal test
// run: each is a picture that decodes.
#include <gtest/gtest.h>

#include <filesystem>

#include "lienzo/cargar_imagen.h"
#include "lienzo/imagen.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> Ficheros(const std::string& carpeta) {
  std::vector<fs::path> v;
  std::error_code e;
  for (const auto& f : fs::directory_iterator(std::string(BRENILLA_FUZZ_IMAGEN) + "/" + carpeta, e)) v.push_back(f.path());
  return v;
}

TEST(SemillasImagen, CadaSemillaSeDecodifica) {
  const std::vector<fs::path> semillas = Ficheros("semillas");
  ASSERT_GE(semillas.size(), 10u);
  for (const fs::path& f : semillas) {
    const Resultado<Imagen> r = CargarImagen(f.string());
    EXPECT_TRUE(r) << f << ": " << r.fallo().texto;
  }
}

}  // namespace
