// brenilla-revisar: tells, before the cover is made, what brenilla would make
// of these answers in this working folder.
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "base/fichero.h"
#include "base/linea_ordenes.h"
#include "base/lineas.h"
#include "imprenta/color.h"
#include "imprenta/cubierta.h"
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

constexpr const char* kUso =
    "uso: brenilla-revisar [--json] [--vista FICHERO.png] [--imprenta] [--perfil IMPRENTA.icc] [CARPETA] < "
    "respuestas.txt\n";

std::string Ayuda() {
  return std::string(kUso) +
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
         "  --color #RRGGBB    la banda y las barras de ese color, sea cual sea la quinta respuesta\n"
         "  --ajustar          la editorial y el autor que no caben en su sitio, el título que sale de la banda\n"
         "                     y el subtítulo que baja a ella, más pequeños (hasta el 60 %); el texto que se\n"
         "                     lee mal sobre lo que tiene debajo, en negro o blanco opaco\n"
         "  --encaje MODO      revisa la portada con la imagen derecha y escalada a su espacio, como la\n"
         "                     hacen --con-portada y brenilla-imprenta --encaje: cubrir o contener\n"
         "  --con-portada      revisa y luego hace la portada como brenilla, en un solo proceso (la fila de\n"
         "                     brenilla-lote: la revisión va a " + kSalidaRevision + ", " + kErroresRevision + " y " +
         kEstadoRevision + ")\n"
         "  --cubierta         revisa también la cubierta entera de brenilla-imprenta --cubierta, con las\n"
         "                     mismas opciones y el contracubierta.txt de CARPETA: el lomo, el ISBN, el texto\n"
         "                     de la contracubierta y el del lomo (con --con-portada no hace la cubierta)\n"
         "  --paginas N        las páginas del libro, con --papel blanco|crema o --grosor MICRAS\n"
         "  --lomo MM          el ancho del lomo que da la imprenta\n"
         "  --isbn ISBN        el ISBN del código de barras\n"
         "  --lomo-ascendente  el texto del lomo de abajo arriba\n"
         "  --help             esta ayuda\n"
         "  --version          la versión\n"
         "\n"
         "Estado: " + std::to_string(kRevisionNotas) + " solo notas, " + std::to_string(kRevisionAvisos) +
         " avisos, " + std::to_string(kRevisionSinPortada) + " la portada no se haría, " +
         std::to_string(kRevisionMalUso) + " mal uso,\n" + std::to_string(kRevisionVistaFalla) +
         " la vista no se pudo escribir. Más en brenilla-revisar(1).\n";
}

enum Clave : int { kJson, kVista, kPerfil, kConPortada, kImprenta, kColor, kAjustar, kEncaje };

constexpr Opcion kOpciones[] = {
    {"json", false, kJson},
    {"vista", true, kVista},
    {"perfil", true, kPerfil},
    {"con-portada", false, kConPortada},
    {"imprenta", false, kImprenta},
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
    {"help", false, kOpcionAyuda},
    {"version", false, kOpcionVersion},
};

constexpr Programa kRevisar{kPrograma, kUso, kOpciones, 1, kRevisionSalidaFalla};

// Every message of the program, on standard error; bad usage adds the usage
// line.
int Falla(EstadoRevision estado, const std::string& que) {
  if (estado == kRevisionMalUso) return MalUso(kRevisar, que);
  Decir(kPrograma, STDERR_FILENO, que);
  return estado;
}

struct Opciones {
  bool json = false;
  bool conPortada = false;
  bool imprenta = false;  // the press PDF is made too (--imprenta, or --perfil)
  std::optional<std::string> vista, carpeta, perfil;
  OpcionesPortada portada;  // --color, --ajustar, --encaje
  OpcionesCubierta cubierta;  // --cubierta and the wrap's options
};

// The options the cover itself takes, into its composition.
void Aplicar(const Opciones& op, Composicion& c) { AplicarOpciones(op.portada, c); }

// The wrap's options when the wrap is reviewed.
const OpcionesCubierta* Cubierta(const Opciones& op) { return op.cubierta.activa ? &op.cubierta : nullptr; }

