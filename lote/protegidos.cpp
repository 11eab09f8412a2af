/*
 * Refuses a sheet path that would overwrite something the run reads or writes. Portada, Fichero
 * and Carpeta record what to keep, and Hoja tests one path against it, by name and place first and
 * then by device and inode. The inode table is built once, at the first tested path that passes
 * the name tests and exists, so everything must be recorded before the first call to Hoja.
 * HojasAparte puts the paths of both sheet options through Hoja and keeps the two sets from
 * sharing a file.
 */
#include "lote/protegidos.h"

#include <cstdio>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#include "base/errores.h"
#include "lote/hoja.h"
#include "lote/resumen.h"
#include "lote/salidas.h"

namespace fs = std::filesystem;

namespace {

// Resolves links in the part of the path that exists and tidies the rest, so a sheet not yet
// written can be compared too.
fs::path Canonica(const std::string& ruta) {
  std::error_code ec;
  return fs::weakly_canonical(fs::absolute(ruta, ec), ec);
}

// "de X", or "del Y" for "el Y".
std::string De(const std::string& que) { return que.rfind("el ", 0) == 0 ? "del " + que.substr(3) : "de " + que; }

// Whether `n` is a results file's name: lote.jsonl, lote.parte-K-de-N.jsonl,
// resumen.csv, resumen.parte-K-de-N.csv.
bool EsDeResultados(const std::string& n) {
  if (n == "lote.jsonl" || n == kResumenCsv) return true;
  int k = 0, total = 0;
  char resto[8] = {};
  // The last letter is read by %7s because sscanf does not report whether text after the final
  // conversion matched. "lote.parte-0-de-4.jsonl" leaves "l" and passes; with ".bak" added it
  // leaves "l.bak" and fails. The 7 leaves room for the terminator in `resto`.
  if (std::sscanf(n.c_str(), "lote.parte-%d-de-%d.json%7s", &k, &total, resto) == 3 && std::string(resto) == "l")
    return true;
  return std::sscanf(n.c_str(), "resumen.parte-%d-de-%d.cs%7s", &k, &total, resto) == 3 && std::string(resto) == "v";
}

}  // namespace

Protegidos::Protegidos(std::string salida) : salida_(std::move(salida)) {
  while (salida_.size() > 1 && salida_.back() == '/') salida_.pop_back();
}

void Protegidos::Portada(const std::string& portada, int fila) {
  const std::string de = " de la fila " + std::to_string(fila);
  const auto poner = [&](std::string nombre, std::string_view que) {
    // The index is the place the next line fills, so the two must stay in this order. When two
    // names fold alike the first row keeps the entry, and messages name that row.
    plegados_.try_emplace(Plegado(nombre), nombres_.size());
    nombres_.emplace_back(std::move(nombre), std::string(que) + de);
  };
  poner(portada, kQuePortada);
  for (const Companera& c : kCompaneras) poner(NombreCompanera(portada, c), c.que);
}

void Protegidos::Fichero(const std::string& ruta, std::string que) {
  // `vistos_` is shared with Carpeta and compares the path as written: a repeat is ignored and the
  // first description stays.
  if (!ruta.empty() && vistos_.insert(ruta).second) ficheros_.push_back({ruta, std::move(que), false});
}

void Protegidos::Carpeta(const std::string& ruta, std::string que) {
  if (!ruta.empty() && vistos_.insert(ruta).second) ficheros_.push_back({ruta, std::move(que), true});
}

