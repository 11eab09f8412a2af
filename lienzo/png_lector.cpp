// Decoding PNG pictures with libpng.
//
// libpng reports errors by longjmp. Everything that can be jumped over lives
// in LeerPngC, which holds only trivially destructible locals and frees
// what it allocated on every path; the C++ side only turns its outcome into a
// Resultado. Only the rows that the destination's window needs are
// inflated: past them libpng stops, and the rest of the file is walked chunk
// by chunk (lienzo/recorrido_png.h).
#include "lienzo/png_lector.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/bytes.h"
#include "base/errores.h"
#include "lienzo/recorrido_png.h"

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

  // Every byte handed to libpng, watched; then, past the rows read, the rest.
  RecorridoPng recorrido;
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
// out is "unexpected EOF". The walk watches them go.
void LeerDatos(png_structp png, png_bytep destino, size_t cuantos) {
  auto* l = static_cast<LecturaPng*>(png_get_io_ptr(png));
  const size_t k = std::min(cuantos, l->enCabecera - l->posCabecera);
  std::memcpy(destino, l->cabecera + l->posCabecera, k);
  l->posCabecera += k;
  if (Tomar(l, destino + k, cuantos - k) < cuantos - k) {
    l->clase = Clase::finInesperado;
    png_error(png, kFinInesperado.data());  // a literal: its text ends in a zero byte
  }
  l->recorrido.Recorrer(destino, cuantos);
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

// The size is checked as soon as the header is there, before libpng reads
// on: IHDR must be the first chunk, right after the signature. False when it
// is over the limits.
bool CabeLaCabecera(LecturaPng* l) {
  l->enCabecera = Tomar(l, l->cabecera, kCabecera);
  if (l->enCabecera < kCabecera || std::memcmp(l->cabecera + 12, "IHDR", 4) != 0) return true;
  l->ancho = LeerBE32(l->cabecera + 16);
  l->alto = LeerBE32(l->cabecera + 20);
  if (CabeEnLimites(l->ancho, l->alto, l->limites)) return true;
  l->clase = Clase::demasiadoGrande;
  return false;
}

// Every checksum counts, ancillary ones too; every chunk but IHDR, PLTE,
// tRNS, IDAT and IEND is passed over unread (gamma, profiles, text...); the
// size is limited by our own check, not by libpng's defaults.
void PrepararPng(png_structp png, LecturaPng* l) {
  png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_read_fn(png, l, LeerDatos);
}

// The samples that Transformar makes of the header's, known before the rows
// are started: a palette as RGB, grey below 8 bits as 8, tRNS as alpha.
Muestra MuestraTransformada(png_structp png, png_infop info) {
  int tipoColor = png_get_color_type(png, info), bits = png_get_bit_depth(png, info);
  if (tipoColor == PNG_COLOR_TYPE_PALETTE) tipoColor = PNG_COLOR_TYPE_RGB, bits = 8;
  if (png_get_valid(png, info, PNG_INFO_tRNS)) tipoColor |= PNG_COLOR_MASK_ALPHA;
  return MuestraDe(tipoColor, std::max(bits, 8));
}

// Palette to RGB, grey below 8 bits to 8 (× 255, 85, 17), tRNS to alpha;
// 16-bit samples kept, in host order (little-endian here). Interlaced rows
// come as libpng reads them, pass by pass, each pass's own pixels only.
void Transformar(png_structp png, png_infop info) {
  png_set_expand(png);
  if (png_get_bit_depth(png, info) == 16) {
    const uint16_t uno = 1;
    uint8_t primero;
    std::memcpy(&primero, &uno, 1);
    if (primero == 1) png_set_swap(png);
  }
}

// The rows of the picture in the order the file holds them: one pass, or
// Adam7's seven (but those without a pixel, which libpng passes over), each
// with its own pixels at their own spacing.
struct Pase {
  int columnas, filas;
  int x0, dx, y0, dy;  // row r of the pass is picture row y0 + r × dy, from column x0 every dx
  int leer;            // the rows of it that are read
};

int PasesDe(bool adam7, uint32_t ancho, uint32_t alto, Pase* pases) {
  if (!adam7) {
    pases[0] = Pase{static_cast<int>(ancho), static_cast<int>(alto), 0, 1, 0, 1, 0};
    return 1;
  }
  int n = 0;
  for (int pase = 0; pase < 7; ++pase) {
    const int columnas = static_cast<int>(PNG_PASS_COLS(ancho, pase)), filas = static_cast<int>(PNG_PASS_ROWS(alto, pase));
    if (columnas == 0 || filas == 0) continue;
    pases[n++] = Pase{columnas, filas, static_cast<int>(PNG_PASS_START_COL(pase)), 1 << PNG_PASS_COL_SHIFT(pase),
                      static_cast<int>(PNG_PASS_START_ROW(pase)), 1 << PNG_PASS_ROW_SHIFT(pase), 0};
  }
  return n;
}

// The rows that the window needs inflated: none when it is empty; else all
// the rows of the passes before the last (whose data comes first) and those
// of the last above the window's end. True when that is every row.
bool Planear(const Ventana& ventana, uint32_t alto, Pase* pases, int n) {
  const int fin = ventana.vacia() ? 0 : std::min(ventana.j1, static_cast<int>(alto));
  bool todas = true;
  for (int k = 0; k < n; ++k) {
    Pase& p = pases[k];
    if (fin == 0) p.leer = 0;
    else if (k + 1 < n) p.leer = p.filas;
    else p.leer = std::clamp((fin - p.y0 + p.dy - 1) / p.dy, 0, p.filas);
    todas = todas && p.leer == p.filas;
  }
  return todas;
}

// "NAME: text" as libpng words a chunk's failure, a byte that is not a
// letter as [XX].
void Texto(LecturaPng* l, const uint8_t* tipo, const char* texto) {
  char nombre[17];
  size_t k = 0;
  for (int i = 0; i < 4; ++i) {
    const uint8_t c = tipo[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) nombre[k++] = static_cast<char>(c);
    else k += static_cast<size_t>(std::snprintf(nombre + k, sizeof nombre - k, "[%02X]", c));
  }
  nombre[k] = 0;
  std::snprintf(l->mensaje, sizeof l->mensaje, "%s: %s", nombre, texto);
}

// The rest of the file past the rows read, once the window is reported:
// walked to IEND, each chunk checked as libpng checks those after the image
// data, none inflated.
Clase RecorrerResto(LecturaPng* l) {
  l->destino->Visto();
  RecorridoPng& r = l->recorrido;
  r.Juzgar();
  r.Recorrer(l->cabecera + l->posCabecera, l->enCabecera - l->posCabecera);
  r.Recorrer(l->trozo, l->enTrozo);
  const uint8_t* p;
  size_t n;
  while (r.fin() == RecorridoPng::Fin::sigue && l->flujo->Siguiente(&p, &n)) r.Recorrer(p, n);
  switch (r.fin()) {
    case RecorridoPng::Fin::iend:
      return Clase::ok;
    case RecorridoPng::Fin::sigue:
      return Clase::finInesperado;
    case RecorridoPng::Fin::longitud:
      std::snprintf(l->mensaje, sizeof l->mensaje, "PNG unsigned integer out of range");
      break;
    case RecorridoPng::Fin::tipo:
      Texto(l, r.tipo(), "invalid chunk type");
      break;
    case RecorridoPng::Fin::crc:
      Texto(l, r.tipo(), "CRC error");
      break;
    case RecorridoPng::Fin::ihdr:
      Texto(l, r.tipo(), "out of place");
      break;
  }
  return Clase::invalido;
}

void LeerPngC(LecturaPng* l) {
  if (!CabeLaCabecera(l)) return;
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
  PrepararPng(png, l);
  png_read_info(png, info);
  l->ancho = png_get_image_width(png, info);
  l->alto = png_get_image_height(png, info);
  Transformar(png, info);
  const Muestra tipo = MuestraTransformada(png, info);
  Pase pases[7];
  const int n = PasesDe(png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7, l->ancho, l->alto, pases);
  Ventana ventana;
  if (!l->destino->Empezar(static_cast<int>(l->ancho), static_cast<int>(l->alto), tipo, &ventana)) {
    l->clase = Clase::sinMemoria;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  // The rows the window needs are inflated and handed on; the rest of the
  // file is walked once libpng is done.
  const bool todas = Planear(ventana, l->alto, pases, n);
#ifdef PNG_IGNORE_ADLER32
  // A stream left before its end never reaches its Adler-32: zlib need not
  // compute it (the chunks past the rows read are checked by the walk). Set
  // before the rows are started, when libpng sets up its inflater.
  if (!todas) png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_update_info(png, info);
  // The destination reads the row as `tipo`.
  if (MuestraDe(png_get_color_type(png, info), png_get_bit_depth(png, info)) != tipo)
    png_error(png, "unexpected row layout");

  // At most 30000 × 8 bytes: one row, whatever the picture's height.
  fila = static_cast<uint8_t*>(std::malloc(png_get_rowbytes(png, info)));
  if (!fila) {
    l->clase = Clase::sinMemoria;
    png_destroy_read_struct(&png, &info, nullptr);
    return;
  }
  for (int k = 0; k < n; ++k) {
    const Pase& p = pases[k];
    for (int r = 0; r < p.leer; ++r) {
      png_read_row(png, fila, nullptr);
      l->destino->Fila(p.y0 + r * p.dy, p.x0, p.dx, p.columnas, fila);
    }
  }
  // With every row read, libpng checks the chunks after the image data.
  if (todas) png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  std::free(fila);
  l->clase = todas ? Clase::ok : RecorrerResto(l);
}

Fallo Fracaso(const LecturaPng& l) {
  return FalloDecodificador(l.clase, kPngNoSoporta, kPngInvalido, l.mensaje, l.ancho, l.alto);
}

}  // namespace

Resultado<void> LeerPng(FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino) {
  return Decodificar<LecturaPng>(flujo, limites, destino, LeerPngC, Fracaso);
}
