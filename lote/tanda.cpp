#include "lote/tanda.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <ctime>
#include <map>
#include <sys/wait.h>
#include <utility>

#include "base/fallo.h"
#include "lote/aviso.h"
#include "lote/desenlace.h"
#include "lote/ficheros.h"
#include "lote/hoja.h"
#include "lote/imprenta.h"
#include "lote/salidas.h"

namespace {

using Reloj = std::chrono::steady_clock;

// How long the children have to end once asked to stop.
constexpr auto kGracia = std::chrono::seconds(2);
// The longest wait between looks at the children.
constexpr auto kPaso = std::chrono::milliseconds(250);

constexpr int kParadas[] = {SIGINT, SIGTERM, SIGHUP};

void AlHijo(int) {}

bool EsParada(int s) { return s == SIGINT || s == SIGTERM || s == SIGHUP; }

}  // namespace

// While it lives, SIGCHLD and the stop signals are blocked and taken by
// sigtimedwait, never by a handler; SIGPIPE is ignored (a child's pipe that
// closes is its own business). Once it goes, SIGCHLD is as it was and the
// stop signals are unblocked: from then on they end the process as they
// would have at the start (a signal ignored then is ignored still).
class SenalesDeTanda {
 public:
  SenalesDeTanda() {
    sigemptyset(&conjunto_);
    sigemptyset(&paradas_);
    for (int s : kParadas) {
      // Blocked, an ignored signal would still be queued and taken.
      struct sigaction a;
      if (::sigaction(s, nullptr, &a) == 0 && !(a.sa_flags & SA_SIGINFO) && a.sa_handler == SIG_IGN) continue;
      sigaddset(&paradas_, s);
      sigaddset(&conjunto_, s);
    }
    sigaddset(&conjunto_, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &conjunto_, nullptr);
    struct sigaction sa {};
    sa.sa_handler = AlHijo;  // SIGCHLD must not be discarded
    ::sigaction(SIGCHLD, &sa, &hijoAntes_);
    std::signal(SIGPIPE, SIG_IGN);
  }
  ~SenalesDeTanda() {
    ::sigaction(SIGCHLD, &hijoAntes_, nullptr);
    ::sigprocmask(SIG_UNBLOCK, &paradas_, nullptr);
  }
  SenalesDeTanda(const SenalesDeTanda&) = delete;
  SenalesDeTanda& operator=(const SenalesDeTanda&) = delete;

  // Waits up to `espera` for one of the signals; gives it, or 0.
  int Esperar(Reloj::duration espera) const {
    const auto ns = std::max<long long>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(espera).count());
    const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int s = ::sigtimedwait(&conjunto_, nullptr, &t);
    return s > 0 ? s : 0;
  }

  // Whether a stop signal waits to be taken.
  bool ParadaPendiente() const {
    sigset_t p;
    if (::sigpending(&p) != 0) return false;
    for (int s : kParadas)
      if (sigismember(&p, s) && sigismember(&paradas_, s)) return true;
    return false;
  }

 private:
  sigset_t conjunto_, paradas_;
  struct sigaction hijoAntes_ {};
};

Tanda::Tanda(PreparadorFilas& preparador, Programas programas, std::vector<const FilaCatalogo*> filas, int hilos,
             ElectorCpu elector)
    : preparador_(preparador),
      programas_(std::move(programas)),
      pendientes_(filas.begin(), filas.end()),
      ranuras_(static_cast<size_t>(std::max(hilos, 1))),
      elector_(std::move(elector)),
      total_(filas.size()) {}

bool Tanda::EnMarcha() const {
  return std::any_of(ranuras_.begin(), ranuras_.end(), [](const Ranura& r) { return r.hijo.pid > 0; });
}

void Tanda::Dibujar(bool ultimo) { progreso_.Dibujar(vistos_, total_, hechos_, fallidos_, ultimo); }

