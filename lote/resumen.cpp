#include "lote/resumen.h"

#include <algorithm>
#include <map>
#include <set>
#include <string_view>
#include <utility>

#include "lote/aviso.h"

namespace {

using nlohmann::ordered_json;

std::string Cuenta(size_t n, std::string_view uno, std::string_view varios) {
  return std::to_string(n) + " " + std::string(n == 1 ? uno : varios);
}

// `texto` as a terminal may show it: each control byte (a line break, an
// escape, DEL) as \xNN, the rest as it is.
std::string Visible(std::string_view texto) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string r;
  for (const char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b != 0x7f) {
      r.push_back(c);
    } else {
      r += "\\x";
      r.push_back(kHex[b >> 4]);
      r.push_back(kHex[b & 15]);
    }
  }
  return r;
}

}  // namespace

std::string Resumen(const std::vector<RegistroFila>& registros, const std::string& rutaResultados,
                    const std::string& nota) {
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
    if (r.estado == kFallida) s += "fila " + std::to_string(r.fila) + ": " + Visible(r.fallo) + "\n";

  // The review's warnings by kind: how many covers have each, counted once a
  // cover, with the phrase of the first one seen. Only covers there are: a
  // failed row is told by its failure above, a row left undone not at all.
  std::map<std::string, std::pair<size_t, std::string>> porClase;
  for (const RegistroFila& r : registros) {
    if (r.estado != kHecha && r.estado != kSaltada) continue;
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
  if (!nota.empty()) s += nota + "\n";
  s += "resultados: " + rutaResultados + "\n";
  return s;
}

int EstadoSalida(const std::vector<RegistroFila>& registros) {
  for (const RegistroFila& r : registros)
    if (r.estado != kHecha && r.estado != kSaltada) return kLoteConFallos;
  return kLoteHecho;
}
