#include "revisar/eleccion.h"

#include <sys/stat.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/errores.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/formato_ajeno.h"
#include "portada/portada.h"
#include "revisar/legibilidad.h"
#include "revisar/lugares.h"
#include "revisar/texto_es.h"

bool EsFifo(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

namespace {

void AvisoFifo(const std::vector<std::string>& rutas, bool todas, Hallazgos& h) {
  std::vector<std::string> citas;
  Json valores = Json::array();
  for (const std::string& r : rutas) citas.push_back(Cita(r, 200)), valores.push_back(r);
  Hallazgo& f = h.Anadir("imagen_fifo", todas,
                         Enumerar(citas) + (rutas.size() == 1 ? " es una FIFO" : " son FIFO") +
                             ": brenilla se queda esperando a que alguien escriba en ella y no acaba; "
                             "ponga ahí un fichero de imagen");
  f.campos["rutas"] = std::move(valores);
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 100);
}

void FalloDeCarpeta(const Fallo& fallo, Hallazgos& h) {
  Hallazgo& f = h.Anadir("carpeta_imagenes_falla",
                         "no hay " + std::string(NombreEnRuta(kImagenFija)) +
                             " y la carpeta de imágenes no se puede usar: " + Cita(fallo.texto, 400) +
                             "; brenilla lo escribe en la salida estándar y acaba con estado " +
                             std::to_string(kEstadoFallo) + " sin hacer la portada; ponga la imagen como " +
                             NombreEnRuta(kImagenFija) + " o imágenes en " + NombreEnRuta(kCarpetaImagenes) + "/");
  f.campos["texto"] = fallo.texto;
  f.campos["estado"] = kEstadoFallo;
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
}

void NotaSorteo(size_t total, const std::string& muestra, Hallazgos& h) {
  const std::string carpeta = std::string(NombreEnRuta(kCarpetaImagenes)) + "/";
  Hallazgo& f = h.Anadir("carpeta_imagenes",
                         "no hay " + std::string(NombreEnRuta(kImagenFija)) + ": " +
                             (total == 1 ? "cada ejecución dibuja la única entrada de " + carpeta
                                         : "cada ejecución dibuja al azar una de las " + std::to_string(total) +
                                               " entradas de " + carpeta) +
                             (muestra.empty() ? std::string() : "; esta revisión muestra " + Cita(muestra, 200)));
  f.campos["entradas"] = total;
  f.campos["muestra"] = muestra;
}

// At most this many entries of a folder are loaded to see which fail: one
// every so many in the listing's order, the first always among them.
constexpr size_t kEntradasComprobadas = 64;

void AvisoEntradas(size_t total, size_t comprobadas, Json fallan, const std::vector<std::string>& textos,
                   Hallazgos& h) {
  const size_t n = fallan.size();
  const double cada = static_cast<double>(comprobadas) / static_cast<double>(n);
  const bool todas = comprobadas == total;
  std::string mensaje;
  if (todas) {
    mensaje = std::to_string(n) + " de " + std::to_string(total) + " entradas fallan: ";
    mensaje += n == total ? "ninguna ejecución hace la portada"
                          : "una ejecución de cada " + Decimal(cada, 1) + " no hace la portada";
  } else {
    mensaje = std::to_string(n) + " de las " + std::to_string(comprobadas) + " entradas comprobadas de " +
              std::to_string(total) + " fallan (una de cada " + std::to_string((total + kEntradasComprobadas - 1) / kEntradasComprobadas) +
              " en el orden de la carpeta): se calcula que " + Decimal(100.0 / cada, 1) +
              " % de las ejecuciones no hace la portada";
  }
  mensaje += " (brenilla acaba con estado " + std::to_string(kEstadoFallo) + "): " + Enumerar(textos) +
             "; quite o arregle esas entradas";
  if (!todas) mensaje += " y revise las no comprobadas";
  Hallazgo& f = h.Anadir("imagenes_fallan", n == total, mensaje);
  f.campos["fallan"] = n;
  f.campos["total"] = total;
  f.campos["comprobadas"] = comprobadas;
  f.campos["proporcion"] = static_cast<double>(n) / static_cast<double>(comprobadas);
  f.campos["cada"] = cada;
  f.campos["entradas"] = std::move(fallan);
  f.campos["estado"] = kEstadoFallo;
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
}

}  // namespace

Eleccion RevisarEleccion(Hallazgos& h) {
  Eleccion e;
  if (HayImagenFija()) {
    if (EsFifo(kImagenFija)) {
      AvisoFifo({kImagenFija}, true, h);
      return e;
    }
    e.fichImagen = kImagenFija;
    return e;
  }
  Resultado<std::vector<std::string>> lista = ListarImagenes();
  if (!lista) {
    FalloDeCarpeta(FalloSinImagen(lista.fallo()), h);
    return e;
  }
  Json fallan = Json::array();
  std::vector<std::string> textos, fifos;
  // A fixed stride over the listing: the same entries each review.
  const size_t paso = (lista->size() + kEntradasComprobadas - 1) / kEntradasComprobadas;
  size_t comprobadas = 0;
  for (size_t i = 0; i < lista->size(); i += paso) {
    const std::string ruta = std::string(kCarpetaImagenes) + "/" + (*lista)[i];
    ++comprobadas;
    if (EsFifo(ruta)) {
      fifos.push_back(ruta);
      continue;
    }
    // Loaded as brenilla loads it onto its page, through to its end, nothing
    // kept: the rows the page shows decoded, the rest checked as brenilla
    // checks it; a folder of camera photos costs no more memory than one.
    Resultado<void> im = ComprobarImagen(ruta, pagAncho, pagAlto, imagenX, imagenY, 0, 0);
    if (!im) {
      fallan.push_back({{"ruta", ruta}, {"texto", im.fallo().texto}});
      const std::string_view formato = im.fallo().texto == kFormatoDesconocido ? FormatoAjenoDe(ruta) : "";
      textos.push_back(Cita(ruta, 200) + (formato.empty() ? "" : " " + NoEsPngNiJpeg(formato) + " y") + " da " +
                       Cita(im.fallo().texto, 400));
    } else {
      if (e.fichImagen.empty()) {
        e.fichImagen = ruta;
      } else if (e.otras.size() + 1 < kEntradasContraste) {
        e.otras.push_back(ruta);
      }
      ++e.cargan;
    }
  }
  if (!fifos.empty()) AvisoFifo(fifos, fifos.size() == lista->size(), h);
  NotaSorteo(lista->size(), e.fichImagen, h);
  if (!fallan.empty()) AvisoEntradas(lista->size(), comprobadas, std::move(fallan), textos, h);
  return e;
}
