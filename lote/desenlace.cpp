#include "lote/desenlace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>

#include "base/fallo.h"
#include "lote/ficheros.h"
#include "portada/contrato.h"
#include "revisar/clases.h"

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
  const ClaseHallazgo& c = Clase("revision_fallida");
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
