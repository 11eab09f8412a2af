// The press PDF beside each cover (--imprenta): brenilla-imprenta run in the
// row's working folder once brenilla has made the cover, with the same
// answers, and its brenilla.pdf moved beside NAME.png as NAME.pdf.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lote/catalogo.h"
#include "lote/hijos.h"

// The working folder's files for brenilla-imprenta's streams.
inline constexpr const char* kSalidaImprenta = "imprenta.txt";
inline constexpr const char* kErroresImprenta = "imprenta.err";

// The PDF's name beside the cover "NAME.png": "NAME.pdf".
std::string NombrePdf(const std::string& portada);
// The ebook's image beside it: "NAME-ebook.jpg".
std::string NombreEbook(const std::string& portada);
// The wrap beside it: "NAME-cubierta.pdf".
std::string NombreCubierta(const std::string& portada);

// The wrap's back text in the row's working folder (--cubierta).
inline constexpr const char* kContracubiertaEnTrabajo = "contracubierta.txt";

// brenilla-imprenta's words for the row's wrap: --cubierta and the row's
// paginas, papel, grosor, lomo and isbn as its options of those names.
std::vector<std::string> ArgumentosCubierta(const Pedido& p);
// Why the row's fields make no wrap, before any child is run: no spine
// ("sin lomo para la cubierta: la fila necesita paginas (con papel o
// grosor) o lomo"), a field brenilla-imprenta would refuse ("columna
// paginas: --paginas: «x» no es un número de páginas"), or a combination it
// would ("cubierta: --paginas necesita --papel blanco|crema o --grosor
// MICRAS").
std::optional<std::string> FalloCubierta(const Pedido& p);

// The run of `programa` in `trabajo` (answers from `entrada`), with the
// PDF's options' words (ArgumentosPdf).
Lanzamiento LanzamientoImprenta(const std::string& programa, std::vector<std::string> argumentos, const std::string& trabajo,
                                const std::string& entrada);

// What brenilla-imprenta's end means for the row: its failure's text (the
// last line it wrote on standard error, as it wrote it), or "" when the PDF
// was made, which is then renamed to `destino`.
std::string FalloDeImprenta(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                            const std::string& destino);

// The same for the ebook's image (--ebook): brenilla-ebook.jpg, whole
// (JpegEntero), renamed to `destino`.
std::string FalloDeEbook(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                         const std::string& destino);

// The same for the wrap (--cubierta): brenilla-cubierta.pdf, whole.
std::string FalloDeCubierta(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                            const std::string& destino);

// Whether the file at `ruta` is a whole JPEG: a regular file that starts
// with a start-of-image marker and ends with an end-of-image one.
bool JpegEntero(const std::string& ruta);

// Whether the file at `ruta` is a whole PDF: a regular file that starts with
// "%PDF-" and ends with "%%EOF" (and a line end, perhaps).
bool PdfEntero(const std::string& ruta);
