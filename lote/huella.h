// The digest that tells whether a cover was made from the same inputs:
// SHA-256 over the five answers, the bytes of the three fonts and the
// picture's bytes (or, for a folder of pictures, the drawn entry's name and
// bytes), and any other column the row fills, all from the prepared job.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/fallo.h"
#include "lote/catalogo.h"
#include "portada/contrato.h"

struct stat;

// What stat(2) says of a file that tells its bytes apart: device, inode,
// size, modification time (seconds, nanoseconds).
using ClaveFichero = std::tuple<uint64_t, uint64_t, int64_t, int64_t, int64_t>;
ClaveFichero ClaveDe(const struct stat& st);

// A file whose bytes went into a digest: its path and what it was then.
struct Leido {
  std::string ruta;
  ClaveFichero clave;
};

// The digests of files already read in this run, keyed by what stat(2) says
// of them (device, inode, size, modification time), so that fonts and
// pictures shared by many rows are read once.
// Set when `ruta` is a FIFO, a socket or a device, none of which a row may
// read (opening one can wait for ever): "RUTA: es una FIFO, no un fichero",
// "... es un socket ...", "... es un dispositivo ...".
std::optional<Fallo> NoEsFichero(const std::string& ruta);

class HuellasFicheros {
 public:
  // The file's SHA-256 in hex. Failures: "open RUTA: reason", "read RUTA:
  // reason", and NoEsFichero's; it never waits for a writer.
  Resultado<std::string> De(const std::string& ruta, ClaveFichero* clave = nullptr);

 private:
  std::map<ClaveFichero, std::string> hechas_;
};

// The digest of one row's inputs, in hex, from its prepared job `p`, each
// field as its column in `columnas` says (EnHuella): the answers in the
// dialogue's order, the three fonts of the folder `p.fuentes`, the picture
// file `p.imagen` or, with `entrada` (the name of the entry drawn), that
// entry of the folder `p.imagen`, then each other field that is not empty
// with its column's name (so that a row that leaves a new column empty
// keeps the digest it had before the column was). Failures are those of
// reading the inputs: "open RUTA: reason" for a font or picture that is
// missing or cannot be opened, "read RUTA: reason"; a drawn entry that is not
// a readable file counts by its name alone (the program says why when it
// opens it). With `leidos`, each file whose bytes went in is added there.
Resultado<std::string> HuellaFila(const Pedido& p, HuellasFicheros& cache, const std::string& entrada = "",
                                  std::vector<Leido>* leidos = nullptr,
                                  std::span<const ColumnaCatalogo> columnas = kColumnas);

// The path of the entry `nombre` of the folder `carpeta`: one slash between
// them, whether or not `carpeta` ends with one.
inline std::string EntradaDe(const std::string& carpeta, const std::string& nombre) {
  return !carpeta.empty() && carpeta.back() == '/' ? carpeta + nombre : carpeta + "/" + nombre;
}

// SHA-256 of `bytes`, in hex: what HuellasFicheros::De gives for a file
// holding them.
std::string HuellaDeBytes(std::string_view bytes);

// The digest of a row that also makes the press PDF: the row's digest and
// the PDF's options as HuellaOpcionesPdf gives them ("" for the PDF in RGB,
// the printer's profile's SHA-256 in hex alone). Never the row's own
// digest, so that turning --imprenta on or off, or changing the profile or
// another option, makes the row again.
std::string HuellaConImprenta(const std::string& huella, const std::string& opciones);

// The same for the ebook's image (--ebook): `opciones` its width as
// OpcionesEbook gives it ("ancho 1600").
std::string HuellaConEbook(const std::string& huella, const std::string& opciones);
std::string OpcionesEbook(int ancho);
// And for the wrap (--cubierta), `opciones` the PDF's as for
// HuellaConImprenta (the row's wrap fields are in the row's digest already).
std::string HuellaConCubierta(const std::string& huella, const std::string& opciones);
