// The orientation tag of a JPEG's Exif block (APP1 "Exif\0\0", TIFF tag
// 0x0112 in the first IFD), read from the file's first bytes. brenilla draws
// a picture as it is stored and reads no tag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>

// The most of a file's start that is looked at: the markers before the first
// scan, where an Exif block lives (one segment holds at most 65533 bytes).
inline constexpr size_t kInicioExif = size_t{1} << 18;

// The orientation, 1 to 8, of the JPEG that `bytes` begin; none when they are
// not a JPEG, have no Exif block before the first scan (or within the bytes
// given), or the tag is missing, of another type or out of range. Looks at
// no byte outside `bytes` and at most 64 entries of the IFD, whatever the
// offsets say.
std::optional<int> OrientacionExif(std::span<const uint8_t> bytes);

// The same for the file at `ruta` (its first kInicioExif bytes), a relative
// one taken from the folder open as `carpeta`; none when it cannot be read.
std::optional<int> OrientacionExifDe(const std::string& ruta, int carpeta = AT_FDCWD);

// What the picture as stored needs to be seen as its camera meant, by
// orientation: whether to mirror it first (left and right swapped), then the
// clockwise turn (0, 90, 180 or 270).
struct GiroExif {
  int grados = 0;
  bool espejo = false;
};
GiroExif GiroDe(int orientacion);
