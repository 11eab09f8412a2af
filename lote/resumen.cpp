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

// What each kind of failure of brenilla's own (and the batch's, which
// reads the same files) means for whoever made the files, by a fragment of
// its text: the first that the text holds. The more particular come first.
struct Glosa {
  std::string_view empieza;   // the text begins so ("" for any text) ...
  std::string_view contiene;  // ... and holds this
  std::string_view glosa;
};
constexpr Glosa kGlosas[] = {
    {"", "unexpected EOF", "el fichero está cortado: cópielo otra vez entero"},
    {"", "image: unknown format", "no es PNG ni JPEG: conviértala"},
    {"", "png: unsupported feature: picture too large", "demasiado grande: redúzcala a 2280 × 2188"},
    {"", "png: unsupported feature: ", "un PNG que brenilla no lee: guárdelo otra vez"},
    {"", "png: invalid format: ", "PNG dañado: expórtelo otra vez"},
    {"", "unsupported JPEG feature: ", "un JPEG que brenilla no lee: guárdelo como JPEG básico"},
    {"", "invalid JPEG format: ", "JPEG dañado: guárdelo otra vez"},
    {"", "truetype: invalid TrueType format: bad TTF version", "no es TrueType (¿un .otf?): use la versión TrueType"},
    {"", "truetype: invalid TrueType format: ", "fuente dañada: consígala otra vez"},
    {"", "truetype: unsupported TrueType feature: ", "una fuente que brenilla no lee: use otra versión"},
    {"readdirent ", ": empty folder", "carpeta vacía: ponga alguna imagen"},
    {"readdirent ", ": not a directory", "no es una carpeta"},
    {"read ", ": file too large", "pasa de 256 MiB o no acaba: use el fichero de verdad"},
    {"write ", ": file too large", "lo impide ulimit -f: súbalo"},
    {"open ", ": no such file or directory", "no está: mire la ruta"},
    {"", ": permission denied", "sin permiso: mire los permisos"},
    {"", ": is a directory", "es una carpeta, no un fichero"},
    {"", ": read-only file system", "disco de solo lectura"},
    {"", ": no space left on device", "disco lleno: libere espacio"},
    {"", ": cannot allocate memory", "faltó memoria: baje -j"},
    {"page: cannot allocate ", "", "faltó memoria: baje -j"},
};

// One line for each failure text, in the order of the first row that has
// it: "fila 3: TEXT", or "filas 3, 7, 12: TEXT" when several rows failed
// alike (past ten rows, "... y N más").
std::string Fallos(const std::vector<RegistroFila>& registros) {
  std::vector<std::pair<std::string, std::vector<int>>> grupos;
  std::map<std::string, size_t> donde;
  for (const RegistroFila& r : registros) {
    if (r.estado != kFallida) continue;
    const auto [it, nuevo] = donde.try_emplace(r.fallo, grupos.size());
    if (nuevo) grupos.push_back({r.fallo, {}});
    grupos[it->second].second.push_back(r.fila);
  }
  constexpr size_t kNombradas = 10;
  std::string s;
  for (const auto& [fallo, filas] : grupos) {
    s += filas.size() == 1 ? "fila " : "filas ";
    for (size_t i = 0; i < filas.size() && i < kNombradas; ++i) s += (i ? ", " : "") + std::to_string(filas[i]);
    if (filas.size() > kNombradas) s += " y " + std::to_string(filas.size() - kNombradas) + " más";
    const std::string glosa = GlosaDeFallo(fallo);
    s += ": " + Visible(fallo) + (glosa.empty() ? "" : " (" + glosa + ")") + "\n";
  }
  return s;
}

}  // namespace

std::string GlosaDeFallo(std::string_view fallo) {
  for (const Glosa& g : kGlosas) {
    if (fallo.substr(0, g.empieza.size()) != g.empieza) continue;
    if (fallo.find(g.contiene) != std::string_view::npos) return std::string(g.glosa);
  }
  return {};
}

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
  s += Fallos(registros);

  // The review's warnings by kind (and the covers it could not review): how
  // many covers have each, counted once a cover, with the phrase of the
  // first one seen. Only covers there are: a
  // failed row is told by its failure above, a row left undone not at all.
  std::map<std::string, std::pair<size_t, std::string>> porClase;
  for (const RegistroFila& r : registros) {
    if (r.estado != kHecha && r.estado != kSaltada) continue;
    std::set<std::string> vistas;
    for (const ordered_json& h : r.revision) {
      if (!h.is_object()) continue;
      const std::string g = h.value("gravedad", "");
      const std::string clase = h.value("clase", "");
      // A cover the review could not look at is counted too, though that
      // finding is only a note.
      if (g != "aviso" && g != "error" && clase != "revision_fallida") continue;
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
