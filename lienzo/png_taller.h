// The PNG writer's band workshop.
//
// The filtered rows are cut into a fixed number of bands of rows; each band
// is filtered and compressed on its own into raw deflate data that the
// writer joins into one zlib stream (see png_escritor.h). A pool of threads
// shares the work: first one pass over the rows (is the page opaque, which
// rows repeat the one above), then the bands, handed to the writer in band
// order as they complete. The cut is fixed, so the bytes are the same
// whatever the number of threads.
//
// All the memory is taken when the workshop opens, on the caller's thread:
// for each thread a compressor, a band of filtered rows, scratch rows and the
// block walker's tables (about 1.05 MB a thread for a cover, 0.67 MB of it
// the compressor), and for the window of bands ahead of the writer (two a
// thread, and the one being written) a buffer of a compressed band's worst
// case (about 0.28 MB each for a cover): about 1.6 MB a thread in all. When there is not
// enough memory for every thread, the workshop opens with as many as it got
// the memory for; the helper threads allocate nothing while they run, and
// have small stacks, so that neither a per-thread heap nor a full-size stack
// is reserved for each.
//
// The surface is read from several threads at once and must not change
// while the workshop is open.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <latch>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <vector>

#include "lienzo/lienzo.h"

// The cut into bands, the same on every machine: a surface of `alto` rows has
// BandasPng(alto) bands (128, or one a row when it has fewer rows); band k
// holds rows [FilaInicialBanda(alto, k), FilaInicialBanda(alto, k + 1)).
int BandasPng(int alto);
// The deflate level of the PNG's IDAT.
inline constexpr int kNivelPng = 6;
int FilaInicialBanda(int alto, int k);

// One band as the stream holds it: raw deflate data z[0, m), joinable to the
// next band unless it is the last one, and the Adler-32 and the count of the
// filtered bytes it inflates to.
struct BandaPng {
  const uint8_t* z = nullptr;
  size_t m = 0;
  uint32_t adler = 1;
  size_t crudos = 0;
};

class TallerPng {
 public:
  // Opens the workshop for `hilos` threads, the caller's among them (0: one
  // for each CPU; never more than there are bands, nor more than 16), and
  // starts the helpers. Throws std::bad_alloc when not even the caller's
  // thread can have its memory; fewer threads when the system will not give
  // memory or threads for all of them. With `bppFijo` 3 or 4 the rows are
  // stored with that many bytes a pixel whatever their alpha (4: the four
  // samples of a pixel as they stand, whatever they mean). `nivel` is the
  // deflate level, the PNG's 6 unless told.
  TallerPng(const Lienzo& lienzo, int hilos, int bppFijo = 0, int nivel = kNivelPng);
  // Stops the helpers (a band being made is finished) and joins them.
  ~TallerPng();
  TallerPng(const TallerPng&) = delete;
  TallerPng& operator=(const TallerPng&) = delete;

  int Hilos() const { return 1 + static_cast<int>(ayudantes_.size()); }
  int Bandas() const { return bandas_; }

  // Shares the analysis of the rows with the helpers and waits for all of it:
  // gives the bytes a pixel, 3 (every pixel opaque) or 4, or bppFijo. Called
  // once, first.
  int Analizar();

  // Band k, made by whichever thread got to it (by the caller's when none is
  // ready to start and nothing else is). Bands are taken in order; the bytes
  // stay valid until the next call. Null when the band could not be
  // compressed.
  const BandaPng* Tomar(int k);

 private:
  struct Herramientas;
  struct Ayudante {
    TallerPng* taller;
    Herramientas* h;
    pthread_t hilo;
  };
  enum class Estado : uint8_t { pendiente, hecha, fallida };

  static void* Arrancar(void* ayudante);
  void ArrancarAyudantes(int cuantos);
  void Trabajar(Herramientas& h);
  int AnalizarTrozos();
  // At most as many bands made or being made that the writer has not
  // finished with as there are buffers for them.
  bool PuedeEmpezar() const {
    return !parar_ && siguiente_ < bandas_ && siguiente_ < liberadas_ + static_cast<int>(salidas_.size());
  }
  void Hacer(Herramientas& h, std::unique_lock<std::mutex>& lk);
  bool HacerBanda(int k, Herramientas& h, BandaPng& b);

  const Lienzo& l_;
  const int bandas_;
  const int bppFijo_;
  size_t crudosMax_ = 0;  // filtered bytes of the largest band
  size_t cabe_ = 0;       // room for the largest band compressed

  std::vector<std::unique_ptr<Herramientas>> herramientas_;  // [0]: the caller's
  std::vector<std::unique_ptr<uint8_t[]>> salidas_;          // band k goes to k % size
  std::vector<Ayudante> ayudantes_;

  // The analysis: pieces of a band's rows, taken in turn.
  std::vector<uint8_t> repetidas_;  // per row: the same pixels as the row above
  std::atomic<int> trozo_{0};
  std::atomic<bool> opaca_{true};
  std::latch analizados_;

  // The bands.
  std::mutex mu_;
  std::condition_variable cv_;
  int siguiente_ = 0;  // the next band to start
  int liberadas_ = 0;  // bands the writer has finished with
  bool parar_ = false;
  std::vector<Estado> estado_;
  std::vector<BandaPng> hechas_;
};
