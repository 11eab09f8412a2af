#include "revisar/pintura.h"

#include <cstring>

#include "revisar/escritura.h"
#include "revisar/lugares.h"
#include "revisar/texto_es.h"

namespace {

// The page under the texts, kept for the contrast check.
Resultado<void> GuardarFondo(Pintura& p, bool paginaEntera) {
  Resultado<Lienzo> nueva = NuevoLienzo(pagAncho, pagAlto);
  if (!nueva) return nueva.fallo();
  if (paginaEntera) {
    p.fondo = std::move(*nueva);
    std::memcpy(p.fondo.pixeles.datos(), brenilla.pixeles.datos(), brenilla.pixeles.bytes());
  } else {
    p.fondo = std::move(brenilla);
    brenilla = std::move(*nueva);
  }
  return {};
}

const std::string kAcabaConFallo =
    "; brenilla lo escribe en la salida de errores y acaba con estado " + std::to_string(kEstadoFallo) + "; ";

void FalloDeImagen(const Fallo& fallo, const std::string& fichImagen, Hallazgos& h) {
  Hallazgo& f = h.Anadir("imagen_no_carga", "la imagen " + Cita(fichImagen, 200) + " no se puede cargar: " +
                                                Cita(fallo.texto, 400) + kAcabaConFallo + "use un PNG o un JPEG sano");
  f.campos["ruta"] = fichImagen;
  f.campos["texto"] = fallo.texto;
  f.campos["estado"] = kEstadoFallo;
  Anclar(f, kHuecoImagen.x0 + 40, kHuecoImagen.y0 + 40);
}

void FalloDeFuente(const Fallo& fallo, const char* fuente, Json usos, const std::string& para, long long x,
                   long long y, Hallazgos& h) {
  Hallazgo& f = h.Anadir("fuente_no_carga", std::string("la fuente ") + fuente + " (" + para +
                                                ") no se puede cargar: " + Cita(fallo.texto, 400) + kAcabaConFallo +
                                                "ponga en " + fuente + " una fuente TrueType");
  f.campos["fuente"] = fuente;
  f.campos["usos"] = std::move(usos);
  f.campos["texto"] = fallo.texto;
  f.campos["estado"] = kEstadoFallo;
  Anclar(f, x, y);
}

void FalloDeTitulares(const Fallo& fallo, const Pintura& p, Hallazgos& h) {
  const bool titulo = p.hecho.at(Paso::titulo), resumen = p.hecho.at(Paso::resumen);
  Json usos = Json::array();
  if (!titulo) usos.push_back(kTitulo.clave);
  if (!resumen) usos.push_back(kSubtitulo.clave);
  const char* para = usos.size() == 2 ? "título y subtítulo" : titulo ? "subtítulo" : "título";
  FalloDeFuente(fallo, fuenteTitulo, std::move(usos), para, margenBloque, static_cast<long long>(centroTituloY) - 60,
                h);
}

void FalloDeEscritura(const Fallo& fallo, Hallazgos& h) {
  Hallazgo& f = h.Anadir("portada_no_se_escribe", std::string(kFicheroPortada) + " no se podría escribir aquí: " +
                                                      Cita(fallo.texto, 400) + kAcabaConFallo +
                                                      "quite lo que estorba o dé permiso de escritura en la carpeta");
  f.campos["texto"] = fallo.texto;
  f.campos["estado"] = kEstadoFallo;
  Anclar(f, 100, 60);
}

}  // namespace

Resultado<Pintura> Pintar(const Respuestas& r, const std::string& fichImagen, InformePortada& informe,
                          bool paginaEntera) {
  Pintura p;
  PintarFondo();
  for (Paso paso : pasosPortada) {
    if (paso == Paso::imagen && fichImagen.empty()) {
      p.hecho[paso] = false;
    } else {
      Resultado<void> res = DarPaso(paso, fichImagen, r, &informe);
      p.hecho[paso] = res.ok();
      if (!res) p.fallos.emplace_back(paso, res.fallo());
      // A picture that fails may have drawn its first rows; it comes first,
      // so the page under it is the background again.
      if (paso == Paso::imagen && !res) PintarFondo();
    }
    if (paso == Paso::imagen)
      if (Resultado<void> g = GuardarFondo(p, paginaEntera); !g) return g.fallo();
  }
  return p;
}

void RevisarFallos(const Pintura& p, const std::string& fichImagen, Hallazgos& h) {
  bool robotoDicho = false;
  const long long pie = basePie - 78;  // above the foot's line
  for (const auto& [paso, fallo] : p.fallos) {
    switch (paso) {
      case Paso::imagen:
        FalloDeImagen(fallo, fichImagen, h);
        break;
      case Paso::titulo:
      case Paso::resumen:
        if (!robotoDicho) FalloDeTitulares(fallo, p, h);
        robotoDicho = true;
        break;
      case Paso::editorial:
        FalloDeFuente(fallo, fuenteEditorial, Json::array({kEditorial.clave}), "editorial", editorialX, pie, h);
        break;
      case Paso::autor:
        FalloDeFuente(fallo, fuenteAutor, Json::array({kAutor.clave}), "autor", autorX, pie, h);
        break;
      case Paso::barras:
        break;
    }
  }
  if (std::optional<Fallo> escritura = FalloAlEscribirPortada()) FalloDeEscritura(*escritura, h);
}
