#include "lote/resumen.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

#include "lote/aviso.h"
#include "tipografia/utf8.h"

namespace {

using nlohmann::ordered_json;

constexpr size_t kNombradas = 10;  // rows named on a failure's line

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

}  // namespace

std::string GlosaDeFallo(std::string_view fallo) {
  for (const Glosa& g : kGlosas) {
    if (fallo.substr(0, g.empieza.size()) != g.empieza) continue;
    if (fallo.find(g.contiene) != std::string_view::npos) return std::string(g.glosa);
  }
  return {};
}

// A row for the summary: its count; its failure, folded with the rows
// that failed alike (ten of them named, then only counted); each kind of
// warning counted once a cover, with the phrase of the first one seen.
void Resumidor::Anotar(const HechosFila& h) {
  ++filas_;
  if (h.estado == kHecha) ++hechas_;
  else if (h.estado == kSaltada) ++saltadas_;
  else if (h.estado == kFallida) ++fallidas_;
  else ++sinHacer_;
  if (h.estado == kFallida) {
    const auto [it, nuevo] = donde_.try_emplace(h.fallo, grupos_.size());
    if (nuevo) grupos_.push_back({h.fallo, {}, 0});
    Grupo& g = grupos_[it->second];
    if (g.filas.size() < kNombradas) g.filas.push_back(h.fila);
    ++g.cuantas;
  }
  for (const auto& [clase, resumen] : h.avisos) {
    auto& [n, frase] = porClase_[clase];
    if (n++ == 0) frase = resumen;
  }
}

std::string Resumidor::Texto(const std::string& rutaResultados, const std::string& nota) const {
  std::string s = "brenilla-lote: " + Cuenta(filas_, "fila", "filas") + ": " + Cuenta(hechas_, "hecha", "hechas") +
                  ", " + Cuenta(saltadas_, "saltada (ya hecha)", "saltadas (ya hechas)") + ", " +
                  Cuenta(fallidas_, "fallida", "fallidas") + "\n";
  // One line for each failure text, in the order of the first row that has
  // it: "fila 3: TEXT", or "filas 3, 7, 12: TEXT" when several rows failed
  // alike (past ten rows, "... y N más").
  for (const Grupo& g : grupos_) {
    s += g.cuantas == 1 ? "fila " : "filas ";
    for (size_t i = 0; i < g.filas.size(); ++i) s += (i ? ", " : "") + std::to_string(g.filas[i]);
    if (g.cuantas > kNombradas) s += " y " + std::to_string(g.cuantas - kNombradas) + " más";
    const std::string glosa = GlosaDeFallo(g.fallo);
    s += ": " + Visible(g.fallo) + (glosa.empty() ? "" : " (" + glosa + ")") + "\n";
  }
  // The review's warnings by kind, most frequent first.
  std::vector<std::pair<std::string, std::pair<size_t, std::string>>> clases(porClase_.begin(), porClase_.end());
  std::stable_sort(clases.begin(), clases.end(),
                   [](const auto& a, const auto& b) { return a.second.first > b.second.first; });
  for (const auto& [clase, cuenta] : clases)
    s += Cuenta(cuenta.first, "portada", "portadas") + " " + cuenta.second + "\n";
  if (sinHacer_) s += "interrumpido: " + Cuenta(sinHacer_, "fila sin hacer", "filas sin hacer") + "\n";
  if (!nota.empty()) s += nota + "\n";
  s += "resultados: " + rutaResultados + "\n";
  return s;
}

int Resumidor::Estado() const { return hechas_ + saltadas_ == filas_ ? kLoteHecho : kLoteConFallos; }

std::string Resumen(const std::vector<RegistroFila>& registros, const std::string& rutaResultados,
                    const std::string& nota) {
  Resumidor r;
  for (const RegistroFila& f : registros) r.Anotar(HechosDe(f));
  return r.Texto(rutaResultados, nota);
}

namespace {

// One field of resumen.csv, quoted when it must be.
std::string CampoCsv(std::string_view campo) {
  std::string t;
  for (size_t i = 0; i < campo.size();) {
    const PuntoCodigo p = LeerPunto(campo, i);
    if (p.invalido()) t += "\xEF\xBF\xBD";
    else t.append(campo.substr(i, p.largo));
    i += p.largo;
  }
  const bool citar = t.find_first_of(";\"\r\n") != std::string::npos ||
                     (!t.empty() && (t.front() == ' ' || t.back() == ' ' || t.front() == '\t' || t.back() == '\t'));
  if (!citar) return t;
  std::string q = "\"";
  for (const char c : t) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

}  // namespace

std::string LineaResumenCsv(const HechosFila& h) {
  return std::to_string(h.fila) + ";" + CampoCsv(h.titulo) + ";" + CampoCsv(h.fichero) + ";" + CampoCsv(h.peor) + ";" +
         CampoCsv(h.mensaje) + "\r\n";
}

Resultado<std::vector<std::pair<int, std::string>>> LeerResumenCsv(std::string_view bytes) {
  const Fallo malo{"no es un resumen de brenilla-lote"};
  if (bytes.substr(0, kCabeceraResumenCsv.size()) != kCabeceraResumenCsv) return malo;
  std::vector<std::pair<int, std::string>> registros;
  for (size_t i = kCabeceraResumenCsv.size(); i < bytes.size();) {
    int fila = 0;
    size_t j = i;
    for (; j < bytes.size() && j - i < 9 && bytes[j] >= '0' && bytes[j] <= '9'; ++j) fila = fila * 10 + (bytes[j] - '0');
    if (j == i || j >= bytes.size() || bytes[j] != ';') return malo;
    bool citado = false;
    int separadores = 0;
    for (; j < bytes.size(); ++j) {
      if (bytes[j] == '"') citado = !citado;
      else if (!citado && bytes[j] == ';') ++separadores;
      else if (!citado && bytes[j] == '\r' && j + 1 < bytes.size() && bytes[j + 1] == '\n') break;
    }
    if (j >= bytes.size() || separadores != 4) return malo;
    registros.emplace_back(fila, std::string(bytes.substr(i, j + 2 - i)));
    i = j + 2;
  }
  return registros;
}
