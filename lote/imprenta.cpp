/*
 * Prepares the runs of brenilla-imprenta for a row and judges how they ended, for three products:
 * the press PDF, the ebook image and the wrap. The names of the products come from the cover's
 * name, and the wrap's options from the row's fields, which can be checked before a child is
 * started. Once a child has ended, FalloDeHecho does the work for all three: it turns the end into
 * a failure text, or checks the file left in the working folder and renames it into place. An
 * empty text means that the product is at its destination.
 */
#include "lote/imprenta.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

#include "base/fallo.h"
#include "base/fichero.h"
#include "imprenta/cubierta.h"
#include "lote/ficheros.h"

namespace {

// The three names under which the results are looked for in the working folder; they must match
// what brenilla-imprenta writes there.
constexpr const char* kPdf = "brenilla.pdf";
constexpr const char* kJpeg = "brenilla-ebook.jpg";
constexpr const char* kCubierta = "brenilla-cubierta.pdf";

// The row's wrap fields, as brenilla-imprenta's options.
struct CampoCubierta {
  // A pointer to member, so that one table serves both ArgumentosCubierta and FalloCubierta, and a
  // field added to it is both checked and passed on.
  std::string Pedido::*campo;
  const char* columna;
  int clave;
};
constexpr CampoCubierta kCamposCubierta[] = {
    {&Pedido::paginas, "paginas", kOpcionPaginas}, {&Pedido::papel, "papel", kOpcionPapel},
    {&Pedido::grosor, "grosor", kOpcionGrosor},    {&Pedido::lomo, "lomo", kOpcionLomo},
    {&Pedido::isbn, "isbn", kOpcionIsbn},
};

// Line ends at the end go first, or a text that ends with one would give an empty last line:
// "a\nb\n" gives "b". A text of line ends alone gives "".
std::string UltimaLinea(std::string t) {
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.find_last_of('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

}  // namespace

std::string NombrePdf(const std::string& portada) {
  // The match is exact and in lower case: "x.png" gives "x.pdf", while "x.PNG" keeps its ending
  // and gives "x.PDF" no more than "x.PNG.pdf".
  const bool png = portada.size() >= 4 && portada.compare(portada.size() - 4, 4, ".png") == 0;
  return (png ? portada.substr(0, portada.size() - 4) : portada) + ".pdf";
}

std::string NombreEbook(const std::string& portada) {
  const std::string pdf = NombrePdf(portada);
  // NombrePdf's result ends in ".pdf" whatever the cover's name, so cutting four characters is in
  // range: "x.png" gives "x-ebook.jpg".
  return pdf.substr(0, pdf.size() - 4) + "-ebook.jpg";
}

std::string NombreCubierta(const std::string& portada) {
  const std::string pdf = NombrePdf(portada);
  return pdf.substr(0, pdf.size() - 4) + "-cubierta.pdf";
}

std::vector<std::string> ArgumentosCubierta(const Pedido& p) {
  std::vector<std::string> a = {"--cubierta"};
  for (const CampoCubierta& c : kCamposCubierta)
    if (!(p.*c.campo).empty()) {
      // Option and value are separate words, and an empty field adds neither: paginas "200" alone
      // gives --cubierta, --paginas, 200.
      a.push_back(std::string("--") + c.columna);
      a.push_back(p.*c.campo);
    }
  return a;
}

std::optional<std::string> FalloCubierta(const Pedido& p) {
  // Asked first so that the message speaks of the row's columns, not of command line options.
  if (p.paginas.empty() && p.lomo.empty())
    return "sin lomo para la cubierta: la fila necesita paginas (con papel o grosor) o lomo";
  // The fields go through the option parser itself: each value by Tomar, which stops at the first
  // one refused, then the combination by Comprobar once all are in.
  OpcionesCubierta o;
  (void)o.Tomar(kOpcionCubierta, "");
  for (const CampoCubierta& c : kCamposCubierta)
    if (!(p.*c.campo).empty())
      if (std::optional<std::string> e = o.Tomar(c.clave, (p.*c.campo).c_str()))
        return "columna " + std::string(c.columna) + ": " + *e;
  if (std::optional<std::string> e = o.Comprobar()) return "cubierta: " + *e;
  return std::nullopt;
}

Lanzamiento LanzamientoImprenta(const std::string& programa, std::vector<std::string> argumentos, const std::string& trabajo,
                                const std::string& entrada) {
  Lanzamiento l;
  l.programa = programa;
  l.argumentos = std::move(argumentos);
  l.carpeta = trabajo;
  l.entrada = entrada;
  // Relative names, which FalloDeHecho later looks for under the working folder; the two must stay
  // in step.
  l.salida = kSalidaImprenta;
  l.errores = kErroresImprenta;
  return l;
}

namespace {

// brenilla-imprenta's end, its file `fichero` in `trabajo` checked whole by
// `entero` and renamed to `destino`.
std::string FalloDeHecho(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                         const std::string& destino, const char* fichero, bool (*entero)(const std::string&)) {
  // The order matters: a program that did not start has no status worth reading, and WEXITSTATUS
  // has a meaning only for a child that was not ended by a signal.
  if (errArranque != 0) return "no se pudo ejecutar " + programa + ": " + RazonSistema(errArranque);
  if (WIFSIGNALED(estado)) return "brenilla-imprenta terminó por la señal " + std::to_string(WTERMSIG(estado));
  const int codigo = WEXITSTATUS(estado);
  if (codigo != 0) {
    const std::string errores = UltimaLinea(LeerTexto(trabajo + "/" + kErroresImprenta));
    // A child that failed without writing an error line is still reported, by its status; an empty
    // text here would be taken for success.
    return errores.empty() ? "brenilla-imprenta terminó con el estado " + std::to_string(codigo) : errores;
  }
  const std::string hecho = trabajo + "/" + fichero;
  // A status of 0 is not enough: the file must also pass its check before it takes the place of
  // what is at `destino`.
  if (!entero(hecho)) return "brenilla-imprenta no dejó un " + std::string(fichero) + " entero";
  // The rename replaces an older file in one step, so a reader finds the old or the new one; it
  // needs both paths on the same file system.
  if (::rename(hecho.c_str(), destino.c_str()) != 0) return FalloSistema("rename", destino, errno).texto;
  return "";
}

}  // namespace

std::string FalloDeImprenta(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                            const std::string& destino) {
  return FalloDeHecho(trabajo, programa, estado, errArranque, destino, kPdf, PdfEntero);
}

std::string FalloDeCubierta(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                            const std::string& destino) {
  return FalloDeHecho(trabajo, programa, estado, errArranque, destino, kCubierta, PdfEntero);
}

std::string FalloDeEbook(const std::string& trabajo, const std::string& programa, int estado, int errArranque,
                         const std::string& destino) {
  return FalloDeHecho(trabajo, programa, estado, errArranque, destino, kJpeg, JpegEntero);
}

bool JpegEntero(const std::string& ruta) {
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat st;
  // O_NONBLOCK above keeps open from waiting on a FIFO, which S_ISREG then refuses. Four bytes are
  // the least that hold both markers without overlap.
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 4) return false;
  unsigned char cabeza[2], cola[2];
  if (::pread(f.fd, cabeza, 2, 0) != 2 || ::pread(f.fd, cola, 2, st.st_size - 2) != 2) return false;
  // Only the two markers are compared; nothing between them is decoded.
  return cabeza[0] == 0xFF && cabeza[1] == 0xD8 && cola[0] == 0xFF && cola[1] == 0xD9;
}

bool PdfEntero(const std::string& ruta) {
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 16) return false;
  // Eight bytes of tail hold the five of "%%EOF" and up to three of line end. The minimum size of
  // 16 keeps `desde` from going negative and the tail clear of the head.
  char cabeza[5], cola[8];
  const off_t desde = st.st_size - static_cast<off_t>(sizeof cola);
  if (::pread(f.fd, cabeza, sizeof cabeza, 0) != static_cast<ssize_t>(sizeof cabeza) ||
      ::pread(f.fd, cola, sizeof cola, desde) != static_cast<ssize_t>(sizeof cola))
    return false;
  std::string fin(cola, sizeof cola);
  while (!fin.empty() && (fin.back() == '\n' || fin.back() == '\r')) fin.pop_back();
  // After the line ends are dropped, a tail of "\n%%EOF\r\n" is "\n%%EOF", whose last five
  // characters match; the length is tested first so that the subtraction cannot wrap.
  return std::string(cabeza, sizeof cabeza) == "%PDF-" && fin.size() >= 5 && fin.compare(fin.size() - 5, 5, "%%EOF") == 0;
}
