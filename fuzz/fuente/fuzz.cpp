// Arbitrary bytes as a font file: loaded at a size that the last byte picks,
// then a fixed text and a text taken from the input's last bytes measured and
// drawn on a small opaque page at several anchors. The whole input is the
// font, so that the seeds stay fonts. Checks that the page stays opaque, that
// measures are whole numbers of pixels and that a measure carried in two
// pieces is the whole one; a refused font carries one of the font reader's
// two texts.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/errores.h"
#include "tipografia/fuente.h"
#include "tipografia/texto.h"
#include "tipografia/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t largo) {
  if (largo == 0) return 0;
  constexpr double kTamanos[] = {72, 100, 135, 7.5, 250};
  const double tamano = kTamanos[datos[largo - 1] % 5];
  Resultado<std::shared_ptr<const Fuente>> fuente = AbrirFuente(std::vector<uint8_t>(datos, datos + largo), tamano);
  if (!fuente) {
    const std::string& t = fuente.fallo().texto;
    const std::string invalido = std::string(kPrefijoTrueType) + std::string(kFormatoInvalido);
    const std::string noSoportado = std::string(kPrefijoTrueType) + std::string(kNoSoportado);
    if (!t.starts_with(invalido) && !t.starts_with(noSoportado)) __builtin_trap();
    return 0;
  }

  Lienzo l = std::move(*NuevoLienzo(320, 160));
  RellenarRectangulo(l, Color{255, 255, 255, 255}, 0, 0, l.ancho, l.alto);
  l.fuente = std::move(*fuente);
  l.altoLinea = tamano * 72 / 96;
  l.color = Color{0, 0, 0, 230};

  const size_t n = largo < 24 ? largo : 24;
  const std::string_view azar(reinterpret_cast<const char*>(datos + largo - n), n);
  for (std::string_view s : {std::string_view("AVTo Hil-\xc3\x91\xc3\xa9\xe2\x82\xac\xff\r\xf0\x9f\x98\x80"), azar}) {
    const double w = MedirTexto(l, s);
    if (w != std::floor(w) || !std::isfinite(w)) __builtin_trap();
    // Carried in two pieces, cut at a code-point boundary, the measure is the same.
    size_t corte = 0;
    for (size_t i = 0; i < s.size() / 2;) i = corte = i + LeerPunto(s, i).largo;
    MedidaParcial m;
    SeguirMedida(l, m, s.substr(0, corte));
    SeguirMedida(l, m, s.substr(corte));
    if (ValorMedida(m) != w) __builtin_trap();
    DibujarTextoAnclado(l, s, 4, 120, 0, 0);
    DibujarTextoAnclado(l, s, 160.3, 80.7, 0.5, 0.5);
    DibujarTextoAnclado(l, s, 319, -3, 1, 1);
  }
  for (size_t i = 3; i < l.pixeles.bytes(); i += 4)
    if (l.pixeles.datos()[i] != 255) __builtin_trap();
  return 0;
}