// The options, or the help, the version or a bad use asked for.
LineaLeida<Opciones> LeerOpciones(int argc, char** argv) {
  LineaLeida<Opciones> l = LeerOrdenes<Opciones>(
      kRevisar, argc, argv, [](int clave, const std::string& valor, Opciones& o) -> std::optional<std::string> {
        if (clave >= kOpcionCubierta) return o.cubierta.Tomar(clave, valor.c_str());
        std::optional<std::string> fallo;
        if (TomarOpcionPortada(NombreDeOpcion(kOpciones, clave), valor, o.portada, fallo)) return fallo;
        switch (clave) {
          case kJson: o.json = true; break;
          case kConPortada: o.conPortada = o.json = true; break;
          case kImprenta: o.imprenta = true; break;
          case kVista: o.vista = valor; break;
          case kPerfil:
            o.perfil = valor;
            o.imprenta = true;
            break;
        }
        return std::nullopt;
      });
  if (!l.sueltos.empty()) l.opciones.carpeta = l.sueltos[0];
  if (!l.fallo && l.opciones.conPortada && l.opciones.vista) l.fallo = Fallo{"--con-portada no lleva --vista"};
  if (!l.fallo)
    if (std::optional<std::string> e = l.opciones.cubierta.Comprobar()) l.fallo = Fallo{std::move(*e)};
  return l;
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

// Said without allocating: nothing more can be had.
void SinMemoria() { Decir(kPrograma, STDERR_FILENO, "sin memoria para la revisión: cannot allocate memory"); }

// The review of --con-portada, its report, messages and status each in its
// file of the working folder; `fondo` gets the page under the texts when it
// holds the cover's ground (Revisar). Gives the review's exit status.
int RevisionAparte(const Opciones& op, const Respuestas& respuestas, const PerfilCmyk* perfil, Lienzo& fondo) {
  const auto abrir = [](const char* nombre) {
    return ::open(nombre, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  };
  const int salida = abrir(kSalidaRevision), errores = abrir(kErroresRevision);
  if (salida >= 0) ::dup2(salida, STDOUT_FILENO);
  if (errores >= 0) ::dup2(errores, STDERR_FILENO);
  int estado = kRevisionSinPortada;
  try {
    Composicion c;
    Aplicar(op, c);
    Resultado<Revision> r = Revisar(c, respuestas, false, perfil, &fondo, op.imprenta, Cubierta(op));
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
int RevisarYHacer(const Opciones& op, const PerfilCmyk* perfil) {
  std::signal(SIGXFSZ, SIG_IGN);  // as brenilla
  LectorLineas leer(STDIN_FILENO);
  const Respuestas respuestas = LeerRespuestas(leer);
  const int salida = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3), errores = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  Lienzo fondo;
  const int estado = RevisionAparte(op, respuestas, perfil, fondo);
  if (salida >= 0) ::dup2(salida, STDOUT_FILENO);
  if (errores >= 0) ::dup2(errores, STDERR_FILENO);
  for (int fd : {salida, errores})
    if (fd >= 0) ::close(fd);
  int hecha;
  Composicion portada;
  Aplicar(op, portada);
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
  LineaLeida<Opciones> linea = LeerOpciones(argc, argv);
  if (std::optional<int> fin = Atender(kRevisar, linea, Ayuda)) return *fin;
  Opciones& op = linea.opciones;
  // The printer's profile is read where the program was started.
  std::optional<PerfilCmyk> perfil;
  if (op.perfil) {
    Resultado<PerfilCmyk> p = LeerPerfilCmyk(*op.perfil);
    if (!p) return Falla(kRevisionMalUso, p.fallo().texto);
    perfil = std::move(*p);
  }
  if (std::optional<int> fin = EntrarEnCarpeta(op)) return *fin;

  if (op.conPortada) return RevisarYHacer(op, perfil ? &*perfil : nullptr);

  // At a terminal the five questions are asked as brenilla asks them, on
  // standard error: standard output holds the report alone.
  LectorLineas leer(STDIN_FILENO);
  const Respuestas respuestas = LeerRespuestas(leer, ::isatty(STDIN_FILENO) ? STDERR_FILENO : -1);
  Composicion c;
  Aplicar(op, c);
  Resultado<Revision> r =
      Revisar(c, respuestas, op.vista.has_value(), perfil ? &*perfil : nullptr, nullptr, op.imprenta, Cubierta(op));
  if (!r) return Falla(kRevisionSinPortada, r.fallo().texto);
  // A report that is lost is told, and the run ends with a status of its own
  // (the preview is still written).
  std::optional<Fallo> informe;
  if (!EscribirEntero(STDOUT_FILENO, op.json ? InformeJson(*r) : InformeTexto(*r)))
    informe = FalloSistema("write", "standard output", errno);
  if (op.vista)
    if (Resultado<void> v = EscribirVista(*r, c.pagina, *op.vista, c.carpeta); !v) {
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
