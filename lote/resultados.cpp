/*
 * Gathers the records of a run's rows and concludes it: results and table in row order, then the
 * summary, then the contact sheets. The records pass through Apuntes, where Anotar packs each one
 * into bytes, Ordenar sorts the index and Leer unpacks one at a time, so Concluir can go over them
 * several times with a single one unpacked. A merge takes the same road: UnirPartes feeds the
 * parts' lines through DeLinea into an Apuntes, calls Concluir and then joins the parts' tables.
 * The summary follows the results because it says where they are or why they could not be written.
 */
#include "lote/resultados.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/cpu.h"
#include "base/errores.h"
#include "base/fichero.h"
#include "base/fichero_entero.h"
#include "lote/aviso.h"
#include "lote/ficheros.h"
#include "lote/hoja.h"
#include "lote/protegidos.h"
#include "lote/resumen.h"
#include "lote/salidas.h"

namespace fs = std::filesystem;

namespace {

// Prints `texto` on standard output; when it cannot, says so once on
// standard error and the run ends with status 1.
void Decir(const std::string& texto, int& estado, bool& fallo) {
  // The write is tried on each call, even after a failure; `fallo` only silences the later
  // warnings.
  if (EscribirEntero(STDOUT_FILENO, texto) || fallo) return;
  Avisar("no se pudo escribir en la salida estándar: " + RazonSistema(errno));
  fallo = true;
  estado = kLoteConFallos;
}

}  // namespace

namespace {

// Four bytes of length in the machine's own order, then the text with no terminator: "aviso" takes
// 9 bytes. The same process reads it back, so the byte order need not be portable.
void PonerTexto(std::string& b, std::string_view t) {
  const auto n = static_cast<uint32_t>(t.size());
  b.append(reinterpret_cast<const char*>(&n), sizeof n);
  b.append(t);
}

void PonerEntero(std::string& b, int v) { b.append(reinterpret_cast<const char*>(&v), sizeof v); }

// Reads back what PonerTexto and PonerEntero put; false past the end.
struct Lector {
  // What is still unread: a successful read drops its bytes from the front, a failed one drops
  // nothing. It is a view, so the bytes must outlive the Lector.
  std::string_view b;
  bool Texto(std::string& t) {
    uint32_t n;
    if (b.size() < sizeof n) return false;
    std::memcpy(&n, b.data(), sizeof n);
    // The test above keeps this subtraction from wrapping. With 10 bytes left and a length of 7, 6
    // < 7 and the read fails.
    if (b.size() - sizeof n < n) return false;
    t.assign(b.substr(sizeof n, n));
    b.remove_prefix(sizeof n + n);
    return true;
  }
  bool Entero(int& v) {
    if (b.size() < sizeof v) return false;
    std::memcpy(&v, b.data(), sizeof v);
    b.remove_prefix(sizeof v);
    return true;
  }
};

}  // namespace

Apuntes::Apuntes(const std::string& carpeta) {
  std::string plantilla = carpeta + "/.apuntes-XXXXXX";
  fd_ = ::mkostemp(plantilla.data(), O_CLOEXEC);
  // Without a file, escribible_ stays false and Anotar keeps its records in enMemoria_.
  if (fd_ < 0) return;
  ::unlink(plantilla.c_str());
  // The name no longer exists on disk; it is kept for the messages of Leer.
  ruta_ = plantilla;
  escribible_ = true;
}

Apuntes::~Apuntes() {
  if (fd_ >= 0) ::close(fd_);
}

