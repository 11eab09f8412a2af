// How far the printer's profile takes a colour from the screen's: the
// colour through the page's own conversion to CMYK (color.h), then back to
// Lab through the profile, against the sRGB colour's own Lab.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/fallo.h"
#include "imprenta/color.h"
#include "lienzo/color.h"

struct MedidaGama {
  std::array<uint8_t, 4> cmyk;      // C, M, Y, K as the page would be converted (0 no ink, 255 full)
  std::array<double, 3> lab;        // the sRGB colour, CIE L*a*b* (D50), its black the printer's (but for
                                    // the absolute intent), as black-point compensation aims
  std::array<double, 3> labImpreso; // what the CMYK prints as, by the profile (relative colorimetric)
  double deltaE2000;                // between the two
  double deltaE76;
  Color impreso;                    // labImpreso back in sRGB (relative colorimetric, 8 bits, opaque):
                                    // the colour the printer gives, which it can print
};

// Measures each of `colores` (opaque sRGB; the alpha is ignored) with the
// profile and intent of the PDF. Fails as "icc RUTA: ..." when LittleCMS
// cannot make a transform.
Resultado<std::vector<MedidaGama>> MedirGama(const PerfilCmyk& perfil, Intento intento,
                                             std::span<const Color> colores);
