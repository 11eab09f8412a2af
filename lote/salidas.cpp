/*
 * Ties a row's cover to the companion files beside it. Each companion's name is derived from the
 * cover's, so the check for clashing names and the sweep after a cover is made agree on which
 * files belong to a row. Tanda::Repasar runs that sweep once the cover is in place and lists the
 * companions it keeps in the row's new record. The search for leftovers reads such records back to
 * learn which files a dropped row had. Stale companions are renamed into kCarpetaAnteriores, while
 * leftovers are just named in the closing note.
 */
#include "lote/salidas.h"

#include <unicase.h>
#include <uninorm.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

#include "base/errores.h"
#include "lote/ficheros.h"

std::string NombreCompanera(const std::string& portada, const Companera& c) {
  // The ending is compared byte for byte: "libro.png" gives "libro.pdf", but "libro.PNG" keeps its
  // ending and gives "libro.PNG.pdf".
  const bool png = portada.size() >= 4 && portada.compare(portada.size() - 4, 4, ".png") == 0;
  return (png ? portada.substr(0, portada.size() - 4) : portada) + std::string(c.sufijo);
}

std::string Plegado(std::string_view nombre) {
  size_t n = 0;
  // With no buffer given, the result comes from malloc and must be released with free once copied.
  uint8_t* r = u8_casefold(reinterpret_cast<const uint8_t*>(nombre.data()), nombre.size(), nullptr, UNINORM_NFC,
                           nullptr, &n);
  // A name that cannot be folded still takes part in the comparison, matching byte for byte.
  if (!r) return std::string(nombre);
  std::string plegado(reinterpret_cast<const char*>(r), n);
  std::free(r);
  return plegado;
}

namespace {

// One file a row makes: the row, what the file is, its name.
struct Hecho {
  int fila;
  int tipo;  // 0 the cover, then each companion's place in kCompaneras + 1
  std::string_view que;
  std::string fichero;
};

}  // namespace

std::vector<std::string> SalidasRepetidas(const Catalogo& cat, const PreparadorFilas& nombres) {
  std::map<std::string, std::vector<Hecho>> porNombre;
  for (const FilaCatalogo& f : cat.filas) {
    if (f.fallo) continue;
    const std::string portada = nombres.Fichero(f);
    const std::string& dada = f.pedido.salida;
    // A name that is not valid gives the default one: that row fails alone.
    if (!dada.empty() && portada != dada && portada != dada + ".png") continue;
    std::vector<Hecho> suyos{{f.fila, 0, kQuePortada, portada}};
    // The cover is already in the list, so the size read before each push gives types 1, 2 and 3.
    // Companions can clash when covers do not: "a.png" and "a-cubierta.png" both lead to
    // "a-cubierta.pdf", as the wrap of one and the PDF of the other.
    for (const Companera& c : kCompaneras)
      suyos.push_back({f.fila, static_cast<int>(suyos.size()), c.que, NombreCompanera(portada, c)});
    for (Hecho& h : suyos) {
      std::vector<Hecho>& v = porNombre[Plegado(h.fichero)];
      // Rows are taken one after another, so looking at the last entry is enough to keep a row
      // from clashing with itself.
      if (v.empty() || v.back().fila != f.fila) v.push_back(std::move(h));
    }
  }
  // One text for each set of rows, however many of their files meet, in the
  // order of their rows: the one about their covers when they meet, else
  // about the files nearest the cover.
  std::map<std::vector<int>, std::pair<std::vector<int>, std::string>> porFilas;
  for (auto& [plegado, hechos] : porNombre) {
    if (hechos.size() < 2) continue;
    // Row order makes the list of rows a stable key: the same rows meeting under several names
    // land on one entry of porFilas.
    std::sort(hechos.begin(), hechos.end(), [](const Hecho& a, const Hecho& b) { return a.fila < b.fila; });
    std::vector<int> filas, tipos;
    std::string texto = kSalidaRepetida;
    for (const Hecho& h : hechos) {
      texto += (filas.empty() ? "" : ", ") + std::string(h.que) + kDeLaFila + std::to_string(h.fila) + " (" +
               h.fichero + ")";
      filas.push_back(h.fila);
      tipos.push_back(h.tipo);
    }
    std::sort(tipos.begin(), tipos.end());
    auto [it, nuevo] = porFilas.try_emplace(std::move(filas), tipos, texto);
    // Sorted types compare from the lowest up, so covers that meet, {0, 0}, win over their PDFs,
    // {1, 1}. try_emplace was given copies because both values may still be needed here.
    if (!nuevo && tipos < it->second.first) it->second = {std::move(tipos), std::move(texto)};
  }
  std::vector<std::string> textos;
  for (auto& [filas, elegido] : porFilas) textos.push_back(std::move(elegido.second));
  return textos;
}

