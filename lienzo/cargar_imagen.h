// Loading the cover picture: the first bytes pick the decoder, whose rows go
// to a destination as they are decoded (onto the page, or into a whole
// Imagen for a caller that wants one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <string>

#include "base/fallo.h"
#include "lienzo/imagen.h"

struct Encaje;  // lienzo/encajar.h

// Loads the picture at `ruta` and draws it onto `lienzo` as
// DibujarImagenAnclada draws it, each row as it is decoded, so that memory
// does not grow with the picture: opens the file ("open RUTA: reason" when it
// cannot) and closes it, in every case. The first bytes decide the format:
// 89 50 4E 47 0D 0A 1A 0A is PNG, FF D8 is JPEG; anything else, an empty file
// or one that cannot be read (a folder) gives "image: unknown format". A
// regular file over kMaximoFichero bytes fails as "read RUTA: file too
// large" before it is decoded; anything else (a pipe, a device) is read whole
// first, up to that limit. A read failure ends the content where it happens.
// The whole file is decoded and checked, whatever part of it the page shows;
// a picture that fails has drawn part of itself onto the page (the program
// then ends without writing it). Failures carry the decoder's text (see
// DecodificarImagen). With `informe`, fills it in: the format as soon as it
// is known, the rest once the header is read. A relative `ruta` is taken from
// the folder open as `carpeta` (AT_FDCWD: the working directory), here and
// in the other functions that take one; the texts name `ruta` as given. With
// an `encaje` whose mode is not no, the picture is fitted to its room instead
// (x, y, ax, ay unused), and `informe` tells it as drawn (EncajeEnPagina).
Resultado<void> CargarDibujarImagen(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                    InformeImagen* informe = nullptr, int carpeta = AT_FDCWD,
                                    const Encaje* encaje = nullptr);
// CargarDibujarImagen on a thread of its own, so that the caller can go on
// with the page while the part of the file the page does not show is still
// read and checked: Empezar returns once every pixel of the picture the page
// shows is drawn, Esperar gives the whole outcome. Without a thread to be had,
// Empezar does all the work itself.
class ImagenEnCurso {
 public:
  ImagenEnCurso();
  ImagenEnCurso(const ImagenEnCurso&) = delete;
  ImagenEnCurso& operator=(const ImagenEnCurso&) = delete;
  // Waits for the thread, if it still runs.
  ~ImagenEnCurso();

  // Starts the picture (once). Its failure when it has failed already; then,
  // or when it is ok, it is done and Esperar says the same. Once it returns,
  // the thread touches the page no more. `lienzo` must outlive the work.
  // With `informe`, fills in its size, corner and covered pixels as
  // CargarDibujarImagen does (but not its format), complete once it returns.
  // `encaje` as CargarDibujarImagen takes it (copied).
  Resultado<void> Empezar(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                          InformeImagen* informe = nullptr, int carpeta = AT_FDCWD, const Encaje* encaje = nullptr);
  // The picture's outcome, as CargarDibujarImagen's, once the whole file is
  // read (waits for it); any number of times. Ok when nothing was started.
  Resultado<void> Esperar();

 private:
  struct Estado;
  std::unique_ptr<Estado> e_;
};

// The same for a PNG or JPEG held in memory, within `limites`.
Resultado<void> DibujarImagenCodificada(Lienzo& lienzo, const uint8_t* bytes, size_t n, int x, int y, double ax,
                                        double ay, const LimitesImagen& limites = {}, InformeImagen* informe = nullptr,
                                        const Encaje* encaje = nullptr);

// Whether the picture at `ruta` loads, with CargarDibujarImagen's failure
// when it does not, nothing drawn or kept. Without a page, every row is
// decoded; with one (its size, and where the picture goes on it, as
// CargarDibujarImagen places it), only the rows that page shows are, and the
// rest is checked as the page's loading checks it: the same failure, or
// none, as drawing it there.
Resultado<void> ComprobarImagen(const std::string& ruta, int carpeta = AT_FDCWD);
Resultado<void> ComprobarImagen(const std::string& ruta, int paginaAncho, int paginaAlto, int x, int y, double ax,
                                double ay, int carpeta = AT_FDCWD);

// The whole picture at `ruta` decoded into memory, read as
// CargarDibujarImagen reads it. With `formato`, sets it to "PNG" or "JPEG"
// once the signature is known.
Resultado<Imagen> CargarImagen(const std::string& ruta, const char** formato = nullptr);

// Decodes a whole PNG or JPEG held in memory; `bytes` stays the caller's.
// Failures begin "png: invalid format: ", "png: unsupported feature: ",
// "invalid JPEG format: ", "unsupported JPEG feature: ", or are
// "unexpected EOF" (the content ends early) or "image: unknown format".
Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites = {});
