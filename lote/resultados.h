// The end of a run: the results file, the summary, the sheets; and the
// merge of the parts of a run made on several machines.
#pragma once

#include <string>
#include <vector>

#include "lote/opciones.h"
#include "lote/registro.h"

// Sorts the records by row, writes them as the results file `resultados`,
// prints the summary (with `nota`, see Resumen) and, with `hoja`, makes the sheets from the covers in
// `carpeta`. Gives the exit status. Results that cannot be written are said
// on standard error, and the summary then says so in place of their path
// (and that a file already there is an earlier run's).
int Concluir(std::vector<RegistroFila>& registros, const std::string& resultados, const std::string& carpeta,
             const std::string& hoja, int hilos, const std::string& nota = "");

// The results file of a run or of one of its parts.
std::string RutaResultados(const Opciones& op);

// Joins the results files of the parts of a run (SALIDA/lote.parte-K-de-N.jsonl)
// into SALIDA/lote.jsonl, in row order, and concludes as a whole run does;
// while a part is missing it names each one and touches nothing (status 1).
// Gives the exit status.
int UnirPartes(const Opciones& op);
