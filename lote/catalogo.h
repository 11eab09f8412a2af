// The catalogue: a CSV table (RFC 4180: a header row, fields in double
// quotes may hold commas, quotes doubled and line breaks), UTF-8 or
// Windows-1252, one book a row.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"
#include "portada/contrato.h"

// What a row of the catalogue asks for, one field a column (empty when the
// column is absent). As read, each field is the column's text; in a
// prepared job (lote/fila.h) the answers are as the program takes them,
// `imagen` and `fuentes` the paths to open and `salida` the cover's name.
struct Pedido {
  Respuestas respuestas;
  std::string imagen, salida, fuentes;
  // The wrap's (--cubierta): its spine's inputs, its ISBN, its back text.
  std::string paginas = {}, papel = {}, grosor = {}, lomo = {}, isbn = {}, contracubierta = {};
  // How the cover is composed: the picture's fit and the texts set to fit.
  // Prepared, as the child is asked for them ("" for off): `encaje`
  // "cubrir" or "contener", `ajustar` "si" (see LeerEncaje, LeerAjustar).
  std::string encaje{}, ajustar{};
};

// What a column's field is to the row's digest (lote/huella.h).
enum class EnHuella {
  respuesta,  // one of the answers: its text, in the dialogue's order
  fuentes,    // the folder whose three fonts' bytes count
  imagen,     // the picture whose bytes count (for a folder, the entry drawn)
  nombre,     // the cover's name: what the digest is kept under, not in it
  valor,      // anything else: the column's name and its text, when not empty
};

// One column a catalogue may have: its name in the header, whether every
// catalogue must have it, the field of the row it fills and what that
// field is to the digest.
struct ColumnaCatalogo {
  std::string_view nombre;
  bool obligatoria;
  std::string& (*campo)(Pedido&);
  EnHuella huella;

  const std::string& De(const Pedido& p) const { return campo(const_cast<Pedido&>(p)); }
};

template <std::string Respuestas::*m>
std::string& EnRespuestas(Pedido& p) {
  return p.respuestas.*m;
}
template <std::string Pedido::*m>
std::string& EnPedido(Pedido& p) {
  return p.*m;
}

// The columns, in no fixed order in a header. A new column is a row here
// and, unless it is of the kinds above, a field of Pedido: the catalogue
// reads it, the prepared job carries it and the digest takes it.
inline constexpr std::array<ColumnaCatalogo, 16> kColumnas = {{
    {"titulo", true, &EnRespuestas<&Respuestas::titulo>, EnHuella::respuesta},
    {"subtitulo", true, &EnRespuestas<&Respuestas::subtitulo>, EnHuella::respuesta},
    {"autor", true, &EnRespuestas<&Respuestas::autor>, EnHuella::respuesta},
    {"editorial", true, &EnRespuestas<&Respuestas::editorial>, EnHuella::respuesta},
    {"color", true, &EnRespuestas<&Respuestas::color>, EnHuella::respuesta},
    {"imagen", true, &EnPedido<&Pedido::imagen>, EnHuella::imagen},
    {"salida", false, &EnPedido<&Pedido::salida>, EnHuella::nombre},
    {"fuentes", false, &EnPedido<&Pedido::fuentes>, EnHuella::fuentes},
    {"paginas", false, &EnPedido<&Pedido::paginas>, EnHuella::valor},
    {"papel", false, &EnPedido<&Pedido::papel>, EnHuella::valor},
    {"grosor", false, &EnPedido<&Pedido::grosor>, EnHuella::valor},
    {"lomo", false, &EnPedido<&Pedido::lomo>, EnHuella::valor},
    {"isbn", false, &EnPedido<&Pedido::isbn>, EnHuella::valor},
    {"contracubierta", false, &EnPedido<&Pedido::contracubierta>, EnHuella::valor},
    {"encaje", false, &EnPedido<&Pedido::encaje>, EnHuella::valor},
    {"ajustar", false, &EnPedido<&Pedido::ajustar>, EnHuella::valor},
}};

