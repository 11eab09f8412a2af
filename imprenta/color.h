// The PDF's colour: the sRGB profile that tags the RGB page, the printer's
// CMYK profile, and the page converted to it, through LittleCMS.
//
// The page's samples are taken as sRGB (the cover's colours and pictures are
// drawn as they stand, untagged). For the printer the page goes from sRGB to
// the CMYK profile's colours with the chosen rendering intent and black-point
// compensation (which LittleCMS leaves out for the absolute intent).
#pragma once

#include <cstdint>
#include <fcntl.h>
#include <memory>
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

// The intent's word, as IntentoDeNombre reads it.
std::string_view NombreDeIntento(Intento i);

// The sRGB profile (IEC 61966-2.1) as LittleCMS builds it, serialised: the
// bytes of an ICC file of about 3 KB. The same bytes at every call.
std::vector<uint8_t> PerfilSrgb();

// A CMYK output profile read from a file.
struct PerfilCmyk {
  std::string ruta;            // as given
  std::vector<uint8_t> bytes;  // the file, whole
  std::string descripcion;     // its description tag (ASCII), perhaps empty
};

// A profile's failure: "icc RUTA: QUE", and where LittleCMS gave its own
// reason, ": " and the reason ("icc x.icc: not an ICC profile: not an ICC
// profile, invalid signature").
Fallo FalloIcc(const std::string& ruta, std::string_view que, std::string_view razon = {});

// Reads and checks the profile at `ruta`: "open RUTA: reason" and "read
// RUTA: reason" as for any file; "icc RUTA: not an ICC profile" and
// LittleCMS's reason when it cannot parse it; "icc RUTA: not a CMYK output
// profile (class 'mntr', colour space 'RGB ')" when it is not of the output
// ('prtr') class with CMYK data. A relative `ruta` is taken from the folder
// open as `carpeta` (AT_FDCWD: the working directory).
Resultado<PerfilCmyk> LeerPerfilCmyk(const std::string& ruta, int carpeta = AT_FDCWD);
// The same checks of a profile's bytes, read from `ruta`.
Resultado<PerfilCmyk> ComprobarPerfilCmyk(std::vector<uint8_t> bytes, const std::string& ruta);

// The conversion from sRGB to a CMYK profile with one intent (black-point
// compensation asked for). Its transform is built on a thread of its own as
// soon as it is made (a few tens of milliseconds), while the page is painted.
class ConversionCmyk {
 public:
  ConversionCmyk(PerfilCmyk perfil, Intento intento);
  ~ConversionCmyk();  // waits for the builder
  ConversionCmyk(const ConversionCmyk&) = delete;
  ConversionCmyk& operator=(const ConversionCmyk&) = delete;

  const PerfilCmyk& perfil() const { return perfil_; }

  // Converts every pixel of the surface in place: the four channels of each
  // pixel then hold C, M, Y, K (0 no ink, 255 full), the alpha dropped; every
  // pixel as LittleCMS's transform gives it (a run of equal pixels, or a row
  // equal to the one above, is converted once). On `hilos` threads (0: one
  // for each CPU); the result does not depend on their number. Fails as "icc
  // RUTA: ..." when LittleCMS cannot make the transform. Once.
  Resultado<void> Convertir(Lienzo& lienzo, int hilos = 0);

 private:
  struct Estado;
  PerfilCmyk perfil_;
  std::unique_ptr<Estado> e_;
};
