#include "lote/catalogo.h"

#include <csv.h>

#include <memory>

namespace {

// What the parser's callbacks build: the records, each a list of fields.
struct Lectura {
  std::vector<std::vector<std::string>> registros;
  std::vector<std::string> actual;
};

void AlCampo(void* datos, size_t n, void* p) {
  Lectura& l = *static_cast<Lectura*>(p);
  l.actual.emplace_back(static_cast<const char*>(datos), n);
}

void AlFinDeRegistro(int, void* p) {
  Lectura& l = *static_cast<Lectura*>(p);
  // A blank line gives no field: it is not a row.
  if (!l.actual.empty()) l.registros.push_back(std::move(l.actual));
  l.actual.clear();
}

// Blanks are data: no trimming around unquoted fields.
int NingunBlanco(unsigned char) { return 0; }

struct Analizador {
  csv_parser p;
  bool listo;
  Analizador() { listo = csv_init(&p, CSV_STRICT | CSV_STRICT_FINI) == 0; }
  ~Analizador() {
    if (listo) csv_free(&p);
  }
};

Resultado<std::vector<std::vector<std::string>>> Registros(std::string_view bytes) {
  auto a = std::make_unique<Analizador>();
  if (!a->listo) return Fallo{"CSV no válido en la fila 0: out of memory"};
  csv_set_space_func(&a->p, NingunBlanco);
  Lectura l;
  const size_t hecho = csv_parse(&a->p, bytes.data(), bytes.size(), AlCampo, AlFinDeRegistro, &l);
  const bool bien = hecho == bytes.size() && csv_fini(&a->p, AlCampo, AlFinDeRegistro, &l) == 0;
  if (!bien) {
    // Row numbers count data rows: the header is row 0.
    const size_t fila = l.registros.size();
    return Fallo{"CSV no válido en la fila " + std::to_string(fila) + ": " + csv_strerror(csv_error(&a->p))};
  }
  return std::move(l.registros);
}

}  // namespace

std::optional<Columna> ColumnaLlamada(std::string_view nombre) {
  for (size_t i = 0; i < kColumnas.size(); ++i)
    if (kColumnas[i] == nombre) return static_cast<Columna>(i);
  return std::nullopt;
}

Resultado<Catalogo> LeerCatalogo(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  Resultado<std::vector<std::vector<std::string>>> registros = Registros(bytes);
  if (!registros) return registros.fallo();
  if (registros->empty()) return Fallo{"el catálogo no tiene cabecera"};

  // The header: which column each field holds.
  const std::vector<std::string>& cabecera = registros->front();
  std::vector<size_t> columnaDe;
  std::array<bool, kColumnas.size()> vista{};
  for (const std::string& nombre : cabecera) {
    const std::optional<Columna> c = ColumnaLlamada(nombre);
    const std::optional<size_t> i = c ? std::optional<size_t>(static_cast<size_t>(*c)) : std::nullopt;
    if (!i) return Fallo{"columna desconocida en la cabecera: " + nombre};
    if (vista[*i]) return Fallo{"columna repetida en la cabecera: " + nombre};
    vista[*i] = true;
    columnaDe.push_back(*i);
  }
  for (size_t i = 0; i <= static_cast<size_t>(Columna::imagen); ++i)
    if (!vista[i]) return Fallo{"falta la columna " + std::string(kColumnas[i]) + " en la cabecera"};

  Catalogo c;
  c.hayFuentes = vista[static_cast<size_t>(Columna::fuentes)];
  for (size_t r = 1; r < registros->size(); ++r) {
    std::vector<std::string>& campos = (*registros)[r];
    FilaCatalogo f;
    f.numero = static_cast<int>(r);
    if (campos.size() != cabecera.size()) {
      f.fallo = std::to_string(campos.size()) + " campos, la cabecera tiene " + std::to_string(cabecera.size());
    } else {
      for (size_t k = 0; k < campos.size(); ++k) f.campo[columnaDe[k]] = std::move(campos[k]);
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
