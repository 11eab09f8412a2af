// Running a catalogue's rows: a child for each cover, as many at a time as
// asked, on the run's share of the CPUs, reaped as they end; on SIGINT, SIGTERM or
// SIGHUP every child's group is asked to stop (SIGTERM), and killed
// (SIGKILL) if still there after a grace period.
#pragma once

#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imprenta/opciones_pdf.h"
#include "lote/catalogo.h"
#include "lote/fila.h"
#include "lote/hijos.h"
#include "lote/progreso.h"
#include "lote/registro.h"
#include "lote/resultados.h"

// The programs a row runs.
struct Programas {
  std::string brenilla, revisar;  // revisar empty: no review
  std::string imprenta;           // empty: no PDF
  // The PDF's options; the profile as given, its bytes linked into each
  // row's folder (none: the PDF in RGB).
  OpcionesPdf pdf;
  std::string cubierta;  // brenilla-imprenta for NAME-cubierta.pdf; empty: none
  std::string ebook;     // brenilla-imprenta for NAME-ebook.jpg; empty: none
  int anchoEbook = 0;
};

class SenalesDeTanda;

class Tanda {
 public:
  // The children go on the CPUs `elector` gives.
  Tanda(PreparadorFilas& preparador, Programas programas, std::vector<const FilaCatalogo*> filas, int hilos,
        ElectorCpu elector);
  // Runs every row, or until a stop signal; then the stop signals are as
  // they were when the run started, and unblocked. Every row's record goes
  // to `registros` as the row ends (the rows never reached as sin_hacer).
  void Correr(Apuntes& registros);
  bool Interrumpida() const { return interrumpida_; }
  // After `fallos` failed rows no row is started; with `ya` the rows running
  // then are stopped as by a stop signal and left undone.
  void PararTras(int fallos, bool ya) {
    pararTras_ = static_cast<size_t>(fallos);
    pararYa_ = ya;
  }
  // Whether PararTras's count was reached.
  bool Detenida() const { return detenida_; }
  // The files moved to SALIDA/.lote/anteriores (RepasarCompaneras).
  size_t Apartadas() const { return apartadas_; }

 private:
  struct Ranura {
    Hijo hijo;  // pid -1: free
    Encargo encargo;
    bool pdf = false;         // the child is brenilla-imprenta, the cover made
    // The child makes the row's wrap (--cubierta) or its ebook's image
    // (--ebook), as the PDF's, once the files before it are made.
    bool cubierta = false, ebook = false;
    bool conRevision = false; // the child reviews the row and then makes its cover
    std::chrono::steady_clock::time_point inicio;
  };

  void Llenar(Ranura& r);
  void Empezar(Ranura& r);
  void EmpezarPortada(Ranura& r, bool conRevision);
  bool RevisionRota(Ranura& r, int estado, int errArranque);
  void Recoger();
  void Terminado(Ranura& r, int estado);
  void EmpezarHijo(Ranura& r, const std::string& programa, std::vector<std::string> argumentos);
  void EmpezarPdf(Ranura& r);
  void EmpezarEbook(Ranura& r);
  void EmpezarCubierta(Ranura& r);
  bool EmpezarSiguiente(Ranura& r, int hecho);
  bool QuedaTras(int hecho) const;
  void Acabar(Encargo& e, std::string fallo);
  void Repasar(Encargo& e, std::string& fallo);
  std::vector<std::pair<std::string, std::string>> Cambios(const Encargo& e) const;
  void Ordenar();
  void Detener();
  void Matar();
  void Fallida();
  bool Parando() const { return interrumpida_ || (detenida_ && pararYa_); }
  bool EnMarcha() const;
  void Dibujar(bool ultimo = false);

  PreparadorFilas& preparador_;
  Programas programas_;
  std::deque<const FilaCatalogo*> pendientes_;
  std::vector<Ranura> ranuras_;
  ElectorCpu elector_;
  Progreso progreso_;
  Apuntes* registros_ = nullptr;  // while the run lasts
  // Rows ended whose record is still to be written and whose working folder
  // is still to be removed: done once the free slots have their next child,
  // so that neither the record's sync nor the removal keeps a CPU idle.
  struct Ordenable {
    Encargo encargo;       // its record given to the run's records
    std::string guardado;  // where the record goes
    std::string registro;  // the record's line; empty for a row not made
  };
  std::vector<Ordenable> porOrdenar_;
  size_t hechos_ = 0, vistos_ = 0, fallidos_ = 0, total_ = 0, apartadas_ = 0;
  bool interrumpida_ = false;
  size_t pararTras_ = 0;  // 0: never
  bool pararYa_ = false, detenida_ = false;
  const SenalesDeTanda* senales_ = nullptr;  // while the run lasts
  // Once stopped: when the children still there are killed.
  std::optional<std::chrono::steady_clock::time_point> matarEn_;
};
