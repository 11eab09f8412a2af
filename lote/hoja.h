// Contact sheets: every cover of a run as a thumbnail with its row and name
// under it, under a title (the sheet's name: "CLASICOS" for clasicos.png;
// "HOJA K DE N" at the right) and a legend.
// A tile's frame is red when the review found an error, amber for a warning
// the user can act on in the cover (a text cut, texts that collide, a text
// that cannot be read, the picture cut: see kEnmarcan in hoja.cpp), none
// otherwise (other warnings and notes never frame); a failed row is a pink
// tile marked "FALLIDA", a row not yet made a grey one marked "SIN HACER".
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/fallo.h"
#include "lote/registro.h"

// What the end of a run keeps of a row's record once it is over, for the
// summary and the sheets: its findings reduced to the warning kinds the
// summary counts and the frame its tile gets.
struct HechosFila {
  int fila = 0;
  std::string fichero, estado, fallo, huella;
  // For a cover made or skipped, each kind of warning or error the review
  // found, once, with the phrase of its first finding, in the order found.
  std::vector<std::pair<std::string, std::string>> avisos;
  int marco = 0;  // the worst finding that frames its tile: MarcoDeHoja
  // For resumen.csv: the catalogue's title, and the row's worst finding
  // (PeorHallazgo) with its message.
  std::string titulo, peor, mensaje;
};

HechosFila HechosDe(const RegistroFila& r);

// Thumbnails are the cover shrunk 16 times (155 × 219 for a cover), 10 a row
// and 8 rows a sheet, in row order. A cover's thumbnail is read from
// CARPETA/.lote/miniaturas/NAME (portada/miniatura.h) when the row's child
// left one for the very file that is there, else from the cover itself.
inline constexpr int kReduccionHoja = 16;
inline constexpr int kColumnasHoja = 10;
inline constexpr int kFilasHoja = 8;

// Writes the sheets for `registros` (covers read from `carpeta`): one sheet
// at `ruta`, or, when there are more than fit on one, `ruta` with "-1",
// "-2", ... before its extension. `hilos` threads read the covers. A sheet
// whose tiles are those it had when last written (their digests are kept in
// CARPETA/.lote/hojas) and that is still a whole PNG is left as it is. Gives
// the sheets' paths; the writer's failure otherwise.
Resultado<std::vector<std::string>> HacerHojas(const std::vector<RegistroFila>& registros,
                                               const std::string& carpeta, const std::string& ruta, int hilos);

// The thumbnail a row's child left in `trabajo` (kMiniaturaPortada), moved
// to where the sheets read it for the cover `fichero` of `salida`, never
// through a link; with none there, the one an earlier run left for that
// cover is removed. Nothing else when it cannot be: the sheet then decodes
// the cover.
void GuardarMiniatura(const std::string& trabajo, const std::string& salida, const std::string& fichero);

// The same, the rows given one at a time in row order: each sheet is drawn
// once its rows are all given, so that no more than a sheet's rows are held.
class Hojas {
 public:
  // For `filas` rows.
  Hojas(std::string carpeta, const std::string& ruta, int hilos, size_t filas);
  // The next row; a failure is the writer's, and no sheet more is drawn.
  Resultado<void> Anotar(HechosFila h);
  // The sheets still to draw drawn, their digests kept; their paths.
  Resultado<std::vector<std::string>> Terminar();

 private:
  Resultado<void> Dibujar();

  std::string carpeta_;
  int hilos_;
  std::vector<std::string> rutas_;
  std::string fichero_;
  bool guardar_;
  std::string titulo_;
  std::map<std::string, std::string> antes_;
  std::vector<HechosFila> enHoja_;
  std::vector<std::string> propias_;  // the sheets drawn or kept, as antes_ names them
  size_t hecha_ = 0;  // sheets done
};

// The worst finding of a review that frames a tile, as HechosFila::marco
// keeps it.
int MarcoDeHoja(const nlohmann::ordered_json& revision);

// Whether the row's tile is on the sheets of --hoja-avisos: a failed row,
// or a cover whose tile is framed.
bool EnHojaDeAvisos(const HechosFila& h);

// The paths HacerHojas writes for `n` rows.
std::vector<std::string> RutasHojas(const std::string& ruta, size_t n);
