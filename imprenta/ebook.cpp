/*
 * Resamples the cover to the width asked for and encodes it as a JPEG in memory, then saves it.
 * JpegEbook feeds the page's rows to the scaler, which hands finished rows to FilasRgb; Comprimir
 * then encodes that buffer with a colour profile whose date is fixed. GuardarEbook opens the file
 * only once the bytes are complete. Lack of memory, whether thrown, returned or raised inside
 * libjpeg, ends as the same ENOMEM failure.
 */
#include "imprenta/ebook.h"

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "base/fichero.h"
#include "base/fichero_entero.h"
#include "imprenta/color.h"
#include "imprenta/metadatos.h"
#include "lienzo/escalar.h"
#include "portada/pagina.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace {

// libjpeg's errors longjmp back into Comprimir, whose locals are all
// trivially destructible.
struct ErrorJpeg {
  // Must stay the first member: libjpeg hands back a pointer to it, which SalirJpeg casts to the
  // whole struct.
  jpeg_error_mgr mgr;
  std::jmp_buf salto;
  int codigo;
};

// libjpeg requires that error_exit not return. The code is saved before the jump because Comprimir
// reads it after landing.
[[noreturn]] void SalirJpeg(j_common_ptr c) {
  ErrorJpeg* e = reinterpret_cast<ErrorJpeg*>(c->err);
  e->codigo = c->err->msg_code;
  std::longjmp(e->salto, 1);
}

// Replaces the default handler, which would print warnings to stderr.
void SinAvisos(j_common_ptr, int) {}

// The resampled rows, RGB, one after the other.
class FilasRgb final : public SalidaEscala {
 public:
  FilasRgb(int ancho, int alto) : ancho_(ancho), rgb_(static_cast<size_t>(ancho) * static_cast<size_t>(alto) * 3) {}
  // Takes four bytes a pixel and keeps the first three. The row is placed by its number y, so the
  // order of arrival does not matter.
  void Fila(int y, const uint8_t* m) override {
    uint8_t* q = rgb_.data() + static_cast<size_t>(y) * static_cast<size_t>(ancho_) * 3;
    for (int x = 0; x < ancho_; ++x, m += 4, q += 3) std::memcpy(q, m, 3);
  }
  const std::vector<uint8_t>& rgb() const { return rgb_; }

 private:
  int ancho_;
  std::vector<uint8_t> rgb_;
};

// The JPEG of ancho × alto RGB samples into a buffer of libjpeg's (malloc'd,
// *salida, *tam): 0 when done, else libjpeg's message code (JERR_OUT_OF_MEMORY
// for memory).
int Comprimir(const uint8_t* rgb, int ancho, int alto, const std::vector<uint8_t>& perfil, unsigned char** salida,
              unsigned long* tam) {
  jpeg_compress_struct ci;
  ErrorJpeg err;
  ci.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = SalirJpeg;
  err.mgr.emit_message = SinAvisos;
  err.codigo = 0;
  // Must be set before the first libjpeg call that can fail. An error in any later call lands
  // here, and a code of 0 is changed because the caller takes 0 for success.
  if (setjmp(err.salto)) {
    jpeg_destroy_compress(&ci);
    return err.codigo == 0 ? JERR_OUT_OF_MEMORY : err.codigo;
  }
  jpeg_create_compress(&ci);
  // The caller passes a null pointer and size 0, so libjpeg allocates and grows its own buffer.
  // The pointer and size are final only after jpeg_finish_compress.
  jpeg_mem_dest(&ci, salida, tam);
  ci.image_width = static_cast<JDIMENSION>(ancho);
  ci.image_height = static_cast<JDIMENSION>(alto);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  // Needs in_color_space already set, and comes before quality, sampling and coding because it
  // resets all of them.
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, kCalidadEbook, TRUE);
  // 4:4:4: the chroma at full resolution, the cover's thin lines and small
  // text kept in their colours.
  for (int i = 0; i < ci.num_components; ++i) ci.comp_info[i].h_samp_factor = ci.comp_info[i].v_samp_factor = 1;
  // Huffman tables fitted to this image instead of the standard ones: a smaller file for an extra
  // pass, with the same pixels.
  ci.optimize_coding = TRUE;
  jpeg_start_compress(&ci, TRUE);
  // Markers are allowed only between jpeg_start_compress and the first row.
  jpeg_write_icc_profile(&ci, perfil.data(), static_cast<unsigned int>(perfil.size()));
  while (ci.next_scanline < ci.image_height) {
    JSAMPROW fila = const_cast<JSAMPROW>(rgb + static_cast<size_t>(ci.next_scanline) * static_cast<size_t>(ancho) * 3);
    jpeg_write_scanlines(&ci, &fila, 1);
  }
  jpeg_finish_compress(&ci);
  jpeg_destroy_compress(&ci);
  return 0;
}

}  // namespace

