// What brenilla-lote says on standard error, and the statuses it ends with.
#pragma once

#include <string_view>

// brenilla-lote's exit statuses.
enum EstadoLote : int {
  kLoteHecho = 0,       // every row was made or skipped
  kLoteConFallos = 1,   // some rows failed, or the run was interrupted
  kLoteNoEmpieza = 2,   // the catalogue or the output folder is not usable: no cover was made
  kLoteMalUso = 64,     // bad usage
};

// The program's name, as every message of it starts.
inline constexpr std::string_view kNombreLote = "brenilla-lote";

// Writes "brenilla-lote: " + texto and a line feed on standard error.
void Avisar(std::string_view texto);

// A row that asks for a picture fitted, texts set to fit or a #RRGGBB
// colour, which brenilla alone does not make, in a run without
// brenilla-revisar.
inline constexpr const char* kSinRevisarParaComponer =
    "esta fila pide encaje, ajustar o un color #RRGGBB, que hace brenilla-revisar, y no se encuentra brenilla-revisar";
