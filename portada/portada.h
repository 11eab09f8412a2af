// The cover's composition: its geometry and palette, the picture choice, the
// steps that paint the page, and ComponerPagina, which paints it and writes
// "brenilla.png". The programs run it in the working folder (portada/contrato.h
// says what that folder holds); tests and benchmarks run it in process.
#pragma once

#include <atomic>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/errores.h"
#include "base/fallo.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/color.h"
#include "lienzo/encajar.h"
#include "lienzo/lienzo.h"
#include "portada/contrato.h"
#include "portada/pagina.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"

// Page geometry, in pixels (its size in portada/pagina.h).
inline constexpr int AltoAreaTitulo = 920;  // the title band runs from row 200 to row 1119
inline constexpr int arribaBanda = 200;     // the band's first row
inline constexpr int imagenX = 200, imagenY = AltoAreaTitulo + 400;  // the picture's top-left corner
inline constexpr int margenBarra = 60, altoBarra = 20;  // the edge bars: 60 columns in from each side, 20 rows
inline constexpr int abajoBanda = arribaBanda + AltoAreaTitulo;  // the first row below the band
// The room the picture has on the page: from its corner to the page's edges.
inline constexpr int anchoHuecoImagen = pagAncho - imagenX, altoHuecoImagen = pagAlto - imagenY;
// The texts: the two wrapped blocks 150 px in from each edge, the title
// centred in the band and the subtitle on row 80; the foot's two baselines.
inline constexpr int margenBloque = 150;
inline constexpr int tamTitulo = 135, tamResumen = 72, tamEditorial = 100, tamAutor = 72;
inline constexpr double centroTituloY = AltoAreaTitulo * 0.5 + arribaBanda, centroResumenY = 80;
inline constexpr double interlineado = 1.5;  // baselines 1.5 line heights apart
inline constexpr int editorialX = 140, autorX = pagAncho / 3 * 2, basePie = pagAlto - 130;

// The palette: straight RGBA, opacity 255 = opaque.
inline constexpr Color colorBlanco{255, 255, 255, 255};
inline constexpr Color colorNegro{0, 0, 0, 255};
inline constexpr Color colorRojo{202, 31, 0, 255};
inline constexpr Color colorVerde{29, 149, 27, 255};
inline constexpr Color colorAzul{60, 92, 153, 255};
inline constexpr Color colorAmarillo{223, 217, 26, 255};
inline constexpr Color colorTextoTitulo{255, 255, 255, 230};
inline constexpr Color colorTextoResumen{0, 0, 0, 230};

// Where the cover's top-left corner lies on its page, in whole pixels:
// (0, 0) on the cover's own page. A larger page (the printer's, with room to
// trim around the cover) sets it further in: every step then draws that far
// in, the cover's own size kept (its texts wrapped and centred on the
// pagAncho × pagAlto page), while the white page and the band fill the whole
// surface's width.
struct OrigenPortada {
  int x = 0, y = 0;
};

// The sizes the four texts are set at, pixels to the em.
struct TamanosTextos {
  int titulo = tamTitulo, resumen = tamResumen, editorial = tamEditorial, autor = tamAutor;
};

// How far `ajustar` may take a text's size down: to 60 % of its own.
inline constexpr int kAjusteMinimoPorCiento = 60;
// The contrast a text needs on what lies under it before `ajustar` gives it
// opaque black or white: the title is large text.
inline constexpr double kContrasteTitulo = 3.0, kContrasteTexto = 4.5;

// What `ajustar` settled: the sizes, a foot text that fits at no size down to
// 60 % (kept at its own size, cut as ever) with the largest size that would
// fit (0 when it fits, or when no size does), and the texts given opaque
// black or white to be read (none for a text kept in its colour).
struct AjusteTextos {
  TamanosTextos tam;
  int necesitaEditorial = 0, necesitaAutor = 0;
  std::optional<Color> colorTitulo, colorResumen, colorEditorial, colorAutor;
};

