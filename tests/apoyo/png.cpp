/*
 * Reads PNGs in two passes and writes them through libpng's simplified API. LeerPng first walks
 * the chunks by hand for their order and raw header fields, then has libpng decode the same bytes
 * to RGBA; valido turns true only after both succeed. HacerPng does the encoding and returns an
 * empty vector when libpng fails.
 */
#include "apoyo/png.h"

#include <cstring>
#include <png.h>

#include "apoyo/carpeta.h"
#include "base/bytes.h"

PngLeido LeerPng(const std::vector<uint8_t>& bytes) {
  PngLeido r;
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kFirmaPng, 8) != 0) {
    r.error = "no PNG signature";
    return r;
  }
  for (size_t i = 8; i + 8 <= bytes.size();) {
    const uint32_t n = LeerBE32(&bytes[i]);
    r.chunks.emplace_back(reinterpret_cast<const char*>(&bytes[i + 4]), 4);
    // The bounds test covers the furthest field read, the interlace byte at i + 20.
    if (r.chunks.back() == "IHDR" && n == 13 && i + 8 + 13 <= bytes.size()) {
      r.ancho = LeerBE32(&bytes[i + 8]);
      r.alto = LeerBE32(&bytes[i + 12]);
      r.profundidad = bytes[i + 16];
      r.tipoColor = bytes[i + 17];
      r.entrelazado = bytes[i + 20];
    }
    // Length, type and CRC take 4 bytes each besides the data: an IHDR at 8 with n = 13 leads to 8
    // + 12 + 13 = 33.
    i += 12 + static_cast<size_t>(n);
    if (i > bytes.size()) {
      r.error = "chunk runs past the end";
      return r;
    }
  }
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, bytes.data(), bytes.size())) {
    r.error = im.message;
    return r;
  }
  im.format = PNG_FORMAT_RGBA;
  r.rgba.resize(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, r.rgba.data(), 0, nullptr)) {
    r.error = im.message;
    r.rgba.clear();
    return r;
  }
  png_image_free(&im);
  r.valido = true;
  return r;
}

PngLeido LeerPngFichero(const std::string& ruta) { return LeerPng(LeerBytes(ruta)); }

std::vector<uint8_t> HacerPng(uint32_t ancho, uint32_t alto, const std::vector<uint8_t>& pixeles, bool alfa) {
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = ancho;
  im.height = alto;
  im.format = alfa ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t n = 0;
  // Measures first, with no output buffer; the write below then leaves in n the bytes it used.
  if (!png_image_write_get_memory_size(im, n, 0, pixeles.data(), 0, nullptr)) return {};
  std::vector<uint8_t> salida(n);
  if (!png_image_write_to_memory(&im, salida.data(), &n, 0, pixeles.data(), 0, nullptr)) return {};
  salida.resize(n);
  return salida;
}

std::vector<uint8_t> PngDeColor(Color c, uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) std::memcpy(&rgba[i], &c, 4);
  return HacerPng(w, h, rgba);
}
