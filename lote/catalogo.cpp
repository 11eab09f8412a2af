#include "lote/catalogo.h"

#include <csv.h>
#include <iconv.h>

#include <cerrno>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/errores.h"
#include "base/fallo.h"

#include "tipografia/utf8.h"

namespace {

// What the parser's callbacks build: the records, each a list of fields,
// and the row a spreadsheet shows each on. A spreadsheet shows a record as
// one row, whatever line breaks its quoted fields hold, and a blank line as
// an empty row.
struct Lectura {
  std::vector<std::vector<std::string>> registros;
  std::vector<int> filas;  // by record: 1 for the first line of the file
  std::vector<std::string> actual;
  int vistas = 0;   // the rows a spreadsheet shows so far, blank ones too
  int ultimo = 0;   // the byte that ended the last record
};

void AlCampo(void* datos, size_t n, void* p) {
  Lectura& l = *static_cast<Lectura*>(p);
  l.actual.emplace_back(static_cast<const char*>(datos), n);
}

// Called at every line end outside quotes (CSV_REPALL_NL), and with -1 at
// the end of the bytes when the last record has no line end.
void AlFinDeRegistro(int fin, void* p) {
  Lectura& l = *static_cast<Lectura*>(p);
  const int antes = l.ultimo;
  l.ultimo = fin;
  if (l.actual.empty()) {
    // The line feed of a CR LF ends no row of its own; any other empty
    // record is a blank line: a row of the spreadsheet, but no book.
    if (!(fin == '\n' && antes == '\r')) ++l.vistas;
    return;
  }
  // A record of empty fields alone (",,,,,": a blank row as a spreadsheet
  // saves it) is a blank row too.
  bool vacio = true;
  for (const std::string& campo : l.actual) vacio = vacio && campo.empty();
  if (vacio) {
    l.actual.clear();
    ++l.vistas;
    return;
  }
  l.registros.push_back(std::move(l.actual));
  l.filas.push_back(++l.vistas);
  l.actual.clear();
}

// Blanks are data: no trimming around unquoted fields.
int NingunBlanco(unsigned char) { return 0; }

struct Analizador {
  csv_parser p;
  bool listo;
  Analizador() { listo = csv_init(&p, CSV_STRICT | CSV_STRICT_FINI | CSV_REPALL_NL) == 0; }
  ~Analizador() {
    if (listo) csv_free(&p);
  }
};

// The records read with `separador` between fields, with their rows as a
// spreadsheet shows them; when the bytes are not CSV, those before the fault
// and its failure.
struct Registros {
  std::vector<std::vector<std::string>> lista;
  std::vector<int> filas;
  std::optional<Fallo> fallo;
};

Registros LeerRegistros(std::string_view bytes, unsigned char separador) {
  auto a = std::make_unique<Analizador>();
  if (!a->listo) return {{}, {}, Fallo{kCsvSinMemoria}};
  csv_set_space_func(&a->p, NingunBlanco);
  csv_set_delim(&a->p, separador);
  Lectura l;
  const size_t hecho = csv_parse(&a->p, bytes.data(), bytes.size(), AlCampo, AlFinDeRegistro, &l);
  const bool bien = hecho == bytes.size() && csv_fini(&a->p, AlCampo, AlFinDeRegistro, &l) == 0;
  Registros r{std::move(l.registros), std::move(l.filas), std::nullopt};
  // The fault is in the record after the last whole one.
  if (!bien)
    r.fallo = Fallo{kCsvInvalido + std::to_string(l.vistas + 1) + ": " + csv_strerror(csv_error(&a->p))};
  return r;
}

// A spreadsheet's name for its column `n` (1 for the first): A ... Z, AA ...
std::string LetraDeColumna(size_t n) {
  std::string r;
  for (; n > 0; n = (n - 1) / 26) r.insert(r.begin(), static_cast<char>('A' + (n - 1) % 26));
  return r;
}

// Which column each field of the header holds, and whether it has fuentes.
struct Cabecera {
  std::vector<size_t> columnaDe;  // by its place in kColumnas
  bool hayFuentes = false;
};

Resultado<Cabecera> LeerCabecera(const std::vector<std::string>& nombres) {
  Cabecera c;
  std::array<bool, kColumnas.size()> vista{};
  for (const std::string& nombre : nombres) {
    if (nombre.empty()) {
      const size_t n = c.columnaDe.size() + 1;
      return Fallo{kColumnaSinNombre + std::to_string(n) + kColumnaSinNombreLa + LetraDeColumna(n) +
                   kColumnaSinNombreHoja};
    }
    const ColumnaCatalogo* col = ColumnaLlamada(nombre);
    if (!col) return Fallo{kColumnaDesconocida + nombre};
    const size_t i = static_cast<size_t>(col - kColumnas.data());
    if (vista[i]) return Fallo{kColumnaRepetida + nombre};
    vista[i] = true;
    c.columnaDe.push_back(i);
  }
  for (size_t i = 0; i < kColumnas.size(); ++i) {
    if (kColumnas[i].obligatoria && !vista[i])
      return Fallo{kFaltaColumna + std::string(kColumnas[i].nombre) + kEnLaCabecera};
    c.hayFuentes = c.hayFuentes || (vista[i] && kColumnas[i].huella == EnHuella::fuentes);
  }
  return c;
}

// Where field `k` of record `r` is: "la cabecera", or "fila N, columna X"
// (by its number when the header names it not).
std::string Donde(const Registros& leidos, size_t r, size_t k) {
  if (r == 0) return "la cabecera";
  const std::vector<std::string>& cabecera = leidos.lista[0];
  const std::string columna = k < cabecera.size() && !cabecera[k].empty() ? cabecera[k] : "número " + std::to_string(k + 1);
  return "fila " + std::to_string(leidos.filas[r]) + ", columna " + columna;
}

// The first field whose bytes are not UTF-8, named by its row and column.
std::optional<Fallo> NoUtf8(const Registros& leidos) {
  const std::vector<std::vector<std::string>>& registros = leidos.lista;
  for (size_t r = 0; r < registros.size(); ++r)
    for (size_t k = 0; k < registros[r].size(); ++k)
      if (!EsUtf8(registros[r][k])) return Fallo{Donde(leidos, r, k) + (r ? ":" : "") + kNoEsUtf8};
  return std::nullopt;
}

// Windows-1252 to UTF-8 through iconv(3), one field at a time: every byte
// the separators, quotes and line ends use is the same in both, so the
// records and their rows are those read from the original bytes.
class DesdeWindows1252 {
 public:
  DesdeWindows1252() : cd_(::iconv_open("UTF-8", "WINDOWS-1252")), err_(errno) {}
  ~DesdeWindows1252() {
    if (Listo()) ::iconv_close(cd_);
  }
  DesdeWindows1252(const DesdeWindows1252&) = delete;
  DesdeWindows1252& operator=(const DesdeWindows1252&) = delete;