std::optional<Fallo> Protegidos::Hoja(const std::string& hoja, std::string_view opcion) {
  const fs::path donde = Canonica(hoja), carpeta = Canonica(salida_);
  const std::string nombre = donde.filename().string();
  const auto fallo = [&](const std::string& texto) {
    return Fallo{(opcion.empty() ? std::string(kHoja) : std::string(opcion) + ": ") + hoja + " " + texto};
  };
  const fs::path propia = carpeta / ".lote";
  // Climbs from the sheet towards the root, so any depth below .lote is caught. The root is its
  // own parent, hence the stop there.
  for (fs::path p = donde; !p.empty() && p != p.root_path(); p = p.parent_path())
    if (p == propia) return fallo(kHojaEstaEn + salida_ + kHojaEnLote);
  if (donde.parent_path() == carpeta) {
    if (EsDeResultados(nombre)) return fallo(kHojaEsResultados);
    if (const auto it = plegados_.find(Plegado(nombre)); it != plegados_.end())
      return fallo(kHojaEsElNombre + De(nombres_[it->second].second));
  }
  for (const Protegido& p : ficheros_) {
    // Only a path of the same last name can be the same path.
    const std::string suyo = fs::path(p.ruta).filename().string();
    if (suyo == nombre && Canonica(p.ruta) == donde) return fallo(kHojaEs + p.que);
    // Covers files directly in the folder, not in its subfolders, just as Inodos lists it.
    if (p.carpeta && suyo == donde.parent_path().filename().string() && Canonica(p.ruta) == donde.parent_path())
      return fallo(kHojaEstaEn + p.que);
  }

  // Another name of a file there is: the same device and inode.
  struct stat st;
  // stat follows symbolic links, so these and hard links both lead to the file behind them. A path
  // that does not exist cannot be another name of an existing file.
  if (::stat(hoja.c_str(), &st) != 0) return std::nullopt;
  if (!inodos_) Inodos();
  const auto it = inodos_->find({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
  if (it == inodos_->end()) return std::nullopt;
  return fallo(kHojaEs + it->second.first + " (" + it->second.second + ")");
}

void Protegidos::Inodos() {
  // try_emplace keeps the first description of a file, so the order here matters: a cover is
  // reported with its row before the general wording for results or .lote can claim it.
  inodos_.emplace();
  const auto poner = [&](const std::string& ruta, const std::string& que) {
    struct stat st;
    if (::stat(ruta.c_str(), &st) == 0)
      inodos_->try_emplace({static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)}, que, ruta);
  };
  for (const auto& [n, que] : nombres_) poner(salida_ + "/" + n, que);
  std::error_code ec;
  // A folder that cannot be opened sets `ec` and is passed over; the next iterator resets it, so
  // the later walks still run.
  for (fs::directory_iterator it(salida_, ec), fin; !ec && it != fin; it.increment(ec))
    if (EsDeResultados(it->path().filename().string()))
      poner(it->path().string(), "un fichero de resultados de brenilla-lote");
  for (fs::recursive_directory_iterator it(salida_ + "/.lote", ec), fin; !ec && it != fin; it.increment(ec))
    poner(it->path().string(), "un fichero propio de brenilla-lote");
  for (const Protegido& p : ficheros_) {
    if (!p.carpeta) {
      poner(p.ruta, p.que);
      continue;
    }
    for (fs::directory_iterator it(p.ruta, ec), fin; !ec && it != fin; it.increment(ec))
      poner(it->path().string(), "un fichero de " + p.que);
  }
}

std::optional<Fallo> HojasAparte(Protegidos& protegidos, const std::string& hoja, const std::string& hojaAvisos,
                                 size_t filas) {
  // Canonical paths, so that two spellings of one file, such as "a/../h.png" and "h.png", count as
  // the same sheet.
  std::set<fs::path> deHoja;
  if (!hoja.empty())
    for (const std::string& ruta : RutasHojas(hoja, filas)) {
      if (std::optional<Fallo> f = protegidos.Hoja(ruta)) return f;
      deHoja.insert(Canonica(ruta));
    }
  if (hojaAvisos.empty()) return std::nullopt;
  // However many rows it takes: one sheet by its own name, or several
  // numbered up to as many as every row would need.
  std::vector<std::string> rutas = RutasHojas(hojaAvisos, filas);
  if (rutas.size() > 1) rutas.push_back(hojaAvisos);
  for (const std::string& ruta : rutas) {
    if (std::optional<Fallo> f = protegidos.Hoja(ruta, kOpcionHojaAvisos)) return f;
    if (deHoja.count(Canonica(ruta))) return Fallo{std::string(kOpcionHojaAvisos) + ": " + ruta + " es una hoja de --hoja"};
  }
  return std::nullopt;
}
