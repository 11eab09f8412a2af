// brenilla-imprenta: the cover as a press-ready PDF, "brenilla.pdf".
//
// Run in the working folder like brenilla, with the same five answers on
// standard input: the same questions, fonts and picture, the same failures;
// the page 3 mm larger on every side for the bleed, written as one raster
// image in a PDF with trim and bleed boxes, in sRGB or converted to a
// printer's CMYK profile.
#include <csignal>
#include <ctime>
#include <getopt.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <variant>

#include "base/fichero.h"
#include "imprenta/color.h"
#include "imprenta/geometria.h"
#include "imprenta/pdf.h"
#include "imprenta/sangrado.h"
#include "lienzo/cargar_imagen.h"
#include "portada/contrato.h"
#include "portada/portada.h"

namespace {

constexpr const char* kFicheroPdf = "brenilla.pdf";
constexpr std::string_view kLineaFinalPdf = "Se ha generado 'brenilla.pdf";
constexpr int kEstadoMalUso = 64;

constexpr const char* kUso =
    "uso: brenilla-imprenta [--perfil FICHERO.icc [--intento INTENTO]] [--marcas] < respuestas.txt\n";

constexpr const char* kAyuda =
    "uso: brenilla-imprenta [--perfil FICHERO.icc [--intento INTENTO]] [--marcas] < respuestas.txt\n"
    "\n"
    "Hace la portada que haría brenilla con las cinco respuestas de la entrada estándar (título,\n"
    "subtítulo, autor, editorial, color) como un PDF para la imprenta, brenilla.pdf: A4 con 3 mm\n"
    "de sangrado por cada lado, la página como una imagen a 300 ppp.\n"
    "\n"
    "  --perfil FICHERO   convierte la página al perfil CMYK de salida de la imprenta (PDF/X-4);\n"
    "                     sin él, la página va en RGB con el perfil sRGB\n"
    "  --intento INTENTO  perceptual, relativo (el de omisión, con compensación del punto negro),\n"
    "                     saturacion o absoluto\n"
    "  --marcas           marcas de corte fuera del sangrado\n"
    "  --encaje MODO      la imagen, derecha según su etiqueta Exif, escalada a su espacio (hasta donde\n"
    "                     empiezan la editorial y el autor): cubrir lo llena y recorta lo que sobra,\n"
    "                     contener la muestra entera sobre blanco; el sangrado sigue con la imagen\n"
    "  --help             esta ayuda\n"
    "  --version          la versión\n"
    "\n"
    "Estado: 0 hecho, 1 una imagen, una fuente, el perfil o el PDF no se pudo leer o escribir,\n"
    "64 mal uso. Más en brenilla-imprenta(1).\n";

void Decir(int fd, std::string_view texto) {
  std::string linea;
  linea.reserve(texto.size() + 1);
  linea.append(texto).push_back('\n');
  EscribirEntero(fd, linea);
}

int MalUso(const std::string& que) {
  EscribirEntero(STDERR_FILENO, "brenilla-imprenta: " + que + "\n" + kUso);
  return kEstadoMalUso;
}

struct Opciones {
  std::optional<std::string> perfil;
  std::optional<Intento> intento;
  bool marcas = false;
  ModoEncaje encaje = ModoEncaje::no;
};

// The options; a status to end with at once (help, version, bad usage).
std::variant<Opciones, int> LeerOpciones(int argc, char** argv) {
  static const option largas[] = {
      {"perfil", required_argument, nullptr, 'p'}, {"intento", required_argument, nullptr, 'i'},
      {"marcas", no_argument, nullptr, 'm'},       {"encaje", required_argument, nullptr, 'e'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
  };
  Opciones op;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, ":p:i:me:hV", largas, nullptr)) != -1;) {
    switch (c) {
      case 'p': op.perfil = optarg; break;
      case 'i':
        op.intento = IntentoDeNombre(optarg);
        if (!op.intento) return MalUso(std::string("intento desconocido: ") + optarg);
        break;
      case 'm': op.marcas = true; break;
      case 'e': {
        const std::optional<ModoEncaje> m = EncajeDeNombre(optarg);
        if (!m) return MalUso(std::string("encaje desconocido: ") + optarg + " (cubrir o contener)");
        op.encaje = *m;
        break;
      }
      case 'h': EscribirEntero(STDOUT_FILENO, kAyuda); return 0;
      case 'V': EscribirEntero(STDOUT_FILENO, std::string("brenilla-imprenta ") + BRENILLA_VERSION + "\n"); return 0;
      case ':': return MalUso(std::string("a ") + argv[optind - 1] + " le falta su valor");
      default: return MalUso(std::string("opción desconocida: ") + argv[optind - 1]);
    }
  }
  if (optind < argc) return MalUso(std::string("sobra un argumento: ") + argv[optind]);
  if (op.intento && !op.perfil) return MalUso("--intento es para la conversión a CMYK: hace falta --perfil");
  return op;
}

// The dialogue, the page and the file, as brenilla's run.
int Correr(const Opciones& op) {
  // The profile first: a wrong one stops the run before any question.
  std::optional<ConversionCmyk> cmyk;
  if (op.perfil) {
    Resultado<PerfilCmyk> p = LeerPerfilCmyk(*op.perfil);
    if (!p) {
      Decir(STDERR_FILENO, p.fallo().texto);
      return kEstadoFallo;
    }
    cmyk.emplace(std::move(*p), op.intento.value_or(Intento::relativo));
  }
  Composicion c;
  c.encaje = op.encaje;
  Resultado<Respuestas> dialogo = Dialogar(c, anchoRaster, altoRaster);
  if (!dialogo) {
    Decir(STDERR_FILENO, dialogo.fallo().texto);
    return kEstadoFallo;
  }
  const Respuestas& r = *dialogo;

  ImagenEnCurso imagen;
  Resultado<bool> pintada = PintarPaginaImprenta(c, r, imagen);
  if (pintada && *pintada) {
    const DocumentoPdf doc{r.titulo, cmyk ? &*cmyk : nullptr, op.marcas, std::time(nullptr)};
    if (Resultado<void> g = GuardarPdf(kFicheroPdf, c.pagina, doc, 0, [&] { return imagen.Esperar(); }); !g)
      pintada = g.fallo();
  }
  if (!pintada) {
    Decir(STDERR_FILENO, pintada.fallo().texto);
    return kEstadoFallo;
  }
  // No picture to draw: the reason is on standard output, as brenilla says
  // it, and no PDF is made.
  if (!*pintada) return kEstadoFallo;
  Decir(STDOUT_FILENO, kLineaFinalPdf);
  return kEstadoHecha;
}

}  // namespace

int main(int argc, char** argv) {
  // As brenilla: messages whose reader has gone must not end the run, and a
  // file-size limit is a failed write.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::variant<Opciones, int> op = LeerOpciones(argc, argv);
  if (const int* estado = std::get_if<int>(&op)) return *estado;
  try {
    return Correr(std::get<Opciones>(op));
  } catch (const std::bad_alloc&) {
    // Whatever step it was, the PDF is not made, and the older one stays.
    EscribirEntero(STDERR_FILENO, "write brenilla.pdf: cannot allocate memory\n");
    return kEstadoFallo;
  }
}