// The answers' columns are the dialogue's answers, in its order: the digest
// takes them so.
consteval bool RespuestasEnOrden() {
  size_t n = 0;
  for (const ColumnaCatalogo& c : kColumnas)
    if (c.huella == EnHuella::respuesta && (n >= kPreguntas.size() || c.nombre != kPreguntas[n++].clave)) return false;
  return n == kPreguntas.size();
}
static_assert(RespuestasEnOrden(), "the answers' columns must be kPreguntas, in its order");

// The column named `nombre` in a header ("titulo"), if there is one.
const ColumnaCatalogo* ColumnaLlamada(std::string_view nombre);

struct FilaCatalogo {
  // 1 for the first book after the header, 2 for the next, blank lines
  // not counted: what default cover names and --parte go by.
  int numero = 0;
  // The row a spreadsheet shows the book on: the header is row 1 when it
  // is the first line, a record is one row whatever line breaks its quoted
  // fields hold, and a blank line is a row of its own. Every row number the
  // tool shows or records is this one.
  int fila = 0;
  Pedido pedido;  // the row's fields
  // Set when the row cannot be used as it stands (a wrong number of fields).
  std::optional<std::string> fallo;
};

// How the catalogue's bytes are to be read: UTF-8 (a spreadsheet's "CSV
// UTF-8"), or Windows-1252 (what a spreadsheet on a Spanish Windows saves as
// plain "CSV").
enum class Codificacion { utf8, windows1252 };

struct Catalogo {
  bool hayFuentes = false;
  char separador = ',';  // ';' when the header reads only with it
  std::vector<FilaCatalogo> filas;
};

// Reads the whole catalogue from its bytes. Fields are separated by commas,
// or by semicolons when the header reads only that way. A leading UTF-8
// byte-order mark is dropped (and refused with Windows-1252); blanks around
// unquoted fields are kept; rows with no fields at all (blank lines) or with
// empty fields alone (",,,,,") give no book, but count as rows for `fila`.
// Fails, before any row is given, on a header with an unknown, repeated,
// unnamed or missing column ("columna desconocida en la cabecera: X",
// "columna repetida en la cabecera: X", "columna sin nombre en la cabecera:
// la número 7 (la G de la hoja de cálculo)", "falta la columna X en la
// cabecera"), on a field that is not UTF-8 ("fila N, columna X: no es UTF-8:
// guarde el catálogo como "CSV UTF-8" o dé --codificacion windows-1252",
// "la cabecera no es UTF-8: ...") or, read as Windows-1252, holds a byte that
// is no character there ("fila N, columna X: el byte 0x81 no es un carácter
// de windows-1252: ..."), on an empty catalogue ("el catálogo no tiene
// cabecera") and on bytes that are not CSV ("CSV no válido en la fila N:
// ..."), N always the row as `fila` counts it. A row whose number of fields
// is not the header's is given with its failure ("N campos, la cabecera
// tiene M"). The fields given are UTF-8 either way.
Resultado<Catalogo> LeerCatalogo(std::string_view bytes, Codificacion codificacion = Codificacion::utf8);

// The answer as the program takes it from a field: a line feed or carriage
// return becomes a blank. `*cambiado` says whether any did.
std::string ComoRespuesta(std::string_view campo, bool* cambiado);

// The cell of the column `encaje` (or --encaje's value) as the child is
// asked for it: "cubrir" or "contener", "" for "no"; nothing for an empty
// cell (the run's option then) or for anything else, which `*valido` (when
// given) tells apart: false for a value none of those.
std::optional<std::string> LeerEncaje(std::string_view celda, bool* valido = nullptr);
// The cell of the column `ajustar`: "si" for "si" or "sí", "" for "no", in
// any case; nothing for an empty cell or anything else, told apart so.
std::optional<std::string> LeerAjustar(std::string_view celda, bool* valido = nullptr);