// One composition: everything a step reads or paints. Each program, test or
// thread composes into a value of its own, so that several compositions may
// run side by side in one process.
struct Composicion {
  Lienzo pagina;            // the page surface the steps paint
  Color tema = colorAzul;   // the theme colour: the band, the bars, the publisher and (but on a yellow cover) the author
  OrigenPortada origen;     // where the cover lies on `pagina`
  // The working folder, as a descriptor every file of it is opened through:
  // the fonts, the picture and the cover itself. AT_FDCWD is the process's
  // working directory; any other stays the caller's, open while the
  // composition runs. The messages name the files as the folder's contract
  // does ("./fuentes/Roboto.ttf"), whichever folder it is.
  int carpeta = AT_FDCWD;
  int salida = 1;           // where the dialogue and the picture folder's failure are written (standard output)
  int errores = 2;          // where a run's failure is written (standard error)
  // A house colour (#RRGGBB) that takes the theme's place whatever the
  // colour answer.
  std::optional<Color> colorCasa;
  // The texts set to fit their room and to be read on what lies under them
  // (AjustarTamanos, AjustarColores), what was settled in `ajuste`. Off, every
  // text has its own size and colour.
  bool ajustar = false;
  AjusteTextos ajuste;
  // How the picture is fitted to its room (AltoHuecoEncaje); no draws it
  // unscaled, as brenilla does. A fitted picture that fills the room's width
  // goes on with its own pixels this many columns past the cover's right edge
  // (the press page's bleed).
  ModoEncaje encaje = ModoEncaje::no;
  int encajeMasDerecha = 0;
  // Set from anywhere (another thread, a signal handler): the composition
  // stops before its next step with kComposicionCancelada.
  const std::atomic<bool>* cancelar = nullptr;
};

// The theme colour for the colour answer, compared byte for byte as a whole:
// "N", "R", "V", "A", "M" name a colour; anything else gives (60, 92, 153, 255).
Color ElegirColorTema(std::string_view inColor);

// A colour written "#RRGGBB": a number sign and six hexadecimal digits (either
// case), nothing before or after; opaque. Nothing for anything else.
std::optional<Color> LeerColorCasa(std::string_view texto);
// `c` as "#RRGGBB", upper-case digits.
std::string TextoColorCasa(Color c);

// The theme colour of a composition: its house colour, else the colour
// answer's (ElegirColorTema).
Color TemaDe(const Composicion& c, std::string_view inColor);

// Makes `c` the current colour of the page and fills the rectangle (x, y,
// w × h) with it.
void DibujaRectanguloColor(Composicion& comp, Color c, int x, int y, int w, int h);

// The title, word-wrapped in the band: loads "./fuentes/Roboto.ttf" at `size`
// pixels, makes colorTextoTitulo current and draws the block centred on
// (width / 2, AltoAreaTitulo / 2 + 200), `margin` pixels in from both edges,
// baselines 1.5 line heights apart. The font's failure comes back untouched,
// with nothing set or drawn. With `informe`, the block is reported there.
Resultado<void> PonerTextoTitulo(Composicion& c, std::string_view titulo, int margin, int size, InformeBloque* informe = nullptr);

// The subtitle, the same way in colorTextoResumen, centred on (width / 2, 80).
Resultado<void> PonerTextoResumen(Composicion& c, std::string_view resumen, int margin, int size, InformeBloque* informe = nullptr);

// The publisher and the author at the foot of the cover, each as one line
// whose baseline starts at (140, 3378) and (1652, 3378): the publisher in
// "./fuentes/Sketch.ttf" at `size` pixels (100) in the theme colour, the
// author in "./fuentes/Bebas.ttf" at `size` (72), in the theme colour but
// black on a yellow cover. Each loads its font first (even for an empty text)
// and gives the Fallo when it cannot be loaded, before anything is drawn.
// With `informe`, the line is reported there.
Resultado<void> PonerTextoEditorial(Composicion& c, std::string_view editorial, int size, InformeLinea* informe = nullptr);
Resultado<void> PonerTextoAutor(Composicion& c, std::string_view autor, int size, InformeLinea* informe = nullptr);

// The path of the cover picture: "./imagen.png" whenever its status can be
// had (links followed), else "./imagenes/" and one entry of that folder drawn
// at random. No path when the folder cannot be opened or listed, or is empty:
// that failure (FalloSinImagen) has then been written on `salida` (standard
// output by default). Here and below, the paths are taken from the working
// folder open as `carpeta` (AT_FDCWD: the process's working directory).
std::optional<std::string> ElegirImagen(int salida = 1, int carpeta = AT_FDCWD);

// Whether the fixed picture "./imagen.png" is used: its status can be had.
bool HayImagenFija(int carpeta = AT_FDCWD);

// Why no picture can be drawn once the folder's listing failed with
// `carpeta`: with no "./imagenes" at all and "./imagen.png" a link that leads
// nowhere (or round in a loop), the link's own failure ("open ./imagen.png:
// no such file or directory"); otherwise `carpeta` itself.
Fallo FalloSinImagen(const Fallo& listado, int carpeta = AT_FDCWD);

