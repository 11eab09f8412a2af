// The checks for brenilla-imprenta's PDF: what the printer's page needs that
// the cover does not show. The picture's bleed is a note ("para la imprenta:
// ..."), whether the PDF is in view (--imprenta) or not;
// the colours are measured only against a printer's profile given to it.
#pragma once

#include "imprenta/color.h"
#include "portada/portada.h"
#include "revisar/hallazgo.h"

// The ΔE2000 from which a colour is far outside the printer's gamut: beyond
// what a proof is commonly held to (a colour that converts well stays under 1).
inline constexpr double kDeltaELejos = 3;

// A picture that meets the page's right or bottom edge where the printer's
// page goes on with it, without the further pixels to fill the 36 px of
// bleed (the bottom bar covers the bleed below its own columns): the press
// repeats its last column or row there.
void RevisarSangrado(const InformeImagen& im, Hallazgos& h);

// The theme colour and the texts' colours (as they stand on their ground)
// through `perfil` as brenilla-imprenta would convert them (relative
// colorimetric with black-point compensation): a warning for each colour at
// kDeltaELejos or more. Fails as "icc RUTA: ..." when LittleCMS cannot
// convert to the profile.
Resultado<void> RevisarGama(const PerfilCmyk& perfil, Color tema, const InformePortada& inf, Hallazgos& h);
