#include "imprenta/pdf.h"

#include <cerrno>
#include <cstdint>
#include <dlfcn.h>
#include <exception>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/fichero_entero.h"
#include "imprenta/documento.h"
#include "imprenta/flujo.h"

namespace {

// The document's writer, from its module: beside the program (the build
// tree), or where it is installed, relative to the program. The module holds
// qpdf and the libraries it loads (some 5 MB once mapped and relocated), so
// they come in only once the raster has been compressed and given back.
Resultado<EscritorPdf> CargarEscritor() {
  static EscritorPdf escritor = nullptr;
  if (escritor) return escritor;
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  std::string error = "pdf: the writer's module " BRENILLA_MODULO_PDF " cannot be loaded";
  // Never a path relative to the working folder: without the program's own
  // path there is no module.
  std::string carpeta = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  if (carpeta.empty() || carpeta[0] != '/') return Fallo{error};
  carpeta.erase(carpeta.rfind('/') + 1);
  for (const std::string& ruta : {carpeta + BRENILLA_MODULO_PDF, carpeta + BRENILLA_MODULO_PDF_INSTALADO}) {
    if (void* m = ::dlopen(ruta.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      escritor = reinterpret_cast<EscritorPdf>(::dlsym(m, kSimboloEscritor));
      if (escritor) return escritor;
      ::dlclose(m);
    } else if (const char* e = ::dlerror(); e && ::access(ruta.c_str(), F_OK) == 0) {
      error = std::string("pdf: ") + e;
    }
  }
  return Fallo{error};
}

}  // namespace

Resultado<void> GuardarPdf(const std::string& ruta, Lienzo& pagina, const DocumentoPdf& doc, int hilos,
                           const std::function<Resultado<void>()>& conforme) {
  try {
    if (doc.cmyk)
      if (Resultado<void> r = doc.cmyk->Convertir(pagina, hilos); !r) return r;
    Resultado<FlujoImagen> flujo = ComprimirRaster(pagina, doc.cmyk ? 4 : 3, hilos, ruta, true);
    if (!flujo) return flujo.fallo();
    pagina.pixeles = Pixeles();
    if (conforme)
      if (Resultado<void> r = conforme(); !r) return r;
    const PerfilCmyk* icc = doc.cmyk ? &doc.cmyk->perfil() : nullptr;
    const std::vector<uint8_t> srgb = icc ? std::vector<uint8_t>() : PerfilSrgb();
    if (!icc && srgb.empty()) return FalloSistema("write", ruta, ENOMEM);  // LittleCMS had no memory for it
    HojaPdf h;
    h.imagen = &flujo->bytes;
    h.colores = flujo->colores;
    h.perfil = icc ? &icc->bytes : &srgb;
    h.condicion = !icc ? "sRGB IEC61966-2.1" : (icc->descripcion.empty() ? "Custom" : icc->descripcion);
    h.titulo = doc.titulo;
    h.fecha = doc.fecha;
    h.marcas = doc.marcas;
    Resultado<EscritorPdf> escribir = CargarEscritor();
    if (!escribir) return escribir.fallo();
    Resultado<FicheroEntero> f = FicheroEntero::AbrirSinRomper(ruta);
    if (!f) return f.fallo();
    char mensaje[512] = "";
    if (const int err = (*escribir)(&h, f->fd(), mensaje, sizeof mensaje); err < 0) {
      return Fallo{std::string("pdf: ") + mensaje};
    } else if (err != 0) {
      return FalloSistema("write", ruta, err);
    }
    return f->Terminar();
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  } catch (const std::exception& e) {
    return Fallo{std::string("pdf: ") + e.what()};
  }
}
