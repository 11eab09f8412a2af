// The press PDF's options, as brenilla-imprenta takes them and as
// brenilla-lote --imprenta passes them on to it and digests them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"
#include "imprenta/color.h"

struct OpcionesPdf {
  std::optional<std::string> perfil;  // the printer's CMYK profile, as given (none: RGB with the sRGB profile)
  std::optional<Intento> intento;     // with a profile alone; relativo when not given
  bool marcas = false;                // crop marks outside the bleed
};

// Takes one of the options "perfil", "intento" (with its value) and
// "marcas" into `o`: "intento desconocido: X" for an intent of no other
// name. Whether the options go together is ComprobarOpcionesPdf's.
std::optional<Fallo> TomarOpcionPdf(std::string_view opcion, std::string_view valor, OpcionesPdf& o);

// The first option given, in the order they are listed ("--perfil"), if any.
std::optional<std::string_view> PrimeraOpcionPdf(const OpcionesPdf& o);

// "--intento es para la conversión a CMYK: hace falta --perfil".
std::optional<Fallo> ComprobarOpcionesPdf(const OpcionesPdf& o);

// brenilla-imprenta's argument words for `o`, its profile named `perfil`
// (where the child finds the bytes), in the order the options are listed.
std::vector<std::string> ArgumentosPdf(const OpcionesPdf& o, const std::string& perfil);

// The options as a digest takes them, with `huellaPerfil` the profile's
// bytes' digest in hex: "" for the PDF in RGB and `huellaPerfil` alone for a
// profile, as they always were, then "intento X" (not for the intent a
// profile has anyway) and "marcas", blank-separated. The PDF is made from
// the same options exactly when this text is the same.
std::string HuellaOpcionesPdf(const OpcionesPdf& o, std::string_view huellaPerfil);
