// Printer's profiles through LittleCMS's reader: any bytes are refused with
// a failure text on one printable line (LittleCMS's reason quotes the file),
// or are a CMYK output profile whose conversion from sRGB turns a small page
// of every kind of pixel into CMYK without failing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imprenta/color.h"
#include "lienzo/lienzo.h"

namespace {

// Whether `texto` is a failure of the profile, on one line of printable text.
bool DelPerfil(const std::string& texto) {
  for (const char b : texto)
    if (static_cast<unsigned char>(b) < 0x20 || b == 0x7F) return false;
  return texto.rfind("icc ./perfil.icc: ", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  Resultado<PerfilCmyk> p = ComprobarPerfilCmyk(std::vector<uint8_t>(datos, datos + n), "./perfil.icc");
  if (!p) {
    if (!DelPerfil(p.fallo().texto)) std::abort();
    return 0;
  }
  Resultado<Lienzo> l = NuevoLienzo(16, 4);
  if (!l) return 0;
  for (size_t i = 0; i < l->pixeles.bytes(); ++i) l->pixeles.datos()[i] = static_cast<uint8_t>(i * 37);
  ConversionCmyk c(std::move(*p), Intento::relativo);
  // A transform LittleCMS will not make fails with its text; any other ends
  // with every pixel converted.
  if (Resultado<void> r = c.Convertir(*l, 2); !r && !DelPerfil(r.fallo().texto)) std::abort();
  return 0;
}