// Packs the line and the facts into one block and indexes it. The order of the fields is the whole
// format, with no tags or names, so a change here needs the same change in Leer.
void Apuntes::Anotar(const RegistroFila& r) {
  const HechosFila h = HechosDe(r);
  std::string b;
  PonerTexto(b, ALinea(r));
  PonerEntero(b, h.fila);
  for (const std::string* t : {&h.fichero, &h.estado, &h.fallo, &h.huella, &h.titulo, &h.peor, &h.mensaje})
    PonerTexto(b, *t);
  PonerEntero(b, h.marco);
  // The count goes before the pairs so that Leer knows how many to take.
  PonerEntero(b, static_cast<int>(h.avisos.size()));
  for (const auto& [clase, resumen] : h.avisos) {
    PonerTexto(b, clase);
    PonerTexto(b, resumen);
  }
  const auto largo = static_cast<uint32_t>(b.size());
  if (escribible_) {
    size_t hecho = 0;
    while (hecho < b.size()) {
      // The offset is explicit, so a short write resumes where it stopped and nothing depends on
      // the file's position. fin_ moves only once the block is whole: the remains of a failed
      // write are never indexed.
      const ssize_t n = ::pwrite(fd_, b.data() + hecho, b.size() - hecho, static_cast<off_t>(fin_ + static_cast<int64_t>(hecho)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      hecho += static_cast<size_t>(n);
    }
    if (hecho == b.size()) {
      // Blocks of 120 and 80 bytes get the offsets 0 and 120, and leave fin_ at 200.
      indice_.push_back({r.fila, largo, fin_});
      fin_ += static_cast<int64_t>(largo);
      return;
    }
    escribible_ = false;  // a full disk: the records written stay readable, the rest stay here
  }
  enMemoria_.push_back(std::move(b));
  // The size is taken after the push, so the first block in memory gets -1 and the second -2,
  // which Leer turns into indices 0 and 1. Zero stays free for the first offset in the file.
  indice_.push_back({r.fila, largo, -static_cast<int64_t>(enMemoria_.size())});
}

void Apuntes::Ordenar() {
  // Only the index moves; the blocks stay where they are, so offsets and memory indices remain
  // valid.
  std::stable_sort(indice_.begin(), indice_.end(), [](const Entrada& a, const Entrada& b) { return a.fila < b.fila; });
}

// Gives back record `i`, which must be below size(). On failure `linea` and `h` may be left partly
// filled, so callers use them only after a success.
Resultado<void> Apuntes::Leer(size_t i, std::string& linea, HechosFila& h) const {
  const Entrada& e = indice_[i];
  std::string leido;
  std::string_view b;
  if (e.donde < 0) {
    b = enMemoria_[static_cast<size_t>(-1 - e.donde)];
  } else {
    leido.resize(e.largo);
    size_t hecho = 0;
    while (hecho < leido.size()) {
      const ssize_t n = ::pread(fd_, leido.data() + hecho, leido.size() - hecho, static_cast<off_t>(e.donde + static_cast<int64_t>(hecho)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return FalloSistema("read", ruta_, errno);
      // The file ends before the indexed length. Reaching the end sets no errno, hence the fixed
      // EIO.
      if (n == 0) return FalloSistema("read", ruta_, EIO);
      hecho += static_cast<size_t>(n);
    }
    b = leido;
  }
  Lector l{b};
  int avisos = 0;
  // Callers reuse one HechosFila for many records, and Concluir moves from it; without this reset
  // the warnings appended below would pile up on those of the previous row.
  h = HechosFila{};
  bool bien = l.Texto(linea) && l.Entero(h.fila);
  for (std::string* t : {&h.fichero, &h.estado, &h.fallo, &h.huella, &h.titulo, &h.peor, &h.mensaje})
    bien = bien && l.Texto(*t);
  bien = bien && l.Entero(h.marco) && l.Entero(avisos);
  // The loop stops at the first pair that does not fit, so a wrong count cannot run past the
  // block.
  for (int k = 0; bien && k < avisos; ++k) {
    std::pair<std::string, std::string> a;
    bien = l.Texto(a.first) && l.Texto(a.second);
    h.avisos.push_back(std::move(a));
  }
  if (!bien) return FalloSistema("read", ruta_, EIO);
  return {};
}

namespace {

// The file at `ruta` to be replaced whole (a link there replaced, never
// written through).
Resultado<FicheroEntero> AbrirEntero(const std::string& ruta) {
  struct stat st;
  // lstat looks at the link itself, so one that points nowhere is removed too. A path that does
  // not exist goes straight on to Abrir.
  if (::lstat(ruta.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(ruta.c_str()) != 0)
    return FalloSistema("open", ruta, errno);
  return FicheroEntero::Abrir(ruta);
}

// Writes the records in row order at `resultados`, whole or not at all,
// each given to `resumen` as it goes; with `csv`, their resumen.csv there
// too, likewise (its failure in `falloCsv`, which costs the results nothing).
Resultado<void> EscribirResultados(const Apuntes& registros, const std::string& resultados, Resumidor& resumen,
                                   const std::string& csv, std::optional<Fallo>& falloCsv) {
  // The results are opened first: if that fails, the table is not touched.
  Resultado<FicheroEntero> f = AbrirEntero(resultados);
  if (!f) return f.fallo();
  std::optional<FicheroEntero> tabla;
  if (!csv.empty()) {
    // A table that cannot be opened leaves `tabla` empty, and the loop goes on with the results
    // alone.
    if (Resultado<FicheroEntero> t = AbrirEntero(csv); t) tabla.emplace(std::move(*t));
    else falloCsv = t.fallo();
  }
  std::string lineas, linea, filas(kCabeceraResumenCsv);
  HechosFila h;
  for (size_t i = 0; i < registros.size(); ++i) {
    // Returning here skips both calls to Terminar, for the results and for the table.
    if (Resultado<void> l = registros.Leer(i, linea, h); !l) return l;
    resumen.Anotar(h);
    lineas += linea;
    lineas += '\n';
    if (tabla) filas += LineaResumenCsv(h);
    // Lines are gathered up to 1 MiB to save writes, and the last record flushes the rest: three
    // lines of 200 bytes go out as one write of 603, line feeds included.
    if (lineas.size() >= (size_t{1} << 20) || i + 1 == registros.size()) {
      if (!EscribirEntero(f->fd(), lineas)) return FalloSistema("write", resultados, errno);
      lineas.clear();
    }
    if (tabla && (filas.size() >= (size_t{1} << 20) || i + 1 == registros.size())) {
      if (!EscribirEntero(tabla->fd(), filas)) {
        falloCsv = FalloSistema("write", csv, errno);
        tabla.reset();
      }
      filas.clear();
    }
  }
  // With no records the loop never runs, so the header alone is written here; otherwise it went
  // out with the first batch.
  if (tabla && registros.size() == 0 && !EscribirEntero(tabla->fd(), filas)) {
    falloCsv = FalloSistema("write", csv, errno);
    tabla.reset();
  }
  // The table only once the results are whole: the two always agree.
  Resultado<void> hecho = f->Terminar();
  if (hecho && tabla)
    if (Resultado<void> t = tabla->Terminar(); !t) falloCsv = t.fallo();
  return hecho;
}

}  // namespace

int Concluir(Apuntes& registros, const std::string& resultados, const std::string& csv, const std::string& carpeta,
             const std::string& hoja, const std::string& hojaAvisos, int hilos, const std::string& nota) {
  // Has to come before the first Leer, since everything below takes index order for row order.
  registros.Ordenar();
  Resumidor resumen;
  int estado = kLoteHecho;
  // The summary points at the results only when they are this run's.
  std::string donde = resultados;
  std::optional<Fallo> falloCsv;
  const Resultado<void> w = EscribirResultados(registros, resultados, resumen, csv, falloCsv);
  if (falloCsv) {
    Avisar(falloCsv->texto);
    estado = kLoteConFallos;
  }
  if (!w) {
    Avisar(w.fallo().texto);
    estado = kLoteConFallos;
    donde = "no se pudieron escribir: " + w.fallo().texto;
    std::error_code ec;
    // symlink_status does not follow links, so a link that points nowhere still counts as a file
    // that is there.
    if (fs::exists(fs::symlink_status(resultados, ec)))
      donde += " (el " + resultados + " que hay es de una ejecución anterior)";
    // The summary counts every row still.
    resumen = Resumidor();
    // The failed pass may already have counted some rows, hence the fresh Resumidor. A record that
    // cannot be read back is passed over.
    std::string linea;
    HechosFila h;
    for (size_t i = 0; i < registros.size(); ++i)
      if (registros.Leer(i, linea, h)) resumen.Anotar(h);
  }
  if (resumen.Estado() != kLoteHecho) estado = kLoteConFallos;
  bool falloSalida = false;
  Decir(resumen.Texto(donde, nota), estado, falloSalida);
  // The sheets of every row, then those of the rows to act on alone.
  for (const bool avisos : {false, true}) {
    const std::string& ruta = avisos ? hojaAvisos : hoja;
    if (ruta.empty()) continue;
    std::string linea;
    HechosFila h;
    size_t filas = registros.size();
    // Hojas is given its number of rows at the start, so the rows to act on are counted in a pass
    // of their own: 7 such rows among 200 give 7.
    if (avisos) {
      filas = 0;
      for (size_t i = 0; i < registros.size(); ++i) filas += registros.Leer(i, linea, h) && EnHojaDeAvisos(h);
    }
    Hojas hojas(carpeta, ruta, hilos, filas);
    for (size_t i = 0; i < registros.size(); ++i) {
      Resultado<void> a = registros.Leer(i, linea, h);
      // A row left out of these sheets keeps `a` as a success and goes no further. Moving `h` away
      // is fine because Leer resets it for the next row.
      if (a && (!avisos || EnHojaDeAvisos(h))) a = hojas.Anotar(std::move(h));
      if (!a) {
        Avisar(a.fallo().texto);
        // Ends the whole function: after a failure in the sheets of `hoja`, those of `hojaAvisos`
        // are not begun. The summary has already been printed.
        return kLoteConFallos;
      }
    }
    Resultado<std::vector<std::string>> rutas = hojas.Terminar();
    if (!rutas) {
      Avisar(rutas.fallo().texto);
      return kLoteConFallos;
    }
    for (const std::string& r : *rutas) Decir((avisos ? "hoja de avisos: " : "hoja: ") + r + "\n", estado, falloSalida);
  }
  return estado;
}

// Part 0 of 4 gives SALIDA/lote.parte-0-de-4.jsonl. BuscarPartes recognises the parts by this same
// pattern, so the two must change together.
std::string RutaResultados(const Opciones& op) {
  if (!op.hayParte) return op.salida + "/lote.jsonl";
  return op.salida + "/lote.parte-" + std::to_string(op.parteK) + "-de-" + std::to_string(op.parteN) + ".jsonl";
}

std::string NombreResumenParte(int k, int n) {
  return "resumen.parte-" + std::to_string(k) + "-de-" + std::to_string(n) + ".csv";
}

std::string RutaResumen(const Opciones& op) {
  return op.salida + "/" + (op.hayParte ? NombreResumenParte(op.parteK, op.parteN) : std::string(kResumenCsv));
}

namespace {

// The parts' results files in `salida`, and for each part count N the K found.
struct Partes {
  // Files 0-de-3 and 2-de-3 give {3: {0, 2}}, from which UnirPartes sees that part 1 is missing.
  std::map<int, std::set<int>> porReparto;
  std::vector<std::string> ficheros;
};

Resultado<Partes> BuscarPartes(const std::string& salida) {
  Partes p;
  std::error_code ec;
  for (const fs::directory_entry& d : fs::directory_iterator(salida, ec)) {
    const std::string n = d.path().filename().string();
    int k = 0, total = 0;
    char resto[8] = {};
    // sscanf does not report trailing text by itself, so the final "l" is read as a word and
    // compared: "lote.parte-1-de-3.jsonl.tmp" leaves "l.tmp" and is passed over. The width of 7
    // leaves room in `resto` for the terminator.
    if (std::sscanf(n.c_str(), "lote.parte-%d-de-%d.json%7s", &k, &total, resto) == 3 && std::string(resto) == "l") {
      p.porReparto[total].insert(k);
      p.ficheros.push_back(d.path().string());
    }
  }
  // Tested before the empty case, so a folder that cannot be opened is not reported as one without
  // parts.
  if (ec) return Fallo{"open " + salida + ": " + RazonSistema(ec.value())};
  if (p.porReparto.empty()) return Fallo{kSinPartes + salida};
  if (p.porReparto.size() != 1) return Fallo{kPartesDistintas + salida};
  // A directory is listed in no fixed order. Sorting makes the merge repeatable when two parts
  // hold the same row, since Ordenar keeps such rows in the order they were read.
  std::sort(p.ficheros.begin(), p.ficheros.end());
  return p;
}

// The records of one results file, read a line at a time into `registros`
// (a last line without its line feed is not one); each one's file name goes
// to `nombres`.
Resultado<void> LeerResultados(const std::string& fichero, Apuntes& registros,
                               std::vector<std::pair<int, std::string>>& nombres) {
  // O_NONBLOCK keeps the open from hanging on a named pipe with no writer; NoEsRegular then looks
  // at what was opened.
  Descriptor d{::open(fichero.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (d.fd < 0) return FalloSistema("open", fichero, errno);
  struct stat st;
  if (std::optional<Fallo> no = NoEsRegular(d.fd, fichero, st)) return *no;
  std::string resto;  // the line begun
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(d.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FalloSistema("read", fichero, errno);
    if (n == 0) return {};
    // With 40 bytes held over from the last read, the search starts at byte 40, while `inicio`
    // stays at 0 so that the line includes them. A long line is thus not searched again from its
    // start on each read.
    const size_t mirado = resto.size();  // no line feed before it
    resto.append(buf, static_cast<size_t>(n));
    size_t inicio = 0;
    for (size_t nl; (nl = resto.find('\n', std::max(inicio, mirado))) != std::string::npos; inicio = nl + 1) {
      Resultado<RegistroFila> r = DeLinea(std::string_view(resto).substr(inicio, nl - inicio));
      if (!r) return Fallo{fichero + ": " + r.fallo().texto};
      registros.Anotar(*r);
      // Has to follow Anotar: the name is moved out of the record here, and the other order would
      // note the row without it.
      nombres.emplace_back(r->fila, std::move(r->fichero));
    }
    resto.erase(0, inicio);
  }
}

// The parts' tables (resumen.parte-K-de-N.csv) joined, in row order, into
// SALIDA/resumen.csv, replaced whole; nothing when a part wrote none (one
// made by an earlier version). The failure of reading or writing them.
std::optional<Fallo> UnirResumenes(const std::string& salida, const Partes& partes) {
  // BuscarPartes guarantees a single part count, so the first key is the only one.
  const int n = partes.porReparto.begin()->first;
  std::vector<std::pair<int, std::string>> registros;
  for (int k = 0; k < n; ++k) {
    const std::string ruta = salida + "/" + NombreResumenParte(k, n);
    struct stat st;
    // One absent table is enough to leave SALIDA/resumen.csv as it was, because the output is
    // opened only after all the parts have been read.
    if (::lstat(ruta.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    if (std::optional<Fallo> no = NoEsFichero(ruta)) return no;
    Resultado<std::vector<uint8_t>> bytes = LeerFichero(ruta);
    if (!bytes) return bytes.fallo();
    Resultado<std::vector<std::pair<int, std::string>>> r =
        LeerResumenCsv(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!r) return Fallo{ruta + ": " + r.fallo().texto};
    for (auto& e : *r) registros.push_back(std::move(e));
  }
  std::stable_sort(registros.begin(), registros.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::string ruta = salida + "/" + kResumenCsv;
  Resultado<FicheroEntero> f = AbrirEntero(ruta);
  if (!f) return f.fallo();
  std::string texto(kCabeceraResumenCsv);
  // The records are joined as they were read, with no separator added, so each must bring its own
  // line ending.
  for (const auto& [fila, registro] : registros) texto += registro;
  if (!EscribirEntero(f->fd(), texto)) return FalloSistema("write", ruta, errno);
  if (Resultado<void> t = f->Terminar(); !t) return t.fallo();
  return std::nullopt;
}

}  // namespace

// Checks everything that can refuse the merge, from missing parts to unreadable lines and the
// sheets' paths, before Concluir replaces the results file.
int UnirPartes(const Opciones& op) {
  Resultado<Partes> partes = BuscarPartes(op.salida);
  if (!partes) {
    Avisar(partes.fallo().texto);
    return kLoteNoEmpieza;
  }
  // Parts missing: a merged file from the others would pass for the whole.
  bool faltan = false;
  const auto& [n, ks] = *partes->porReparto.begin();
  for (int k = 0; k < n; ++k) {
    if (!ks.count(k)) {
      Avisar("falta la parte " + std::to_string(k) + " de " + std::to_string(n));
      faltan = true;
    }
  }
  if (faltan) {
    Avisar("no se une nada hasta que estén todas: " + op.salida + "/lote.jsonl queda como estaba");
    return kLoteConFallos;
  }
  Apuntes registros(op.salida);
  std::vector<std::pair<int, std::string>> nombres;  // each row's and its file's
  for (const std::string& f : partes->ficheros) {
    if (Resultado<void> r = LeerResultados(f, registros, nombres); !r) {
      Avisar(r.fallo().texto);
      return kLoteNoEmpieza;
    }
  }
  std::vector<std::string> enCatalogo;
  Protegidos protegidos(op.salida);
  // The names serve twice: the covers are protected from the sheets, and FicherosHuerfanos
  // receives them as the catalogue's files.
  for (const auto& [fila, fichero] : nombres) {
    enCatalogo.push_back(fichero);
    protegidos.Portada(fichero, fila);
  }
  if (std::optional<Fallo> f = HojasAparte(protegidos, op.hoja, op.hojaAvisos, registros.size())) {
    Avisar(f->texto);
    return kLoteNoEmpieza;
  }
  const int hilos = op.hilos > 0 ? op.hilos : CpusDisponibles();
  const std::string nota = NotaSalidas(op.salida, 0, FicherosHuerfanos(op.salida, op.salida + "/.lote/filas", enCatalogo));
  // The table's path is empty because the records cannot supply it: the title is not in the
  // results lines, so DeLinea leaves it blank. UnirResumenes joins the parts' own tables instead,
  // whatever status Concluir gave.
  const int estado = Concluir(registros, op.salida + "/lote.jsonl", "", op.salida, op.hoja, op.hojaAvisos, hilos, nota);
  if (std::optional<Fallo> f = UnirResumenes(op.salida, *partes)) {
    Avisar(f->texto);
    return kLoteConFallos;
  }
  return estado;
}
