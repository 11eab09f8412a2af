// Surgery on TrueType fixture files: where a table is, one table replaced, the
// glyphs rewritten. For plain font files (not collections).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/fixturas.h"

// The place of table `etiqueta`'s record in the table directory, and where the
// table starts. Throw when the font has no such table.
size_t Registro(const std::vector<uint8_t>& b, const char* etiqueta);
size_t Inicio(const std::vector<uint8_t>& b, const char* etiqueta);

// tests/fuentes/prueba.ttf, to be cut about: 1000 units per em, glyphs
// .notdef, space, I, A, V, p, o, N, G, F (A = 3, V = 4); I is a 250 × 750
// rectangle of advance 300, A a 500 × 700 one of advance 600.
struct CirugiaFuente {
  std::vector<uint8_t> b = LeerBytes(Fixtura("prueba.ttf"));

  size_t Registro(const char* etiqueta) const { return ::Registro(b, etiqueta); }
  size_t Inicio(const char* etiqueta) const { return ::Inicio(b, etiqueta); }
  // Table `etiqueta` becomes `datos`, placed at the end of the file.
  CirugiaFuente& Tabla(const char* etiqueta, const std::vector<uint8_t>& datos);
  // The glyphs' data, with `nuevos` in place of some of them, as a new "glyf"
  // with a long "loca".
  CirugiaFuente& Glifos(const std::map<uint16_t, std::vector<uint8_t>>& nuevos);
};
