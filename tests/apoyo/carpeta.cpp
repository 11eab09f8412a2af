/*
 * Builds throwaway working folders for the tests, fills them and reads back what a run leaves. A
 * CarpetaTemporal creates its directory and deletes it when destroyed, so paths taken from it hold
 * only during its life. CarpetaPortada and CarpetaDeTrabajo lay in the fonts, then a white
 * picture. Set-up steps throw when they fail.
 */
#include "apoyo/carpeta.h"

#include "apoyo/png.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

CarpetaTemporal::CarpetaTemporal() {
  std::string plantilla = (fs::temp_directory_path() / "brenilla-prueba-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable string, which then holds the real
  // path.
  if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp failed");
  ruta_ = plantilla;
  // mkdtemp gives 0700; this lets other users list and enter the folder too.
  chmod(ruta_.c_str(), 0755);
}

CarpetaTemporal::~CarpetaTemporal() {
  // Errors go into `e` rather than being thrown, since an exception leaving a destructor ends the
  // program.
  std::error_code e;
  // Folders made unreadable by a test must be opened again before removal.
  chmod(ruta_.c_str(), 0755);
  for (auto it = fs::recursive_directory_iterator(ruta_, fs::directory_options::skip_permission_denied, e);
       !e && it != fs::recursive_directory_iterator(); it.increment(e)) {
    // Runs before the iterator steps into the folder, so a closed one is opened in time. Links are
    // left out because chmod would follow them and change their target.
    if (it->is_directory(e) && !it->is_symlink(e)) chmod(it->path().c_str(), 0755);
  }
  chmod(ruta_.c_str(), 0755);
  fs::remove_all(ruta_, e);
}

void EscribirFichero(const std::string& ruta, const std::vector<uint8_t>& bytes) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Also catches a file that could not be opened, as the write then leaves the stream failed.
  if (!f) throw std::runtime_error("cannot write " + ruta);
}

void EscribirFichero(const std::string& ruta, const std::string& texto) {
  EscribirFichero(ruta, std::vector<uint8_t>(texto.begin(), texto.end()));
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> LeerBytes(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

bool Existe(const std::string& ruta) {
  struct stat st;
  // lstat looks at the link itself, so a dangling symbolic link counts as existing.
  return lstat(ruta.c_str(), &st) == 0;
}

void PonerFuentes(const std::string& carpeta) {
  fs::create_directories(carpeta + "/fuentes");
  // Without overwrite_existing, copy_file would throw on a folder that already has its fonts.
  fs::copy_file(kRoboto, carpeta + "/fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
  fs::copy_file(kCabinSketch, carpeta + "/fuentes/Sketch.ttf", fs::copy_options::overwrite_existing);
  fs::copy_file(kDejaVuCondensadaNegrita, carpeta + "/fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
}

namespace {

void PonerImagenBlanca(const CarpetaTemporal& c) {
  EscribirFichero(c / "imagen.png", HacerPng(2, 2, std::vector<uint8_t>(16, 255)));
}

// White on the white page, so it changes no text's contrast, and large
// enough to be no note of its own: 1200 × 1100 fills over a quarter of its
// room and reaches neither the foot nor the bar.
void PonerImagenGrande(const CarpetaTemporal& c) {
  EscribirFichero(c / "imagen.png", HacerPng(1200, 1100, std::vector<uint8_t>(size_t{1200} * 1100 * 4, 255)));
}

}  // namespace

CarpetaPortada::CarpetaPortada() {
  PonerFuentes(ruta());
  PonerImagenGrande(*this);
}

CarpetaDeTrabajo::CarpetaDeTrabajo(bool conImagen) {
  PonerFuentes(carpeta.ruta());
  if (conImagen) PonerImagenBlanca(carpeta);
}

void CarpetaDeTrabajo::Poner(const std::string& nombre, const std::vector<uint8_t>& bytes) const {
  EscribirFichero(carpeta / nombre, bytes);
}

void CarpetaDeTrabajo::Enlazar(const std::string& destino, const std::string& nombre) const {
  // symlink refuses a name already taken, so the old entry goes first; it is no error if there was
  // none.
  const std::string ruta = carpeta / nombre;
  ::unlink(ruta.c_str());
  if (::symlink(destino.c_str(), ruta.c_str()) != 0) throw std::runtime_error("symlink " + ruta);
}

Ejecucion CarpetaDeTrabajo::Correr(const std::string& entrada, const OpcionesEjecucion& op) const {
  return Ejecutar(carpeta.ruta(), entrada, op);
}

PngLeido CarpetaDeTrabajo::Portada() const { return LeerPngFichero(carpeta / "brenilla.png"); }

std::string LineasRespuestas(const std::string& titulo, const std::string& subtitulo, const std::string& autor,
                       const std::string& editorial, const std::string& color) {
  return titulo + "\n" + subtitulo + "\n" + autor + "\n" + editorial + "\n" + color + "\n";
}