void Tanda::Correr(Apuntes& registros) {
  registros_ = &registros;
  {
    SenalesDeTanda senales;
    senales_ = &senales;
    Dibujar();
    for (;;) {
      for (Ranura& r : ranuras_) Llenar(r);
      Ordenar();
      if (!EnMarcha() && (pendientes_.empty() || interrumpida_ || detenida_)) break;
      auto espera = Reloj::duration(kPaso);
      if (matarEn_) espera = std::min(espera, *matarEn_ - Reloj::now());
      if (const int s = senales.Esperar(espera); EsParada(s)) Detener();
      Recoger();
      if (matarEn_ && Reloj::now() >= *matarEn_) {
        for (Ranura& r : ranuras_)
          if (r.hijo.pid > 0) ::kill(-r.hijo.pid, SIGKILL);
        matarEn_.reset();
      }
      Dibujar();
    }
    Ordenar();
    Dibujar(true);
    senales_ = nullptr;
  }
  for (const FilaCatalogo* f : pendientes_) {  // rows never reached
    RegistroFila reg;
    reg.fila = f->fila;
    reg.fichero = preparador_.Fichero(*f);
    reg.estado = std::string(kSinHacer);
    reg.titulo = f->pedido.respuestas.titulo;
    registros_->Anotar(reg);
  }
  pendientes_.clear();
  registros_ = nullptr;
}

// The first request asks every child's group to stop and sets when those
// still there are killed; a second one kills them at once.
void Tanda::Detener() {
  const bool otraVez = interrumpida_;
  interrumpida_ = true;
  if (otraVez) {
    for (Ranura& r : ranuras_)
      if (r.hijo.pid > 0) ::kill(-r.hijo.pid, SIGKILL);
  } else {
    Matar();
  }
}

// Every child's group asked to stop, and killed if still there once the
// grace period is over.
void Tanda::Matar() {
  for (Ranura& r : ranuras_)
    if (r.hijo.pid > 0) ::kill(-r.hijo.pid, SIGTERM);
  matarEn_ = Reloj::now() + kGracia;
}

void Tanda::Llenar(Ranura& r) {
  while (r.hijo.pid <= 0 && !pendientes_.empty() && !interrumpida_ && !detenida_ &&
         !senales_->ParadaPendiente()) {
    const FilaCatalogo* f = pendientes_.front();
    pendientes_.pop_front();
    RegistroFila reg;
    std::optional<Encargo> e = preparador_.Preparar(*f, reg);
    if (!e) {  // failed or skipped without a child
      if (reg.estado == kFallida) {
        ++fallidos_;
        Fallida();
      }
      ++vistos_;
      registros_->Anotar(reg);
      continue;
    }
    r.encargo = std::move(*e);
    // Plain brenilla composes as the dialogue alone says: a row that asks
    // for more is made by brenilla-revisar or not at all.
    if (programas_.revisar.empty() && !OpcionesComposicion(r.encargo.pedido).empty()) {
      Acabar(r.encargo, kSinRevisarParaComponer);
      continue;
    }
    if (Resultado<void> m = Montar(r.encargo); !m) {
      Acabar(r.encargo, m.fallo().texto);
      continue;
    }
    Empezar(r);
  }
}

void Tanda::Empezar(Ranura& r) {
  r.inicio = Reloj::now();
  r.pdf = r.cubierta = r.ebook = false;
  EmpezarPortada(r, !programas_.revisar.empty());
}

