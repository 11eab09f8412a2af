// The files a run reads or owns, which a contact sheet must never replace:
// every row's cover and companions, the results and the parts' results, the
// tool's own folder SALIDA/.lote, the catalogue, the rows' pictures (and
// their folders' entries) and fonts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fallo.h"

class Protegidos {
 public:
  // The output folder's own: SALIDA/lote.jsonl, SALIDA/lote.parte-K-de-N.jsonl,
  // SALIDA/resumen.csv and all of SALIDA/.lote.
  explicit Protegidos(std::string salida);

  // The cover `portada` of row `fila` in the output folder, and its companions.
  void Portada(const std::string& portada, int fila);
  // A file the run reads: `que` says what it is ("el catálogo").
  void Fichero(const std::string& ruta, std::string que);
  // A picture folder: every entry, and any name in it.
  void Carpeta(const std::string& ruta, std::string que);

  // Set when the sheet at `hoja` would replace one of them: the same file
  // (device and inode, links followed) where both exist, otherwise the same
  // path, or in the output folder the same name once folded (Plegado):
  // "--hoja: RUTA es el nombre de la portada de la fila 3", "... es el
  // catálogo", "... es el PDF de la fila 2 (salida/uno.pdf)" for another
  // name of that file, "... está en SALIDA/.lote, la carpeta propia de
  // brenilla-lote", "... está en la carpeta de imágenes de la fila 4".
  // The files that exist are looked at once, by the first sheet path that
  // exists.
  // `opcion` names the option in the message ("--hoja-avisos"; "" for --hoja).
  std::optional<Fallo> Hoja(const std::string& hoja, std::string_view opcion = "");

 private:
  struct Protegido {
    std::string ruta;  // as given
    std::string que;
    bool carpeta = false;
  };
  void Inodos();

  std::string salida_;
  std::vector<Protegido> ficheros_;  // each path once, as first given
  std::set<std::string> vistos_;
  std::vector<std::pair<std::string, std::string>> nombres_;  // name in SALIDA, what it is
  std::map<std::string, size_t> plegados_;                    // folded name -> its first in nombres_
  // (device, inode) of each that exists -> what it is, and its path.
  std::optional<std::map<std::pair<uint64_t, uint64_t>, std::pair<std::string, std::string>>> inodos_;
};

inline constexpr const char* kOpcionHojaAvisos = "--hoja-avisos";

// The sheets of --hoja (`hoja`) and of --hoja-avisos (`hojaAvisos`; either
// may be "") for a run of `filas` rows checked against `protegidos`, and
// against each other: the first path refused, or nothing. A sheet of
// --hoja-avisos may take its own name or any number up to those of `filas`
// rows: every one of those paths is checked.
std::optional<Fallo> HojasAparte(Protegidos& protegidos, const std::string& hoja, const std::string& hojaAvisos,
                                 size_t filas);
