// Decoding JPEG pictures with libjpeg-turbo.
//
// libjpeg reports errors through its error manager, which here longjmps back
// into LeerJpegC; that function holds only trivially destructible
// locals and frees what it allocated on every path. Warnings are never
// printed: the end of the data and damaged entropy-coded data become failures
// (libjpeg would pad the picture with grey), the rest are passed over.
//
// A file of one scan is decoded only down to the last row the destination's
// window needs; its scan's data is walked as libjpeg takes it, and past
// those rows the rest is walked on its own to the end of image
// (lienzo/recorrido_jpeg.h). A file of several scans (progressive ones) is
// read whole by libjpeg before its first row.
#include "lienzo/jpeg_lector.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/errores.h"
#include "lienzo/recorrido_jpeg.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

using Clase = FinDecodificacion;

// A progressive file may have any number of scans, each a pass over the whole
// picture; real ones have about ten. Beyond this the file is refused.
constexpr int kMaxEscaneos = 100;

struct LecturaJpeg {
  FlujoBytes* flujo;
  LimitesImagen limites;
  DestinoFilas* destino;

  Clase clase;
  char mensaje[JMSG_LENGTH_MAX];  // libjpeg's words when clase is invalido or noSoportado
  uint32_t ancho, alto;
  int componentes;                // of the file; also of the decoded rows (1, 3 or 4)

