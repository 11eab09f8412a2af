#include "imprenta/pdf.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "imprenta/documento.h"
#include "imprenta/flujo.h"

Resultado<void> GuardarPdf(const std::string& ruta, Lienzo& pagina, const DocumentoPdf& doc, int hilos,
                           const std::function<Resultado<void>()>& conforme, int carpeta) {
  try {
    if (doc.cmyk)
      if (Resultado<void> r = doc.cmyk->Convertir(pagina, hilos); !r) return r;
    if (conforme)
      if (Resultado<void> r = conforme(); !r) return r;
    const PerfilCmyk* icc = doc.cmyk ? &doc.cmyk->perfil() : nullptr;
    std::vector<uint8_t> srgb;  // made once the raster is given back: LittleCMS's tables are not held beside it
    HojaPdf h;
    h.colores = doc.cmyk ? 4 : 3;
    h.perfil = icc ? &icc->bytes : &srgb;
    h.condicion = !icc ? "sRGB IEC61966-2.1" : (icc->descripcion.empty() ? "Custom" : icc->descripcion);
    h.titulo = doc.titulo;
    h.fecha = doc.fecha;
    h.marcas = doc.marcas;
    // The image stream goes to the file band by band, the rows already
    // compressed given back to the system as it goes; the profile, written
    // after it, is made once the raster is freed.
    const PaginaPdf hoja = PaginaUnica(h, [&](const VertedorFlujo& verter) -> Resultado<size_t> {
      Resultado<size_t> n = VerterRaster(pagina, h.colores, hilos, ruta, true, kNivelPdf, verter);
      pagina.pixeles = Pixeles();
      if (n && !icc && (srgb = PerfilSrgb()).empty())
        return FalloSistema("write", ruta, ENOMEM);  // LittleCMS had no memory for it
      return n;
    });
    const Resultado<void> escrito = GuardarHojaPdf(ruta, h, hoja, carpeta);
    pagina.pixeles = Pixeles();
    return escrito;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}
