// Decoding PNG pictures with libpng.
//
// libpng reports errors by longjmp. Everything that can be jumped over lives
// in LeerPngC, which holds only trivially destructible locals and frees
// what it allocated on every path; the C++ side only turns its outcome into a
// Resultado.
#include "lienzo/png_lector.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/errores.h"

namespace {

using Clase = FinDecodificacion;

// The first bytes of a PNG: the signature and IHDR's length, type, width and
// height.
constexpr size_t kCabecera = 24;

// Input and outcome of one decoding, shared with libpng's callbacks.
struct LecturaPng {
  FlujoBytes* flujo;
  const uint8_t* trozo;   // what is left of the piece being read
  size_t enTrozo;
  uint8_t cabecera[kCabecera];  // read ahead for the size check, handed to libpng first
  size_t enCabecera, posCabecera;
  LimitesImagen limites;
  DestinoFilas* destino;

  Clase clase;
  char mensaje[256];      // libpng's words when clase is invalido or noSoportado
  uint32_t ancho, alto;   // from IHDR
};

// Up to `cuantos` bytes of the content into `destino`; fewer only at its end.
size_t Tomar(LecturaPng* l, uint8_t* destino, size_t cuantos) {
  size_t hecho = 0;
  while (hecho < cuantos) {
    if (l->enTrozo == 0 && !l->flujo->Siguiente(&l->trozo, &l->enTrozo)) break;
    const size_t k = std::min(cuantos - hecho, l->enTrozo);
    std::memcpy(destino + hecho, l->trozo, k);
    l->trozo += k;
    l->enTrozo -= k;
    hecho += k;
  }
  return hecho;
}

// Feeds libpng: the bytes read ahead, then the rest of the content; running
// out is "unexpected EOF".
void LeerDatos(png_structp png, png_bytep destino, size_t cuantos) {
  auto* l = static_cast<LecturaPng*>(png_get_io_ptr(png));
  const size_t k = std::min(cuantos, l->enCabecera - l->posCabecera);
  std::memcpy(destino, l->cabecera + l->posCabecera, k);
  l->posCabecera += k;
  if (Tomar(l, destino + k, cuantos - k) < cuantos - k) {
    l->clase = Clase::finInesperado;
    png_error(png, kFinInesperado.data());  // a literal: its text ends in a zero byte
  }
}

// Keeps the first failure's words, then jumps back to LeerPngC.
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

Muestra MuestraDe(int tipoColor, int bits) {
  const bool b16 = bits == 16;
  switch (tipoColor) {
    case PNG_COLOR_TYPE_GRAY:
      return b16 ? Muestra::gris16 : Muestra::gris8;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return b16 ? Muestra::grisAlfa16 : Muestra::grisAlfa8;
    case PNG_COLOR_TYPE_RGB:
      return b16 ? Muestra::rgb16 : Muestra::rgb8;
    default:  // PNG_COLOR_TYPE_RGB_ALPHA: a palette is always expanded
      return b16 ? Muestra::rgba16 : Muestra::rgba8;
  }
}

void LeerPngC(LecturaPng* l) {
  // The size is checked as soon as the header is there, before libpng reads
  // on: IHDR must be the first chunk, right after the signature.
  l->enCabecera = Tomar(l, l->cabecera, kCabecera);
  if (l->enCabecera == kCabecera && std::memcmp(l->cabecera + 12, "IHDR", 4) == 0) {
    l->ancho = LeerBE32(l->cabecera + 16);
    l->alto = LeerBE32(l->cabecera + 20);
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
  uint8_t* volatile fila = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(fila);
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
  // 16-bit samples kept, in host order (little-endian here). Interlaced rows
  // come as libpng reads them, pass by pass, each pass's own pixels only.
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) {
    const uint16_t uno = 1;
    uint8_t primero;
    std::memcpy(&primero, &uno, 1);
    if (primero == 1) png_set_swap(png);
  }
  png_read_update_info(png, info);
  const Muestra tipo = MuestraDe(png_get_color_type(png, info), png_get_bit_depth(png, info));
  const bool adam7 = png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7;

  // At most 30000 × 8 bytes: one row, whatever the picture's height.
  fila = static_cast<uint8_t*>(std::malloc(png_get_rowbytes(png, info)));
  Ventana ventana;
  if (!fila || !l->destino->Empezar(static_cast<int>(l->ancho), static_cast<int>(l->alto), tipo, &ventana)) {
    l->clase = Clase::sinMemoria;
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(fila);
    return;
  }
  // Every row is inflated and unfiltered, the ones the destination does not
  // want too, so that damage anywhere in the data is found.
  // The window is reported once the last row it holds has come, only when
  // rows below it are still to be read: at once when no row is wanted.
  const int ancho = static_cast<int>(l->ancho), alto = static_cast<int>(l->alto);
  const int finVentana = ventana.vacia() ? 0 : std::min(ventana.j1, alto);
  const bool avisar = finVentana < alto;
  if (finVentana == 0) l->destino->Visto();
  if (!adam7) {
    for (int y = 0; y < alto; ++y) {
      png_read_row(png, fila, nullptr);
      l->destino->Fila(y, 0, 1, ancho, fila);
      if (avisar && y + 1 == finVentana) l->destino->Visto();
    }
  } else {
    int ultimoPase = 0;
    for (int pase = 0; pase < 7; ++pase)
      if (PNG_PASS_COLS(l->ancho, pase) != 0 && PNG_PASS_ROWS(l->alto, pase) != 0) ultimoPase = pase;
    // libpng passes over the passes that hold no pixel.
    for (int pase = 0; pase < 7; ++pase) {
      const int columnas = static_cast<int>(PNG_PASS_COLS(l->ancho, pase));
      const int filas = static_cast<int>(PNG_PASS_ROWS(l->alto, pase));
      if (columnas == 0 || filas == 0) continue;
      // In the last pass, the window is all given once the pass's next row,
      // if any, lies below it (before its first row, when that one does).
      const bool ultimo = avisar && pase == ultimoPase && finVentana > 0;
      if (ultimo && static_cast<int>(PNG_ROW_FROM_PASS_ROW(0, pase)) >= finVentana) l->destino->Visto();
      for (int r = 0; r < filas; ++r) {
        png_read_row(png, fila, nullptr);
        const int y = static_cast<int>(PNG_ROW_FROM_PASS_ROW(r, pase));
        l->destino->Fila(y, static_cast<int>(PNG_PASS_START_COL(pase)), 1 << PNG_PASS_COL_SHIFT(pase), columnas, fila);
        if (ultimo && y < finVentana && static_cast<int>(PNG_ROW_FROM_PASS_ROW(r + 1, pase)) >= finVentana)
          l->destino->Visto();
      }
    }
  }
  // The chunks after the image data, IEND included, are checked too.
  png_read_end(png, nullptr);

  png_destroy_read_struct(&png, &info, nullptr);
  std::free(fila);
  l->clase = Clase::ok;
}

Fallo Fracaso(const LecturaPng& l) {
  return FalloDecodificador(l.clase, kPngNoSoporta, kPngInvalido, l.mensaje, l.ancho, l.alto);
}

}  // namespace

Resultado<void> LeerPng(FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino) {
  return Decodificar<LecturaPng>(flujo, limites, destino, LeerPngC, Fracaso);
}
