// Big-endian numbers at an offset of a byte vector, for the tests' surgery on
// files: base/bytes.h's reads and writes, over std::vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/bytes.h"

inline uint16_t Leer16(const std::vector<uint8_t>& b, size_t o) { return LeerBE16(&b[o]); }
inline uint32_t Leer32(const std::vector<uint8_t>& b, size_t o) { return LeerBE32(&b[o]); }
inline void Poner16(std::vector<uint8_t>& b, size_t o, uint16_t v) { PonerBE16(&b[o], v); }
inline void Poner32(std::vector<uint8_t>& b, size_t o, uint32_t v) { PonerBE32(&b[o], v); }

// The number appended at the end.
inline void Anadir16(std::vector<uint8_t>& b, uint16_t v) {
  b.resize(b.size() + 2);
  Poner16(b, b.size() - 2, v);
}
inline void Anadir32(std::vector<uint8_t>& b, uint32_t v) {
  b.resize(b.size() + 4);
  Poner32(b, b.size() - 4, v);
}
