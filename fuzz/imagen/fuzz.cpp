// Arbitrary bytes as a picture file: decoded as PNG or JPEG (by content),
// then drawn onto a small page twice, once clipped at the top-left corner and
// once centred. A failure must carry one of the program's texts; a decoded
// picture must be whole (every sample is read) and leave an opaque page
// opaque. The same bytes drawn as they are decoded, as the program draws
// them, decode only what the page shows and check the rest as a file: they
// must give the same page when the whole decode succeeds, and may fail only
// when it fails too (each with one of the program's texts, not always the
// same one, as damage the page does not show can be found by either
// reading first). A format named to the user as neither PNG nor JPEG is
// one the decoders take for unknown. The bytes fitted to a room of the page
// (the fit, the turn and the press page's extra columns taken from the last
// byte) load whenever the whole decode does, touch nothing outside the room
// and its extra columns, and fail only with the program's texts. Sizes are held
// lower than the program's so that the fuzzer reports faults, not memory
// exhaustion.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/errores.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/encajar.h"
#include "lienzo/formato_ajeno.h"
#include "lienzo/imagen.h"

namespace {

// `t` is `prefijo` and some detail after it.
bool Empieza(const std::string& t, std::string_view prefijo) { return t.size() > prefijo.size() && t.starts_with(prefijo); }

bool TextoConocido(const std::string& t) {
  return t == kFinInesperado || t == kFormatoDesconocido || Empieza(t, kPngInvalido) || Empieza(t, kPngNoSoporta) ||
         Empieza(t, kJpegInvalido) || Empieza(t, kJpegNoSoporta);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  static Lienzo pagina = std::move(*NuevoLienzo(61, 47));
  static Lienzo flujo = std::move(*NuevoLienzo(61, 47));
  const LimitesImagen limites{4096, 1u << 21};

  Resultado<Imagen> r = DecodificarImagen(datos, n, limites);
  std::memset(flujo.pixeles.datos(), 255, flujo.pixeles.bytes());
  Resultado<void> f = DibujarImagenCodificada(flujo, datos, n, -3, 5, 0, 0, limites);
  if (f) f = DibujarImagenCodificada(flujo, datos, n, 30, 23, 0.5, 0.5, limites);
  if (r.ok() && !f.ok()) std::abort();
  if (!f && !TextoConocido(f.fallo().texto)) std::abort();

  static Lienzo encajada = std::move(*NuevoLienzo(61, 47));
  const uint8_t ultimo = n ? datos[n - 1] : 0;
  const Encaje e{ultimo & 1 ? ModoEncaje::contener : ModoEncaje::cubrir, 7, 5, 40, 30, 1 + (ultimo >> 1) % 8,
                 ultimo & 0x80 ? 6 : 0};
  std::memset(encajada.pixeles.datos(), 77, encajada.pixeles.bytes());
  InformeImagen inf;
  Resultado<void> fe = DibujarImagenCodificada(encajada, datos, n, 0, 0, 0, 0, limites, &inf, &e);
  if (r.ok() && !fe.ok()) std::abort();
  if (!fe && !TextoConocido(fe.fallo().texto)) std::abort();
  if (fe && (inf.ancho > e.ancho || inf.alto > e.alto || inf.masDerecha > e.masDerecha)) std::abort();
  for (int y = 0; y < encajada.alto; ++y)
    for (int x = 0; x < encajada.ancho; ++x) {
      const bool dentro = x >= e.x && x < e.x + e.ancho + e.masDerecha && y >= e.y && y < e.y + e.alto;
      if (!dentro && encajada.pixel(x, y)[0] != 77) std::abort();
    }
  // The formats named to the user are never ones that decode, and looking
  // at the start of a file is all it takes.
  const std::string_view ajeno = FormatoAjeno(datos, n < kCabeceraFormato ? n : kCabeceraFormato);
  if (!ajeno.empty() && (r.ok() || r.fallo().texto != kFormatoDesconocido)) std::abort();
  if (!r) {
    if (!TextoConocido(r.fallo().texto)) std::abort();
    return 0;
  }
  const Imagen& img = *r;
  if (img.ancho <= 0 || img.alto <= 0 || img.ancho > 4096 || img.alto > 4096 || !img.datos) std::abort();
  if (img.paso != static_cast<size_t>(img.ancho) * static_cast<size_t>(CanalesDe(img.tipo) * BytesPorMuestra(img.tipo)))
    std::abort();
  // Every sample is there to be read.
  uint32_t suma = 0;
  for (int y = 0; y < img.alto; ++y)
    for (size_t i = 0; i < img.paso; ++i) suma += img.fila(y)[i];
  volatile uint32_t sumidero = suma;
  (void)sumidero;

  std::memset(pagina.pixeles.datos(), 255, pagina.pixeles.bytes());
  DibujarImagenAnclada(pagina, img, -3, 5, 0, 0);
  DibujarImagenAnclada(pagina, img, 30, 23, 0.5, 0.5);
  for (size_t i = 3; i < pagina.pixeles.bytes(); i += 4)
    if (pagina.pixeles.datos()[i] != 255) std::abort();
  if (std::memcmp(pagina.pixeles.datos(), flujo.pixeles.datos(), pagina.pixeles.bytes()) != 0) std::abort();
  return 0;
}
