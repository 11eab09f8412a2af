// Decoding PNG pictures with libpng.
//
// libpng reports errors by longjmp. Everything that can be jumped over lives
// in DecodificarPngC, which holds only trivially destructible locals and frees
// what it allocated on every path; the C++ side only turns its outcome into a
// Resultado.
#include "lienzo/png_lector.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/errores.h"

namespace {

enum class Clase { ok, invalido, noSoportado, finInesperado, demasiadoGrande, sinMemoria };

// Input and outcome of one decoding, shared with libpng's callbacks.
struct LecturaPng {
  const uint8_t* datos;
  size_t n, pos;
  LimitesImagen limites;

  Clase clase;
  char mensaje[256];      // libpng's words when clase is invalido or noSoportado
  uint32_t ancho, alto;   // from IHDR
  int tipoColor, bits;    // after the expansions
  size_t paso;            // bytes a decoded row
  uint8_t* pixeles;       // malloc'd, handed to the caller when clase is ok
};

// Feeds libpng from memory; running out is "unexpected EOF".
void LeerDatos(png_structp png, png_bytep destino, size_t cuantos) {
  auto* l = static_cast<LecturaPng*>(png_get_io_ptr(png));
  if (l->n - l->pos < cuantos) {
    l->clase = Clase::finInesperado;
    png_error(png, kFinInesperado.data());  // a literal: its text ends in a zero byte
  }
  std::memcpy(destino, l->datos + l->pos, cuantos);
  l->pos += cuantos;
}

// Keeps the first failure's words, then jumps back to DecodificarPngC.
[[noreturn]] void AlError(png_structp png, png_const_charp mensaje) {
  auto* l = static_cast<LecturaPng*>(png_get_error_ptr(png));
  if (l->clase == Clase::ok) {
    l->clase = std::strstr(mensaje, "unhandled critical chunk") ? Clase::noSoportado : Clase::invalido;
    std::snprintf(l->mensaje, sizeof l->mensaje, "%s", mensaje);
  }
  png_longjmp(png, 1);
}

// Warnings (benign oddities such as extra compressed data) are not reported.
void AlAviso(png_structp, png_const_charp) {}

void DecodificarPngC(LecturaPng* l) {
  // The size is checked as soon as the header is there, before libpng reads
  // on: IHDR must be the first chunk, right after the signature.
  if (l->n >= 24 && std::memcmp(l->datos + 12, "IHDR", 4) == 0) {
    l->ancho = LeerBE32(l->datos + 16);
    l->alto = LeerBE32(l->datos + 20);
    if (!CabeEnLimites(l->ancho, l->alto, l->limites)) {
      l->clase = Clase::demasiadoGrande;
      return;
    }
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, l, AlError, AlAviso);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(png ? &png : nullptr, nullptr, nullptr);
    l->clase = Clase::sinMemoria;
    return;
  }
  // Set after setjmp, so volatile to be read back after a jump.
  uint8_t* volatile pixeles = nullptr;
  png_bytep* volatile filas = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(filas);
    std::free(pixeles);
    return;
  }

  // Every checksum counts, ancillary ones too; every chunk but IHDR, PLTE,
  // tRNS, IDAT and IEND is passed over unread (gamma, profiles, text...); the
  // size is limited by our own check above, not by libpng's defaults.
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_read_fn(png, l, LeerDatos);

  png_read_info(png, info);
  l->ancho = png_get_image_width(png, info);
  l->alto = png_get_image_height(png, info);

  // Palette to RGB, grey below 8 bits to 8 (× 255, 85, 17), tRNS to alpha;
  // 16-bit samples kept, in host order (little-endian here).
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) {
    const uint16_t uno = 1;
    uint8_t primero;
    std::memcpy(&primero, &uno, 1);
    if (primero == 1) png_set_swap(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  l->tipoColor = png_get_color_type(png, info);
  l->bits = png_get_bit_depth(png, info);
  l->paso = png_get_rowbytes(png, info);

  // At most 30000 × 8 bytes a row and 10^8 pixels: no overflow in size_t.
  pixeles = static_cast<uint8_t*>(std::malloc(l->paso * l->alto));
  filas = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * l->alto));
  if (!pixeles || !filas) {
    l->clase = Clase::sinMemoria;
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(filas);
    std::free(pixeles);
    return;
  }
  for (uint32_t y = 0; y < l->alto; ++y) filas[y] = pixeles + static_cast<size_t>(y) * l->paso;
  png_read_image(png, filas);
  // The chunks after the image data, IEND included, are checked too.
  png_read_end(png, nullptr);

  png_destroy_read_struct(&png, &info, nullptr);
  std::free(filas);
  l->pixeles = pixeles;
  l->clase = Clase::ok;
}

Resultado<Imagen> Fracaso(const LecturaPng& l) {
  switch (l.clase) {
    case Clase::finInesperado:
      return Fallo{std::string(kFinInesperado)};
    case Clase::noSoportado:
      return Fallo{std::string(kPngNoSoporta) + l.mensaje};
    case Clase::demasiadoGrande:
      return Fallo{std::string(kPngNoSoporta) + "picture too large (" + Medidas(l.ancho, l.alto) + ")"};
    case Clase::sinMemoria:
      return Fallo{std::string(kPngNoSoporta) + "not enough memory for a " + Medidas(l.ancho, l.alto) + " picture"};
    default:
      return Fallo{std::string(kPngInvalido) + l.mensaje};
  }
}

}  // namespace

Resultado<Imagen> DecodificarPng(const uint8_t* bytes, size_t n, const LimitesImagen& limites) {
  LecturaPng l{};
  l.datos = bytes;
  l.n = n;
  l.limites = limites;
  DecodificarPngC(&l);
  if (l.clase != Clase::ok) return Fracaso(l);

  Imagen img;
  img.datos.reset(l.pixeles);
  img.ancho = static_cast<int>(l.ancho);
  img.alto = static_cast<int>(l.alto);
  img.paso = l.paso;
  const bool b16 = l.bits == 16;
  switch (l.tipoColor) {
    case PNG_COLOR_TYPE_GRAY:
      img.tipo = b16 ? Muestra::gris16 : Muestra::gris8;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      img.tipo = b16 ? Muestra::grisAlfa16 : Muestra::grisAlfa8;
      break;
    case PNG_COLOR_TYPE_RGB:
      img.tipo = b16 ? Muestra::rgb16 : Muestra::rgb8;
      break;
    default:  // PNG_COLOR_TYPE_RGB_ALPHA: a palette is always expanded
      img.tipo = b16 ? Muestra::rgba16 : Muestra::rgba8;
      break;
  }
  return img;
}
