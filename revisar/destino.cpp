#include "revisar/destino.h"

#include <dirent.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "portada/contrato.h"

namespace {

namespace fs = std::filesystem;

struct Protegido {
  std::string nombre;  // as the message names it
  std::string ruta;
};

// What brenilla reads or writes: the cover, the fixed picture, the fonts and
// every entry of the pictures' folder.
std::vector<Protegido> Protegidos() {
  std::vector<Protegido> p = {{std::string("el ") + kFicheroPortada, kFicheroPortada},
                              {std::string("la imagen ") + kImagenFija, kImagenFija}};
  for (const char* f : {fuenteTitulo, fuenteEditorial, fuenteAutor}) p.push_back({std::string("la fuente ") + f, f});
  std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(kCarpetaImagenes), ::closedir);
  if (!d) return p;
  while (const dirent* e = ::readdir(d.get())) {
    const std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    const std::string ruta = std::string(kCarpetaImagenes) + "/" + n;
    p.push_back({"la imagen " + ruta, ruta});
  }
  return p;
}

// Where a file written at `ruta` would be made: links followed, the last one
// too when it leads nowhere yet.
fs::path DondeSeHaria(const fs::path& ruta, std::error_code& e) {
  fs::path p = ruta;
  for (int vueltas = 0; vueltas < 40 && fs::is_symlink(fs::symlink_status(p, e)); ++vueltas) {
    const fs::path a = fs::read_symlink(p, e);
    if (e) return {};
    p = a.is_absolute() ? a : p.parent_path() / a;
  }
  return fs::weakly_canonical(p, e);
}

bool MismoFichero(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::optional<std::string> VistaEncima(const std::string& vista) {
  struct stat v;
  const bool hay = ::stat(vista.c_str(), &v) == 0;
  // Where a new file would be made, links followed as far as they lead.
  std::error_code e1, e2, e3;
  const fs::path destino = DondeSeHaria(vista, e1);
  const fs::path aqui = fs::canonical(".", e2);
  for (const Protegido& p : Protegidos()) {
    struct stat s;
    if (hay && ::stat(p.ruta.c_str(), &s) == 0 && MismoFichero(v, s)) return p.nombre;
    if (!hay && !e1 && !e2 && destino == fs::weakly_canonical(aqui / p.ruta, e3) && !e3) return p.nombre;
  }
  const fs::path carpeta = fs::canonical(kCarpetaImagenes, e3);
  if (!e1 && !e3 && fs::is_directory(carpeta, e3) && destino.parent_path() == carpeta)
    return std::string("la carpeta ") + kCarpetaImagenes;
  return std::nullopt;
}
