// Every kind of finding the review can make, in one table: its stable id, its
// severity, and the phrase that counts covers with it in a batch's summary
// ("12 portadas" + " con el título fuera de la banda"). A new kind is a row
// here, its check, its unit case and its line in the manual page; the manual's
// test checks that the two lists agree.
#pragma once

#include <array>
#include <cstddef>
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
inline constexpr auto kClasesHallazgo = std::to_array<ClaseHallazgo>({
    // What stops the cover.
    {"fuente_no_carga", Gravedad::error, "con una fuente que no se carga", Gravedad::error},
    {"imagen_no_carga", Gravedad::error, "con una imagen que no se carga", Gravedad::error},
    {"carpeta_imagenes_falla", Gravedad::error, "sin imagen que dibujar", Gravedad::error},
    {"imagenes_fallan", Gravedad::aviso, "con entradas de imagenes/ que fallan", Gravedad::error},
    {"imagen_fifo", Gravedad::aviso, "con una imagen que es una FIFO", Gravedad::error},
    {"portada_no_se_escribe", Gravedad::error, "sin poder escribir brenilla.png", Gravedad::error},
    {"portada_fifo", Gravedad::error, "con brenilla.png que es una FIFO", Gravedad::error},
    {"fuente_fifo", Gravedad::error, "con una fuente que es una FIFO", Gravedad::error},
    // The answers.
    {"retorno_carro", Gravedad::aviso, "con respuestas en líneas CR LF", Gravedad::aviso},
    {"color_no_reconocido", Gravedad::aviso, "con un color que no es una de las cinco letras", Gravedad::aviso},
    {"color", Gravedad::nota, "con el color elegido", Gravedad::nota},
    {"utf8_invalido", Gravedad::aviso, "con texto que no es UTF-8", Gravedad::aviso},
    {"acento_separado", Gravedad::aviso, "con acentos aparte de sus letras", Gravedad::aviso},
    // The title and the subtitle.
    {"titulo_vacio", Gravedad::nota, "sin título", Gravedad::nota},
    {"subtitulo_vacio", Gravedad::nota, "sin subtítulo", Gravedad::nota},
    {"titulo_lineas", Gravedad::nota, "con el título compuesto", Gravedad::nota},
    {"subtitulo_lineas", Gravedad::nota, "con el subtítulo compuesto", Gravedad::nota},
    {"titulo_linea_ancha", Gravedad::aviso, "con una línea del título más ancha que su caja", Gravedad::aviso},
    {"subtitulo_linea_ancha", Gravedad::aviso, "con una línea del subtítulo más ancha que su caja", Gravedad::aviso},
    {"titulo_linea_vacia", Gravedad::aviso, "con una línea vacía en el título", Gravedad::aviso},
    {"subtitulo_linea_vacia", Gravedad::aviso, "con una línea vacía en el subtítulo", Gravedad::aviso},
    {"titulo_fuera_banda", Gravedad::aviso, "con el título fuera de la banda", Gravedad::aviso},
    {"subtitulo_bajo_barra", Gravedad::aviso, "con el subtítulo bajo la barra superior", Gravedad::aviso},
    {"subtitulo_fuera_pagina", Gravedad::aviso, "con el subtítulo fuera de la página", Gravedad::aviso},
    {"subtitulo_en_banda", Gravedad::aviso, "con el subtítulo metido en la banda", Gravedad::aviso},
    // The foot.
    {"pie_lineas", Gravedad::nota, "con el pie compuesto", Gravedad::nota},
    {"editorial_choca_autor", Gravedad::aviso, "con la editorial encima del autor", Gravedad::aviso},
    {"editorial_fuera_pagina", Gravedad::aviso, "con la editorial cortada en el borde", Gravedad::aviso},
    {"autor_fuera_pagina", Gravedad::aviso, "con el autor cortado en el borde", Gravedad::aviso},
    {"pie_bajo_barra", Gravedad::aviso, "con el pie bajo la barra inferior", Gravedad::aviso},
    {"textos_ajustados", Gravedad::nota, "con los textos ajustados", Gravedad::nota},
    // The picture.
    {"carpeta_imagenes", Gravedad::nota, "con la imagen elegida al azar", Gravedad::nota},
    {"imagen", Gravedad::nota, "con imagen", Gravedad::nota},
    {"imagen_cortada", Gravedad::aviso, "con la imagen cortada", Gravedad::aviso},
    {"imagen_girada", Gravedad::aviso, "con una foto que sale girada", Gravedad::aviso},
    {"imagen_bajo_barra", Gravedad::nota, "con la imagen bajo la barra inferior", Gravedad::nota},
    {"pie_sobre_imagen", Gravedad::nota, "con el pie sobre la imagen", Gravedad::nota},
    {"imagen_diminuta", Gravedad::aviso, "con una imagen diminuta", Gravedad::aviso},
    {"imagen_pequena", Gravedad::nota, "con una imagen pequeña", Gravedad::nota},
    {"imagen_ampliada", Gravedad::nota, "con una imagen ampliada", Gravedad::nota},
    {"imagen_translucida", Gravedad::nota, "con una imagen con transparencias", Gravedad::nota},
    // Glyphs, contrast, print.
    {"glifo_ausente", Gravedad::aviso, "con caracteres que la fuente no tiene", Gravedad::aviso},
    {"contraste", Gravedad::nota, "con el contraste medido", Gravedad::nota},
    {"titulo_contraste_bajo", Gravedad::aviso, "con el título poco legible", Gravedad::aviso},
    {"subtitulo_contraste_bajo", Gravedad::aviso, "con el subtítulo poco legible", Gravedad::aviso},
    {"editorial_contraste_bajo", Gravedad::aviso, "con la editorial poco legible", Gravedad::aviso},
    {"autor_contraste_bajo", Gravedad::aviso, "con el autor poco legible", Gravedad::aviso},
    {"texto_cerca_borde", Gravedad::aviso, "con texto a menos de 3 mm del borde", Gravedad::aviso},
    {"impresion", Gravedad::nota, "con la nota de impresión", Gravedad::nota},
    {"imagen_sin_sangrado", Gravedad::nota, "con la imagen sin sangrado para la imprenta", Gravedad::nota},
    {"color_fuera_gama", Gravedad::aviso, "con colores fuera de la gama de la imprenta", Gravedad::aviso},
    // The wrap (--cubierta): the back, the spine and the barcode.
    {"lomo_no_vale", Gravedad::error, "con un lomo que la cubierta no admite", Gravedad::error},
    {"isbn_no_vale", Gravedad::error, "con un ISBN que no vale", Gravedad::error},
    {"contracubierta_no_se_lee", Gravedad::error, "sin poder leer contracubierta.txt", Gravedad::error},
    {"contracubierta_no_cabe", Gravedad::error, "con el texto de la contracubierta demasiado largo", Gravedad::error},
    {"libro_fino", Gravedad::aviso, "con un libro de menos de 24 páginas", Gravedad::aviso},
    {"lomo_grueso", Gravedad::aviso, "con un lomo de más de 80 mm", Gravedad::aviso},
    {"lomo_texto_largo", Gravedad::aviso, "con el título y el autor demasiado largos para el lomo", Gravedad::aviso},
    {"lomo_sin_texto", Gravedad::nota, "con el lomo demasiado fino para llevar texto", Gravedad::nota},
    {"cubierta_sin_isbn", Gravedad::nota, "con la cubierta sin ISBN", Gravedad::nota},
    {"cubierta", Gravedad::nota, "con la nota de la cubierta", Gravedad::nota},
    // Made by brenilla-lote when the review gave nothing it could read.
    {"revision_fallida", Gravedad::nota, "sin revisión", Gravedad::nota},
});
std::span<const ClaseHallazgo> ClasesHallazgo();


// A kind of finding, named by its id where the finding is made: the id is
// looked up in the table when compiling, so that one the table lacks (a typo)
// stops the build instead of the run.
class IdHallazgo {
 public:
  consteval IdHallazgo(const char* id) : i_(Indice(id)) {}
  constexpr const ClaseHallazgo& clase() const { return kClasesHallazgo[i_]; }

 private:
  static consteval size_t Indice(std::string_view id) {
    for (size_t i = 0; i < kClasesHallazgo.size(); ++i)
      if (kClasesHallazgo[i].id == id) return i;
    throw "no finding has this id";  // not a constant: the build fails here
  }
  size_t i_;
};
