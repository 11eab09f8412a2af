// Preparing a row: its cover's name, its answers, its inputs' digest, and
// whether it is made, skipped or failed before any child runs; then its
// working folder.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fallo.h"
#include "lote/catalogo.h"
#include "lote/huella.h"
#include "lote/registro.h"
#include "portada/contrato.h"

// The answers' file in a working folder, the children's standard input.
inline constexpr const char* kFicheroRespuestas = "respuestas.txt";

// A row to be made: its record so far and what its children need.
struct Encargo {
  RegistroFila registro;
  Respuestas respuestas;
  std::string fuentes, imagen;  // absolute
  std::string fuentesDadas, imagenDada;  // as the catalogue or --fuentes name them
  bool imagenEsCarpeta = false;
  std::string salida;           // the output folder, which holds `trabajo`
  std::string trabajo;          // the working folder
  int cpu = -1;                 // the CPU its children run on
  bool conCpu = false;          // taken from the elector, to give back
  // The digest of the cover's inputs, and the files the row's earlier record
  // gave it (none when it had no record, or one of an earlier version).
  std::string huellaPortada;
  std::vector<SalidaHecha> previas;
  bool portadaHecha = false, pdfHecho = false;  // in this run, in SALIDA
};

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

  // Every row made from now on also makes NAME.pdf (--imprenta); `perfil`
  // is the printer's profile's digest ("" for none). A row is skipped only
  // when its PDF is whole too.
  void PedirPdf(std::string perfil) {
    pdf_ = true;
    perfilPdf_ = std::move(perfil);
  }
  bool pdf() const { return pdf_; }
  const std::string& perfilPdf() const { return perfilPdf_; }

  const Carpetas& carpetas() const { return c_; }
  // Every row's cover name, and the first row with it.
  const std::map<std::string, int>& nombres() const { return nombres_; }

 private:
  std::string NombrePorDefecto(int numero) const;
  Resultado<std::string> Nombre(const FilaCatalogo& f) const;
  // The earlier run's record when it lets the row be skipped.
  std::optional<RegistroFila> Previo(const RegistroFila& r) const;

  Carpetas c_;
  bool rehacer_;
  size_t filas_;
  std::map<std::string, int> nombres_;  // cover name -> the first row with it
  HuellasFicheros cache_;
  bool pdf_ = false;
  std::string perfilPdf_;
};

// Lays out the job's working folder: the fonts and the picture linked in,
// the answers written. Fails when a folder on its way inside the output
// folder is a link (SinEnlaces).
Resultado<void> Montar(const Encargo& e);

// Removes the working folder and all it holds, unless a folder on its way
// is a link: nothing is removed through one.
void Desmontar(const Encargo& e);