  bool Listo() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  int Error() const { return err_; }

  // `campo` in UTF-8; false, with `*malo` the byte, at a byte that is no
  // character of Windows-1252 (0x81, 0x8D, 0x8F, 0x90, 0x9D).
  bool Convertir(std::string& campo, unsigned char* malo) {
    bool ascii = true;
    for (const char ch : campo) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
    if (ascii) return true;
    std::string r(campo.size() * 3, '\0');  // € and its kin take three bytes
    char* entrada = campo.data();
    size_t quedan = campo.size();
    char* salida = r.data();
    size_t libres = r.size();
    ::iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    if (::iconv(cd_, &entrada, &quedan, &salida, &libres) == static_cast<size_t>(-1)) {
      *malo = quedan ? static_cast<unsigned char>(*entrada) : 0;
      return false;
    }
    r.resize(r.size() - libres);
    campo = std::move(r);
    return true;
  }

 private:
  iconv_t cd_;
  int err_;
};

// Every field of the records from Windows-1252 into UTF-8; the first that
// cannot be, named by its row and column.
std::optional<Fallo> AUtf8(Registros& leidos) {
  DesdeWindows1252 conversor;
  if (!conversor.Listo())
    return Fallo{kIconvWindows1252 + RazonSistema(conversor.Error())};
  for (size_t r = 0; r < leidos.lista.size(); ++r)
    for (size_t k = 0; k < leidos.lista[r].size(); ++k) {
      unsigned char malo = 0;
      if (conversor.Convertir(leidos.lista[r][k], &malo)) continue;
      static constexpr char kHex[] = "0123456789ABCDEF";
      return Fallo{Donde(leidos, r, k) + kElByte + kHex[malo >> 4] + kHex[malo & 15] + kNoEsWindows1252};
    }
  return std::nullopt;
}

// Whether the records' header names more than one field, each a column
// (unnamed ones aside).
bool Conocidas(const Registros& r) {
  if (r.lista.empty()) return false;
  int nombradas = 0;
  for (const std::string& n : r.lista.front()) {
    if (n.empty()) continue;
    if (!ColumnaLlamada(n)) return false;
    ++nombradas;
  }
  return nombradas >= 2;
}

// The records with the separator the header asks for: ',' unless the header
// reads only with ';' (as spreadsheets set for Spanish write it), or names
// only columns with ';' and not with ',' (its failure is then about them).
Registros ConSeparador(std::string_view bytes, char& separador) {
  separador = ',';
  Registros coma = LeerRegistros(bytes, ',');
  if (!coma.fallo && !coma.lista.empty() && LeerCabecera(coma.lista.front())) return coma;
  Registros puntoYComa = LeerRegistros(bytes, ';');
  const bool valida = !puntoYComa.lista.empty() && LeerCabecera(puntoYComa.lista.front());
  if (!valida && !(Conocidas(puntoYComa) && !Conocidas(coma))) return coma;
  separador = ';';
  return puntoYComa;
}

}  // namespace

