/*
 * Gives pictures their memory layout, and decoders a shared size check and failure texts. The
 * sample kind fixes the bytes a pixel, from which come the row stride and the buffer the Imagen
 * owns. NuevaImagen applies no LimitesImagen itself: a caller that wants them asks CabeEnLimites
 * first.
 */
#include "lienzo/imagen.h"

#include <cstdlib>
#include <string>

#include "base/errores.h"

int CanalesDe(Muestra m) {
  switch (m) {
    case Muestra::gris8:
    case Muestra::gris16:
      return 1;
    case Muestra::grisAlfa8:
    case Muestra::grisAlfa16:
      return 2;
    case Muestra::rgb8:
    case Muestra::rgb16:
      return 3;
    default:
      // rgba8, rgba16 and the four inks of tinta8.
      return 4;
  }
}

int BytesPorMuestra(Muestra m) {
  switch (m) {
    case Muestra::gris16:
    case Muestra::grisAlfa16:
    case Muestra::rgb16:
    case Muestra::rgba16:
      return 2;
    default:
      return 1;
  }
}

Resultado<Imagen> NuevaImagen(int ancho, int alto, Muestra tipo) {
  if (ancho < 0 || alto < 0)
    return Fallo{kImagenTamano + std::to_string(ancho) + " x " + std::to_string(alto)};
  Imagen img;
  img.ancho = ancho;
  img.alto = alto;
  img.tipo = tipo;
  // 10 pixels of rgb16 take 10 × (3 × 2) = 60 bytes.
  img.paso = static_cast<size_t>(ancho) * static_cast<size_t>(CanalesDe(tipo) * BytesPorMuestra(tipo));
  const size_t bytes = img.paso * static_cast<size_t>(alto);
  // An empty picture still asks for one byte, since calloc(0) may return null and would pass for
  // memory short; Liberar's free matches calloc.
  img.datos.reset(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)));
  if (!img.datos) return Fallo{kImagenSinMemoria + std::to_string(bytes) + kBytes};
  return img;
}

bool CabeEnLimites(uint64_t ancho, uint64_t alto, const LimitesImagen& limites) {
  // The sides go first: both then fit 32 bits, so the product cannot wrap in 64.
  return ancho <= limites.lado && alto <= limites.lado && ancho * alto <= limites.pixeles;
}

std::string Medidas(uint64_t ancho, uint64_t alto) { return std::to_string(ancho) + " × " + std::to_string(alto); }

Fallo FalloDecodificador(FinDecodificacion clase, std::string_view noSoporta, std::string_view invalido, std::string_view mensaje,
                         uint64_t ancho, uint64_t alto) {
  switch (clase) {
    case FinDecodificacion::finInesperado:
      return Fallo{std::string(kFinInesperado)};
    case FinDecodificacion::noSoportado:
      return Fallo{std::string(noSoporta) + std::string(mensaje)};
    case FinDecodificacion::demasiadoGrande:
      return Fallo{std::string(noSoporta) + kDemasiadoGrande + Medidas(ancho, alto) + ")"};
    case FinDecodificacion::sinMemoria:
      return Fallo{std::string(noSoporta) + kSinMemoriaPara + Medidas(ancho, alto) + kImagenDe};
    // `invalido`, and whatever else has no case above.
    default:
      return Fallo{std::string(invalido) + std::string(mensaje)};
  }
}