Repaso RepasarCompaneras(const std::string& salida, const std::string& portada, const std::string& base,
                         const std::vector<SalidaHecha>& previas, const std::vector<std::string>& hechas,
                         const std::map<std::string, std::string>& pedidas) {
  Repaso r;
  for (const Companera& c : kCompaneras) {
    // A kind no run makes yet is no file of the tool's: left alone.
    if (!c.huella) continue;
    const std::string nombre = NombreCompanera(portada, c);
    if (std::find(hechas.begin(), hechas.end(), nombre) != hechas.end()) continue;
    const std::string ruta = salida + "/" + nombre;
    struct stat st;
    if (::lstat(ruta.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    const auto previa = std::find_if(previas.begin(), previas.end(),
                                     [&](const SalidaHecha& s) { return s.fichero == nombre; });
    const auto pedida = pedidas.find(nombre);
    // The digest is worked out afresh from the new cover's base, so a changed cover makes its old
    // companions stale. A companion asked for but not made in this run is judged by the new
    // options, not the recorded ones.
    if (previa != previas.end() &&
        c.huella(base, pedida != pedidas.end() ? pedida->second : previa->opciones) == previa->huella) {
      r.siguen.push_back(*previa);
      continue;
    }
    const std::string anteriores = salida + "/" + kCarpetaAnteriores;
    // A failure does not end the sweep: the other companions are still looked at, and the last
    // failure is the one reported.
    if (std::optional<Fallo> f = CrearSinEnlaces(salida, anteriores)) {
      r.fallo = *f;
      continue;
    }
    // A link is moved as the link: nothing is followed.
    if (::rename(ruta.c_str(), (anteriores + "/" + nombre).c_str()) != 0) {
      r.fallo = FalloSistema("rename", ruta, errno);
      continue;
    }
    ++r.apartadas;
  }
  return r;
}

std::vector<std::string> FicherosHuerfanos(const std::string& salida, const std::string& filas,
                                           const std::vector<std::string>& enCatalogo) {
  const std::set<std::string> vivos(enCatalogo.begin(), enCatalogo.end());
  std::set<std::string> huerfanos;
  DIR* d = ::opendir(filas.c_str());
  if (!d) return {};
  for (const dirent* e; (e = ::readdir(d)) != nullptr;) {
    const std::string n = e->d_name;
    // A record is NAME.json; its temporaries begin with a dot.
    if (n.empty() || n[0] == '.' || n.size() <= 5 || n.compare(n.size() - 5, 5, ".json") != 0) continue;
    const std::string portada = n.substr(0, n.size() - 5);
    if (vivos.count(portada)) continue;
    Resultado<RegistroFila> r = DeLinea(LeerTexto(filas + "/" + n));
    // A record counts only when it reads well and names the same cover as its own file name.
    if (!r || r->fichero != portada) continue;
    std::vector<std::string> suyos{portada};
    for (const SalidaHecha& s : r->salidas) suyos.push_back(s.fichero);
    for (const std::string& f : suyos) {
      // lstat also finds a link whose target is gone, and a name holding '/' is passed over
      // because it does not lie directly in the output folder.
      struct stat st;
      if (f.find('/') == std::string::npos && ::lstat((salida + "/" + f).c_str(), &st) == 0) huerfanos.insert(f);
    }
  }
  ::closedir(d);
  return {huerfanos.begin(), huerfanos.end()};
}

std::string NotaSalidas(const std::string& salida, size_t apartadas, const std::vector<std::string>& huerfanos) {
  std::string s;
  if (apartadas)
    s += std::to_string(apartadas) +
         (apartadas == 1 ? " fichero hecho con otras entradas, apartado en " : " ficheros hechos con otras entradas, apartados en ") +
         salida + "/" + kCarpetaAnteriores;
  if (!huerfanos.empty()) {
    constexpr size_t kNombrados = 10;
    // The break goes only between the two notes; Resumidor::Texto adds the closing one.
    if (!s.empty()) s += '\n';
    s += std::to_string(huerfanos.size());
    s += huerfanos.size() == 1 ? " fichero de una fila que ya no está en el catálogo: "
                               : " ficheros de filas que ya no están en el catálogo: ";
    for (size_t i = 0; i < huerfanos.size() && i < kNombrados; ++i) s += (i ? ", " : "") + huerfanos[i];
    if (huerfanos.size() > kNombrados) s += " y " + std::to_string(huerfanos.size() - kNombrados) + " más";
  }
  return s;
}