int AltoEbook(int ancho) {
  // Adding pagAncho, half the divisor, rounds to the nearest pixel. For a page of 10 × 14, width 4
  // gives (112 + 10) / 20 = 6, where the exact height is 5.6.
  return static_cast<int>((static_cast<int64_t>(ancho) * pagAlto * 2 + pagAncho) / (2 * pagAncho));
}

Resultado<int> LeerAnchoEbook(const std::string& valor) {
  int ancho = 0;
  // Five digits at most keep atoi within int. Signs, blanks and an empty value are refused, while
  // leading zeros pass: "01600" is 1600.
  const bool digitos = !valor.empty() && valor.size() <= 5 && valor.find_first_not_of("0123456789") == std::string::npos;
  if (digitos) ancho = std::atoi(valor.c_str());
  if (!digitos || ancho < kAnchoEbookMinimo || ancho > kAnchoEbookMaximo)
    return Fallo{"--ebook: «" + TextoValido(valor) + "» no es un ancho en píxeles (de " +
                 std::to_string(kAnchoEbookMinimo) + " a " + std::to_string(kAnchoEbookMaximo) + ")"};
  return ancho;
}

Resultado<std::string> JpegEbook(const Lienzo& pagina, int x, int y, int ancho, const std::string& ruta) {
  try {
    const int alto = AltoEbook(ancho);
    Escalador e;
    const EjeEscala ex{0, static_cast<float>(pagAncho), ancho};
    const EjeEscala ey{0, static_cast<float>(pagAlto), alto};
    if (!e.Preparar(pagAncho, pagAlto, 4, ex, ey)) return FalloSistema("write", ruta, ENOMEM);
    FilasRgb filas(ancho, alto);
    // Only the source rows the scaler asks for are read, and the loop ends early once it has all
    // its output. The offset (x, y) picks the cover out of a larger page.
    for (int j = e.PrimeraFila(); j < e.FinFilas() && !e.Hecho(); ++j) e.Fila(j, pagina.pixel(x, y + j), filas);
    std::vector<uint8_t> perfil = PerfilSrgb();
    // An ICC header takes 128 bytes, so anything shorter is no profile; the check also keeps the
    // date written below inside the vector.
    if (perfil.size() < 128) return FalloSistema("write", ruta, ENOMEM);
    // LittleCMS dates the profile with the time it builds it (the profile
    // has no ID to keep in step): a fixed date instead, so that one cover
    // always gives the same bytes.
    static constexpr uint8_t kFecha[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2000-01-01 00:00:00
    std::memcpy(perfil.data() + 24, kFecha, sizeof kFecha);
    unsigned char* bytes = nullptr;
    unsigned long tam = 0;
    const int codigo = Comprimir(filas.rgb().data(), ancho, alto, perfil, &bytes, &tam);
    std::string jpeg;
    if (codigo == 0 && bytes) jpeg.assign(reinterpret_cast<const char*>(bytes), tam);
    std::free(bytes);
    if (codigo == JERR_OUT_OF_MEMORY) return FalloSistema("write", ruta, ENOMEM);
    if (codigo != 0) return Fallo{"write " + ruta + ": libjpeg failed (" + std::to_string(codigo) + ")"};
    return jpeg;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}

Resultado<void> GuardarEbook(const std::string& ruta, const Lienzo& pagina, int x, int y, int ancho) {
  Resultado<std::string> jpeg = JpegEbook(pagina, x, y, ancho, ruta);
  if (!jpeg) return jpeg.fallo();
  Resultado<FicheroEntero> f = FicheroEntero::AbrirSinRomper(ruta);
  if (!f) return f.fallo();
  // Cleared so that a failure which sets no errno is reported as EIO and not with a stale value.
  errno = 0;
  if (!EscribirEntero(f->fd(), *jpeg)) return FalloSistema("write", ruta, errno != 0 ? errno : EIO);
  return f->Terminar();
}
