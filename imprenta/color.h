// The PDF's colour: the sRGB profile that tags the RGB page, the printer's
// CMYK profile, and the page converted to it, through LittleCMS.
//
// The page's samples are taken as sRGB (the cover's colours and pictures are
// drawn as they stand, untagged). For the printer the page goes from sRGB to
// the CMYK profile's colours with the chosen rendering intent and black-point
// compensation (which LittleCMS leaves out for the absolute intent).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"

// The four rendering intents of ICC profiles, by their numbers there.
enum class Intento { perceptual = 0, relativo = 1, saturacion = 2, absoluto = 3 };

// The intent of the option's word: "perceptual", "relativo", "saturacion" or
// "absoluto"; nothing for any other.
std::optional<Intento> IntentoDeNombre(std::string_view nombre);

// The sRGB profile (IEC 61966-2.1) as LittleCMS builds it, serialised: the
// bytes of an ICC file of about 3 KB. The same bytes at every call.
std::vector<uint8_t> PerfilSrgb();

// A CMYK output profile read from a file.
struct PerfilCmyk {
  std::string ruta;            // as given
  std::vector<uint8_t> bytes;  // the file, whole
  std::string descripcion;     // its description tag (ASCII), perhaps empty
};

// Reads and checks the profile at `ruta`: "open RUTA: reason" and "read
// RUTA: reason" as for any file; "icc RUTA: not an ICC profile" when
// LittleCMS cannot parse it; "icc RUTA: not a CMYK output profile (class
// 'mntr', colour space 'RGB ')" when it is not of the output ('prtr') class
// with CMYK data.
Resultado<PerfilCmyk> LeerPerfilCmyk(const std::string& ruta);

// Converts every pixel of the surface in place from sRGB to the profile's
// CMYK: the four channels of each pixel then hold C, M, Y, K (0 no ink, 255
// full), the alpha dropped. On `hilos` threads (0: one for each CPU); the
// result does not depend on their number. Fails as "icc RUTA: ..." when
// LittleCMS cannot make the transform.
Resultado<void> ConvertirACmyk(Lienzo& lienzo, const PerfilCmyk& perfil, Intento intento, int hilos = 0);
