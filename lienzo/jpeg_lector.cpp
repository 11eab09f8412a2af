// Decoding JPEG pictures with libjpeg-turbo.
//
// libjpeg reports errors through its error manager, which here longjmps back
// into DecodificarJpegC; that function holds only trivially destructible
// locals and frees what it allocated on every path. Warnings are never
// printed: the end of the data and damaged entropy-coded data become failures
// (libjpeg would pad the picture with grey), the rest are passed over.
#include "lienzo/jpeg_lector.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errores.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// A progressive file may have any number of scans, each a pass over the whole
// picture; real ones have about ten. Beyond this the file is refused.
constexpr int kMaxEscaneos = 100;

enum class Clase { ok, invalido, noSoportado, finInesperado, demasiadoGrande, sinMemoria, escaneos, componentes };

struct LecturaJpeg {
  const uint8_t* datos;
  size_t n;
  LimitesImagen limites;

  Clase clase;
  char mensaje[JMSG_LENGTH_MAX];  // libjpeg's words when clase is invalido or noSoportado
  uint32_t ancho, alto;
  int componentes;                // of the file; also of the decoded rows (1, 3 or 4)
  uint8_t* pixeles;               // malloc'd, handed to the caller when clase is ok
};

// libjpeg hands a pointer to `pub` to the callbacks; the rest is reached from it.
struct ErrorJpeg {
  jpeg_error_mgr pub;
  std::jmp_buf salto;
  LecturaJpeg* l;
};

[[noreturn]] void Saltar(j_common_ptr c, Clase clase) {
  auto* e = reinterpret_cast<ErrorJpeg*>(c->err);
  if (e->l->clase == Clase::ok) {
    e->l->clase = clase;
    if (clase == Clase::invalido || clase == Clase::noSoportado) (*c->err->format_message)(c, e->l->mensaje);
  }
  std::longjmp(e->salto, 1);
}

Clase ClaseDeError(int codigo) {
  switch (codigo) {
    case JERR_INPUT_EOF:
    case JERR_INPUT_EMPTY:
      return Clase::finInesperado;
    case JERR_IMAGE_TOO_BIG:
      return Clase::demasiadoGrande;
    case JERR_OUT_OF_MEMORY:
      return Clase::sinMemoria;
    case JERR_BAD_PRECISION:
    case JERR_CCIR601_NOTIMPL:
    case JERR_COMPONENT_COUNT:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_EMPTY_IMAGE:
    case JERR_FRACT_SAMPLE_NOTIMPL:
    case JERR_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_SOF_UNSUPPORTED:
    case JERR_WIDTH_OVERFLOW:
      return Clase::noSoportado;
    default:
      return Clase::invalido;
  }
}

[[noreturn]] void AlError(j_common_ptr c) {
  if (c->err->msg_code == JERR_IMAGE_TOO_BIG && c->is_decompressor) {
    // The size is known from the frame header: report it as for any other
    // picture over the limits.
    auto* d = reinterpret_cast<j_decompress_ptr>(c);
    auto* e = reinterpret_cast<ErrorJpeg*>(c->err);
    e->l->ancho = d->image_width;
    e->l->alto = d->image_height;
  }
  Saltar(c, ClaseDeError(c->err->msg_code));
}

// level −1 is a warning, 0 and above are trace messages.
void AlMensaje(j_common_ptr c, int nivel) {
  if (nivel >= 0) return;
  switch (c->err->msg_code) {
    case JWRN_JPEG_EOF:  // the memory source ran out: the file ends early
      Saltar(c, Clase::finInesperado);
    case JWRN_HIT_MARKER:  // a data segment ends before its last block
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
      Saltar(c, Clase::invalido);
    default:  // extraneous bytes, an unknown Adobe transform, ...
      c->err->num_warnings++;
  }
}

void SinSalida(j_common_ptr) {}

// Called by libjpeg between units of work; stops files with too many scans.
void Progreso(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxEscaneos) Saltar(c, Clase::escaneos);
}

// Three components are RGB without a JFIF marker when the Adobe marker says
// "no transform" or the components are named 'R', 'G', 'B'; otherwise YCbCr.
bool GuardadaComoRgb(const jpeg_decompress_struct& d) {
  if (d.saw_JFIF_marker) return false;
  if (d.saw_Adobe_marker && d.Adobe_transform == 0) return true;
  return d.comp_info[0].component_id == 'R' && d.comp_info[1].component_id == 'G' &&
         d.comp_info[2].component_id == 'B';
}

