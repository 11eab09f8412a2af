// Preparing a row: its cover's name, its answers, its inputs' digest, and
// whether it is made, skipped or failed before any child runs; then its
// working folder.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fallo.h"
#include "base/fichero.h"
#include "lote/catalogo.h"
#include "lote/huella.h"
#include "lote/registro.h"
#include "portada/contrato.h"

// The answers' file in a working folder, the children's standard input.
inline constexpr const char* kFicheroRespuestas = "respuestas.txt";

// The printer's profile in a row's working folder, as its children are given it.
inline constexpr const char* kPerfilEnTrabajo = "perfil.icc";

// A file whose bytes went into the row's digest, to be given to its children
// as `nombre` in the working folder.
struct Entrega {
  Leido leido;         // where it was read, as the batch opens it, and what it was
  std::string nombre;  // in the working folder: "fuentes/Roboto.ttf", "imagen.png", ...
  ClaveFichero dada{};  // once given in: what the working folder's file is (a copy is a file of its own)
};

// A row to be made: its record so far and what its children need.
struct Encargo {
  RegistroFila registro;
  // The row's fields as prepared (see Pedido): what its digest is made from.
  Pedido pedido;
  std::string imagen;  // absolute: the picture, or the entry drawn from the folder
  std::string fuentesDadas, imagenDada;  // as the catalogue or --fuentes name them (the entry drawn, for a folder)
  std::vector<Entrega> entregas;  // the fonts, the picture when it could be read, the profile
  std::string salida;           // the output folder, which holds `trabajo`
  std::string trabajo;          // the working folder
  // Once laid out: the working folder, open, and the path by which the
  // children run in it and their files are read, through that descriptor
  // (`trabajo` itself where /proc cannot give one), so that a folder
  // swapped for a link meanwhile is never written through.
  std::shared_ptr<Descriptor> carpeta;
  std::string dentro;
  // The run's copies (see Montar) this row's folder links, to be let go
  // with it.
  std::vector<std::string> copias;
  // The digest of the cover's inputs, and the files the row's earlier record
  // gave it (none when it had no record, or one of an earlier version).
  std::string huellaPortada;
  std::vector<SalidaHecha> previas;
  bool portadaHecha = false, pdfHecho = false;  // in this run, in SALIDA
  bool ebookHecho = false, cubiertaHecha = false;
  bool conCubierta = false;  // its working folder holds the wrap's back text
};

// The options of the composition the prepared row `p` asks for, as
// brenilla-revisar and brenilla-imprenta take them: "--encaje" and its
// value, "--ajustar", "--color" and a colour cell that is "#RRGGBB"; none
// for a row brenilla alone makes as it is.
std::vector<std::string> OpcionesComposicion(const Pedido& p);

// Where a run keeps its things.
struct Carpetas {
  std::string catalogo;  // the catalogue's folder ("" for the working directory)
  std::string salida;    // the covers
  std::string filas;     // each made row's record
  std::string trabajo;   // the working folders of this part
  std::string fuentes;   // --fuentes
};

class PreparadorFilas {
 public:
  // Names are settled over the whole catalogue, so that every part agrees
  // on which row keeps a name given twice.
  PreparadorFilas(const Catalogo& cat, Carpetas carpetas, bool rehacer);

  // The cover name the row's record carries: the row's own, or the default
  // one when the row cannot be used or its name is not valid.
  std::string Fichero(const FilaCatalogo& f) const;
  // Fills `r` for the row. Gives the job when a cover must be made; else `r`
  // is finished (failed, or skipped when its cover is whole and made from
  // the same inputs).
  std::optional<Encargo> Preparar(const FilaCatalogo& f, RegistroFila& r);

  // Every row made from now on also makes NAME.pdf (--imprenta); `opciones`
  // are the PDF's options as HuellaOpcionesPdf gives them and `copia` the
  // file that holds the printer's profile's bytes digested, given to each
  // row's children as kPerfilEnTrabajo. A row is skipped only when its PDF
  // is whole too.
  void PedirPdf(std::string opciones, std::optional<Leido> copia = std::nullopt) {
    pdf_ = true;
    opcionesPdf_ = std::move(opciones);
    copiaPerfil_ = std::move(copia);
  }
  bool pdf() const { return pdf_; }
  const std::string& opcionesPdf() const { return opcionesPdf_; }
  // Every row made from now on also makes NAME-ebook.jpg (--ebook), `ancho`
  // pixels wide. A row is skipped only when that image is whole too.
  void PedirEbook(int ancho) { opcionesEbook_ = OpcionesEbook(ancho); }
  bool ebook() const { return !opcionesEbook_.empty(); }
  // Every row made from now on also makes NAME-cubierta.pdf (--cubierta),
  // with the PDF's options when there is a PDF; a row whose fields make no
  // wrap fails (FalloCubierta), and one is skipped only when its wrap is
  // whole too.
  void PedirCubierta() { cubierta_ = true; }
  bool cubierta() const { return cubierta_; }
  std::string opcionesCubierta() const { return pdf_ ? opcionesPdf_ : std::string(); }
  const std::string& opcionesEbook() const { return opcionesEbook_; }

  // The run's --encaje ("cubrir", "contener"; "" for none) and --ajustar,
  // for the rows whose cells of those columns are empty.
  void Componer(std::string encaje, bool ajustar) {
    encaje_ = std::move(encaje);
    ajustar_ = ajustar;
  }

  const Carpetas& carpetas() const { return c_; }

 private:
  std::string NombrePorDefecto(int numero) const;
  Resultado<std::string> Nombre(const FilaCatalogo& f) const;
  // The earlier run's record when it lets the row be skipped.
  std::optional<RegistroFila> Previo(const RegistroFila& r) const;
  // The entry of the picture folder `imagen` the row's picture is: the one
  // its earlier record names while it is still there (not with --rehacer),
  // else one drawn as brenilla draws. Its failures are brenilla's, with
  // the folder's path.
  Resultado<std::string> Sortear(const RegistroFila& r, const std::string& imagen) const;

  Carpetas c_;
  bool rehacer_;
  size_t filas_;
  HuellasFicheros cache_;
  bool pdf_ = false;
  std::string opcionesPdf_;
  std::string opcionesEbook_;  // empty: no ebook's image
  bool cubierta_ = false;
  std::string encaje_;
  bool ajustar_ = false;
  std::optional<Leido> copiaPerfil_;
};

// Lays out the job's working folder and opens it: each file of `entregas`
// given in by a hard link, checked to be what was digested ("RUTA: cambió
// después de leerse", else); where the file system allows no link (another
// one, say), by a link to one copy of it in the part's working folder,
// `.copias/`, made by the first row that needs it and removed once no row's
// folder links it (Desmontar), so that rows sharing a picture copy it once;
// a picture that could not be read linked in by a symbolic link, for the
// program to say why; the answers written. Fails when a folder on its way
// inside the output folder is a link (SinEnlaces).
Resultado<void> Montar(Encargo& e);

// Once a child has ended, before its output is taken: the failure
// "RUTA: cambió mientras se hacía la fila" when a file given in by a link
// was written in place meanwhile (what was digested is then not what the
// child read).
std::optional<Fallo> EntregasCambiadas(const Encargo& e);

// Removes the working folder and all it holds, unless a folder on its way
// is a link: nothing is removed through one.
void Desmontar(const Encargo& e);
