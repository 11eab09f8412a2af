/*
 * Gives the printable name of a severity and finds a kind of finding by its id in a constant
 * table. The search takes place at run time, unlike IdHallazgo, whose id is resolved while
 * compiling. Results refer to the table itself, so nothing is copied and they stay valid for the
 * whole run.
 */
#include "revisar/clases.h"

#include <array>
#include <cstdlib>

// Returns string literals, which the caller must not free.
const char* NombreGravedad(Gravedad g) {
  // With no default case, a compiler that checks switches over enums can point out a severity
  // added without a name.
  switch (g) {
    case Gravedad::error:
      return "error";
    case Gravedad::aviso:
      return "aviso";
    case Gravedad::nota:
      return "nota";
  }
  // Reached only by a value that is none of the enumerators, and keeps the function from ending
  // without a result.
  return "nota";
}

namespace {

// Short names that keep each row of the table on one line.
constexpr Gravedad E = Gravedad::error, A = Gravedad::aviso, N = Gravedad::nota;

// Each row holds the id, the usual severity, the phrase for the summary and the severity when no
// way to the cover is left. The last differs from the usual one in two rows, "imagenes_fallan" and
// "imagen_fifo": a warning while another picture can still be drawn, an error when every candidate
// is affected. The array takes its size from the rows, so there is no count to keep up to date.
constexpr std::array kClases = std::to_array<ClaseHallazgo>({
    // What stops the cover.
    {"fuente_no_carga", E, "con una fuente que no se carga", E},
    {"imagen_no_carga", E, "con una imagen que no se carga", E},
    {"carpeta_imagenes_falla", E, "sin imagen que dibujar", E},
    {"imagenes_fallan", A, "con entradas de imagenes/ que fallan", E},
    {"imagen_fifo", A, "con una imagen que es una FIFO", E},
    {"portada_no_se_escribe", E, "sin poder escribir brenilla.png", E},
    {"portada_fifo", E, "con brenilla.png que es una FIFO", E},
    {"fuente_fifo", E, "con una fuente que es una FIFO", E},
    // The answers.
    {"retorno_carro", A, "con respuestas en líneas CR LF", A},
    {"color_no_reconocido", A, "con un color que no es una de las cinco letras", A},
    {"color", N, "con el color elegido", N},
    {"utf8_invalido", A, "con texto que no es UTF-8", A},
    {"acento_separado", A, "con acentos aparte de sus letras", A},
    // The title and the subtitle.
    {"titulo_vacio", N, "sin título", N},
    {"subtitulo_vacio", N, "sin subtítulo", N},
    {"titulo_lineas", N, "con el título compuesto", N},
    {"subtitulo_lineas", N, "con el subtítulo compuesto", N},
    {"titulo_linea_ancha", A, "con una línea del título más ancha que su caja", A},
    {"subtitulo_linea_ancha", A, "con una línea del subtítulo más ancha que su caja", A},
    {"titulo_linea_vacia", A, "con una línea vacía en el título", A},
    {"subtitulo_linea_vacia", A, "con una línea vacía en el subtítulo", A},
    {"titulo_fuera_banda", A, "con el título fuera de la banda", A},
    {"subtitulo_bajo_barra", A, "con el subtítulo bajo la barra superior", A},
    {"subtitulo_fuera_pagina", A, "con el subtítulo fuera de la página", A},
    {"subtitulo_en_banda", A, "con el subtítulo metido en la banda", A},
    // The foot.
    {"pie_lineas", N, "con el pie compuesto", N},
    {"editorial_choca_autor", A, "con la editorial encima del autor", A},
    {"editorial_fuera_pagina", A, "con la editorial cortada en el borde", A},
    {"autor_fuera_pagina", A, "con el autor cortado en el borde", A},
    {"pie_bajo_barra", A, "con el pie bajo la barra inferior", A},
    // The picture.
    {"carpeta_imagenes", N, "con la imagen elegida al azar", N},
    {"imagen", N, "con imagen", N},
    {"imagen_cortada", A, "con la imagen cortada", A},
    {"imagen_girada", A, "con una foto que sale girada", A},
    {"imagen_bajo_barra", N, "con la imagen bajo la barra inferior", N},
    {"pie_sobre_imagen", N, "con el pie sobre la imagen", N},
    {"imagen_diminuta", A, "con una imagen diminuta", A},
    {"imagen_pequena", N, "con una imagen pequeña", N},
    {"imagen_ampliada", N, "con una imagen ampliada", N},
    {"imagen_translucida", N, "con una imagen con transparencias", N},
    // Glyphs, contrast, print.
    {"glifo_ausente", A, "con caracteres que la fuente no tiene", A},
    {"contraste", N, "con el contraste medido", N},
    {"titulo_contraste_bajo", A, "con el título poco legible", A},
    {"subtitulo_contraste_bajo", A, "con el subtítulo poco legible", A},
    {"editorial_contraste_bajo", A, "con la editorial poco legible", A},
    {"autor_contraste_bajo", A, "con el autor poco legible", A},
    {"texto_cerca_borde", A, "con texto a menos de 3 mm del borde", A},
    {"impresion", N, "con la nota de impresión", N},
    {"imagen_sin_sangrado", N, "con la imagen sin sangrado para la imprenta", N},
    {"color_fuera_gama", A, "con colores fuera de la gama de la imprenta", A},
    // Made by brenilla-lote when the review gave nothing it could read.
    {"revision_fallida", N, "sin revisión", N},
});

}  // namespace

// A view over static storage, in the order of the rows above; callers can keep it.
std::span<const ClaseHallazgo> ClasesHallazgo() { return kClases; }

// Compares whole ids from the first row on, so "imagen" gives its own row and not
// "imagen_cortada", which merely begins the same way.
const ClaseHallazgo& Clase(std::string_view id) {
  for (const ClaseHallazgo& c : kClases)
    if (c.id == id) return c;
  // The result is a reference, so there is no empty value to return for an id that is not in
  // kClases; the process ends here instead. A caller with an id from outside has to check it
  // first, for instance against ClasesHallazgo.
  std::abort();
}
