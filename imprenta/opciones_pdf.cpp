/*
 * Gathers the PDF's options one by one, checks how they combine, and writes them out again as
 * arguments or as a fingerprint. ComprobarOpcionesPdf belongs after the last TomarOpcionPdf, since
 * --intento may come before the --perfil it needs.
 */
#include "imprenta/opciones_pdf.h"

// An option it does not know changes nothing and is no failure.
std::optional<Fallo> TomarOpcionPdf(std::string_view opcion, std::string_view valor, OpcionesPdf& o) {
  if (opcion == "perfil") {
    o.perfil = std::string(valor);
  } else if (opcion == "intento") {
    o.intento = IntentoDeNombre(valor);
    if (!o.intento) return Fallo{"intento desconocido: " + std::string(valor)};
  } else if (opcion == "marcas") {
    o.marcas = true;
  }
  return std::nullopt;
}

// The order is fixed here, not the one in which the options were typed.
std::optional<std::string_view> PrimeraOpcionPdf(const OpcionesPdf& o) {
  if (o.perfil) return "--perfil";
  if (o.intento) return "--intento";
  if (o.marcas) return "--marcas";
  return std::nullopt;
}

std::optional<Fallo> ComprobarOpcionesPdf(const OpcionesPdf& o) {
  if (o.intento && !o.perfil) return Fallo{"--intento es para la conversión a CMYK: hace falta --perfil"};
  return std::nullopt;
}

// The path written is `perfil`, not the one held in o, which only decides whether to write it.
std::vector<std::string> ArgumentosPdf(const OpcionesPdf& o, const std::string& perfil) {
  std::vector<std::string> a;
  if (o.perfil) a.insert(a.end(), {"--perfil", perfil});
  if (o.intento) a.insert(a.end(), {"--intento", std::string(NombreDeIntento(*o.intento))});
  if (o.marcas) a.emplace_back("--marcas");
  return a;
}

// The relative intent is left out, so naming it and omitting it give the same fingerprint. With
// profile fingerprint "abc" and marks the result is "abc marcas".
std::string HuellaOpcionesPdf(const OpcionesPdf& o, std::string_view huellaPerfil) {
  std::string t(o.perfil ? huellaPerfil : std::string_view());
  const auto anadir = [&t](std::string_view palabras) { t.append(t.empty() ? "" : " ").append(palabras); };
  if (o.intento && *o.intento != Intento::relativo) anadir("intento " + std::string(NombreDeIntento(*o.intento)));
  if (o.marcas) anadir("marcas");
  return t;
}
