// The end of a run: the results file, the summary, the sheets; and the
// merge of the parts of a run made on several machines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "lote/opciones.h"
#include "lote/registro.h"
#include "lote/resumen.h"

// A run's records as its rows end, kept in a file rather than in memory:
// each one's line of the results file and its HechosFila, while memory
// holds only its row and where it lies (16 bytes a record). The file, in
// `carpeta`, is removed as soon as it is made, so that a run killed leaves
// nothing of it; where it cannot be made or written, the records go on in
// memory, whole as in the file.
class Apuntes {
 public:
  explicit Apuntes(const std::string& carpeta);
  ~Apuntes();
  Apuntes(const Apuntes&) = delete;
  Apuntes& operator=(const Apuntes&) = delete;

  void Anotar(const RegistroFila& r);
  size_t size() const { return indice_.size(); }
  // In row order from now on (rows alike in the order given).
  void Ordenar();
  // Record i: its line (no line feed) and its facts; "read RUTA: reason"
  // when the file will not give it back.
  Resultado<void> Leer(size_t i, std::string& linea, HechosFila& h) const;

 private:
  struct Entrada {
    int fila;
    uint32_t largo;
    int64_t donde;  // negative: enMemoria_[-1 - donde]
  };
  std::vector<Entrada> indice_;
  std::vector<std::string> enMemoria_;
  std::string ruta_;
  int fd_ = -1;
  bool escribible_ = false;
  int64_t fin_ = 0;
};

// Writes the records in row order as the results file `resultados` (and,
// unless `csv` is "", as the table LineaResumenCsv gives there, once the
// results are whole), prints the summary (with `nota`, see Resumen) and,
// with `hoja`, makes the sheets from the covers in `carpeta`, reading the
// records back one at a time. Gives the exit status. Results that cannot be
// written are said on standard error, and the summary then says so in
// place of their path (and that a file already there is an earlier run's);
// a table that cannot be written is said there too, status 1.
// With `hojaAvisos`, the sheets of the rows to act on alone (EnHojaDeAvisos)
// are made there too, after those of `hoja`.
int Concluir(Apuntes& registros, const std::string& resultados, const std::string& csv, const std::string& carpeta,
             const std::string& hoja, const std::string& hojaAvisos, int hilos, const std::string& nota = "");

// The results file of a run or of one of its parts.
std::string RutaResultados(const Opciones& op);
// Its table, resumen.csv, beside it: SALIDA/resumen.csv, or for part K of N
// SALIDA/resumen.parte-K-de-N.csv (its name NombreResumenParte), which
// --unir joins.
std::string RutaResumen(const Opciones& op);
std::string NombreResumenParte(int k, int n);

// Joins the results files of the parts of a run (SALIDA/lote.parte-K-de-N.jsonl)
// into SALIDA/lote.jsonl, in row order, and concludes as a whole run does,
// their tables into SALIDA/resumen.csv when every part wrote one;
// while a part is missing it names each one and touches nothing (status 1).
// Gives the exit status.
int UnirPartes(const Opciones& op);
