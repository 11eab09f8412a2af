// Any bytes as the start of a JPEG whose Exif orientation is looked for: the
// reader must stay inside them, take bounded work whatever the offsets and
// counts say, and give either nothing or an orientation 1 to 8, the same on a
// second read, with a turn of 0, 90, 180 or 270 degrees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include "revisar/exif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  // A copy of exactly n bytes, so that a read past the end is caught.
  const std::vector<uint8_t> b(datos, datos + n);
  const std::optional<int> o = OrientacionExif(std::span<const uint8_t>(b.data(), b.size()));
  if (o && (*o < 1 || *o > 8)) std::abort();
  if (OrientacionExif(b) != o) std::abort();
  if (o) {
    const GiroExif g = GiroDe(*o);
    if (g.grados != 0 && g.grados != 90 && g.grados != 180 && g.grados != 270) std::abort();
  }
  return 0;
}
