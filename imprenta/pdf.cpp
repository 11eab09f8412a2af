#include "imprenta/pdf.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/fichero_entero.h"
#include "imprenta/documento.h"
#include "imprenta/flujo.h"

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
    HojaPdf h;
    h.imagen = &flujo->bytes;
    h.colores = flujo->colores;
    h.perfil = icc ? &icc->bytes : &srgb;
    h.condicion = !icc ? "sRGB IEC61966-2.1" : (icc->descripcion.empty() ? "Custom" : icc->descripcion);
    h.titulo = doc.titulo;
    h.fecha = doc.fecha;
    h.marcas = doc.marcas;
    Resultado<FicheroEntero> f = FicheroEntero::Abrir(ruta);
    if (!f) return f.fallo();
    if (const int err = EscribirPdf(h, f->fd()); err != 0) return FalloSistema("write", ruta, err);
    return f->Terminar();
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  } catch (const std::exception& e) {
    return Fallo{std::string("pdf: ") + e.what()};
  }
}