// The entries of "./imagenes" the draw picks from, in the order the file
// system gives them (names only, "." and ".." left out); the failure that
// stops the cover otherwise: "open ./imagenes: ...", "readdirent ./imagenes:
// ...", "lstat ./imagenes/NAME: ...", or "readdirent ./imagenes: empty folder".
Resultado<std::vector<std::string>> ListarImagenes(int carpeta = AT_FDCWD);
// The same listing of the folder at `ruta`, its failures naming that path
// ("open RUTA: ...", "lstat RUTA/NAME: ...", "readdirent RUTA: empty
// folder").
Resultado<std::vector<std::string>> ListarImagenes(const std::string& ruta, int carpeta = AT_FDCWD);

// The draw among `entradas` entries (at least one) of a listing: the index of
// the one drawn, uniform, seeded with the wall clock.
size_t SortearImagen(size_t entradas);

// Loads the picture at `fichImagen` and draws it unscaled with its top-left
// corner at (x, y) of the page, row by row as it is decoded. A Fallo
// ("open PATH: ...", "image: unknown format", a decoder's text) when it
// cannot be loaded anywhere in its file; part of it may have been drawn then,
// but the run ends with no cover written. With `informe`, the picture is
// reported there once it has loaded (CargarDibujarImagen). With `encaje`,
// fitted to its room as CargarDibujarImagen fits it.
Resultado<void> LeerIncluirImagen(Composicion& c, const std::string& fichImagen, int x, int y,
                                  InformeImagen* informe = nullptr, const Encaje* encaje = nullptr);

// The fit a program's option names: "cubrir" or "contener"; none for any
// other word.
std::optional<ModoEncaje> EncajeDeNombre(std::string_view nombre);

// What brenilla-revisar and brenilla-imprenta take beyond brenilla's
// answers for the cover itself: --color, --ajustar, --encaje.
struct OpcionesPortada {
  std::optional<Color> colorCasa;
  bool ajustar = false;
  ModoEncaje encaje = ModoEncaje::no;
};

// Takes the option "color" (#RRGGBB), "ajustar" or "encaje" (cubrir or
// contener), with its value, into `o`: true when it is one of them. `fallo`
// is then the text of a value that cannot be used ("--color no es un color
// #RRGGBB: azul", "encaje desconocido: estirar (cubrir o contener)").
bool TomarOpcionPortada(std::string_view opcion, const std::string& valor, OpcionesPortada& o,
                        std::optional<std::string>& fallo);

// The options into the composition that paints the cover.
void AplicarOpciones(const OpcionesPortada& o, Composicion& c);

// The height of the fitted picture's room, from its corner (imagenY) down to
// the highest ink of the publisher's and the author's lines as they would
// be drawn at these sizes, or down to the bottom bar when they reach no
// higher (an empty line, or one whose font is not a regular file or cannot
// be loaded, is left out).
int AltoHuecoEncaje(const Respuestas& r, int tamanoEditorial, int tamanoAutor, int carpeta = AT_FDCWD);

// The fit of the picture at `fichImagen` into its room in `c` (its mode
// c.encaje): the room at the cover's corner for the picture, anchoHuecoImagen
// wide and AltoHuecoEncaje high at the foot's sizes (those AjustarTamanos settled,
// with c.ajustar), the picture's
// Exif orientation, and the press page's extra columns.
Encaje EncajeDe(const Composicion& c, const std::string& fichImagen, const Respuestas& r);

// What painting a cover did, step by step.
struct InformePortada {
  InformeImagen imagen;
  InformeBloque titulo, resumen;
  InformeLinea editorial, autor;
  std::optional<AjusteTextos> ajuste;  // what `ajustar` settled, when it was on
};

// The steps of the cover after its white page, band and picture choice, in
// the order they are painted.
enum class Paso { imagen, titulo, resumen, editorial, autor, barras };
inline constexpr Paso pasosPortada[] = {Paso::imagen, Paso::titulo, Paso::resumen,
                                        Paso::editorial, Paso::autor, Paso::barras};

// The white page and the title band.
void PintarFondo(Composicion& c);

// One step into the page: the picture at `fichImagen` at (200, 1320), one of
// the texts with its font, or the two edge bars. A picture or font that cannot
// be loaded gives its Fallo, with nothing drawn but a picture's rows decoded
// before its failure. With `informe`, what the step drew is reported there.
Resultado<void> DarPaso(Composicion& c, Paso paso, const std::string& fichImagen, const Respuestas& respuestas,
                        InformePortada* informe = nullptr);

