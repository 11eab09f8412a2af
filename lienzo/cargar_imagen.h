// Loading the cover picture: the first bytes pick the decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/fallo.h"
#include "lienzo/imagen.h"

// Loads the picture at `ruta`: opens it ("open RUTA: reason" when it cannot),
// reads it whole (more than kMaximoFichero bytes fail as "read RUTA: file too
// large") and closes it, in every case. The first bytes decide the
// format: 89 50 4E 47 0D 0A 1A 0A is PNG, FF D8 is JPEG; anything else, an
// empty file or one that cannot be read (a folder) gives "image: unknown format".
// Decoding failures carry the decoder's text (DecodificarImagen).
Resultado<Imagen> CargarImagen(const std::string& ruta);

// Decodes a whole PNG or JPEG held in memory; `bytes` stays the caller's.
// Failures begin "png: invalid format: ", "png: unsupported feature: ",
// "invalid JPEG format: ", "unsupported JPEG feature: ", or are
// "unexpected EOF" (the content ends early) or "image: unknown format".
Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites = {});

// What drawing a picture did, for a caller that checks the layout.
struct InformeImagen {
  int ancho = 0, alto = 0;          // the picture's size
  const char* formato = "";         // "PNG" or "JPEG"
  long long x0 = 0, y0 = 0;         // the page point of its top-left corner
  // The page pixels it covers, [vx0, vx1) × [vy0, vy1); empty when none.
  long long vx0 = 0, vy0 = 0, vx1 = 0, vy1 = 0;
  bool translucido = false;         // some covered pixel has an opacity below full
};

// Loads the picture at `ruta` as CargarImagen does and draws it onto `lienzo`
// as DibujarImagenAnclada draws it: the same pixels, the same failures. With
// `informe`, fills it in (when the picture fails, what was known by then).
Resultado<void> CargarDibujarImagen(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                    InformeImagen* informe = nullptr);
// The same for a PNG or JPEG held in memory, within `limites`.
Resultado<void> DibujarImagenCodificada(Lienzo& lienzo, const uint8_t* bytes, size_t n, int x, int y, double ax,
                                        double ay, const LimitesImagen& limites = {}, InformeImagen* informe = nullptr);
