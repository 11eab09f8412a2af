// The working folder's contract, shared by the three programs: what brenilla
// reads and writes there, the lines of its dialogue, the five answers in the
// order it asks for them, and the exit statuses that callers act on.
#pragma once

#include <array>
#include <string>
#include <string_view>

class LectorLineas;

// ---------------------------------------------------------------- the folder

// The cover, written whole in the working folder.
inline constexpr const char* kFicheroPortada = "brenilla.png";
// The picture: this file whenever its status can be had (links followed),
// else one entry of the folder, drawn at random.
inline constexpr const char* kImagenFija = "./imagen.png";
inline constexpr const char* kCarpetaImagenes = "./imagenes";
// The fonts of the text steps.
inline constexpr const char* kCarpetaFuentes = "./fuentes";
inline constexpr const char* fuenteTitulo = "./fuentes/Roboto.ttf";  // title and subtitle
inline constexpr const char* fuenteEditorial = "./fuentes/Sketch.ttf";
inline constexpr const char* fuenteAutor = "./fuentes/Bebas.ttf";

// The file name at the end of a path.
consteval const char* NombreEnRuta(const char* ruta) {
  const char* nombre = ruta;
  for (const char* p = ruta; *p; ++p)
    if (*p == '/') nombre = p + 1;
  return nombre;
}

// The three fonts' names inside the fonts folder, in the order the steps
// open them.
inline constexpr std::array<const char*, 3> kFuentes = {NombreEnRuta(fuenteTitulo), NombreEnRuta(fuenteEditorial),
                                                         NombreEnRuta(fuenteAutor)};

// A row of brenilla-lote: the files its working folder holds for the
// cover's two streams, and for the review's report (JSON), messages and exit
// status (a number and a line feed; 128 + N after signal N).
inline constexpr const char* kSalidaPortada = "salida.txt";
inline constexpr const char* kErroresPortada = "errores.txt";
inline constexpr const char* kSalidaRevision = "revision.json";
inline constexpr const char* kErroresRevision = "revision.err";
inline constexpr const char* kEstadoRevision = "revision.estado";
// The cover's thumbnail for the contact sheets (portada/miniatura.h), left
// by brenilla-revisar --con-portada once the cover is written.
inline constexpr const char* kMiniaturaPortada = "miniatura.rgb";

// ---------------------------------------------------------------- the dialogue

inline constexpr std::string_view kCabecera = "GENERADOR DE BRENILLAS PARA LIBROS";
inline constexpr std::string_view kEspera = "Generando Brenilla. Espere por favor....";
// The last line of a run that wrote the cover.
inline constexpr std::string_view kLineaFinal = "Se ha generado 'brenilla.png";

// The five answers, in the order they are asked for.
struct Respuestas {
  std::string titulo, subtitulo, autor, editorial, color;
};

struct PreguntaRespuesta {
  std::string Respuestas::*campo;
  std::string_view clave;     // "titulo": the answer's name in catalogues and reports
  std::string_view pregunta;  // the prompt, written as it stands
};
inline constexpr std::array<PreguntaRespuesta, 5> kPreguntas = {{
    {&Respuestas::titulo, "titulo", "Título: "},
    {&Respuestas::subtitulo, "subtitulo", "SubTítulo: "},
    {&Respuestas::autor, "autor", "Autor: "},
    {&Respuestas::editorial, "editorial", "Editorial: "},
    {&Respuestas::color, "color", "Color de Brenilla [ N:Negro, R:Rojo, V:Verde, A:Azul, M:Amarillo ] "},
}};

// Reads the five answers a line each, as brenilla takes them (raw bytes, only
// the line feed removed; missing lines are empty answers). With `preguntas`
// a descriptor, each prompt is written there, with its line feed, before its
// answer is read.
Respuestas LeerRespuestas(LectorLineas& leer, int preguntas = -1);

// The answers as brenilla reads them back: each followed by one line feed.
std::string TextoRespuestas(const Respuestas& r);

// ---------------------------------------------------------------- exit statuses

// brenilla's.
inline constexpr int kEstadoHecha = 0;  // the cover was written
inline constexpr int kEstadoFallo = 1;  // a picture, font or the cover could not be loaded or written

// brenilla-revisar's.
enum EstadoRevision : int {
  kRevisionNotas = 0,        // only notes: the cover comes out as intended
  kRevisionAvisos = 1,       // warnings: the cover is made, but something is cut, hidden, missing or hard to read
  kRevisionSinPortada = 2,   // the cover would not be made
  kRevisionMalUso = 64,      // bad usage
  kRevisionVistaFalla = 74,  // the preview could not be written
  kRevisionSalidaFalla = 74, // nor the report (a full device, a closed pipe): the same status
};
