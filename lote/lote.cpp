// brenilla-lote: a cover for every row of a catalogue, on every CPU.
//
// Each cover is made by the program itself, `brenilla`, in a working folder
// of its own under SALIDA/.lote/trabajo/ (the fonts and the picture linked
// in, the five answers on standard input), reviewed first by
// `brenilla-revisar` when it is there, and moved to SALIDA/NAME.png by a
// rename once whole. SALIDA/.lote/filas/ keeps each made row's record with
// the digest of its inputs, which lets a later run skip it.
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/bytes.h"
#include "base/fichero.h"
#include "lote/catalogo.h"
#include "lote/hijos.h"
#include "lote/hoja.h"
#include "lote/huella.h"
#include "lote/registro.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kUso =
    "uso: brenilla-lote CATALOGO.csv SALIDA [--fuentes CARPETA] [-j N] [--parte K/N] [--rehacer] "
    "[--hoja FICHERO.png]\n"
    "     brenilla-lote --unir SALIDA [--hoja FICHERO.png] [-j N]\n";

// ---------------------------------------------------------------- options

struct Opciones {
  std::string catalogo, salida, fuentes, hoja;
  int hilos = 0;  // 0: one for each CPU the process may use
  int parteK = 0, parteN = 1;
  bool hayParte = false, rehacer = false, unir = false;
};

bool Entero(std::string_view s, int& v) {
  if (s.empty() || s.size() > 6) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

// The options, or the reason they are not usable.
Resultado<Opciones> LeerOpciones(int argc, char** argv) {
  Opciones o;
  std::vector<std::string> sueltos;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto valor = [&](std::string& v) -> bool {
      if (i + 1 >= argc) return false;
      v = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--fuentes") {
      if (!valor(o.fuentes)) return Fallo{"falta el valor de --fuentes"};
    } else if (a == "--hoja") {
      if (!valor(o.hoja)) return Fallo{"falta el valor de --hoja"};
    } else if (a == "-j" || (a.size() > 2 && a.rfind("-j", 0) == 0)) {
      if (a == "-j" && !valor(v)) return Fallo{"falta el valor de -j"};
      if (a != "-j") v = a.substr(2);
      if (!Entero(v, o.hilos) || o.hilos < 1) return Fallo{"-j necesita un número positivo: " + v};
    } else if (a == "--parte") {
      if (!valor(v)) return Fallo{"falta el valor de --parte"};
      const size_t barra = v.find('/');
      if (barra == std::string::npos || !Entero(std::string_view(v).substr(0, barra), o.parteK) ||
          !Entero(std::string_view(v).substr(barra + 1), o.parteN) || o.parteN < 1 || o.parteK >= o.parteN)
        return Fallo{"--parte necesita K/N con 0 <= K < N: " + v};
      o.hayParte = true;
    } else if (a == "--rehacer") {
      o.rehacer = true;
    } else if (a == "--unir") {
      o.unir = true;
    } else if (a.size() > 1 && a[0] == '-') {
      return Fallo{"opción desconocida: " + a};
    } else {
      sueltos.push_back(a);
    }
  }
  // "portadas/" and "portadas" are one folder: no doubled slash in the paths
  // the summary prints.
  for (std::string& a : sueltos)
    while (a.size() > 1 && a.back() == '/') a.pop_back();
  if (o.unir) {
    if (sueltos.size() != 1) return Fallo{"--unir necesita una carpeta de salida"};
    if (o.hayParte || o.rehacer || !o.fuentes.empty()) return Fallo{"--unir solo admite --hoja y -j"};
    o.salida = sueltos[0];
  } else {
    if (sueltos.size() != 2) return Fallo{"se necesitan un catálogo y una carpeta de salida"};
    o.catalogo = sueltos[0];
    o.salida = sueltos[1];
  }
  return o;
}

// ---------------------------------------------------------------- files

