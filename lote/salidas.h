// The files a row has in the output folder: its cover NAME.png and the
// companions beside it (NAME.pdf, ...); names compared as the files they
// make; companions that no longer go with their cover moved aside; files of
// rows no longer in the catalogue told.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"
#include "lote/catalogo.h"
#include "lote/fila.h"
#include "lote/huella.h"
#include "lote/registro.h"

// One kind of file a row has beside its cover "NAME.png": "NAME" + sufijo.
struct Companera {
  std::string_view sufijo;
  std::string_view que;  // what it is, in messages: "el PDF"
  // Its digest when made from inputs of digest `base` with `opciones`; null
  // for a kind no run makes yet (its name is still the row's).
  std::string (*huella)(const std::string& base, const std::string& opciones);
};

// Every companion a cover has, in one place: the press PDF, the wrap's PDF
// and the ebook's picture.
inline constexpr std::array<Companera, 3> kCompaneras = {{
    {".pdf", "el PDF", HuellaConImprenta},
    {"-cubierta.pdf", "la cubierta", HuellaConCubierta},
    {"-ebook.jpg", "la imagen para libro electrónico", HuellaConEbook},
}};
// What the cover itself is, in messages.
inline constexpr std::string_view kQuePortada = "la portada";

// The companion `c` of the cover `portada` ("libro.png" -> "libro.pdf").
std::string NombreCompanera(const std::string& portada, const Companera& c);

// A file name as shops and desktops compare them: letter case folded
// (Unicode full case folding) and in normalisation form C. Bytes that are
// not UTF-8 stay as they are.
std::string Plegado(std::string_view nombre);

// The rows whose files (cover and companions, default names included) are
// the same once folded, across the whole catalogue; one text for each set of
// rows that share one: "salida repetida: la portada de la fila 2
// (Libro.png), la portada de la fila 5 (libro.png)". Rows that fail alone
// (a wrong number of fields, a `salida` that is no valid name) make no file
// and are left out. Empty when every name is given once.
std::vector<std::string> SalidasRepetidas(const Catalogo& cat, const PreparadorFilas& nombres);

// Where companions that no longer go with their cover are moved, inside the
// output folder.
inline constexpr const char* kCarpetaAnteriores = ".lote/anteriores";

// What RepasarCompaneras did.
struct Repaso {
  std::vector<SalidaHecha> siguen;  // the companions kept, as recorded
  size_t apartadas = 0;             // moved to SALIDA/.lote/anteriores
  std::optional<Fallo> fallo;       // one could not be moved: "rename RUTA: reason"
};

// Once the cover `portada` has been made in `salida` from inputs of digest
// `base`: each companion there that this run did not make (`hechas`, their
// names) is kept when the row's earlier record (`previas`) gives it the
// digest it would have now: with the options this run asks for it
// (`pedidas`, by name), or, for one not asked for, those it was made with.
// Any other (another digest, no entry in the record, as a record of an
// earlier version has none) is moved to SALIDA/.lote/anteriores/, replacing
// the one moved there before under its name. Folders, missing files and the
// kinds no run makes yet are left alone.
Repaso RepasarCompaneras(const std::string& salida, const std::string& portada, const std::string& base,
                         const std::vector<SalidaHecha>& previas, const std::vector<std::string>& hechas,
                         const std::map<std::string, std::string>& pedidas);

// The files the records in `filas` (SALIDA/.lote/filas) hold, there in
// `salida`, of rows whose cover name is not in `enCatalogo` (sorted): their
// names, sorted.
std::vector<std::string> FicherosHuerfanos(const std::string& salida, const std::string& filas,
                                           const std::vector<std::string>& enCatalogo);

// The summary's lines for these counts ("" for none): "N ficheros hechos con
// otras entradas, apartados en SALIDA/.lote/anteriores" and "N ficheros de
// filas que ya no están en el catálogo: A, B, ..." (ten named at most).
std::string NotaSalidas(const std::string& salida, size_t apartadas, const std::vector<std::string>& huerfanos);
