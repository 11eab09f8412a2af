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

bool EsFifo(const std::string& ruta, int carpeta) {
  struct stat st;
  return ::fstatat(carpeta, ruta.c_str(), &st, 0) == 0 && S_ISFIFO(st.st_mode);
}

namespace {

// `mas`: FIFOs found past those named, outside the sample.
void AvisoFifo(const std::vector<std::string>& rutas, bool todas, Hallazgos& h, size_t mas = 0) {
  std::vector<std::string> citas;
  Json valores = Json::array();
  for (const std::string& r : rutas) citas.push_back(Cita(r, 200)), valores.push_back(r);
  if (mas) citas.push_back("otras " + std::to_string(mas) + " entradas");
  Hallazgo& f = h.Anadir("imagen_fifo", todas,
                         Enumerar(citas) + (rutas.size() + mas == 1 ? " es una FIFO" : " son FIFO") +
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

// What loading a folder's entries found.
struct Comprobacion {
  size_t total = 0;       // entries in the folder
  size_t muestra = 0;     // entries the sample loaded to see (all of them up to kEntradasComprobadas)
  size_t paso = 1;        // the sample's stride
  Json fallan = Json::array();      // the sample's entries that fail: {"ruta", "texto"}
  std::vector<std::string> textos;  // the same, as the message names them
  // When no entry of the sample loads, the others are gone through until one
  // does: how many of them failed and were FIFOs before it, and the one that
  // loads (empty when none does).
  size_t fallanFuera = 0, fifosFuera = 0;
  std::string cargaFuera;
  bool ninguna = false;   // no entry of the folder loads: no run makes the cover
};

// Nothing when no entry is known to fail.
void AvisoEntradas(const Comprobacion& c, Hallazgos& h) {
  // Every entry was loaded: the whole folder is known, not estimated.
  const bool todas = c.muestra == c.total || c.ninguna;
  const size_t n = c.fallan.size() + (todas ? c.fallanFuera : 0);
  if (n == 0) return;
  const size_t comprobadas = todas ? c.total : c.muestra;
  const double cada = static_cast<double>(comprobadas) / static_cast<double>(n);
  std::string mensaje;
  if (todas) {
    mensaje = std::to_string(n) + " de " + std::to_string(c.total) + " entradas fallan";
    if (c.ninguna && n < c.total)  // the others are FIFOs
      mensaje += c.total - n == 1 ? " y la otra es una FIFO" : " y las otras " + std::to_string(c.total - n) + " son FIFO";
    mensaje += ": ";
    mensaje += c.ninguna ? "ninguna ejecución hace la portada"
                         : "una ejecución de cada " + Decimal(cada, 1) + " no hace la portada";
  } else {
    mensaje = std::to_string(n) + " de las " + std::to_string(comprobadas) + " entradas comprobadas de " +
              std::to_string(c.total) + " fallan (una de cada " + std::to_string(c.paso) +
              " en el orden de la carpeta): se calcula que " + Decimal(100.0 / cada, 1) +
              " % de las ejecuciones no hace la portada";
    if (!c.cargaFuera.empty()) mensaje += ", aunque fuera de ellas carga " + Cita(c.cargaFuera, 200);
  }
  std::vector<std::string> nombradas = c.textos;
  if (todas && c.fallanFuera)
    nombradas.push_back(c.textos.empty() ? std::to_string(c.fallanFuera) + " entradas fuera de la muestra"
                                         : "otras " + std::to_string(c.fallanFuera) + " entradas");
  mensaje += " (brenilla acaba con estado " + std::to_string(kEstadoFallo) + "): " + Enumerar(nombradas) +
             "; quite o arregle esas entradas";
  if (!todas) mensaje += " y revise las no comprobadas";
  Hallazgo& f = h.Anadir("imagenes_fallan", c.ninguna, mensaje);
  f.campos["fallan"] = n;
  f.campos["total"] = c.total;
  f.campos["comprobadas"] = comprobadas;
  f.campos["proporcion"] = static_cast<double>(n) / static_cast<double>(comprobadas);
  f.campos["cada"] = cada;
  f.campos["entradas"] = c.fallan;
  f.campos["estado"] = kEstadoFallo;
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
}

}  // namespace

Eleccion RevisarEleccion(Hallazgos& h, int carpeta) {
  Eleccion e;
  if (HayImagenFija(carpeta)) {
    if (EsFifo(kImagenFija, carpeta)) {
      AvisoFifo({kImagenFija}, true, h);
      return e;
    }
    e.fichImagen = kImagenFija;
    return e;
  }
  Resultado<std::vector<std::string>> lista = ListarImagenes(carpeta);
  if (!lista) {
    FalloDeCarpeta(FalloSinImagen(lista.fallo(), carpeta), h);
    return e;
  }
  Comprobacion c;
  c.total = lista->size();
  std::vector<std::string> fifos;
  // A fixed stride over the listing: the same entries each review.
  c.paso = (c.total + kEntradasComprobadas - 1) / kEntradasComprobadas;
  const auto ruta = [&](size_t i) { return std::string(kCarpetaImagenes) + "/" + (*lista)[i]; };
  // Loaded as brenilla loads it onto its page, through to its end, nothing
  // kept: the rows the page shows decoded, the rest checked as brenilla
  // checks it; a folder of camera photos costs no more memory than one.
  const auto cargar = [carpeta](const std::string& r) {
    return ComprobarImagen(r, pagAncho, pagAlto, imagenX, imagenY, 0, 0, carpeta);
  };
  for (size_t i = 0; i < c.total; i += c.paso) {
    const std::string r = ruta(i);
    ++c.muestra;
    if (EsFifo(r, carpeta)) {
      fifos.push_back(r);
      continue;
    }
    Resultado<void> im = cargar(r);
    if (!im) {
      c.fallan.push_back({{"ruta", r}, {"texto", im.fallo().texto}});
      const std::string_view formato = im.fallo().texto == kFormatoDesconocido ? FormatoAjenoDe(r, carpeta) : "";
      c.textos.push_back(Cita(r, 200) + (formato.empty() ? "" : " " + NoEsPngNiJpeg(formato) + " y") + " da " +
                         Cita(im.fallo().texto, 400));
    } else {
      if (e.fichImagen.empty()) {
        e.fichImagen = r;
      } else if (e.otras.size() + 1 < kEntradasContraste) {
        e.otras.push_back(r);
      }
      ++e.cargan;
    }
  }
  // No entry of the sample loads: the rest, in the listing's order, until
  // one does; only then is it known whether some run makes the cover. An
  // entry that is no picture fails at its first bytes, so a folder of
  // thousands of them is soon gone through.
  for (size_t i = 0; e.cargan == 0 && i < c.total; ++i) {
    if (i % c.paso == 0) continue;  // in the sample
    const std::string r = ruta(i);
    if (EsFifo(r, carpeta)) {
      ++c.fifosFuera;
    } else if (cargar(r)) {
      e.fichImagen = c.cargaFuera = r;
      e.cargan = 1;
    } else {
      ++c.fallanFuera;
    }
  }
  c.ninguna = e.cargan == 0;
  if (!fifos.empty()) AvisoFifo(fifos, c.ninguna && c.fallan.empty() && !c.fallanFuera, h, c.fifosFuera);
  NotaSorteo(c.total, e.fichImagen, h);
  AvisoEntradas(c, h);
  return e;
}