// The row's child: brenilla-revisar --con-portada, which reviews the row
// and then makes its cover as brenilla does, painting the page once; or
// brenilla alone.
void Tanda::EmpezarPortada(Ranura& r, bool conRevision) {
  Lanzamiento l;
  l.carpeta = r.encargo.dentro;
  l.entrada = kFicheroRespuestas;
  l.cpus = elector_.Tomar();
  l.programa = conRevision ? programas_.revisar : programas_.brenilla;
  if (conRevision) l.argumentos = {"--con-portada"};
  if (conRevision) {
    const std::vector<std::string> opciones = OpcionesComposicion(r.encargo.pedido);
    l.argumentos.insert(l.argumentos.end(), opciones.begin(), opciones.end());
  }
  // The review measures the colours against the printer's profile, as the PDF is made with it.
  if (conRevision && programas_.pdf.perfil)
    l.argumentos.insert(l.argumentos.end(), {"--perfil", kPerfilEnTrabajo});
  // A PDF too: the picture's room runs into its bleed, as the review's own --imprenta counts it.
  else if (conRevision && !programas_.imprenta.empty())
    l.argumentos.push_back("--imprenta");
  // The wrap too: the review's findings take in the row's spine, ISBN and back text
  // (contracubierta.txt is in its working folder by now); the wrap itself is made after.
  if (conRevision && r.encargo.conCubierta) {
    const std::vector<std::string> cubierta = ArgumentosCubierta(r.encargo.pedido);
    l.argumentos.insert(l.argumentos.end(), cubierta.begin(), cubierta.end());
  }
  l.salida = kSalidaPortada;
  l.errores = kErroresPortada;
  r.conRevision = conRevision;
  r.hijo = Lanzar(l);
  if (r.hijo.pid < 0) Acabar(r.encargo, "no se pudo lanzar " + l.programa + ": " + r.hijo.fallo);
}

// A child whose review did not end with its status noted (it died, or
// never became brenilla-revisar, or is one that does not know
// --con-portada): how it ended is noted as the review's (128 + N after
// signal N, -1 when it did not start) and the cover is made by brenilla
// alone, so that the review's fault never costs a cover.
bool Tanda::RevisionRota(Ranura& r, int estado, int errArranque) {
  // brenilla alone would make another cover than the row asks for.
  if (!r.conRevision || Parando() || !OpcionesComposicion(r.encargo.pedido).empty()) return false;
  const std::string nota = r.encargo.dentro + "/" + kEstadoRevision;
  if (!LeerTexto(nota).empty()) return false;
  const int codigo = errArranque ? -1 : WIFSIGNALED(estado) ? 128 + WTERMSIG(estado) : WEXITSTATUS(estado);
  // Unwritten, the review is told as one that gave nothing.
  (void)EscribirTexto(nota, std::to_string(codigo) + "\n");
  EmpezarPortada(r, false);
  return true;
}

// Every child that has ended, as many as there are.
void Tanda::Recoger() {
  for (;;) {
    int estado = 0;
    const pid_t pid = ::waitpid(-1, &estado, WNOHANG);
    if (pid <= 0) return;  // none has ended, or none is left
    for (Ranura& r : ranuras_)
      if (r.hijo.pid == pid) Terminado(r, estado);
  }
}

void Tanda::Terminado(Ranura& s, int estado) {
  const int errArranque = FalloDeArranque(s.hijo);
  s.hijo.pid = -1;
  if (RevisionRota(s, estado, errArranque)) return;
  Encargo& e = s.encargo;
  RegistroFila& r = e.registro;
  const double segundos = std::chrono::duration<double>(Reloj::now() - s.inicio).count();
  r.segundos = std::round(segundos * 1000) / 1000;
  const std::string salida = preparador_.carpetas().salida + "/";
  // An input written in place while the child ran: its output is not
  // what the row's digest says, and is not taken.
  const std::optional<Fallo> cambiada = Parando() ? std::nullopt : EntregasCambiadas(e);
  // A file beside the cover: 1 the PDF, 2 the wrap, 3 the ebook's image.
  if (s.pdf || s.cubierta || s.ebook) {
    if (cambiada) {
      Acabar(e, cambiada->texto);
      return;
    }
    const int hecho = s.pdf ? 1 : s.cubierta ? 2 : 3;
    const std::string fallo =
        hecho == 1 ? FalloDeImprenta(e.dentro, programas_.imprenta, estado, errArranque, salida + NombrePdf(r.fichero))
        : hecho == 2
            ? FalloDeCubierta(e.dentro, programas_.cubierta, estado, errArranque, salida + NombreCubierta(r.fichero))
            : FalloDeEbook(e.dentro, programas_.ebook, estado, errArranque, salida + NombreEbook(r.fichero));
    std::string texto = NombrarEnTexto(NombrarEntradas(fallo, {e.imagenDada, e.fuentesDadas}), Cambios(e));
    (hecho == 1 ? e.pdfHecho : hecho == 2 ? e.cubiertaHecha : e.ebookHecho) = texto.empty();
    if (texto.empty() && !Parando() && EmpezarSiguiente(s, hecho)) return;
    Acabar(e, texto.empty() && Parando() && QuedaTras(hecho) ? "interrumpida" : std::move(texto));
    return;
  }
  if (WIFSIGNALED(estado)) r.senalHijo = WTERMSIG(estado);
  else r.estadoHijo = WEXITSTATUS(estado);
  if (!programas_.revisar.empty()) {
    LeerRevision(e.dentro, Parando(), r);
    NombrarEnRevision(r.revision, Cambios(e));
  }
  const std::string fallo =
      cambiada ? cambiada->texto
               : NombrarEntradas(FalloDeHijo(e.dentro, s.conRevision ? programas_.revisar : programas_.brenilla,
                                             estado, errArranque, salida + r.fichero),
                                 {e.imagenDada, e.fuentesDadas});
  e.portadaHecha = fallo.empty();
  if (fallo.empty()) GuardarMiniatura(e.dentro, preparador_.carpetas().salida, r.fichero);
  if (fallo.empty() && !Parando() && EmpezarSiguiente(s, 0)) return;
  Acabar(e, fallo.empty() && Parando() && QuedaTras(0) ? "interrumpida" : fallo);
}