  // A file of one scan: its data from the first byte on, walked as libjpeg
  // takes it and then past the rows read. `sinRecorrer` is the first byte
  // of the current piece not yet walked; null while nothing is walked.
  RecorridoJpeg recorrido;
  const uint8_t* sinRecorrer;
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

// The walk's failure, in libjpeg's words where libjpeg has them (it fails
// the same markers after the data of a file's one scan), as the first one.
void FalloDeRecorrido(LecturaJpeg* l, j_common_ptr c) {
  if (l->clase != Clase::ok) return;
  int codigo = 0;
  switch (l->recorrido.fin()) {
    case RecorridoJpeg::Fin::sigue:
      l->clase = Clase::finInesperado;
      return;
    case RecorridoJpeg::Fin::ceros:
      l->clase = Clase::invalido;
      std::snprintf(l->mensaje, sizeof l->mensaje, "Corrupt JPEG data: %u zero bytes in a row", RecorridoJpeg::kCeros);
      return;
    case RecorridoJpeg::Fin::tras:
      l->clase = Clase::invalido;
      std::snprintf(l->mensaje, sizeof l->mensaje, "Corrupt JPEG data: extraneous bytes after the end of image");
      return;
    case RecorridoJpeg::Fin::eoi:
    case RecorridoJpeg::Fin::otra:
      return;
    case RecorridoJpeg::Fin::soi:
      codigo = JERR_SOI_DUPLICATE;
      break;
    case RecorridoJpeg::Fin::sof:
      codigo = JERR_SOF_DUPLICATE;
      break;
    case RecorridoJpeg::Fin::proceso:
      codigo = JERR_SOF_UNSUPPORTED;
      break;
    case RecorridoJpeg::Fin::sos:
      codigo = JERR_EOI_EXPECTED;
      break;
    case RecorridoJpeg::Fin::desconocido:
      codigo = JERR_UNKNOWN_MARKER;
      break;
    case RecorridoJpeg::Fin::longitud:
      codigo = JERR_BAD_LENGTH;
      break;
  }
  c->err->msg_code = codigo;
  c->err->msg_parm.i[0] = l->recorrido.marcador();
  (*c->err->format_message)(c, l->mensaje);
  l->clase = ClaseDeError(codigo);
}

// Walks what libjpeg has taken of the current piece, up to `hasta`; false
// once the walk has failed.
bool RecorrerHasta(LecturaJpeg* l, const uint8_t* hasta) {
  if (!l->sinRecorrer) return true;
  l->recorrido.Recorrer(l->sinRecorrer, static_cast<size_t>(hasta - l->sinRecorrer));
  l->sinRecorrer = hasta;
  return l->recorrido.sigue() || l->recorrido.entero();
}

// Zero bits are blocks of one flat colour, and runs of zero bytes real
// content, when every component of the scan takes its first (all-zero) DC
// code for "no change" and its first AC code for "end of block".
bool CerosPlanos(const jpeg_decompress_struct& d) {
  if (d.arith_code || d.comps_in_scan <= 0) return false;
  for (int i = 0; i < d.comps_in_scan; ++i) {
    const JHUFF_TBL* dc = d.dc_huff_tbl_ptrs[d.cur_comp_info[i]->dc_tbl_no];
    const JHUFF_TBL* ac = d.ac_huff_tbl_ptrs[d.cur_comp_info[i]->ac_tbl_no];
    if (!dc || !ac || dc->huffval[0] != 0 || ac->huffval[0] != 0) return false;
  }
  return true;
}

// The data source: the pieces of the content as they come. At its end, as
// libjpeg's memory source does, a warning (which AlMensaje turns into
// "unexpected EOF") and an end-of-image marker.
struct FuenteJpeg {
  jpeg_source_mgr pub;
  LecturaJpeg* l;
};

void IniciarFuente(j_decompress_ptr) {}

boolean Rellenar(j_decompress_ptr d) {
  static const JOCTET kFin[2] = {0xFF, JPEG_EOI};
  auto* f = reinterpret_cast<FuenteJpeg*>(d->src);
  // The piece is used up: walked before it gives way to the next one.
  if (!RecorrerHasta(f->l, f->pub.next_input_byte + f->pub.bytes_in_buffer)) {
    FalloDeRecorrido(f->l, reinterpret_cast<j_common_ptr>(d));
    std::longjmp(reinterpret_cast<ErrorJpeg*>(d->err)->salto, 1);
  }
  const uint8_t* p;
  size_t n;
  if (f->l->flujo->Siguiente(&p, &n)) {
    f->pub.next_input_byte = p;
    f->pub.bytes_in_buffer = n;
    if (f->l->sinRecorrer) f->l->sinRecorrer = p;
    return TRUE;
  }
  WARNMS(d, JWRN_JPEG_EOF);
  f->pub.next_input_byte = kFin;
  f->pub.bytes_in_buffer = sizeof kFin;
  return TRUE;
}

void SaltarDatos(j_decompress_ptr d, long n) {
  if (n <= 0) return;
  while (n > static_cast<long>(d->src->bytes_in_buffer)) {
    n -= static_cast<long>(d->src->bytes_in_buffer);
    Rellenar(d);
  }
  d->src->next_input_byte += n;
  d->src->bytes_in_buffer -= static_cast<size_t>(n);
}

void TerminarFuente(j_decompress_ptr) {}

// Rows read at a time: libjpeg gives at most one group of rows a call.
constexpr JDIMENSION kFilas = 16;

// The callbacks: errors and warnings (never printed), the scan limit, the
// data source.
void PrepararJpeg(jpeg_decompress_struct* d, ErrorJpeg* error, jpeg_progress_mgr* progreso, FuenteJpeg* fuente,
                  LecturaJpeg* l) {
  d->err = jpeg_std_error(&error->pub);
  error->pub.error_exit = AlError;
  error->pub.emit_message = AlMensaje;
  error->pub.output_message = SinSalida;
  error->l = l;
  progreso->progress_monitor = Progreso;
  fuente->pub.init_source = IniciarFuente;
  fuente->pub.fill_input_buffer = Rellenar;
  fuente->pub.skip_input_data = SaltarDatos;
  fuente->pub.resync_to_restart = jpeg_resync_to_restart;
  fuente->pub.term_source = TerminarFuente;
  fuente->l = l;
}

// Once the header is read, before jpeg_start_decompress allocates for the
// whole picture: the size and the components checked (false, with the
// class set, when they are refused) and the output chosen.
bool Admitir(LecturaJpeg* l, jpeg_decompress_struct* d) {
  l->ancho = d->image_width;
  l->alto = d->image_height;
  l->componentes = d->num_components;
  if (!CabeEnLimites(l->ancho, l->alto, l->limites)) {
    l->clase = Clase::demasiadoGrande;
    return false;
  }
  if (d->num_components != 1 && d->num_components != 3 && d->num_components != 4) {
    l->clase = Clase::componentes;
    return false;
  }
  if (d->num_components == 1) {
    d->out_color_space = JCS_GRAYSCALE;
  } else if (d->num_components == 3) {
    d->jpeg_color_space = GuardadaComoRgb(*d) ? JCS_RGB : JCS_YCbCr;
    d->out_color_space = JCS_RGB;
  } else {
    d->out_color_space = JCS_CMYK;  // YCCK is converted to CMYK by libjpeg
  }
  // Chroma repeated over its block; each block as coded, no smoothing.
  d->do_fancy_upsampling = FALSE;
  d->do_block_smoothing = FALSE;
  return true;
}

Muestra MuestraDe(int componentes) {
  return componentes == 1 ? Muestra::gris8 : componentes == 3 ? Muestra::rgb8 : Muestra::tinta8;
}

// `leidas` rows from `primera` on, each from column x, to the destination.
void Entregar(LecturaJpeg* l, const jpeg_decompress_struct& d, JSAMPROW* filas, JDIMENSION primera,
              JDIMENSION leidas, JDIMENSION x) {
  const size_t paso = static_cast<size_t>(d.output_width) * static_cast<size_t>(d.output_components);
  for (JDIMENSION k = 0; k < leidas; ++k) {
    if (d.output_components == 4) {
      // Adobe's convention, which libjpeg hands on as stored: 0 is full ink.
      for (size_t i = 0; i < paso; ++i) filas[k][i] = static_cast<uint8_t>(255 - filas[k][i]);
    }
    l->destino->Fila(static_cast<int>(primera + k), static_cast<int>(x), 1, static_cast<int>(d.output_width), filas[k]);
  }
}

// A file of one scan past the rows read: libjpeg stops, the window is
// reported when rows below it are left, and the rest of the file is walked
// to the end of image.
void RecorrerResto(LecturaJpeg* l, jpeg_decompress_struct* d) {
  const uint8_t* p = d->src->next_input_byte;
  size_t n = d->src->bytes_in_buffer;
  const bool quedanFilas = d->output_scanline < d->output_height;
  const bool bien = RecorrerHasta(l, p);
  jpeg_abort_decompress(d);
  if (bien) {
    if (quedanFilas) l->destino->Visto();
    l->recorrido.Recorrer(p, n);
    while (l->recorrido.sigue() && l->flujo->Siguiente(&p, &n)) l->recorrido.Recorrer(p, n);
  }
  FalloDeRecorrido(l, reinterpret_cast<j_common_ptr>(d));
}

void LeerJpegC(LecturaJpeg* l) {
  jpeg_decompress_struct d;
  ErrorJpeg error;
  jpeg_progress_mgr progreso{};
  FuenteJpeg fuente{};
  PrepararJpeg(&d, &error, &progreso, &fuente, l);
  // Set after setjmp, so volatile to be read back after a jump.
  uint8_t* volatile pixeles = nullptr;
  if (setjmp(error.salto)) {
    jpeg_destroy_decompress(&d);
    std::free(pixeles);
    return;
  }
  jpeg_create_decompress(&d);
  d.progress = &progreso;
  d.src = &fuente.pub;
  jpeg_read_header(&d, TRUE);
  if (!Admitir(l, &d)) {
    jpeg_destroy_decompress(&d);
    return;
  }
  // A destination that wants the picture much smaller has it decoded so.
  if (const int octavos = l->destino->Reduccion(static_cast<int>(l->ancho), static_cast<int>(l->alto));
      octavos >= 1 && octavos < 8) {
    d.scale_num = static_cast<unsigned>(octavos);
    d.scale_denom = 8;
  }
  jpeg_start_decompress(&d);
  if (!jpeg_has_multiple_scans(&d)) {
    l->recorrido = RecorridoJpeg(CerosPlanos(d));
    l->sinRecorrer = d.src->next_input_byte;
  }
  Ventana v;
  if (!l->destino->Empezar(static_cast<int>(d.output_width), static_cast<int>(d.output_height), MuestraDe(l->componentes),
                           &v)) {
    l->clase = Clase::sinMemoria;
    jpeg_destroy_decompress(&d);
    return;
  }
  // Only the columns wanted are converted (libjpeg widens them to whole
  // blocks); when no part is wanted, the fewest it allows.
  if (v.vacia()) v = Ventana{0, 1, 0, 0};
  JDIMENSION x = static_cast<JDIMENSION>(v.i0), ancho = static_cast<JDIMENSION>(v.i1 - v.i0);
  jpeg_crop_scanline(&d, &x, &ancho);
  const size_t paso = static_cast<size_t>(d.output_width) * static_cast<size_t>(d.output_components);
  pixeles = static_cast<uint8_t*>(std::malloc(paso * kFilas));
  if (!pixeles) {
    l->clase = Clase::sinMemoria;
    jpeg_destroy_decompress(&d);
    return;
  }
  JSAMPROW filas[kFilas];
  for (JDIMENSION i = 0; i < kFilas; ++i) filas[i] = pixeles + i * paso;
  // The rows above the window are skipped, the ones in it read and handed on.
  if (v.j0 > 0) jpeg_skip_scanlines(&d, static_cast<JDIMENSION>(v.j0));
  while (d.output_scanline < static_cast<JDIMENSION>(v.j1)) {
    const JDIMENSION primera = d.output_scanline;
    const JDIMENSION quedan = static_cast<JDIMENSION>(v.j1) - primera;
    Entregar(l, d, filas, primera, jpeg_read_scanlines(&d, filas, std::min(kFilas, quedan)), x);
  }
  // Every scan of a file of several was read before the first row.
  if (l->sinRecorrer) RecorrerResto(l, &d);
  else l->clase = Clase::ok;
  jpeg_destroy_decompress(&d);
  std::free(pixeles);
}

Fallo Fracaso(const LecturaJpeg& l) {
  if (l.clase == Clase::escaneos)
    return Fallo{std::string(kJpegNoSoporta) + kMasDe + std::to_string(kMaxEscaneos) + kEscaneos};
  if (l.clase == Clase::componentes)
    return Fallo{std::string(kJpegNoSoporta) + std::to_string(l.componentes) + kComponentes};
  return FalloDecodificador(l.clase, kJpegNoSoporta, kJpegInvalido, l.mensaje, l.ancho, l.alto);
}

}  // namespace

Resultado<void> LeerJpeg(FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino) {
  return Decodificar<LecturaJpeg>(flujo, limites, destino, LeerJpegC, Fracaso);
}
