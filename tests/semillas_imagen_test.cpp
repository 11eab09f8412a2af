// The picture fuzz target's committed inputs, replayed in the normal test
// run: the seeds are pictures that decode; the regressions (inputs that once
// broke the decoder) must give a picture or one of the program's texts.
#include <gtest/gtest.h>

#include <filesystem>

#include "apoyo/carpeta.h"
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

TEST(SemillasImagen, RegresionesSinFallosNiTextosAjenos) {
  for (const fs::path& f : Ficheros("regresiones")) {
    const Resultado<Imagen> r = CargarImagen(f.string());
    if (r) continue;
    const std::string& t = r.fallo().texto;
    const bool conocido = t == "unexpected EOF" || t == "image: unknown format" ||
                          t.rfind("png: invalid format: ", 0) == 0 || t.rfind("png: unsupported feature: ", 0) == 0 ||
                          t.rfind("invalid JPEG format: ", 0) == 0 || t.rfind("unsupported JPEG feature: ", 0) == 0;
    EXPECT_TRUE(conocido) << f << ": " << t;
  }
}

}  // namespace
