#include "lienzo/cargar_imagen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "base/bytes.h"
#include "base/errores.h"
#include "base/fichero.h"
#include "lienzo/jpeg_lector.h"
#include "lienzo/png_lector.h"

namespace {

constexpr uint8_t kFirmaJpeg[2] = {0xFF, 0xD8};

enum class Formato { desconocido, png, jpeg };

// The format told by the first bytes of the content.
Formato FormatoDe(const uint8_t* bytes, size_t n) {
  if (n >= sizeof kFirmaPng && std::memcmp(bytes, kFirmaPng, sizeof kFirmaPng) == 0) return Formato::png;
  if (n >= sizeof kFirmaJpeg && std::memcmp(bytes, kFirmaJpeg, sizeof kFirmaJpeg) == 0) return Formato::jpeg;
  return Formato::desconocido;
}

}  // namespace

Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites) {
  switch (FormatoDe(bytes, n)) {
    case Formato::png:
      return DecodificarPng(bytes, n, limites);
    case Formato::jpeg:
      return DecodificarJpeg(bytes, n, limites);
    default:
      return Fallo{std::string(kFormatoDesconocido)};
  }
}

Resultado<Imagen> CargarImagen(const std::string& ruta) {
  Descriptor d{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) return FalloSistema("open", ruta, errno);

  // The first bytes decide; only a PNG or a JPEG is read on to its end (so
  // that a link to an endless device is refused at once), and no further
  // than the program reads any file ("read RUTA: file too large"). A read
  // failure ends the content where it happens: before a signature it is an
  // unknown format, later the decoder finds the content cut short.
  std::vector<uint8_t> bytes(sizeof kFirmaPng);
  bytes.resize(LeerHasta(d.fd, bytes.data(), bytes.size()));
  if (FormatoDe(bytes.data(), bytes.size()) == Formato::desconocido) return Fallo{std::string(kFormatoDesconocido)};

  if (Resultado<void> r = LeerResto(d.fd, ruta, bytes, /*falloEsFin=*/true); !r) return r.fallo();
  ::close(d.fd);
  d.fd = -1;
  return DecodificarImagen(bytes.data(), bytes.size());
}

Resultado<void> CargarDibujarImagen(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                    InformeImagen*) {
  Resultado<Imagen> img = CargarImagen(ruta);
  if (!img) return img.fallo();
  DibujarImagenAnclada(lienzo, *img, x, y, ax, ay);
  return {};
}

Resultado<void> DibujarImagenCodificada(Lienzo& lienzo, const uint8_t* bytes, size_t n, int x, int y, double ax,
                                        double ay, const LimitesImagen& limites, InformeImagen*) {
  Resultado<Imagen> img = DecodificarImagen(bytes, n, limites);
  if (!img) return img.fallo();
  DibujarImagenAnclada(lienzo, *img, x, y, ax, ay);
  return {};
}
