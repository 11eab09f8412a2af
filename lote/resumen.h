// The summary a run prints at its end, and its exit status.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/fallo.h"
#include "lote/hoja.h"
#include "lote/registro.h"

// The summary of rows given one at a time, in row order. It keeps no row:
// the counts, each distinct failure text with its first ten rows (the
// summary prints each one), each kind of warning with its phrase.
class Resumidor {
 public:
  void Anotar(const HechosFila& h);
  // The text Resumen gives for the rows given.
  std::string Texto(const std::string& rutaResultados, const std::string& nota = "") const;
  // The exit status for the rows given: kLoteHecho when every row was made or skipped.
  int Estado() const;

 private:
  size_t filas_ = 0, hechas_ = 0, saltadas_ = 0, fallidas_ = 0, sinHacer_ = 0;
  // Each failure text, in the order of its first row: the first rows that
  // have it (ten at most) and how many do.
  struct Grupo {
    std::string fallo;
    std::vector<int> filas;
    size_t cuantas = 0;
  };
  std::vector<Grupo> grupos_;
  std::map<std::string, size_t> donde_;
  // Warning kind: covers that have it, and the phrase of the first one.
  std::map<std::string, std::pair<size_t, std::string>> porClase_;
};

// The closing summary, one line each: the count of rows, made, skipped and
// failed; each failure as "fila N: text" (its control bytes as \xNN; a text
// of brenilla's followed by its GlosaDeFallo in brackets), rows
// that failed with the same text on one line ("filas 3, 7, 12: text", ten
// rows named at most, then "y N más"); the review's warnings by kind
// ("12 portadas con el título fuera de la banda"; "3 portadas sin revisión"
// for those it could not review), most frequent first, of
// the covers made or skipped (a failed row counts once, by its failure); the
// rows left undone by an interruption; `nota` when given (a line of its
// own); where the results are.
std::string Resumen(const std::vector<RegistroFila>& registros, const std::string& rutaResultados,
                    const std::string& nota = "");

// What a failure of brenilla's kinds means, in Spanish, for whoever made
// the files ("el fichero está cortado: cópielo otra vez entero" for
// "fotos/x.png: unexpected EOF"); "" for a text of no such kind.
std::string GlosaDeFallo(std::string_view fallo);

// resumen.csv, a report to hand on that a spreadsheet set for Spanish opens
// as it is: UTF-8 with a byte-order mark, ';' between fields, CR LF at the
// end of each record, a field in double quotes (its quotes doubled) when it
// holds ';', '"', a line break or a blank at either end, any byte that is no
// UTF-8 as U+FFFD. A header, then one record a row of the results, in their
// order: the row, the catalogue's title as written, the cover's name, the
// worst finding (HechosFila::peor) and its message.
inline constexpr const char* kResumenCsv = "resumen.csv";  // in SALIDA, beside lote.jsonl
inline constexpr std::string_view kCabeceraResumenCsv = "\xEF\xBB\xBF" "fila;titulo;portada;hallazgo;mensaje\r\n";
std::string LineaResumenCsv(const HechosFila& h);

// The records of a table LineaResumenCsv's lines make after the header, as
// a run of one part writes it: each record's row and its bytes (its CR LF
// included), in the order they come. Fails ("no es un resumen de
// brenilla-lote") on bytes that do not begin with the header, a record that
// does not begin with its row and ';', does not hold five fields, or does
// not end with CR LF outside quotes.
Resultado<std::vector<std::pair<int, std::string>>> LeerResumenCsv(std::string_view bytes);
