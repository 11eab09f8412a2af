// brenilla-imprenta: the cover as a press-ready PDF, "brenilla.pdf".
//
// Run in the working folder like brenilla, with the same five answers on
// standard input: the same questions, fonts and picture, the same failures;
// the page 3 mm larger on every side for the bleed, written as one raster
// image in a PDF with trim and bleed boxes, in sRGB or converted to a
// printer's CMYK profile.
#include <csignal>
#include <ctime>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "base/fichero.h"
#include "base/linea_ordenes.h"
#include "imprenta/color.h"
#include "imprenta/cubierta.h"
#include "imprenta/ebook.h"
#include "imprenta/geometria.h"
#include "imprenta/opciones_pdf.h"
#include "imprenta/pdf.h"
#include "imprenta/sangrado.h"
#include "lienzo/cargar_imagen.h"
#include "portada/contrato.h"
#include "portada/portada.h"

namespace {

constexpr const char* kFicheroPdf = "brenilla.pdf";
constexpr std::string_view kLineaFinalPdf = "Se ha generado 'brenilla.pdf";

constexpr const char* kUso =
    "uso: brenilla-imprenta [--perfil FICHERO.icc [--intento INTENTO]] [--marcas] < respuestas.txt\n";
constexpr const char* kUsoCubierta =
    "uso: brenilla-imprenta --cubierta (--paginas N (--papel PAPEL | --grosor MICRAS) | --lomo MM) [--isbn ISBN]\n"
    "                       [--lomo-ascendente] [--perfil ...] [--marcas] < respuestas.txt\n";
constexpr const char* kUsoEbook = "uso: brenilla-imprenta --ebook[=ANCHO] < respuestas.txt\n";

constexpr const char* kAyuda =
    "uso: brenilla-imprenta [--perfil FICHERO.icc [--intento INTENTO]] [--marcas] < respuestas.txt\n"
    "     brenilla-imprenta --cubierta (--paginas N (--papel PAPEL | --grosor MICRAS) | --lomo MM) [--isbn ISBN]\n"
    "                       [--lomo-ascendente] [--perfil ...] [--marcas] < respuestas.txt\n"
    "     brenilla-imprenta --ebook[=ANCHO] < respuestas.txt\n"
    "\n"
    "Hace la portada que haría brenilla con las cinco respuestas de la entrada estándar (título,\n"
    "subtítulo, autor, editorial, color) como un PDF para la imprenta, brenilla.pdf: A4 con 3 mm\n"
    "de sangrado por cada lado, la página como una imagen a 300 ppp.\n"
    "\n"
    "  --perfil FICHERO   convierte la página al perfil CMYK de salida de la imprenta (PDF/X-4);\n"
    "                     sin él, la página va en RGB con el perfil sRGB\n"
    "  --intento INTENTO  perceptual, relativo (el de omisión, con compensación del punto negro),\n"
    "                     saturacion o absoluto\n"
    "  --marcas           marcas de corte fuera del sangrado (y de plegado en la cubierta)\n"
    "  --color #RRGGBB    la banda y las barras de ese color, sea cual sea la quinta respuesta\n"
    "  --encaje MODO      la imagen, derecha según su etiqueta Exif, escalada a su espacio (hasta donde\n"
    "                     empiezan la editorial y el autor): cubrir lo llena y recorta lo que sobra,\n"
    "                     contener la muestra entera sobre blanco; el sangrado sigue con la imagen\n"
    "  --ajustar          la editorial y el autor que no caben en su sitio, el título que sale de la banda\n"
    "                     y el subtítulo que baja a ella, más pequeños (hasta el 60 %); el texto que se\n"
    "                     lee mal sobre lo que tiene debajo, en negro o blanco opaco\n"
    "\n"
    "  --cubierta         en su lugar, la cubierta entera para la imprenta, brenilla-cubierta.pdf:\n"
    "                     contracubierta | lomo | portada, con el texto de contracubierta.txt\n"
    "                     (UTF-8; párrafos separados por una línea en blanco; puede estar vacío)\n"
    "  --paginas N        las páginas del libro (de 1 a 2000), con el papel o el grosor:\n"
    "  --papel PAPEL      blanco (0,0572 mm la página) o crema (0,0635 mm)\n"
    "  --grosor MICRAS    el grosor de una hoja (dos páginas)\n"
    "  --lomo MM          el ancho del lomo que da la imprenta (manda sobre el calculado)\n"
    "  --isbn ISBN        el código de barras (ISBN-13, o ISBN-10, que se pasa a 13); sin él,\n"
    "                     el recuadro del código queda en blanco\n"
    "  --lomo-ascendente  el texto del lomo de abajo arriba (sin ella, de arriba abajo)\n"
    "\n"
    "  --ebook[=ANCHO]    en su lugar, la portada para las tiendas de libros electrónicos,\n"
    "                     brenilla-ebook.jpg: ANCHO píxeles de ancho (de 600 a 2480; 1600 sin él)\n"
    "                     en la proporción de la página (1600 × 2263), JPEG RGB con el perfil sRGB;\n"
    "                     ni con --cubierta ni con las opciones del PDF\n"
    "\n"
    "  --help             esta ayuda\n"
    "  --version          la versión\n"
    "\n"
    "Estado: 0 hecho, 1 una imagen, una fuente, el perfil o el PDF no se pudo leer o escribir (o, para\n"
    "la cubierta, el ISBN, las páginas o contracubierta.txt no valen),\n"
    "64 mal uso. Más en brenilla-imprenta(1).\n";

enum Clave : int { kPerfil, kIntento, kMarcas, kColor, kAjustar, kEncaje, kEbook };

constexpr Opcion kOpciones[] = {
    {"perfil", true, kPerfil},
    {"intento", true, kIntento},
    {"marcas", false, kMarcas},
    {"color", true, kColor},
    {"ajustar", false, kAjustar},
    {"encaje", true, kEncaje},
    {"cubierta", false, kOpcionCubierta},
    {"paginas", true, kOpcionPaginas},
    {"papel", true, kOpcionPapel},
    {"grosor", true, kOpcionGrosor},
    {"lomo", true, kOpcionLomo},
    {"isbn", true, kOpcionIsbn},
    {"lomo-ascendente", false, kOpcionLomoAscendente},
    {"ebook", true, kEbook, '\0', true},
    {"help", false, kOpcionAyuda},
    {"version", false, kOpcionVersion},
};

constexpr Programa kImprenta{"brenilla-imprenta", kUso, kOpciones, 0, kEstadoFallo};
// The same program, for a bad use of the wrap's options: the wrap's usage.
constexpr Programa kImprentaCubierta{"brenilla-imprenta", kUsoCubierta, kOpciones, 0, kEstadoFallo};
// And for a bad use of --ebook: its usage.
constexpr Programa kImprentaEbook{"brenilla-imprenta", kUsoEbook, kOpciones, 0, kEstadoFallo};

struct Opciones {
  OpcionesPdf pdf;
  OpcionesCubierta cubierta;
  OpcionesPortada portada;  // --color, --ajustar, --encaje
  bool usoCubierta = false;  // the bad use said is the wrap's
  std::optional<int> ebook;  // --ebook: the image's width
  bool usoEbook = false;     // the bad use said is --ebook's
};

// The options, or the help, the version or a bad use asked for.
LineaLeida<Opciones> LeerOpciones(int argc, char** argv) {
  LineaLeida<Opciones> l = LeerOrdenes<Opciones>(
      kImprenta, argc, argv, [](int clave, const std::string& valor, Opciones& op) -> std::optional<std::string> {
        if (clave >= kOpcionCubierta) {
          std::optional<std::string> e = op.cubierta.Tomar(clave, valor.c_str());
          if (e) op.usoCubierta = true;
          return e;
        }
        if (clave == kEbook) {
          Resultado<int> ancho = valor.empty() ? Resultado<int>(kAnchoEbook) : LeerAnchoEbook(valor);
          if (!ancho) {
            op.usoEbook = true;
            return ancho.fallo().texto;
          }
          op.ebook = *ancho;
          return std::nullopt;
        }
        const std::string_view nombre = NombreDeOpcion(kOpciones, clave);
        std::optional<std::string> fallo;
        if (TomarOpcionPortada(nombre, valor, op.portada, fallo)) return fallo;
        if (std::optional<Fallo> f = TomarOpcionPdf(nombre, valor, op.pdf)) return f->texto;
        return std::nullopt;
      });
  if (!l.fallo)
    if (std::optional<Fallo> f = ComprobarOpcionesPdf(l.opciones.pdf)) l.fallo = std::move(*f);
  if (!l.fallo)
    if (std::optional<std::string> e = l.opciones.cubierta.Comprobar()) {
      l.fallo = Fallo{std::move(*e)};
      l.opciones.usoCubierta = true;
    }
  // The ebook's image is a run of its own: no wrap, no PDF to say anything of.
  if (!l.fallo && l.opciones.ebook) {
    if (l.opciones.cubierta.activa)
      l.fallo = Fallo{"--ebook y --cubierta no van juntas: una cosa cada vez"};
    else if (const std::optional<std::string_view> dada = PrimeraOpcionPdf(l.opciones.pdf))
      l.fallo = Fallo{std::string(*dada) + " es para el PDF: no va con --ebook"};
    if (l.fallo) l.opciones.usoEbook = true;
  }
  return l;
}

// The dialogue and the press page as brenilla's run makes them, with the
// cover's own options, then `guardar` (the file made of the page, once its
// picture is drawn or while it is); `linea` said when all went.
int PintarYGuardar(const Opciones& op, std::string_view linea,
                   const std::function<Resultado<void>(Composicion&, const Respuestas&, ImagenEnCurso&)>& guardar) {
  Composicion c;
  AplicarOpciones(op.portada, c);
  Resultado<Respuestas> dialogo = Dialogar(c, anchoRaster, altoRaster);
  if (!dialogo) {
    EscribirLinea(STDERR_FILENO, dialogo.fallo().texto);
    return kEstadoFallo;
  }
  ImagenEnCurso imagen;
  Resultado<bool> pintada = PintarPaginaImprenta(c, *dialogo, imagen);
  if (pintada && *pintada)
    if (Resultado<void> g = guardar(c, *dialogo, imagen); !g) pintada = g.fallo();
  if (!pintada) {
    EscribirLinea(STDERR_FILENO, pintada.fallo().texto);
    return kEstadoFallo;
  }
  // No picture to draw: the reason is on standard output, as brenilla says
  // it, and no file is made.
  if (!*pintada) return kEstadoFallo;
  EscribirLinea(STDOUT_FILENO, linea);
  return kEstadoHecha;
}

// The dialogue, the page and the file, as brenilla's run.
int Correr(const Opciones& op) {
  // The profile first: a wrong one stops the run before any question.
  std::optional<ConversionCmyk> cmyk;
  if (op.pdf.perfil) {
    Resultado<PerfilCmyk> p = LeerPerfilCmyk(*op.pdf.perfil);
    if (!p) {
      EscribirLinea(STDERR_FILENO, p.fallo().texto);
      return kEstadoFallo;
    }
    cmyk.emplace(std::move(*p), op.pdf.intento.value_or(Intento::relativo));
  }
  if (op.cubierta.activa) return CorrerCubierta(op.cubierta, cmyk ? &*cmyk : nullptr, op.pdf.marcas, op.portada);
  // The ebook's image: the page's trim (the cover) resampled and written.
  if (op.ebook)
    return PintarYGuardar(op, std::string("Se ha generado '") + kFicheroEbook,
                          [&](Composicion& c, const Respuestas&, ImagenEnCurso& imagen) -> Resultado<void> {
                            if (Resultado<void> visto = imagen.Esperar(); !visto) return visto;
                            return GuardarEbook(kFicheroEbook, c.pagina, sangradoPx, sangradoPx, *op.ebook);
                          });
  return PintarYGuardar(op, kLineaFinalPdf, [&](Composicion& c, const Respuestas& r, ImagenEnCurso& imagen) {
    const DocumentoPdf doc{r.titulo, cmyk ? &*cmyk : nullptr, op.pdf.marcas, std::time(nullptr)};
    return GuardarPdf(kFicheroPdf, c.pagina, doc, 0, [&] { return imagen.Esperar(); }, c.carpeta);
  });
}

}  // namespace

int main(int argc, char** argv) {
  // As brenilla: messages whose reader has gone must not end the run, and a
  // file-size limit is a failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const LineaLeida<Opciones> op = LeerOpciones(argc, argv);
  const Programa& programa = op.opciones.usoEbook ? kImprentaEbook : op.opciones.usoCubierta ? kImprentaCubierta : kImprenta;
  if (std::optional<int> fin = Atender(programa, op,
                                       [] { return std::string(kAyuda); }))
    return *fin;
  try {
    return Correr(op.opciones);
  } catch (const std::bad_alloc&) {
    // Whatever step it was, the PDF is not made, and the older one stays.
    EscribirEntero(STDERR_FILENO, "write brenilla.pdf: cannot allocate memory\n");
    return kEstadoFallo;
  }
}