void DecodificarJpegC(LecturaJpeg* l) {
  jpeg_decompress_struct d;
  ErrorJpeg error;
  jpeg_progress_mgr progreso{};
  d.err = jpeg_std_error(&error.pub);
  error.pub.error_exit = AlError;
  error.pub.emit_message = AlMensaje;
  error.pub.output_message = SinSalida;
  error.l = l;
  progreso.progress_monitor = Progreso;
  // Set after setjmp, so volatile to be read back after a jump.
  uint8_t* volatile pixeles = nullptr;
  if (setjmp(error.salto)) {
    jpeg_destroy_decompress(&d);
    std::free(pixeles);
    return;
  }
  jpeg_create_decompress(&d);
  d.progress = &progreso;
  jpeg_mem_src(&d, l->datos, static_cast<unsigned long>(l->n));
  jpeg_read_header(&d, TRUE);

  // Before jpeg_start_decompress, which allocates for the whole picture.
  l->ancho = d.image_width;
  l->alto = d.image_height;
  l->componentes = d.num_components;
  if (!CabeEnLimites(l->ancho, l->alto, l->limites)) {
    l->clase = Clase::demasiadoGrande;
    jpeg_destroy_decompress(&d);
    return;
  }
  if (d.num_components != 1 && d.num_components != 3 && d.num_components != 4) {
    l->clase = Clase::componentes;
    jpeg_destroy_decompress(&d);
    return;
  }
  if (d.num_components == 1) {
    d.out_color_space = JCS_GRAYSCALE;
  } else if (d.num_components == 3) {
    d.jpeg_color_space = GuardadaComoRgb(d) ? JCS_RGB : JCS_YCbCr;
    d.out_color_space = JCS_RGB;
  } else {
    d.out_color_space = JCS_CMYK;  // YCCK is converted to CMYK by libjpeg
  }
  // Chroma repeated over its block; each block as coded, no smoothing.
  d.do_fancy_upsampling = FALSE;
  d.do_block_smoothing = FALSE;
  jpeg_start_decompress(&d);

  const size_t paso = static_cast<size_t>(d.output_width) * static_cast<size_t>(d.output_components);
  pixeles = static_cast<uint8_t*>(std::malloc(paso * d.output_height));
  if (!pixeles) {
    l->clase = Clase::sinMemoria;
    jpeg_destroy_decompress(&d);
    return;
  }
  JSAMPROW filas[16];
  while (d.output_scanline < d.output_height) {
    const JDIMENSION primera = d.output_scanline;
    const JDIMENSION cuantas = std::min<JDIMENSION>(16, d.output_height - primera);
    for (JDIMENSION i = 0; i < cuantas; ++i) filas[i] = pixeles + (primera + i) * paso;
    const JDIMENSION leidas = jpeg_read_scanlines(&d, filas, cuantas);
    if (d.output_components == 4) {
      // Adobe's convention, which libjpeg hands on as stored: 0 is full ink.
      uint8_t* p = pixeles + primera * paso;
      for (size_t i = 0, fin = leidas * paso; i < fin; ++i) p[i] = static_cast<uint8_t>(255 - p[i]);
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  l->pixeles = pixeles;
  l->clase = Clase::ok;
}

Resultado<Imagen> Fracaso(const LecturaJpeg& l) {
  switch (l.clase) {
    case Clase::finInesperado:
      return Fallo{std::string(kFinInesperado)};
    case Clase::noSoportado:
      return Fallo{std::string(kJpegNoSoporta) + l.mensaje};
    case Clase::demasiadoGrande:
      return Fallo{std::string(kJpegNoSoporta) + "picture too large (" + Medidas(l.ancho, l.alto) + ")"};
    case Clase::sinMemoria:
      return Fallo{std::string(kJpegNoSoporta) + "not enough memory for a " + Medidas(l.ancho, l.alto) + " picture"};
    case Clase::escaneos:
      return Fallo{std::string(kJpegNoSoporta) + "more than " + std::to_string(kMaxEscaneos) + " scans"};
    case Clase::componentes:
      return Fallo{std::string(kJpegNoSoporta) + std::to_string(l.componentes) + " color components"};
    default:
      return Fallo{std::string(kJpegInvalido) + l.mensaje};
  }
}

}  // namespace

Resultado<Imagen> DecodificarJpeg(const uint8_t* bytes, size_t n, const LimitesImagen& limites) {
  LecturaJpeg l{};
  l.datos = bytes;
  l.n = n;
  l.limites = limites;
  DecodificarJpegC(&l);
  if (l.clase != Clase::ok) return Fracaso(l);

  Imagen img;
  img.datos.reset(l.pixeles);
  img.ancho = static_cast<int>(l.ancho);
  img.alto = static_cast<int>(l.alto);
  img.tipo = l.componentes == 1 ? Muestra::gris8 : l.componentes == 3 ? Muestra::rgb8 : Muestra::tinta8;
  img.paso = static_cast<size_t>(img.ancho) * static_cast<size_t>(l.componentes);
  return img;
}
