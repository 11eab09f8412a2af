// What a run leaves for each row: the results file's lines and the summary.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"

// How a row ended.
inline constexpr std::string_view kHecha = "hecha";          // the cover was made in this run
inline constexpr std::string_view kSaltada = "saltada";      // already made from the same inputs
inline constexpr std::string_view kFallida = "fallida";      // no cover: see `fallo`
inline constexpr std::string_view kSinHacer = "sin_hacer";   // the run was interrupted first

struct RegistroFila {
  int fila = 0;
  std::string fichero;   // the cover's name inside the output folder
  std::string estado;    // one of the four above
  std::string fallo;     // the failure's exact text; empty when there is none
  std::vector<std::string> saltos;  // the answers whose line breaks became blanks
  nlohmann::ordered_json revision = nlohmann::ordered_json::array();  // the review's findings, as it gave them
  std::string huella;    // the inputs' digest; empty when they could not be read
};

// One line of the results file (no line feed): an object with the keys
// "fila", "fichero", "estado", "fallo" (null when none), "saltos",
// "revision", "huella", always in that order.
std::string ALinea(const RegistroFila& r);
// The record of a line written by ALinea. Fails on anything else.
Resultado<RegistroFila> DeLinea(std::string_view linea);

// True when the review found something of gravedad "aviso" or "error".
bool ConAvisos(const RegistroFila& r);

// The closing summary, one line each: the count of rows, made, skipped and
// failed; each failure as "fila N: text"; the review's warnings by kind
// ("12 portadas con el título fuera de la banda"), most frequent first; the
// rows left undone by an interruption; where the results are.
std::string Resumen(const std::vector<RegistroFila>& registros, const std::string& rutaResultados);

// The exit status for these records: 0 when every row was made or skipped,
// 1 otherwise.
int EstadoSalida(const std::vector<RegistroFila>& registros);