const ColumnaCatalogo* ColumnaLlamada(std::string_view nombre) {
  for (const ColumnaCatalogo& c : kColumnas)
    if (c.nombre == nombre) return &c;
  return nullptr;
}

Resultado<Catalogo> LeerCatalogo(std::string_view bytes, Codificacion codificacion) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    if (codificacion != Codificacion::utf8)
      return Fallo{kConMarcaUtf8};
    bytes.remove_prefix(3);
  }
  Catalogo c;
  Registros registros = ConSeparador(bytes, c.separador);
  if (std::optional<Fallo> f = codificacion == Codificacion::utf8 ? NoUtf8(registros) : AUtf8(registros)) return *f;
  if (registros.fallo) return *registros.fallo;
  if (registros.lista.empty()) return Fallo{kSinCabecera};
  Resultado<Cabecera> cabecera = LeerCabecera(registros.lista.front());
  if (!cabecera) return cabecera.fallo();
  c.hayFuentes = cabecera->hayFuentes;
  const size_t campos = cabecera->columnaDe.size();
  for (size_t r = 1; r < registros.lista.size(); ++r) {
    std::vector<std::string>& lista = registros.lista[r];
    FilaCatalogo f;
    f.numero = static_cast<int>(r);
    f.fila = registros.filas[r];
    if (lista.size() != campos) {
      f.fallo = std::to_string(lista.size()) + kCampos + std::to_string(campos);
    } else {
      for (size_t k = 0; k < lista.size(); ++k) kColumnas[cabecera->columnaDe[k]].campo(f.pedido) = std::move(lista[k]);
    }
    c.filas.push_back(std::move(f));
  }
  return c;
}

std::string ComoRespuesta(std::string_view campo, bool* cambiado) {
  std::string r(campo);
  bool hubo = false;
  for (char& ch : r) {
    if (ch == '\n' || ch == '\r') {
      ch = ' ';
      hubo = true;
    }
  }
  if (cambiado) *cambiado = hubo;
  return r;
}

namespace {

// `s` with its ASCII letters and Í in lower case.
std::string Minusculas(std::string_view s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 2, "\xc3\x8d") == 0) {  // Í
      r += "\xc3\xad";
      ++i;
      continue;
    }
    const char c = s[i];
    r.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return r;
}

std::optional<std::string> Elegir(std::string_view celda, bool* valido,
                                  std::initializer_list<std::pair<std::string_view, std::string_view>> valores) {
  if (valido) *valido = true;
  if (celda.empty()) return std::nullopt;
  const std::string c = Minusculas(celda);
  for (const auto& [escrito, pedido] : valores)
    if (c == escrito) return std::string(pedido);
  if (valido) *valido = false;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> LeerEncaje(std::string_view celda, bool* valido) {
  return Elegir(celda, valido, {{"no", ""}, {"cubrir", "cubrir"}, {"contener", "contener"}});
}

std::optional<std::string> LeerAjustar(std::string_view celda, bool* valido) {
  return Elegir(celda, valido, {{"no", ""}, {"si", "si"}, {"s\xc3\xad", "si"}});
}
