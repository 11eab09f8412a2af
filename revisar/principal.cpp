// brenilla-revisar: tells, before the cover is made, what brenilla would make
// of these answers in this working folder.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <getopt.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "base/fichero.h"
#include "base/lineas.h"
#include "imprenta/color.h"
#include "portada/contrato.h"
#include "portada/miniatura.h"
#include "portada/portada.h"
#include "portada/programa.h"
#include "revisar/destino.h"
#include "revisar/pintura.h"
#include "revisar/revision.h"
#include "revisar/vista.h"

namespace {

constexpr const char* kPrograma = "brenilla-revisar";

std::string Uso() {
  return std::string("uso: ") + kPrograma +
         " [--json] [--vista FICHERO.png] [--imprenta] [--perfil IMPRENTA.icc] [CARPETA] < respuestas.txt\n";
}

std::string Ayuda() {
  return Uso() +
         "\n"
         "Revisa la portada que brenilla haría en CARPETA (la carpeta actual si no se da) con las\n"
         "cinco respuestas de la entrada estándar (título, subtítulo, autor, editorial, color),\n"
         "sin escribir " + kFicheroPortada + ": lo que se corta, se tapa, falta o se lee mal.\n"
         "\n"
         "  --json             los hallazgos como una lista JSON en lugar de texto\n"
         "  --vista FICHERO    escribe la portada reducida a " + std::to_string(vistaAncho) + " × " +
         std::to_string(vistaAlto) + " con los hallazgos encima\n"
         "  --imprenta         revisa también para el PDF de brenilla-imprenta: la imagen puede llenar el\n"
         "                     sangrado de 3 mm, que no cuenta como cortado\n"
         "  --perfil FICHERO   mide los colores contra el perfil CMYK de salida de la imprenta (lleva --imprenta)\n"
         "  --encaje MODO      revisa la portada con la imagen derecha y escalada a su espacio, como la\n"
         "                     hacen --con-portada y brenilla-imprenta --encaje: cubrir o contener\n"
         "  --con-portada      revisa y luego hace la portada como brenilla, en un solo proceso (la fila de\n"
         "                     brenilla-lote: la revisión va a " + kSalidaRevision + ", " + kErroresRevision + " y " +
         kEstadoRevision + ")\n"
         "  --help             esta ayuda\n"
         "  --version          la versión\n"
         "\n"
         "Estado: " + std::to_string(kRevisionNotas) + " solo notas, " + std::to_string(kRevisionAvisos) +
         " avisos, " + std::to_string(kRevisionSinPortada) + " la portada no se haría, " +
         std::to_string(kRevisionMalUso) + " mal uso,\n" + std::to_string(kRevisionVistaFalla) +
         " la vista no se pudo escribir. Más en brenilla-revisar(1).\n";
}

void Escribir(int fd, const std::string& s) { EscribirEntero(fd, s); }

// Every message of the program, on standard error, named once; bad usage
// adds the usage line.
int Falla(EstadoRevision estado, const std::string& que) {
  Escribir(STDERR_FILENO, std::string(kPrograma) + ": " + que + "\n" + (estado == kRevisionMalUso ? Uso() : ""));
  return estado;
}

// The word of the option getopt_long has just given: the one before its
// separate argument, if it took one.
std::string PalabraDeOpcion(char** argv) {
  const bool separado = ::optarg && ::optind >= 2 && ::optarg == argv[::optind - 1];
  return argv[::optind - (separado ? 2 : 1)];
}

// "--vista" or "--vista=F" for "vista", not "--vis".
bool NombreEntero(const std::string& palabra, const char* nombre) {
  const std::string n = std::string("--") + nombre;
  return palabra.compare(0, palabra.find('='), n) == 0;
}

struct Opciones {
  bool json = false;
  bool conPortada = false;
  bool imprenta = false;  // the press PDF is made too (--imprenta, or --perfil)
  ModoEncaje encaje = ModoEncaje::no;
  std::optional<std::string> vista, carpeta, perfil;
};

// The command line; an exit status when the run ends there.
std::optional<int> LeerOpciones(int argc, char** argv, Opciones& op) {
  enum { kJson = 1000, kVista, kVersion, kPerfil, kConPortada, kImprenta, kEncaje };
  static const option largas[] = {{"json", no_argument, nullptr, kJson},
                                  {"vista", required_argument, nullptr, kVista},
                                  {"perfil", required_argument, nullptr, kPerfil},
                                  {"con-portada", no_argument, nullptr, kConPortada},
                                  {"imprenta", no_argument, nullptr, kImprenta},
                                  {"encaje", required_argument, nullptr, kEncaje},
                                  {"help", no_argument, nullptr, 'h'},
                                  {"version", no_argument, nullptr, kVersion},
                                  {nullptr, 0, nullptr, 0}};
  ::opterr = 0;
  int cual = -1;
  for (int c; (c = ::getopt_long(argc, argv, ":h", largas, &cual)) != -1; cual = -1) {
    // Long options by their whole names only, as they have always been taken.
    if (cual >= 0 && !NombreEntero(PalabraDeOpcion(argv), largas[cual].name)) c = '?';
    switch (c) {
      case 'h':
        Escribir(STDOUT_FILENO, Ayuda());
        return 0;
      case kVersion:
        Escribir(STDOUT_FILENO, std::string(kPrograma) + " " + BRENILLA_VERSION + "\n");
        return 0;
      case kJson:
        op.json = true;
        break;
      case kConPortada:
        op.conPortada = op.json = true;
        break;
      case kImprenta:
        op.imprenta = true;
        break;
      case kVista:
        if (!*::optarg) return Falla(kRevisionMalUso, "a --vista le falta el fichero");
        op.vista = ::optarg;
        break;
      case kEncaje: {
        const std::optional<ModoEncaje> m = EncajeDeNombre(::optarg);
        if (!m) return Falla(kRevisionMalUso, std::string("encaje desconocido: ") + ::optarg + " (cubrir o contener)");
        op.encaje = *m;
        break;
      }
      case kPerfil:
        if (!*::optarg) return Falla(kRevisionMalUso, "a --perfil le falta el fichero");
        op.perfil = ::optarg;
        op.imprenta = true;
        break;
      case ':':
        return Falla(kRevisionMalUso, ::optopt == kPerfil   ? "a --perfil le falta el fichero"
                                      : ::optopt == kEncaje ? "a --encaje le falta el modo"
                                                            : "a --vista le falta el fichero");
      default: {  // an unknown option, long or short
        const std::string palabra = PalabraDeOpcion(argv);
        return Falla(kRevisionMalUso, "opción desconocida: " + (palabra.rfind("--", 0) == 0 || ::optopt == 0
                                                                    ? palabra
                                                                    : std::string("-") + static_cast<char>(::optopt)));
      }
    }
  }
  for (int i = ::optind; i < argc; ++i) {
    if (op.carpeta) return Falla(kRevisionMalUso, std::string("sobra un argumento: ") + argv[i]);
    op.carpeta = argv[i];
  }
  if (op.conPortada && op.vista) return Falla(kRevisionMalUso, "--con-portada no lleva --vista");
  return std::nullopt;
}

// The preview's path is the caller's, not the working folder's; then enters
// the folder. An exit status when it cannot.
std::optional<int> EntrarEnCarpeta(Opciones& op) {
  if (op.vista && (*op.vista)[0] != '/') {
    char aqui[4096];
    if (!::getcwd(aqui, sizeof aqui)) return Falla(kRevisionVistaFalla, std::string("getcwd: ") + RazonSistema(errno));
    op.vista = std::string(aqui) + "/" + *op.vista;
  }
  if (op.carpeta && ::chdir(op.carpeta->c_str()) != 0)
    return Falla(kRevisionMalUso, "no se puede entrar en la carpeta " + *op.carpeta + ": " + RazonSistema(errno));
  // The preview never takes the place of what brenilla reads or writes.
  if (op.vista)
    if (std::optional<std::string> encima = VistaEncima(*op.vista)) {
      const bool carpeta = encima->rfind("la carpeta ", 0) == 0;
      return Falla(kRevisionMalUso, "la vista no puede " + std::string(carpeta ? "ir en " : "ser ") + *encima +
                                        " de la carpeta de trabajo");
    }
  return std::nullopt;
}

constexpr char kSinMemoria[] = "brenilla-revisar: sin memoria para la revisión: cannot allocate memory\n";

void SinMemoria() { EscribirEntero(STDERR_FILENO, std::string_view(kSinMemoria, sizeof kSinMemoria - 1)); }

// The review of --con-portada, its report, messages and status each in its
// file of the working folder; `fondo` gets the page under the texts when it
// holds the cover's ground (Revisar). Gives the review's exit status.
int RevisionAparte(const Respuestas& respuestas, const PerfilCmyk* perfil, bool imprenta, ModoEncaje encaje,
                   Lienzo& fondo) {
  const auto abrir = [](const char* nombre) {
    return ::open(nombre, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  };
  const int salida = abrir(kSalidaRevision), errores = abrir(kErroresRevision);
  if (salida >= 0) ::dup2(salida, STDOUT_FILENO);
  if (errores >= 0) ::dup2(errores, STDERR_FILENO);
  int estado = kRevisionSinPortada;
  try {
    Composicion c;
    c.encaje = encaje;
    Resultado<Revision> r = Revisar(c, respuestas, false, perfil, &fondo, imprenta);
    if (!r) {
      estado = Falla(kRevisionSinPortada, r.fallo().texto);
    } else if (!EscribirEntero(STDOUT_FILENO, InformeJson(*r))) {
      estado = Falla(kRevisionSalidaFalla, FalloSistema("write", "standard output", errno).texto);
    } else {
      estado = r->estado;
    }
  } catch (const std::bad_alloc&) {
    SinMemoria();
    estado = kRevisionSinPortada;
    fondo = Lienzo{};
  }
  for (int fd : {salida, errores})
    if (fd >= 0) ::close(fd);
  if (const int nota = abrir(kEstadoRevision); nota >= 0) {
    EscribirEntero(nota, std::to_string(estado) + "\n");
    ::close(nota);
  }
  return estado;
}

// A row of brenilla-lote in one process: the review, then the cover as
// brenilla makes it, on the standard streams and with brenilla's exit
// status. When the review found the cover would be made, the cover is
// painted on the review's own page: its picture is decoded once. Once the
// cover is written, its thumbnail is left beside it.
int RevisarYHacer(const PerfilCmyk* perfil, bool imprenta, ModoEncaje encaje) {
  std::signal(SIGXFSZ, SIG_IGN);  // as brenilla
  LectorLineas leer(STDIN_FILENO);
  const Respuestas respuestas = LeerRespuestas(leer);
  const int salida = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3), errores = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  Lienzo fondo;
  const int estado = RevisionAparte(respuestas, perfil, imprenta, encaje, fondo);
  if (salida >= 0) ::dup2(salida, STDOUT_FILENO);
  if (errores >= 0) ::dup2(errores, STDERR_FILENO);
  for (int fd : {salida, errores})
    if (fd >= 0) ::close(fd);
  int hecha;
  Composicion portada;
  portada.encaje = encaje;
  if (estado != kRevisionSinPortada && fondo.ancho == pagAncho && fondo.alto == pagAlto) {
    hecha = HacerPortadaSobre(portada, std::move(fondo), respuestas);
  } else {
    fondo = Lienzo{};
    hecha = HacerPortada(portada, &respuestas);
  }
  // While the page is still here: the thumbnail the contact sheet would
  // otherwise decode the cover for.
  if (hecha == kEstadoHecha) DejarMiniatura(portada.pagina, kFicheroPortada, kMiniaturaPortada);
  return hecha;
}

int Principal(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  Opciones op;
  if (std::optional<int> fin = LeerOpciones(argc, argv, op)) return *fin;
  // The printer's profile is read where the program was started.
  std::optional<PerfilCmyk> perfil;
  if (op.perfil) {
    Resultado<PerfilCmyk> p = LeerPerfilCmyk(*op.perfil);
    if (!p) return Falla(kRevisionMalUso, p.fallo().texto);
    perfil = std::move(*p);
  }
  if (std::optional<int> fin = EntrarEnCarpeta(op)) return *fin;

  if (op.conPortada) return RevisarYHacer(perfil ? &*perfil : nullptr, op.imprenta, op.encaje);

  // At a terminal the five questions are asked as brenilla asks them, on
  // standard error: standard output holds the report alone.
  LectorLineas leer(STDIN_FILENO);
  const Respuestas respuestas = LeerRespuestas(leer, ::isatty(STDIN_FILENO) ? STDERR_FILENO : -1);
  Composicion c;
  c.encaje = op.encaje;
  Resultado<Revision> r =
      Revisar(c, respuestas, op.vista.has_value(), perfil ? &*perfil : nullptr, nullptr, op.imprenta);
  if (!r) return Falla(kRevisionSinPortada, r.fallo().texto);
  // A report that is lost is told, and the run ends with a status of its own
  // (the preview is still written).
  std::optional<Fallo> informe;
  if (!EscribirEntero(STDOUT_FILENO, op.json ? InformeJson(*r) : InformeTexto(*r)))
    informe = FalloSistema("write", "standard output", errno);
  if (op.vista)
    if (Resultado<void> v = EscribirVista(*r, c.pagina, *op.vista); !v) {
      if (informe) Falla(kRevisionSalidaFalla, informe->texto);
      return Falla(kRevisionVistaFalla, (FaltaMemoria(v.fallo()) ? kSinMemoriaRevision : "") + v.fallo().texto);
    }
  if (informe) return Falla(kRevisionSalidaFalla, informe->texto);
  return r->estado;
}

}  // namespace

// Memory short outside what a step reports as its own failure (the findings,
// the report's text): one line and the status of a page that cannot be had,
// never an abort. The line is written as it stands: nothing more can be had.
int main(int argc, char** argv) {
  try {
    return Principal(argc, argv);
  } catch (const std::bad_alloc&) {
    SinMemoria();
    return kRevisionSinPortada;
  }
}
