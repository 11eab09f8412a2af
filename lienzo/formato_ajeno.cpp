#include "lienzo/formato_ajeno.h"

#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/fichero.h"

namespace {

bool Es(const uint8_t* p, const char* firma) { return std::memcmp(p, firma, std::strlen(firma)) == 0; }

uint32_t Be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[3]} << 24 | uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | uint32_t{p[0]};
}

// An ISO media file's first box, "ftyp": its major brand, then its
// compatible ones, say which image format of the family it holds.
std::string_view FormatoHeif(const uint8_t* bytes, size_t n) {
  if (n < 16 || !Es(bytes + 4, "ftyp")) return {};
  // A box of brands: four bytes each after the major brand and version.
  const size_t caja = Be32(bytes);
  if (caja < 16 || caja % 4 != 0 || caja > 4096) return {};
  const size_t fin = caja < n ? caja : n;
  bool avif = false, heic = false, heif = false;
  for (size_t i = 8; i + 4 <= fin; i += 4) {
    if (i == 12) continue;  // the minor version
    const uint8_t* m = bytes + i;
    avif = avif || Es(m, "avif") || Es(m, "avis");
    heic = heic || Es(m, "heic") || Es(m, "heix") || Es(m, "heim") || Es(m, "heis") || Es(m, "hevc") ||
           Es(m, "hevx") || Es(m, "hevm") || Es(m, "hevs");
    heif = heif || Es(m, "mif1") || Es(m, "msf1");
  }
  if (avif) return "AVIF";
  if (heic) return "HEIC";
  if (heif) return "HEIF";
  return {};
}

}  // namespace

std::string_view FormatoAjeno(const uint8_t* bytes, size_t n) {
  // What the decoders take by its start is never another format.
  if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return {};
  if (n >= 8 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0) return {};
  if (n >= 12 && Es(bytes, "RIFF") && Es(bytes + 8, "WEBP")) return "WebP";
  if (n >= 6 && (Es(bytes, "GIF87a") || Es(bytes, "GIF89a"))) return "GIF";
  if (n >= 4 && (std::memcmp(bytes, "II*\0", 4) == 0 || std::memcmp(bytes, "MM\0*", 4) == 0)) return "TIFF";
  // "BM" alone is too common a start: the size of the header that follows
  // the file's must be one of the sizes that header has.
  if (n >= 18 && Es(bytes, "BM")) {
    const uint32_t info = Le32(bytes + 14);
    if (info == 12 || info == 16 || info == 40 || info == 52 || info == 56 || info == 64 || info == 108 ||
        info == 124)
      return "BMP";
  }
  return FormatoHeif(bytes, n);
}

std::string_view FormatoAjenoDe(const std::string& ruta, int carpeta) {
  struct stat st;
  if (::fstatat(carpeta, ruta.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) return {};
  // Non-blocking, and checked again once open: what is there now may not be
  // what was looked at.
  const Descriptor d{::openat(carpeta, ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (d.fd < 0 || ::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  uint8_t cabecera[kCabeceraFormato];
  const size_t n = LeerHasta(d.fd, cabecera, sizeof cabecera);
  return FormatoAjeno(cabecera, n);
}

std::string NoEsPngNiJpeg(std::string_view formato) {
  return "es una imagen " + std::string(formato) + ", no PNG ni JPEG";
}
