/*
 * Finds the orientation, 1 to 8, in a JPEG's Exif data and maps it to a turn in degrees and a
 * mirror flag. Only the first kInicioExif bytes of the file are read; the segments are walked up
 * to the Exif one, and the first directory of its TIFF block is searched for the tag. Missing, cut
 * or malformed data all give none.
 */
#include "revisar/exif.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

// A TIFF block read with its own byte order; every read is checked against
// the block's end.
struct Tiff {
  std::span<const uint8_t> b;
  bool intel = true;
  std::optional<uint32_t> U16(size_t at) const {
    // The first test keeps the unsigned subtraction from wrapping. In a block of 10 bytes, offset
    // 8 can be read and offset 9 cannot.
    if (at > b.size() || b.size() - at < 2) return std::nullopt;
    return intel ? uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 : uint32_t{b[at]} << 8 | uint32_t{b[at + 1]};
  }
  std::optional<uint32_t> U32(size_t at) const {
    // Two checked halves; the byte order decides which of them is the high one.
    const std::optional<uint32_t> a = U16(at), c = U16(at + 2);
    if (!a || !c) return std::nullopt;
    return intel ? *a | *c << 16 : *a << 16 | *c;
  }
};

std::optional<int> DelTiff(std::span<const uint8_t> b) {
  if (b.size() < 8) return std::nullopt;
  // The first byte picks the order; the next line rejects the block unless both bytes agree and 42
  // reads back in that order.
  Tiff t{b, b[0] == 'I'};
  if (!((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) || t.U16(2) != 42u) return std::nullopt;
  const std::optional<uint32_t> ifd = t.U32(4);
  if (!ifd) return std::nullopt;
  const std::optional<uint32_t> n = t.U16(*ifd);
  if (!n) return std::nullopt;
  for (uint32_t i = 0; i < *n && i < 64; ++i) {
    // Entries of 12 bytes follow the 2-byte count: with the directory at 8, entry 2 starts at 34.
    // Done in size_t so that a huge offset does not wrap in 32 bits.
    const size_t e = size_t{*ifd} + 2 + size_t{i} * 12;
    const std::optional<uint32_t> tag = t.U16(e), tipo = t.U16(e + 2), cuenta = t.U32(e + 4), valor = t.U16(e + 8);
    if (!tag || !tipo || !cuenta || !valor) return std::nullopt;
    if (*tag != 0x0112) continue;
    // Type 3 is a 16-bit number, which sits in the first two bytes of the value field in either
    // byte order, hence the U16 read at e + 8.
    if (*tipo != 3 || *cuenta != 1 || *valor < 1 || *valor > 8) return std::nullopt;
    return static_cast<int>(*valor);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> OrientacionExif(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t i = 2;
  // Segments up to the first scan; fill bytes (0xFF runs) between them.
  while (i + 4 <= b.size()) {
    if (b[i] != 0xFF) return std::nullopt;
    const uint8_t marca = b[i + 1];
    if (marca == 0xFF) {
      ++i;
      continue;
    }
    if (marca == 0xDA || marca == 0xD9) return std::nullopt;
    if (marca == 0x01 || (marca >= 0xD0 && marca <= 0xD7)) {  // no length
      i += 2;
      continue;
    }
    const size_t largo = size_t{b[i + 2]} << 8 | b[i + 3];
    // The length counts its own two bytes, so less than 2 would make `largo - 2` wrap. A segment
    // cut off by the end of the buffer gives none.
    if (largo < 2 || b.size() - (i + 2) < largo) return std::nullopt;
    const std::span<const uint8_t> datos = b.subspan(i + 4, largo - 2);
    static constexpr uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0};
    // Other data, such as XMP, also travels in 0xE1 segments, so the header is checked and the
    // walk goes on when it differs.
    if (marca == 0xE1 && datos.size() >= 6 && std::equal(kExif, kExif + 6, datos.begin()))
      return DelTiff(datos.subspan(6));
    i += 2 + largo;
  }
  return std::nullopt;
}

std::optional<int> OrientacionExifDe(const std::string& ruta, int carpeta) {
  // Not blocking: a FIFO or a device in its place gives what it has, or nothing.
  const int fd = ::openat(carpeta, ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::vector<uint8_t> b(kInicioExif);
  size_t n = 0;
  while (n < b.size()) {
    const ssize_t r = ::read(fd, b.data() + n, b.size() - n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    n += static_cast<size_t>(r);
  }
  ::close(fd);
  // Drops the zeros beyond what was read, so that they are not parsed as part of the file.
  b.resize(n);
  return OrientacionExif(b);
}

GiroExif GiroDe(int o) {
  switch (o) {
    case 2: return {0, true};
    case 3: return {180, false};
    case 4: return {180, true};
    case 5: return {270, true};
    case 6: return {90, false};
    case 7: return {90, true};
    case 8: return {270, false};
    // Orientation 1 and any value outside 1 to 8 leave the picture as it is.
    default: return {0, false};
  }
}