// One more child in the row's slot for a file made of the row's cover (its
// PDF, wrap or image): `argumentos`, then the cover's own fit, fitting and
// colour; the row failed when it cannot be started.
void Tanda::EmpezarHijo(Ranura& s, const std::string& programa, std::vector<std::string> argumentos) {
  Encargo& e = s.encargo;
  for (std::string& a : OpcionesComposicion(e.pedido)) argumentos.push_back(std::move(a));
  Lanzamiento l = LanzamientoImprenta(programa, std::move(argumentos), e.dentro, kFicheroRespuestas);
  l.cpus = elector_.Tomar();  // the run's share, as the cover's child
  s.hijo = Lanzar(l);
  if (s.hijo.pid < 0) Acabar(e, "no se pudo lanzar " + programa + ": " + s.hijo.fallo);
}

// The PDF, once the cover is in place.
void Tanda::EmpezarPdf(Ranura& s) {
  s.pdf = true;
  EmpezarHijo(s, programas_.imprenta, ArgumentosPdf(programas_.pdf, kPerfilEnTrabajo));
}

// Whether the row has a file to make after its `hecho`-th (0 the cover, 1
// the PDF, 2 the wrap).
bool Tanda::QuedaTras(int hecho) const {
  return (hecho < 1 && !programas_.imprenta.empty()) || (hecho < 2 && !programas_.cubierta.empty()) ||
         (hecho < 3 && !programas_.ebook.empty());
}

// The row's next file after its `hecho`-th, its child started; false when
// none is left.
bool Tanda::EmpezarSiguiente(Ranura& s, int hecho) {
  if (hecho < 1 && !programas_.imprenta.empty()) EmpezarPdf(s);
  else if (hecho < 2 && !programas_.cubierta.empty()) EmpezarCubierta(s);
  else if (hecho < 3 && !programas_.ebook.empty()) EmpezarEbook(s);
  else return false;
  return true;
}

// The wrap, once the cover (and its PDF) is in place: the row's spine and
// ISBN as options, its back text already in its working folder, the PDF's
// options when there is a PDF.
void Tanda::EmpezarCubierta(Ranura& s) {
  std::vector<std::string> argumentos = ArgumentosCubierta(s.encargo.pedido);
  if (!programas_.imprenta.empty())
    for (std::string& a : ArgumentosPdf(programas_.pdf, kPerfilEnTrabajo)) argumentos.push_back(std::move(a));
  s.pdf = s.ebook = false;
  s.cubierta = true;
  EmpezarHijo(s, programas_.cubierta, std::move(argumentos));
}

// The ebook's image, once the cover (and its PDF and wrap) is in place.
void Tanda::EmpezarEbook(Ranura& s) {
  s.pdf = s.cubierta = false;
  s.ebook = true;
  EmpezarHijo(s, programas_.ebook, {"--ebook=" + std::to_string(programas_.anchoEbook)});
}

