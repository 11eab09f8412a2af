#include "lote/registro.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

using nlohmann::ordered_json;

std::string Cuenta(size_t n, std::string_view uno, std::string_view varios) {
  return std::to_string(n) + " " + std::string(n == 1 ? uno : varios);
}

}  // namespace

std::string ALinea(const RegistroFila& r) {
  ordered_json j;
  j["fila"] = r.fila;
  j["fichero"] = r.fichero;
  j["estado"] = r.estado;
  j["fallo"] = r.fallo.empty() ? ordered_json(nullptr) : ordered_json(r.fallo);
  j["saltos"] = r.saltos;
  j["revision"] = r.revision;
  j["huella"] = r.huella;
  // Invalid UTF-8 in a catalogue field is kept as U+FFFD rather than
  // refused: the line must always be written.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

Resultado<RegistroFila> DeLinea(std::string_view linea) {
  const ordered_json j = ordered_json::parse(linea, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fallo{"no es una línea de resultados"};
  RegistroFila r;
  try {
    r.fila = j.at("fila").get<int>();
    r.fichero = j.at("fichero").get<std::string>();
    r.estado = j.at("estado").get<std::string>();
    if (!j.at("fallo").is_null()) r.fallo = j.at("fallo").get<std::string>();
    r.saltos = j.at("saltos").get<std::vector<std::string>>();
    r.revision = j.at("revision");
    r.huella = j.at("huella").get<std::string>();
  } catch (const ordered_json::exception&) {
    return Fallo{"no es una línea de resultados"};
  }
  if (!r.revision.is_array()) return Fallo{"no es una línea de resultados"};
  return r;
}

bool ConAvisos(const RegistroFila& r) {
  for (const ordered_json& h : r.revision) {
    if (!h.is_object() || !h.contains("gravedad") || !h["gravedad"].is_string()) continue;
    const std::string g = h["gravedad"].get<std::string>();
    if (g == "aviso" || g == "error") return true;
  }
  return false;
}

std::string Resumen(const std::vector<RegistroFila>& registros, const std::string& rutaResultados) {
  size_t hechas = 0, saltadas = 0, fallidas = 0, sinHacer = 0;
  for (const RegistroFila& r : registros) {
    if (r.estado == kHecha) ++hechas;
    else if (r.estado == kSaltada) ++saltadas;
    else if (r.estado == kFallida) ++fallidas;
    else ++sinHacer;
  }
  std::string s = "brenilla-lote: " + Cuenta(registros.size(), "fila", "filas") + ": " +
                  Cuenta(hechas, "hecha", "hechas") + ", " +
                  Cuenta(saltadas, "saltada (ya hecha)", "saltadas (ya hechas)") + ", " +
                  Cuenta(fallidas, "fallida", "fallidas") + "\n";
  for (const RegistroFila& r : registros)
    if (r.estado == kFallida) s += "fila " + std::to_string(r.fila) + ": " + r.fallo + "\n";

  // The review's warnings by kind: how many covers have each, counted once a
  // cover, with the phrase of the first one seen.
  std::map<std::string, std::pair<size_t, std::string>> porClase;
  for (const RegistroFila& r : registros) {
    std::set<std::string> vistas;
    for (const ordered_json& h : r.revision) {
      if (!h.is_object()) continue;
      const std::string g = h.value("gravedad", "");
      if (g != "aviso" && g != "error") continue;
      const std::string clase = h.value("clase", "");
      if (!vistas.insert(clase).second) continue;
      auto& [n, resumen] = porClase[clase];
      if (n++ == 0) resumen = h.value("resumen", clase);
    }
  }
  std::vector<std::pair<std::string, std::pair<size_t, std::string>>> clases(porClase.begin(), porClase.end());
  std::stable_sort(clases.begin(), clases.end(),
                   [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  for (const auto& [clase, cuenta] : clases)
    s += Cuenta(cuenta.first, "portada", "portadas") + " " + cuenta.second + "\n";

  if (sinHacer) s += "interrumpido: " + Cuenta(sinHacer, "fila sin hacer", "filas sin hacer") + "\n";
  s += "resultados: " + rutaResultados + "\n";
  return s;
}

int EstadoSalida(const std::vector<RegistroFila>& registros) {
  for (const RegistroFila& r : registros)
    if (r.estado != kHecha && r.estado != kSaltada) return 1;
  return 0;
}
