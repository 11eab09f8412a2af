// What a run leaves for each row: its line in the results file.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"

// How a row ended.
inline constexpr std::string_view kHecha = "hecha";          // the cover was made in this run
inline constexpr std::string_view kSaltada = "saltada";      // already made from the same inputs
inline constexpr std::string_view kFallida = "fallida";      // no cover: see `fallo`
inline constexpr std::string_view kSinHacer = "sin_hacer";   // the run was interrupted first

// One file a made row has in the output folder (its cover, its PDF, ...),
// with the digest of what it was made from and, for a companion of the
// cover, the digest of the options it was made with (the printer's profile
// for the PDF; "" for none).
struct SalidaHecha {
  std::string fichero, huella, opciones;
};

struct RegistroFila {
  int fila = 0;  // the row a spreadsheet shows the book on: the header is row 1
  std::string fichero;   // the cover's name inside the output folder
  std::string estado;    // one of the four above
  std::string fallo;     // the failure's exact text; empty when there is none
  std::vector<std::string> saltos;  // the answers whose line breaks became blanks
  nlohmann::ordered_json revision = nlohmann::ordered_json::array();  // the review's findings, as it gave them
  std::string huella;    // the inputs' digest; empty when they could not be read
  std::string imagen;    // for a picture folder, the entry drawn (its catalogue path); else empty
  // How the row's child ended, when one ran: its exit status or the signal
  // that ended it, and its seconds.
  std::optional<int> estadoHijo, senalHijo;
  std::optional<double> segundos;
  // Only in the row's record under SALIDA/.lote/filas, never in the results:
  // the files the row has, each with its digest.
  std::vector<SalidaHecha> salidas;
  // The catalogue's title field as it was written, for resumen.csv: in
  // neither the results nor the row's record.
  std::string titulo;
};

// One line of the results file (no line feed): an object with the keys
// "fila", "fichero", "estado", "fallo" (null when none), "saltos",
// "revision", "huella", always in that order, then "imagen" for a row that
// drew its picture from a folder, then, for a row whose child ran, "salida"
// ({"estado": N} or {"senal": N}) and "segundos".
std::string ALinea(const RegistroFila& r);
// The row's record kept for later runs: ALinea's line with, last, "salidas"
// (a list of {"fichero", "huella", "opciones"}).
std::string ARegistro(const RegistroFila& r);
// The record of a line written by ALinea or ARegistro (a line without
// "salidas", as earlier versions wrote, gives none). Fails on anything else.
Resultado<RegistroFila> DeLinea(std::string_view linea);

// True when the review found something of gravedad "aviso" or "error".
bool ConAvisos(const RegistroFila& r);
