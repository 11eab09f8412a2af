// Temporary working directories and the files the program expects in them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "apoyo/png.h"
#include "apoyo/proceso.h"

// A fresh directory under the system's temporary folder, removed with all
// its contents (permissions restored first) when the object goes.
class CarpetaTemporal {
 public:
  CarpetaTemporal();
  ~CarpetaTemporal();
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;

  const std::string& ruta() const { return ruta_; }
  std::string operator/(const std::string& nombre) const { return ruta_ + "/" + nombre; }

 private:
  std::string ruta_;
};

void EscribirFichero(const std::string& ruta, const std::vector<uint8_t>& bytes);
void EscribirFichero(const std::string& ruta, const std::string& texto);
std::vector<uint8_t> LeerBytes(const std::string& ruta);
bool Existe(const std::string& ruta);

// Debian's fonts that the tests use; the working folder's three as
// scripts/comun.sh lays them out (the build defines them from there).
inline const char* const kRoboto = BRENILLA_FUENTE_ROBOTO;
inline const char* const kCabinSketch = BRENILLA_FUENTE_SKETCH;
inline const char* const kDejaVuCondensadaNegrita = BRENILLA_FUENTE_BEBAS;
inline const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const char* const kBebasNeueCff = "/usr/share/fonts/opentype/bebas-neue/BebasNeue-Regular.otf";

// Lays out `carpeta`/fuentes/ as the example does: Roboto.ttf, Sketch.ttf and
// Bebas.ttf.
void PonerFuentes(const std::string& carpeta);

// A working folder with everything a cover needs: the three fonts in
// fuentes/ and a 1200 × 1100 white imagen.png (over a quarter of its room).
class CarpetaPortada : public CarpetaTemporal {
 public:
  CarpetaPortada();
};

// Five answer lines, each ended by a line feed.
std::string LineasRespuestas(const std::string& titulo, const std::string& subtitulo, const std::string& autor,
                       const std::string& editorial, const std::string& color);

// The tests' working folder for runs of the program: the three fonts in
// fuentes/ and, with `conImagen`, a 2 × 2 white imagen.png.
class CarpetaDeTrabajo {
 public:
  explicit CarpetaDeTrabajo(bool conImagen = true);

  CarpetaTemporal carpeta;

  std::string operator/(const std::string& nombre) const { return carpeta / nombre; }
  // Writes `bytes` as the file `nombre` of the folder.
  void Poner(const std::string& nombre, const std::vector<uint8_t>& bytes) const;
  // Makes `nombre` a symbolic link to `destino`, in place of what was there.
  void Enlazar(const std::string& destino, const std::string& nombre) const;
  // Runs the program in the folder with `entrada` as its answers.
  Ejecucion Correr(const std::string& entrada, const OpcionesEjecucion& op = {}) const;
  // The cover written by the last run, read back.
  PngLeido Portada() const;
};
