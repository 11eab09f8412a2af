/*
 * Edits a font held as bytes by way of its table directory. Tabla leaves the old data where it is,
 * appends the new and points the record at it, so the other tables keep their offsets. Glifos
 * builds complete glyf and loca tables before storing either.
 */
#include "apoyo/cirugia_fuente.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "apoyo/bytes.h"

size_t Registro(const std::vector<uint8_t>& b, const char* etiqueta) {
  // The count is at byte 4 and the 16-byte records start at 12, so record 2 is at 44.
  const size_t n = Leer16(b, 4);
  for (size_t i = 0; i < n; ++i)
    if (std::memcmp(&b[12 + 16 * i], etiqueta, 4) == 0) return 12 + 16 * i;
  throw std::runtime_error(std::string("no table ") + etiqueta);
}

size_t Inicio(const std::vector<uint8_t>& b, const char* etiqueta) { return Leer32(b, Registro(b, etiqueta) + 8); }

CirugiaFuente& CirugiaFuente::Tabla(const char* etiqueta, const std::vector<uint8_t>& datos) {
  while (b.size() % 4) b.push_back(0);
  const size_t r = Registro(etiqueta);
  // The offset is the size before the append, so this must come before the insert.
  Poner32(b, r + 8, static_cast<uint32_t>(b.size()));
  Poner32(b, r + 12, static_cast<uint32_t>(datos.size()));
  b.insert(b.end(), datos.begin(), datos.end());
  return *this;
}

CirugiaFuente& CirugiaFuente::Glifos(const std::map<uint16_t, std::vector<uint8_t>>& nuevos) {
  const size_t loca = Inicio("loca"), glyf = Inicio("glyf"), n = Leer16(b, Inicio("maxp") + 4);
  std::vector<uint8_t> g, l;
  for (uint16_t i = 0; i < n; ++i) {
    Anadir32(l, static_cast<uint32_t>(g.size()));
    if (auto it = nuevos.find(i); it != nuevos.end()) {
      g.insert(g.end(), it->second.begin(), it->second.end());
    } else {
      // The source loca is read as short offsets, stored halved: an entry of 10 means byte 20.
      const size_t desde = glyf + 2 * size_t{Leer16(b, loca + 2 * i)};
      const size_t hasta = glyf + 2 * size_t{Leer16(b, loca + 2 * i + 2)};
      g.insert(g.end(), b.begin() + static_cast<long>(desde), b.begin() + static_cast<long>(hasta));
    }
    while (g.size() % 4) g.push_back(0);
  }
  // One entry more than there are glyphs, to mark where the last ends.
  Anadir32(l, static_cast<uint32_t>(g.size()));
  Poner16(b, Inicio("head") + 50, 1);  // indexToLocFormat: long offsets
  Tabla("glyf", g);
  return Tabla("loca", l);
}
