// Random small pages through the PNG writer and back through libpng.
//
// The input makes the page: byte 0 the width (1 to 64), byte 1 the height
// (1 to 256, or 101 to 356 with bit 6 of byte 2: fewer rows than bands, and
// more), byte 2 the thread count (1 to 4, bits 0-1) and whether the page is
// opaque (bit 7), byte 3 how often a row repeats the one
// above; the rest are the pixel bytes, used over and over. The file must be
// the same as on one thread, and libpng (checking the CRCs and the Adler-32)
// must read back exactly the page.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  if (n < 5) return 0;
  const int ancho = 1 + datos[0] % 64, alto = 1 + datos[1] + (datos[2] & 0x40 ? 100 : 0);
  const int hilos = 1 + datos[2] % 4;
  const bool opaca = datos[2] & 0x80;
  const int repetir = datos[3];
  const uint8_t* px = datos + 4;
  const size_t npx = n - 4;

  Resultado<Lienzo> r = NuevoLienzo(ancho, alto);
  if (!r) abort();
  Lienzo& l = *r;
  size_t k = 0;
  for (int y = 0; y < alto; ++y) {
    if (y > 0 && (px[(y * 7) % npx] % 8) < (repetir % 9)) {
      std::memcpy(l.fila(y), l.fila(y - 1), l.paso());
      continue;
    }
    uint8_t* f = l.fila(y);
    for (size_t i = 0; i < l.paso(); ++i, ++k) f[i] = (opaca && i % 4 == 3) ? 255 : px[k % npx];
  }

  const std::vector<uint8_t> png = CodificarPng(l, hilos);
  if (png.empty()) abort();
  if (hilos > 1 && CodificarPng(l, 1) != png) abort();

  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&im, png.data(), png.size())) abort();
  if (im.width != static_cast<png_uint_32>(ancho) || im.height != static_cast<png_uint_32>(alto)) abort();
  im.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> leidos(PNG_IMAGE_SIZE(im));
  if (!png_image_finish_read(&im, nullptr, leidos.data(), 0, nullptr)) abort();
  png_image_free(&im);
  if (leidos.size() != l.pixeles.bytes() || std::memcmp(leidos.data(), l.pixeles.datos(), leidos.size()) != 0)
    abort();
  return 0;
}
