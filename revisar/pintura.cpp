#include "revisar/pintura.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/errores.h"
#include "base/fallo.h"
#include "lienzo/formato_ajeno.h"
#include "revisar/eleccion.h"
#include "revisar/escritura.h"
#include "revisar/lugares.h"
#include "revisar/texto_es.h"

namespace {

// The page under the texts, kept for the contrast check. Without the whole
// page the texts and bars go onto a surface that holds no pixels: their
// reports are the same, and the review costs one page, as the cover does.
Resultado<void> GuardarFondo(Composicion& c, Pintura& p, bool paginaEntera) {
  if (!paginaEntera) {
    p.fondo = std::move(c.pagina);
    c.pagina = LienzoSinPixeles(pagAncho, pagAlto);
    return {};
  }
  Resultado<Lienzo> nueva = NuevoLienzo(pagAncho, pagAlto);
  if (!nueva) return Fallo{std::string(kSinMemoriaRevision) + nueva.fallo().texto};
  p.fondo = std::move(*nueva);
  std::memcpy(p.fondo.pixeles.datos(), c.pagina.pixeles.datos(), c.pagina.pixeles.bytes());
  return {};
}


const std::string kAcabaConFallo =
    "; brenilla lo escribe en la salida de errores y acaba con estado " + std::to_string(kEstadoFallo) + "; ";

void FalloDeImagen(const Fallo& fallo, const std::string& fichImagen, Hallazgos& h, int carpeta) {
  // A picture of a format often met is named by it.
  const std::string_view formato = fallo.texto == kFormatoDesconocido ? FormatoAjenoDe(fichImagen, carpeta) : "";
  Hallazgo& f =
      h.Anadir("imagen_no_carga", formato.empty()
                                      ? "la imagen " + Cita(fichImagen, 200) + " no se puede cargar: " +
                                            Cita(fallo.texto, 400) + kAcabaConFallo + "use un PNG o un JPEG sano"
                                      : "la imagen " + Cita(fichImagen, 200) + " " + NoEsPngNiJpeg(formato) +
                                            " y no se puede cargar: " + Cita(fallo.texto, 400) + kAcabaConFallo +
                                            "guárdela como PNG o JPEG");
  f.campos["ruta"] = fichImagen;
  if (!formato.empty()) f.campos["formato"] = std::string(formato);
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

void AvisoPortadaFifo(Hallazgos& h) {
  Hallazgo& f = h.Anadir("portada_fifo", std::string(kFicheroPortada) +
                                             " es una FIFO: brenilla escribe en ella la portada y se queda esperando "
                                             "a que alguien la lea, sin acabar; quítela para que se haga el fichero");
  f.campos["ruta"] = kFicheroPortada;
  Anclar(f, 100, 60);
}

// The font a step loads, or none.
const char* FuenteDePaso(Paso paso) {
  switch (paso) {
    case Paso::titulo:
    case Paso::resumen:
      return fuenteTitulo;
    case Paso::editorial:
      return fuenteEditorial;
    case Paso::autor:
      return fuenteAutor;
    case Paso::imagen:
    case Paso::barras:
      break;
  }
  return nullptr;
}

void AvisoFuenteFifo(const char* fuente, long long x, long long y, Hallazgos& h) {
  Hallazgo& f = h.Anadir("fuente_fifo", std::string("la fuente ") + fuente +
                                            " es una FIFO: brenilla se queda esperando a que alguien escriba en ella "
                                            "y no acaba; ponga ahí el fichero de la fuente");
  f.campos["fuente"] = fuente;
  Anclar(f, x, y);
}

}  // namespace

bool FaltaMemoria(const Fallo& f) {
  static const std::string kRazon = ": " + RazonSistema(ENOMEM);
  return f.texto.rfind("page: cannot allocate ", 0) == 0 || f.texto.ends_with(kRazon);
}

namespace {

// The review's hooks: every step taken that can be (none without a picture,
// or with a font that is a FIFO), each reporting what it drew, each failure
// kept and the loop gone on; the page under the texts kept after the picture.
class GanchosRevision : public GanchosPasos {
 public:
  GanchosRevision(Pintura& p, InformePortada& informe, const std::string& fichImagen, bool paginaEntera)
      : p_(p), informe_(informe), fichImagen_(fichImagen), paginaEntera_(paginaEntera) {}
  bool Antes(Composicion& c, Paso paso) override {
    const char* fuente = FuenteDePaso(paso);
    if (paso == Paso::imagen && fichImagen_.empty()) {
      p_.hecho[paso] = false;
      return false;
    }
    if (fuente && EsFifo(fuente, c.carpeta)) {
      // Opened, it would wait for a writer.
      p_.hecho[paso] = false;
      p_.fifos.emplace_back(paso, fuente);
      return false;
    }
    return true;
  }
  Resultado<void> Dar(Composicion& c, Paso paso, const std::string& fichImagen, const Respuestas& r) override {
    return DarPaso(c, paso, fichImagen, r, &informe_);
  }
  Resultado<void> Despues(Composicion& c, Paso paso, const Resultado<void>* res) override {
    if (res) {
      // This process's own shortage says nothing of brenilla's run.
      if (!*res && FaltaMemoria(res->fallo())) return Fallo{std::string(kSinMemoriaRevision) + res->fallo().texto};
      p_.hecho[paso] = res->ok();
      if (!*res) p_.fallos.emplace_back(paso, res->fallo());
      // A picture that fails may have drawn its first rows; it comes first,
      // so the page under it is the background again.
      if (paso == Paso::imagen && !*res) PintarFondo(c);
    }
    if (paso == Paso::imagen) return GuardarFondo(c, p_, paginaEntera_);
    return {};
  }
  // Kept after the picture, whether or not the page goes on holding pixels.
  const Lienzo& Suelo(const Composicion&) override { return p_.fondo; }

 private:
  Pintura& p_;
  InformePortada& informe_;
  const std::string& fichImagen_;
  bool paginaEntera_;
};

}  // namespace

Resultado<Pintura> Pintar(Composicion& c, const Respuestas& r, const std::string& fichImagen,
                          InformePortada& informe, bool paginaEntera) {
  Pintura p;
  PintarFondo(c);
  GanchosRevision ganchos(p, informe, fichImagen, paginaEntera);
  if (Resultado<void> d = PintarPasos(c, fichImagen, r, ganchos); !d) return d.fallo();
  return p;
}

void RevisarFallos(const Pintura& p, const std::string& fichImagen, Hallazgos& h, int carpeta) {
  const long long pie = basePie - 78;  // above the foot's line
  for (const auto& [paso, fuente] : p.fifos) {
    if (paso == Paso::resumen) continue;  // told with the title's
    if (paso == Paso::titulo) AvisoFuenteFifo(fuente, margenBloque, static_cast<long long>(centroTituloY) - 60, h);
    if (paso == Paso::editorial) AvisoFuenteFifo(fuente, editorialX, pie, h);
    if (paso == Paso::autor) AvisoFuenteFifo(fuente, autorX, pie, h);
  }
  bool robotoDicho = false;
  for (const auto& [paso, fallo] : p.fallos) {
    switch (paso) {
      case Paso::imagen:
        FalloDeImagen(fallo, fichImagen, h, carpeta);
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
  if (PortadaEsFifo(carpeta)) {
    AvisoPortadaFifo(h);
  } else if (std::optional<Fallo> escritura = FalloAlEscribirPortada(carpeta)) {
    FalloDeEscritura(*escritura, h);
  }
}