// The sizes `ajustar` gives the texts of `r` (the foot's first, which the
// picture's room depends on): the publisher and the author, each whose line is
// longer than its room (to the author's start, or to the page's right edge),
// at the largest whole-pixel size that fits, down to 60 % of its own; the
// title, word-wrapped as ever, at the largest size whose block stays in the
// band; the subtitle at the largest whose ink stays above the band, under the
// page's top edge and clear of the top bar. A text that fits at its own size,
// whose font is not a regular file or cannot be loaded, keeps its own size.
// Laid out as the steps lay out on `c`'s page and origin; nothing is drawn.
AjusteTextos AjustarTamanos(const Composicion& c, const Respuestas& r);

// The colours `ajustar` gives the texts of `r`, laid out at `c.ajuste.tam`, on
// `suelo` (the page under the texts, of `c`'s page's size): a text whose worst
// line reads under kContrasteTitulo (the title) or kContrasteTexto (the rest)
// on it, its worst tenth of pixels measured as the review measures it
// (lienzo/contraste.h), takes opaque black or white, whichever reads better.
void AjustarColores(Composicion& c, const Respuestas& r, const Lienzo& suelo);

// What a program does around the steps of PintarPasos. Each hook's default
// takes the step as DarPaso does and stops at its failure.
class GanchosPasos {
 public:
  virtual ~GanchosPasos() = default;
  // Before the step: whether it is taken.
  virtual bool Antes(Composicion&, Paso) { return true; }
  // The step itself.
  virtual Resultado<void> Dar(Composicion& c, Paso paso, const std::string& fichImagen, const Respuestas& r) {
    return DarPaso(c, paso, fichImagen, r);
  }
  // After the step, `hecho` its outcome (none when it was not taken): the
  // failure that ends the loop, or ok to go on.
  virtual Resultado<void> Despues(Composicion&, Paso, const Resultado<void>* hecho) {
    return hecho ? *hecho : Resultado<void>{};
  }
  // The page under the texts once the picture is drawn, where `ajustar`
  // measures their contrast.
  virtual const Lienzo& Suelo(const Composicion& c) { return c.pagina; }
};

// The cover's hooks: the picture drawn by `imagen` on a thread of its own
// (reported into `informe`, when given), and a failure of a later step given
// after the picture's own, which comes first.
class GanchosPortada : public GanchosPasos {
 public:
  explicit GanchosPortada(ImagenEnCurso& imagen, InformeImagen* informe = nullptr)
      : imagen_(imagen), informe_(informe) {}
  Resultado<void> Dar(Composicion& c, Paso paso, const std::string& fichImagen, const Respuestas& r) override;
  Resultado<void> Despues(Composicion& c, Paso paso, const Resultado<void>* hecho) override;

 private:
  ImagenEnCurso& imagen_;
  InformeImagen* informe_;
};

// The one step loop: every Paso of pasosPortada, in order, through `ganchos`.
// With `ajustar`, the texts' sizes are settled before the first step and
// their colours after the picture's (on ganchos.Suelo).
// A composition whose `cancelar` is set stops before its next step with
// kComposicionCancelada.
Resultado<void> PintarPasos(Composicion& c, const std::string& fichImagen, const Respuestas& r,
                            GanchosPasos& ganchos);

// The dialogue as brenilla holds it, up to the composition: a page of
// ancho × alto pixels made the composition's, the banner, the five answers (each
// question asked on standard output), the theme colour chosen, the waiting
// line. A Fallo when the page cannot be had, before anything is said. With
// `dadas`, the answers already read elsewhere, each question is still asked
// but nothing is read: standard output holds what it holds when they are
// read there.
Resultado<Respuestas> Dialogar(Composicion& c, int ancho, int alto, const Respuestas* dadas = nullptr);

// What Dialogar says and sets once it has its page: the banner, the five
// answers (with `dadas`, each question asked but nothing read), the theme
// colour, the waiting line.
Respuestas Dialogo(Composicion& c, const Respuestas* dadas = nullptr);

// Paints the cover into the page and writes "brenilla.png". Gives yes when
// the file was written, no when no picture could be chosen (already reported
// on standard output: FalloSinImagen); a Fallo when a picture, a font or the
// file cannot be loaded or written, which the caller reports on standard
// error. Either way but yes the caller ends the run with status 1.
Resultado<bool> ComponerPagina(Composicion& c, std::string inTitulo, std::string inSubtitulo,
                               std::string inAutor, std::string inEditorial);