// Writes `texto` at `ruta` whole or not at all: a temporary file beside it,
// renamed over it; with `aDisco`, flushed to disk before the rename.
Resultado<void> EscribirFichero(const std::string& ruta, std::string_view texto, bool aDisco = false) {
  const std::string temporal = ruta + ".tmp";
  Descriptor f{::open(temporal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (f.fd < 0) return FalloSistema("open", temporal, errno);
  if (!EscribirEntero(f.fd, texto)) return FalloSistema("write", temporal, errno);
  if (aDisco && ::fsync(f.fd) != 0) return FalloSistema("write", temporal, errno);
  if (::rename(temporal.c_str(), ruta.c_str()) != 0) return FalloSistema("write", ruta, errno);
  return {};
}

std::string LeerTexto(const std::string& ruta) {
  Resultado<std::vector<uint8_t>> b = LeerFichero(ruta, nullptr, size_t{16} << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

// A cover is whole when it starts with the PNG signature and ends with the
// IEND chunk.
bool PortadaEntera(const std::string& ruta) {
  static constexpr uint8_t kFin[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 20) return false;
  uint8_t a[8], b[12];
  return ::pread(f.fd, a, 8, 0) == 8 && ::pread(f.fd, b, 12, st.st_size - 12) == 12 &&
         std::memcmp(a, kFirmaPng, 8) == 0 && std::memcmp(b, kFin, 12) == 0;
}

// The last line of a file (without its line feed).
std::string UltimaLinea(const std::string& texto) {
  std::string t = texto;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.find_last_of('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

std::string Unir(const std::string& carpeta, const std::string& ruta) {
  if (ruta.empty() || ruta[0] == '/' || carpeta.empty() || carpeta == ".") return ruta;
  return carpeta + "/" + ruta;
}

// ---------------------------------------------------------------- signals

volatile sig_atomic_t gInterrumpido = 0;

void AlCortar(int) { gInterrumpido = 1; }
void AlHijo(int) {}

// ---------------------------------------------------------------- the run

struct Encargo {
  RegistroFila registro;
  std::array<std::string, 5> respuestas;
  std::string fuentes, imagen;  // absolute
  bool imagenEsCarpeta = false;
  std::string trabajo;          // the working folder
  int cpu = -1;                 // the CPU its children run on
  bool conCpu = false;          // taken from the elector, to give back
};

struct Ranura {
  int cpu = -1;
  pid_t pid = 0;  // 0: free
  Encargo encargo;
};

class Lote {
 public:
  Lote(Opciones o, Catalogo c) : op_(std::move(o)), cat_(std::move(c)) {}
  int Correr();

 private:
  // The programs, the output folders, the names, the rows of this part.
  Resultado<void> Disponer();
  // Starts rows in the slot until one needs a child or none is left.
  void Llenar(Ranura& r);
  // Runs until every row is done, or the run is interrupted and every
  // child has ended.
  void Bucle(std::vector<Ranura>& ranuras, const sigset_t& senales);
  std::string NombrePorDefecto(int fila) const;
  // The row's cover name, or its failure.
  Resultado<std::string> Nombre(const FilaCatalogo& f);
  // The cover name the row's record carries: the row's own, or the default
  // one when the row cannot be used or its name is not valid.
  std::string Fichero(const FilaCatalogo& f);
  // Prepares the row: either a finished record (failed, skipped) or a job.
  std::optional<Encargo> Preparar(const FilaCatalogo& f, RegistroFila& r);
  Resultado<void> Montar(Encargo& e);
  void Empezar(Ranura& r);
  void Terminado(Ranura& r, int estado);
  void LeerRevision(Encargo& e);
  void Acabar(Encargo& e, const std::string& fallo);
  void Progreso(bool ultimo);

  Opciones op_;
  Catalogo cat_;
  std::string dirCatalogo_, brenilla_, revisar_, filas_, trabajo_;
  std::map<std::string, int> nombres_;  // cover name -> the first row with it
  HuellasFicheros cache_;
  std::vector<RegistroFila> registros_;
  std::deque<const FilaCatalogo*> pendientes_;
  size_t hechos_ = 0, vistos_ = 0, fallidos_ = 0, total_ = 0;
  std::chrono::steady_clock::time_point inicio_;
  std::optional<ElectorCpu> elector_;
  bool terminal_ = false;
  size_t anchoProgreso_ = 0;
};

std::string Lote::NombrePorDefecto(int fila) const {
  const size_t ancho = std::max<size_t>(4, std::to_string(cat_.filas.size()).size());
  std::string n = std::to_string(fila);
  return std::string(ancho > n.size() ? ancho - n.size() : 0, '0') + n + ".png";
}

Resultado<std::string> Lote::Nombre(const FilaCatalogo& f) {
  const std::string& s = f[Columna::salida];
  if (s.empty()) return NombrePorDefecto(f.numero);
  std::string n = s;
  if (n.size() < 4 || n.compare(n.size() - 4, 4, ".png") != 0) n += ".png";
  if (n.find('/') != std::string::npos || n[0] == '.' || n.find('\0') != std::string::npos ||
      n.find('\n') != std::string::npos)
    return Fallo{"salida no válida: " + s};
  return n;
}

std::string Lote::Fichero(const FilaCatalogo& f) {
  if (f.fallo) return NombrePorDefecto(f.numero);
  Resultado<std::string> n = Nombre(f);
  return n ? *n : NombrePorDefecto(f.numero);
}

std::optional<Encargo> Lote::Preparar(const FilaCatalogo& f, RegistroFila& r) {
  r.fila = f.numero;
  r.estado = std::string(kFallida);
  r.fichero = Fichero(f);
  if (f.fallo) {
    r.fallo = *f.fallo;
    return std::nullopt;
  }
  if (Resultado<std::string> nombre = Nombre(f); !nombre) {
    r.fallo = nombre.fallo().texto;
    return std::nullopt;
  }
  if (const int primera = nombres_.at(r.fichero); primera != f.numero) {
    r.fallo = "salida repetida: " + r.fichero + " (también en la fila " + std::to_string(primera) + ")";
    return std::nullopt;
  }

  Encargo e;
  static constexpr std::array<Columna, 5> kOrden = {Columna::titulo, Columna::subtitulo, Columna::autor,
                                                    Columna::editorial, Columna::color};
  for (size_t i = 0; i < kOrden.size(); ++i) {
    bool cambiado = false;
    e.respuestas[i] = ComoRespuesta(f[kOrden[i]], &cambiado);
    if (cambiado) r.saltos.emplace_back(kColumnas[static_cast<size_t>(kOrden[i])]);
  }
  const std::string fuentes =
      !f[Columna::fuentes].empty() ? Unir(dirCatalogo_, f[Columna::fuentes]) : op_.fuentes;
  if (fuentes.empty()) {
    r.fallo = "sin carpeta de fuentes (columna fuentes vacía y sin --fuentes)";
    return std::nullopt;
  }
  if (f[Columna::imagen].empty()) {
    r.fallo = "sin imagen (columna imagen vacía)";
    return std::nullopt;
  }
  const std::string imagen = Unir(dirCatalogo_, f[Columna::imagen]);
  Resultado<std::string> huella = HuellaFila(e.respuestas, fuentes, imagen, cache_);
  if (!huella) {
    r.fallo = huella.fallo().texto;
    return std::nullopt;
  }
  r.huella = *huella;

  const std::string cubierta = op_.salida + "/" + r.fichero;
  const std::string guardado = filas_ + "/" + r.fichero + ".json";
  if (!op_.rehacer && PortadaEntera(cubierta)) {
    Resultado<RegistroFila> previo = DeLinea(LeerTexto(guardado));
    if (previo && previo->huella == r.huella && previo->fila == r.fila) {
      r = *previo;
      r.estado = std::string(kSaltada);
      r.fallo.clear();
      return std::nullopt;
    }
  }
  // Made again: the old record goes first, so that a cover left by an
  // interrupted run is never taken for this one.
  ::unlink(guardado.c_str());

  struct stat st;
  e.imagenEsCarpeta = ::stat(imagen.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  std::error_code ec;
  e.fuentes = fs::absolute(fuentes, ec).string();
  e.imagen = fs::absolute(imagen, ec).string();
  e.trabajo = trabajo_ + "/" + r.fichero.substr(0, r.fichero.size() - 4);
  r.estado.clear();
  e.registro = r;
  return e;
}

Resultado<void> Lote::Montar(Encargo& e) {
  std::error_code ec;
  fs::remove_all(e.trabajo, ec);
  if (::mkdir(e.trabajo.c_str(), 0755) != 0) return FalloSistema("mkdir", e.trabajo, errno);
  if (::symlink(e.fuentes.c_str(), (e.trabajo + "/fuentes").c_str()) != 0)
    return FalloSistema("symlink", e.trabajo + "/fuentes", errno);
  const std::string enlace = e.trabajo + (e.imagenEsCarpeta ? "/imagenes" : "/imagen.png");
  if (::symlink(e.imagen.c_str(), enlace.c_str()) != 0) return FalloSistema("symlink", enlace, errno);
  std::string respuestas;
  for (const std::string& r : e.respuestas) respuestas += r + "\n";
  return EscribirFichero(e.trabajo + "/respuestas.txt", respuestas);
}

void Lote::Empezar(Ranura& r) {
  // The review, when there is one, and then the cover: one child a row.
  Lanzamiento revision, portada;
  for (Lanzamiento* l : {&revision, &portada}) {
    l->carpeta = r.encargo.trabajo;
    l->entrada = "respuestas.txt";
    l->cpu = r.cpu;
  }
  revision.programa = revisar_;
  revision.argumentos = {"--json"};
  revision.salida = "revision.json";
  revision.errores = "revision.err";
  portada.programa = brenilla_;
  portada.salida = "salida.txt";
  portada.errores = "errores.txt";
  r.pid = Lanzar(portada, revisar_.empty() ? nullptr : &revision, "revision.estado");
  if (r.pid < 0) {
    r.pid = 0;
    Acabar(r.encargo, "no se pudo lanzar " + brenilla_ + ": " + RazonSistema(errno));
  }
}

void Lote::Acabar(Encargo& e, const std::string& fallo) {
  if (e.conCpu) elector_->Soltar(e.cpu);
  RegistroFila& r = e.registro;
  if (fallo.empty()) {
    r.estado = std::string(kHecha);
    ++hechos_;
    // The record that lets a later run skip this row, written once the
    // cover is in place.
    if (Resultado<void> w = EscribirFichero(filas_ + "/" + r.fichero + ".json", ALinea(r) + "\n"); !w)
      EscribirEntero(STDERR_FILENO, "brenilla-lote: " + w.fallo().texto + "\n");
  } else if (gInterrumpido) {
    r.estado = std::string(kSinHacer);
  } else {
    r.estado = std::string(kFallida);
    r.fallo = fallo;
    ++fallidos_;
  }
  if (r.estado != kSinHacer) ++vistos_;  // the progress line counts what is done
  std::error_code ec;
  fs::remove_all(e.trabajo, ec);
  registros_.push_back(std::move(r));
}

// The review's findings, from the files its run left.
void Lote::LeerRevision(Encargo& e) {
  if (revisar_.empty()) return;
  const std::string nota = LeerTexto(e.trabajo + "/revision.estado");
  int codigo = -1;
  if (!nota.empty() && nota.back() == '\n') codigo = std::atoi(nota.c_str());
  const nlohmann::ordered_json j =
      nlohmann::ordered_json::parse(LeerTexto(e.trabajo + "/revision.json"), nullptr, false);
  if (codigo >= 0 && codigo <= 2 && j.is_array()) {
    e.registro.revision = j;
  } else if (codigo == 2) {
    // The review could not look (a font or picture it cannot load): the
    // cover's own failure will tell.
  } else if (!gInterrumpido) {
    e.registro.revision = nlohmann::ordered_json::array(
        {{{"clase", "revision_fallida"},
          {"gravedad", "nota"},
          {"mensaje", "brenilla-revisar no dio su revisión (estado " + std::to_string(codigo) + ")"},
          {"resumen", "sin revisión"}}});
  }
}

// What a child's end means for its row.
void Lote::Terminado(Ranura& s, int estado) {
  s.pid = 0;
  Encargo& e = s.encargo;
  LeerRevision(e);
  const std::string salida = LeerTexto(e.trabajo + "/salida.txt");
  const std::string errores = LeerTexto(e.trabajo + "/errores.txt");
  const std::string hecha = e.trabajo + "/brenilla.png";
  if (WIFSIGNALED(estado))
    return Acabar(e, "brenilla terminó por la señal " + std::to_string(WTERMSIG(estado)));
  const int codigo = WEXITSTATUS(estado);
  if (codigo == 127 && errores.empty()) return Acabar(e, "no se pudo ejecutar " + brenilla_);
  if (codigo != 0) return Acabar(e, errores.empty() ? "brenilla terminó con el estado " + std::to_string(codigo)
                                                    : UltimaLinea(errores));
  if (UltimaLinea(salida) != "Se ha generado 'brenilla.png") return Acabar(e, UltimaLinea(salida));
  const std::string destino = op_.salida + "/" + e.registro.fichero;
  if (::rename(hecha.c_str(), destino.c_str()) != 0) return Acabar(e, FalloSistema("rename", destino, errno).texto);
  Acabar(e, "");
}

void Lote::Progreso(bool ultimo) {
  if (!terminal_) return;
  const double segundos =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
  const double ritmo = segundos > 0 ? static_cast<double>(hechos_) / segundos : 0;
  char linea[256];
  std::string quedan = "--:--";
  if (ritmo > 0) {
    const long s = std::lround(static_cast<double>(total_ - vistos_) / ritmo);
    char q[32];
    std::snprintf(q, sizeof q, "%ld:%02ld", s / 60, s % 60);
    quedan = q;
  }
  char r[32];
  std::snprintf(r, sizeof r, "%.1f", ritmo);
  for (char* p = r; *p; ++p)
    if (*p == '.') *p = ',';
  std::snprintf(linea, sizeof linea, "%zu/%zu · %s portadas/s · quedan %s · %zu %s", vistos_, total_, r,
                quedan.c_str(), fallidos_, fallidos_ == 1 ? "fallida" : "fallidas");
  std::string s = "\r";
  s += linea;
  const size_t n = std::strlen(linea);
  if (n < anchoProgreso_) s.append(anchoProgreso_ - n, ' ');
  anchoProgreso_ = n;
  if (ultimo) s += "\n";
  EscribirEntero(STDERR_FILENO, s);
}

// Blocks the signals the run waits for (they are taken with sigtimedwait,
// never by a handler) and gives their set.
sigset_t TomarSenales() {
  sigset_t senales;
  sigemptyset(&senales);
  for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&senales, s);
  ::sigprocmask(SIG_BLOCK, &senales, nullptr);
  struct sigaction sa {};
  sa.sa_handler = AlCortar;
  for (int s : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(s, &sa, nullptr);
  sa.sa_handler = AlHijo;  // SIGCHLD must not be discarded
  ::sigaction(SIGCHLD, &sa, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  return senales;
}

// Writes the results file (flushed to disk), prints the summary, and makes
// the sheets when asked. Gives the exit status.
int Concluir(std::vector<RegistroFila>& registros, const std::string& resultados, const std::string& carpeta,
             const std::string& hoja, int hilos) {
  std::sort(registros.begin(), registros.end(),
            [](const RegistroFila& a, const RegistroFila& b) { return a.fila < b.fila; });
  std::string lineas;
  for (const RegistroFila& r : registros) lineas += ALinea(r) + "\n";
  int estado = EstadoSalida(registros);
  if (Resultado<void> w = EscribirFichero(resultados, lineas, true); !w) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: " + w.fallo().texto + "\n");
    estado = 1;
  }
  EscribirEntero(STDOUT_FILENO, Resumen(registros, resultados));
  if (hoja.empty()) return estado;
  Resultado<std::vector<std::string>> h = HacerHojas(registros, carpeta, hoja, hilos);
  if (!h) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: " + h.fallo().texto + "\n");
    return 1;
  }
  for (const std::string& ruta : *h) EscribirEntero(STDOUT_FILENO, "hoja: " + ruta + "\n");
  return estado;
}

Resultado<void> Lote::Disponer() {
  const size_t barra = op_.catalogo.find_last_of('/');
  dirCatalogo_ = barra == std::string::npos ? "" : op_.catalogo.substr(0, barra == 0 ? 1 : barra);
  brenilla_ = BuscarPrograma("brenilla");
  revisar_ = BuscarPrograma("brenilla-revisar");
  if (brenilla_.empty()) return Fallo{"no se encuentra el programa brenilla"};
  if (revisar_.empty())
    EscribirEntero(STDERR_FILENO, "brenilla-lote: no se encuentra brenilla-revisar: las portadas no se revisan\n");

  filas_ = op_.salida + "/.lote/filas";
  // Each part works in a folder of its own: parts that share SALIDA never
  // remove each other's.
  trabajo_ = op_.salida + "/.lote/trabajo/" +
             (op_.hayParte ? "parte-" + std::to_string(op_.parteK) + "-de-" + std::to_string(op_.parteN) : "todo");
  for (const std::string& d : {op_.salida, filas_, trabajo_}) {
    std::error_code ec;
    fs::create_directories(d, ec);
    if (ec) return Fallo{"mkdir " + d + ": " + RazonSistema(ec.value())};
  }
  // Names are settled over the whole catalogue, so that every part agrees
  // on which row keeps a name given twice.
  for (const FilaCatalogo& f : cat_.filas) {
    if (f.fallo) continue;
    Resultado<std::string> n = Nombre(f);
    if (n) nombres_.emplace(*n, f.numero);
  }
  for (const FilaCatalogo& f : cat_.filas)
    if (f.numero % op_.parteN == op_.parteK) pendientes_.push_back(&f);
  total_ = pendientes_.size();
  return {};
}

void Lote::Llenar(Ranura& r) {
  while (r.pid == 0 && !pendientes_.empty() && !gInterrumpido) {
    const FilaCatalogo* f = pendientes_.front();
    pendientes_.pop_front();
    RegistroFila reg;
    std::optional<Encargo> e = Preparar(*f, reg);
    if (!e) {  // failed or skipped without a child
      if (reg.estado == kFallida) ++fallidos_;
      ++vistos_;
      registros_.push_back(std::move(reg));
      continue;
    }
    r.encargo = std::move(*e);
    if (Resultado<void> m = Montar(r.encargo); !m) {
      Acabar(r.encargo, m.fallo().texto);
      continue;
    }
    r.cpu = elector_->Tomar();
    r.encargo.cpu = r.cpu;
    r.encargo.conCpu = true;
    Empezar(r);
  }
}

void Lote::Bucle(std::vector<Ranura>& ranuras, const sigset_t& senales) {
  bool avisados = false;
  for (;;) {
    for (Ranura& r : ranuras) Llenar(r);
    const bool enMarcha = std::any_of(ranuras.begin(), ranuras.end(), [](const Ranura& r) { return r.pid != 0; });
    if (!enMarcha && (pendientes_.empty() || gInterrumpido)) return;

    if (gInterrumpido && !avisados) {
      for (Ranura& r : ranuras)
        if (r.pid) ::kill(-r.pid, SIGTERM);  // the child's whole group
      avisados = true;
    }
    const timespec espera{0, 250000000};
    const int s = ::sigtimedwait(&senales, nullptr, &espera);
    if (s == SIGINT || s == SIGTERM || s == SIGHUP) {
      if (avisados)  // a second request: no more waiting
        for (Ranura& r : ranuras)
          if (r.pid) ::kill(-r.pid, SIGKILL);
      gInterrumpido = 1;
    }
    for (Ranura& r : ranuras) {
      int estado = 0;
      if (r.pid != 0 && ::waitpid(r.pid, &estado, WNOHANG) == r.pid) Terminado(r, estado);
    }
    Progreso(false);
  }
}

int Lote::Correr() {
  if (Resultado<void> d = Disponer(); !d) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: " + d.fallo().texto + "\n");
    return 2;
  }
  const std::vector<int> cpus = CpusPermitidas();
  const int hilos = op_.hilos > 0 ? op_.hilos : static_cast<int>(cpus.size());
  std::vector<Ranura> ranuras(static_cast<size_t>(hilos));
  elector_.emplace(cpus);
  const sigset_t senales = TomarSenales();
  terminal_ = ::isatty(STDERR_FILENO) == 1;
  inicio_ = std::chrono::steady_clock::now();
  Progreso(false);
  Bucle(ranuras, senales);
  Progreso(true);

  for (const FilaCatalogo* f : pendientes_) {  // rows never reached
    RegistroFila reg;
    reg.fila = f->numero;
    reg.fichero = Fichero(*f);
    reg.estado = std::string(kSinHacer);
    registros_.push_back(std::move(reg));
  }
  const std::string resultados =
      op_.salida + (op_.hayParte ? "/lote.parte-" + std::to_string(op_.parteK) + "-de-" +
                                       std::to_string(op_.parteN) + ".jsonl"
                                 : "/lote.jsonl");
  const int estado = Concluir(registros_, resultados, op_.salida, gInterrumpido ? "" : op_.hoja, hilos);
  std::error_code ec;
  fs::remove(trabajo_, ec);  // only when empty
  return estado;
}

// ---------------------------------------------------------------- merging

// Joins the results files of the parts of a run (SALIDA/lote.parte-K-de-N.jsonl)
// into SALIDA/lote.jsonl, in row order.
int UnirPartes(const Opciones& op) {
  std::error_code ec;
  std::map<int, std::set<int>> partes;  // N -> the K found
  std::vector<std::string> ficheros;
  for (const fs::directory_entry& d : fs::directory_iterator(op.salida, ec)) {
    const std::string n = d.path().filename().string();
    int k = 0, total = 0;
    char resto[8] = {};
    if (std::sscanf(n.c_str(), "lote.parte-%d-de-%d.json%7s", &k, &total, resto) == 3 &&
        std::string(resto) == "l") {
      partes[total].insert(k);
      ficheros.push_back(d.path().string());
    }
  }
  if (ec) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: open " + op.salida + ": " + RazonSistema(ec.value()) + "\n");
    return 2;
  }
  if (partes.size() != 1) {
    EscribirEntero(STDERR_FILENO,
                   partes.empty() ? "brenilla-lote: no hay partes que unir en " + op.salida + "\n"
                                  : "brenilla-lote: partes de repartos distintos en " + op.salida + "\n");
    return 2;
  }
  int estado = 0;
  const auto& [n, ks] = *partes.begin();
  for (int k = 0; k < n; ++k) {
    if (!ks.count(k)) {
      EscribirEntero(STDERR_FILENO,
                     "brenilla-lote: falta la parte " + std::to_string(k) + " de " + std::to_string(n) + "\n");
      estado = 1;
    }
  }
  std::vector<RegistroFila> registros;
  std::sort(ficheros.begin(), ficheros.end());
  for (const std::string& f : ficheros) {
    const std::string texto = LeerTexto(f);
    size_t inicio = 0;
    for (size_t nl; (nl = texto.find('\n', inicio)) != std::string::npos; inicio = nl + 1) {
      Resultado<RegistroFila> r = DeLinea(std::string_view(texto).substr(inicio, nl - inicio));
      if (!r) {
        EscribirEntero(STDERR_FILENO, "brenilla-lote: " + f + ": " + r.fallo().texto + "\n");
        return 2;
      }
      registros.push_back(std::move(*r));
    }
  }
  const int hilos = op.hilos > 0 ? op.hilos : static_cast<int>(CpusPermitidas().size());
  return std::max(estado, Concluir(registros, op.salida + "/lote.jsonl", op.salida, op.hoja, hilos));
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--help" || std::string_view(argv[i]) == "-h") {
      EscribirEntero(STDOUT_FILENO, kUso);
      return 0;
    }
  }
  Resultado<Opciones> op = LeerOpciones(argc, argv);
  if (!op) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: " + op.fallo().texto + "\n" + kUso);
    return 64;
  }
  if (op->unir) return UnirPartes(*op);

  Resultado<std::vector<uint8_t>> bytes = LeerFichero(op->catalogo);
  if (!bytes) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: " + bytes.fallo().texto + "\n");
    return 2;
  }
  Resultado<Catalogo> cat =
      LeerCatalogo(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!cat) {
    EscribirEntero(STDERR_FILENO, "brenilla-lote: " + op->catalogo + ": " + cat.fallo().texto + "\n");
    return 2;
  }
  if (!cat->hayFuentes && op->fuentes.empty()) {
    EscribirEntero(STDERR_FILENO,
                   "brenilla-lote: el catálogo no tiene columna fuentes: hace falta --fuentes CARPETA\n" +
                       std::string(kUso));
    return 64;
  }
  Lote lote(std::move(*op), std::move(*cat));
  return lote.Correr();
}