// The working folder's names for the row's inputs, and what the catalogue
// calls them.
std::vector<std::pair<std::string, std::string>> Tanda::Cambios(const Encargo& e) const {
  std::vector<std::pair<std::string, std::string>> c = {{kImagenFija, e.imagenDada},
                                                        {kCarpetaFuentes, e.fuentesDadas}};
  if (programas_.pdf.perfil) c.emplace_back(kPerfilEnTrabajo, *programas_.pdf.perfil);
  return c;
}

// Once --halt's count of failed rows is reached: no row more, and with
// "now" the running ones stopped.
void Tanda::Fallida() {
  if (pararTras_ == 0 || detenida_ || fallidos_ < pararTras_) return;
  detenida_ = true;
  if (pararYa_ && !interrumpida_) Matar();
}

// Once a row's cover is made, its companions that do not go with it are
// moved aside, and its record lists the files it has, each with its digest.
void Tanda::Repasar(Encargo& e, std::string& fallo) {
  if (!e.portadaHecha) return;
  RegistroFila& r = e.registro;
  const std::string pdf = NombrePdf(r.fichero);
  std::vector<std::string> hechas;
  const std::string jpg = NombreEbook(r.fichero), cubierta = NombreCubierta(r.fichero);
  if (e.pdfHecho) hechas.push_back(pdf);
  if (e.cubiertaHecha) hechas.push_back(cubierta);
  if (e.ebookHecho) hechas.push_back(jpg);
  std::map<std::string, std::string> pedidas;
  if (preparador_.pdf()) pedidas[pdf] = preparador_.opcionesPdf();
  if (preparador_.cubierta()) pedidas[cubierta] = preparador_.opcionesCubierta();
  if (preparador_.ebook()) pedidas[jpg] = preparador_.opcionesEbook();
  Repaso repaso =
      RepasarCompaneras(preparador_.carpetas().salida, r.fichero, e.huellaPortada, e.previas, hechas, pedidas);
  apartadas_ += repaso.apartadas;
  if (repaso.fallo && fallo.empty()) fallo = repaso.fallo->texto;
  r.salidas = {{r.fichero, e.huellaPortada, ""}};
  if (e.pdfHecho)
    r.salidas.push_back({pdf, HuellaConImprenta(e.huellaPortada, preparador_.opcionesPdf()), preparador_.opcionesPdf()});
  if (e.cubiertaHecha)
    r.salidas.push_back({cubierta, HuellaConCubierta(e.huellaPortada, preparador_.opcionesCubierta()),
                         preparador_.opcionesCubierta()});
  if (e.ebookHecho)
    r.salidas.push_back({jpg, HuellaConEbook(e.huellaPortada, preparador_.opcionesEbook()), preparador_.opcionesEbook()});
  r.salidas.insert(r.salidas.end(), repaso.siguen.begin(), repaso.siguen.end());
}

void Tanda::Acabar(Encargo& e, std::string fallo) {
  Repasar(e, fallo);
  RegistroFila& r = e.registro;
  std::string registro;
  if (fallo.empty()) {
    r.estado = std::string(kHecha);
    ++hechos_;
    // The record that lets a later run skip this row, written once the
    // cover is in place.
    registro = ARegistro(r) + "\n";
  } else if (Parando()) {
    r.estado = std::string(kSinHacer);
  } else {
    r.estado = std::string(kFallida);
    r.fallo = fallo;
    ++fallidos_;
    Fallida();
  }
  if (r.estado != kSinHacer) ++vistos_;  // the progress line counts what is done
  std::string guardado = preparador_.carpetas().filas + "/" + r.fichero + ".json";
  registros_->Anotar(r);
  r = RegistroFila();
  porOrdenar_.push_back({std::move(e), std::move(guardado), std::move(registro)});
}

void Tanda::Ordenar() {
  for (Ordenable& o : porOrdenar_) {
    if (!o.registro.empty())
      if (Resultado<void> w = EscribirTexto(o.guardado, o.registro); !w) Avisar(w.fallo().texto);
    Desmontar(o.encargo);
  }
  porOrdenar_.clear();
}
