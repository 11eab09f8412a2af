// Every kind of finding the review can make, in one table: its stable id, its
// severity, and the phrase that counts covers with it in a batch's summary
// ("12 portadas" + " con el título fuera de la banda"). A new kind is a row
// here, its check, its unit case and its line in the manual page; the manual's
// test checks that the two lists agree.
#pragma once

#include <span>
#include <string_view>

enum class Gravedad { error, aviso, nota };
const char* NombreGravedad(Gravedad g);  // "error", "aviso", "nota"

struct ClaseHallazgo {
  std::string_view id;       // ASCII: "titulo_fuera_banda"
  Gravedad gravedad;
  std::string_view resumen;  // "con el título fuera de la banda"
  // The severity when the finding leaves no way to the cover: when every
  // entry of imagenes/ that the draw could pick is affected.
  Gravedad sinRemedio;
};

// The whole table, in the order of the manual page.
std::span<const ClaseHallazgo> ClasesHallazgo();

// The row of `id`; an id not in the table is a programming error, caught by
// the tests (it aborts).
const ClaseHallazgo& Clase(std::string_view id);
