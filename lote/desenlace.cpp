#include "lote/desenlace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "base/errores.h"
#include "base/fallo.h"
#include "base/fichero.h"
#include "lienzo/formato_ajeno.h"
#include "lote/huella.h"
#include "lote/ficheros.h"
#include "portada/contrato.h"
#include "revisar/clases.h"
#include "revisar/texto_es.h"
#include "tipografia/fuente.h"

namespace {

// The last line of a text (without its line feed).
std::string UltimaLinea(const std::string& texto) {
  std::string t = texto;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.find_last_of('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// The finding that says the review gave nothing to read, and why.
nlohmann::ordered_json RevisionFallida(const std::string& mensaje) {
  constexpr IdHallazgo kId("revision_fallida");
  const ClaseHallazgo& c = kId.clase();
  return nlohmann::ordered_json::array(
      {{{"clase", c.id}, {"gravedad", NombreGravedad(c.gravedad)}, {"mensaje", mensaje}, {"resumen", c.resumen}}});
}

// The most of a review that is read.
constexpr off_t kRevisionMaxima = off_t{16} << 20;

}  // namespace

void LeerRevision(const std::string& trabajo, bool interrumpida, RegistroFila& r) {
  const std::string nota = LeerTexto(trabajo + "/" + kEstadoRevision);
  int codigo = -1;
  if (!nota.empty() && nota.back() == '\n') codigo = std::atoi(nota.c_str());
  const std::string salida = trabajo + "/" + kSalidaRevision;
  struct stat st;
  if (::stat(salida.c_str(), &st) == 0 && st.st_size > kRevisionMaxima && !interrumpida) {
    r.revision = RevisionFallida("la revisión de brenilla-revisar pasa de 16 MB (" + std::to_string(st.st_size) +
                                 " bytes) y no se lee");
    return;
  }
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(LeerTexto(salida), nullptr, false);
  if (codigo >= kRevisionNotas && codigo <= kRevisionSinPortada && j.is_array()) {
    r.revision = j;
  } else if (codigo == kRevisionSinPortada) {
    // The review could not look (a font or picture it cannot load): the
    // cover's own failure will tell.
  } else if (!interrumpida) {
    r.revision = RevisionFallida("brenilla-revisar no dio su revisión (estado " + std::to_string(codigo) + ")");
  }
}

std::string FalloDeHijo(const std::string& trabajo, const std::string& brenilla, int estado, int errArranque,
                        const std::string& destino) {
  if (errArranque != 0) return "no se pudo ejecutar " + brenilla + ": " + RazonSistema(errArranque);
  if (WIFSIGNALED(estado)) return "brenilla terminó por la señal " + std::to_string(WTERMSIG(estado));
  const int codigo = WEXITSTATUS(estado);
  const std::string errores = LeerTexto(trabajo + "/" + kErroresPortada);
  const std::string salida = UltimaLinea(LeerTexto(trabajo + "/" + kSalidaPortada));
  if (codigo != kEstadoHecha) {
    if (!errores.empty()) return UltimaLinea(errores);
    // A picture folder that cannot be used is told on standard output, and
    // the run ends with 1: its reason is that line.
    if (codigo == 1 && !salida.empty()) return salida;
    return "brenilla terminó con el estado " + std::to_string(codigo);
  }
  if (salida != kLineaFinal) return salida;
  if (::rename((trabajo + "/" + kFicheroPortada).c_str(), destino.c_str()) != 0)
    return FalloSistema("rename", destino, errno).texto;
  return "";
}

namespace {

// `texto` with each `desde` that ends a path (before '/', ':', ' ' or the
// end) replaced by `hacia`.
std::string Reemplazar(std::string texto, std::string_view desde, const std::string& hacia) {
  for (size_t i = 0; (i = texto.find(desde, i)) != std::string::npos;) {
    const size_t fin = i + desde.size();
    if (fin < texto.size() && texto[fin] != '/' && texto[fin] != ':' && texto[fin] != ' ') {
      i = fin;
      continue;
    }
    texto.replace(i, desde.size(), hacia);
    i += hacia.size();
  }
  return texto;
}

bool Empieza(const std::string& texto, std::string_view prefijo) { return texto.compare(0, prefijo.size(), prefijo) == 0; }

// The first of the three fonts that fails to load with `fallo`; the folder
// when none does.
std::string FuenteQueFalla(const std::string& carpeta, const std::string& fallo) {
  for (const char* nombre : kFuentes) {
    const std::string ruta = carpeta + "/" + nombre;
    if (NoEsFichero(ruta)) continue;
    Resultado<std::vector<uint8_t>> bytes = LeerFichero(ruta);
    if (!bytes) continue;
    Resultado<std::shared_ptr<const Fuente>> f = AbrirFuente(std::move(*bytes), 72);
    if (!f && f.fallo().texto == fallo) return ruta;
  }
  return carpeta + "/";
}

}  // namespace

std::string NombrarEntradas(const std::string& fallo, const EntradasDadas& dadas) {
  // The picture is linked in as ./imagen.png, a folder's entry drawn too.
  std::string texto = Reemplazar(fallo, kImagenFija, dadas.imagen);
  texto = Reemplazar(texto, kCarpetaFuentes, dadas.fuentes);
  // A picture file of a format often met, named as such.
  if (texto == kFormatoDesconocido)
    if (const std::string_view formato = FormatoAjenoDe(dadas.imagen); !formato.empty())
      return dadas.imagen + ": " + NoEsPngNiJpeg(formato);
  for (std::string_view p : {kPngInvalido, kPngNoSoporta, kJpegInvalido, kJpegNoSoporta, kFinInesperado, kFormatoDesconocido})
    if (Empieza(texto, p)) return dadas.imagen + ": " + texto;
  if (Empieza(texto, kPrefijoTrueType)) return FuenteQueFalla(dadas.fuentes, texto) + ": " + texto;
  return texto;
}

namespace {

bool EnNombre(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '/';
}

std::string Renombrar(std::string texto, const std::string& desde, const std::string& hacia) {
  if (texto == desde) return hacia;
  const std::string citaDesde = Cita(desde, 200), citaHacia = Cita(hacia, 200);
  for (size_t i = 0; (i = texto.find(citaDesde, i)) != std::string::npos; i += citaHacia.size())
    texto.replace(i, citaDesde.size(), citaHacia);
  for (size_t i = 0; (i = texto.find(desde, i)) != std::string::npos;) {
    const size_t fin = i + desde.size();
    if ((i > 0 && EnNombre(texto[i - 1])) || (fin < texto.size() && EnNombre(texto[fin]) && texto[fin] != '/')) {
      i = fin;
      continue;
    }
    texto.replace(i, desde.size(), hacia);
    i += hacia.size();
  }
  return texto;
}

}  // namespace

std::string NombrarEnTexto(std::string texto, const std::vector<std::pair<std::string, std::string>>& cambios) {
  for (const auto& [desde, hacia] : cambios) texto = Renombrar(std::move(texto), desde, hacia);
  return texto;
}

void NombrarEnRevision(nlohmann::ordered_json& revision,
                       const std::vector<std::pair<std::string, std::string>>& cambios) {
  if (revision.is_string()) {
    revision = NombrarEnTexto(revision.get<std::string>(), cambios);
  } else if (revision.is_structured()) {
    for (nlohmann::ordered_json& v : revision) NombrarEnRevision(v, cambios);
  }
}
