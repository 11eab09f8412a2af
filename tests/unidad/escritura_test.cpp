// Whether brenilla.png could be written, by the cover writer's rules, asked
// without leaving anything behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "base/fichero_entero.h"
#include "revisar/escritura.h"

namespace fs = std::filesystem;

namespace {

// Each case lays out a new temporary folder, makes it the working directory and asks
// FalloAlEscribirPortada whether the cover can be written there. FicheroEntero::Abrir is then
// asked to open the same name, and the two must agree: both succeed, or both fail with the text in
// the table. Listings of the folder from before and after the first question must match.
struct Caso {
  const char* nombre;
  std::function<void(const CarpetaTemporal&)> preparar;
  const char* fallo;     // nullptr when it could be written
  bool sinRoot = false;  // root may write anyway
};

// Compares names only, so a file whose content changed would go unnoticed. A set is used because
// directory_iterator gives entries in no fixed order.
std::set<std::string> Contenido(const std::string& carpeta) {
  std::set<std::string> s;
  for (const auto& e : fs::directory_iterator(carpeta)) s.insert(e.path().filename().string());
  return s;
}

TEST(EscrituraDePortada, SigueLasReglasDelEscritor) {
  const Caso casos[] = {
      {"SinPortada", [](const CarpetaTemporal&) {}, nullptr},
      {"PortadaVieja", [](const CarpetaTemporal& c) { EscribirFichero(c / "brenilla.png", std::string("x")); }, nullptr},
      {"Carpeta", [](const CarpetaTemporal& c) { fs::create_directory(c / "brenilla.png"); },
       "open brenilla.png: is a directory"},
      {"EnlaceACarpeta",
       [](const CarpetaTemporal& c) {
         fs::create_directory(c / "d");
         // A relative target is resolved from the link's own folder, so "d" means the directory
         // just made, wherever the test runs.
         fs::create_symlink("d", c / "brenilla.png");
       },
       "open brenilla.png: is a directory"},
      {"CarpetaSinEscritura", [](const CarpetaTemporal& c) { chmod(c.ruta().c_str(), 0555); },
       "open brenilla.png: permission denied", true},
      // An older cover in a folder that takes no temporary is written in place.
      {"PortadaEnCarpetaSinEscritura",
       [](const CarpetaTemporal& c) {
         EscribirFichero(c / "brenilla.png", std::string("x"));
         // Must come after the file is made: once the folder is 0555, a user other than root can
         // add nothing to it.
         chmod(c.ruta().c_str(), 0555);
       },
       nullptr},
      {"PortadaDeSoloLecturaEnCarpetaSinEscritura",
       [](const CarpetaTemporal& c) {
         EscribirFichero(c / "brenilla.png", std::string("x"));
         chmod((c / "brenilla.png").c_str(), 0444);
         chmod(c.ruta().c_str(), 0555);
       },
       "open brenilla.png: permission denied", true},
      // It is opened for reading too.
      {"PortadaDeSoloEscritura",
       [](const CarpetaTemporal& c) {
         EscribirFichero(c / "brenilla.png", std::string("x"));
         chmod((c / "brenilla.png").c_str(), 0200);
       },
       "open brenilla.png: permission denied", true},
      {"PortadaDeSoloLectura",
       [](const CarpetaTemporal& c) {
         EscribirFichero(c / "brenilla.png", std::string("x"));
         chmod((c / "brenilla.png").c_str(), 0444);
       },
       "open brenilla.png: permission denied", true},
      // A link is written in place: only what it points at must be writable.
      {"EnlaceEnCarpetaSinEscritura",
       [](const CarpetaTemporal& c) {
         fs::create_directory(c / "d");
         EscribirFichero(c / "d/p.png", std::string("x"));
         fs::create_symlink("d/p.png", c / "brenilla.png");
         chmod(c.ruta().c_str(), 0555);
       },
       nullptr},
      {"DosEnlacesDuros",
       [](const CarpetaTemporal& c) {
         EscribirFichero(c / "otra.png", std::string("x"));
         fs::create_hard_link(c / "otra.png", c / "brenilla.png");
         // Both names share one inode and so one mode: making otra.png read-only makes
         // brenilla.png read-only too.
         chmod((c / "otra.png").c_str(), 0444);
       },
       "open brenilla.png: permission denied", true},
      {"EnlaceColgante", [](const CarpetaTemporal& c) { fs::create_symlink("no-esta.png", c / "brenilla.png"); },
       nullptr},
  };
  char aqui[4096];
  ASSERT_NE(getcwd(aqui, sizeof aqui), nullptr);
  for (const Caso& c : casos) {
    if (c.sinRoot && geteuid() == 0) continue;  // root writes anyway; the program tests run it as nobody
    CarpetaTemporal carpeta;
    c.preparar(carpeta);
    const std::set<std::string> antes = Contenido(carpeta.ruta());
    ASSERT_EQ(chdir(carpeta.ruta().c_str()), 0);
    const std::optional<Fallo> f = FalloAlEscribirPortada();
    // Listed before the writer is opened, since the writer may put files of its own in the folder
    // and hide what the question left.
    const std::set<std::string> despues = Contenido(carpeta.ruta());
    // The cover's own writer, asked next, agrees.
    Resultado<FicheroEntero> escritor = FicheroEntero::Abrir("brenilla.png");
    // Goes back before the assertions, because a failed ASSERT returns from the whole test and
    // would leave later tests in this folder. The writer is still open here; being declared after
    // carpeta, it is destroyed before it.
    ASSERT_EQ(chdir(aqui), 0);
    if (c.fallo) {
      ASSERT_TRUE(f.has_value()) << c.nombre;
      EXPECT_EQ(f->texto, c.fallo) << c.nombre;
      ASSERT_FALSE(escritor.ok()) << c.nombre;
      EXPECT_EQ(escritor.fallo().texto, c.fallo) << c.nombre;
    } else {
      // The streamed text is evaluated only when the expectation fails, so f is not dereferenced
      // while empty.
      EXPECT_FALSE(f.has_value()) << c.nombre << ": " << f->texto;
      EXPECT_TRUE(escritor.ok()) << c.nombre << ": " << escritor.fallo().texto;
    }
    EXPECT_EQ(despues, antes) << c.nombre;
  }
}

}  // namespace
