#include "lienzo/png_taller.h"

#include <algorithm>
#include <libdeflate.h>
#include <new>

#include "base/cpu.h"
#include "base/hilo.h"
#include "lienzo/png_filtro.h"
#include "lienzo/union_deflate.h"

namespace {

// The filtered rows are always cut into this many bands (fewer for a surface
// of fewer rows), whatever the machine, so the file is the same everywhere.
// On a cover a band is 27 or 28 rows, about 200 KB filtered: fine enough to
// share well between 15 threads; each band restarts the compressor's
// dictionary, which costs about 0.5 % of size against one stream for a cover
// with a photo.
constexpr int kBandas = 128;
// Each thread holds about 1.6 MB for a cover (see png_taller.h); past 16
// threads a cover gains little, and the memory would keep growing with the
// machine.
constexpr int kMaxHilos = 16;

}  // namespace

// What one thread needs to make bands, kept from band to band.
struct TallerPng::Herramientas {
  Herramientas(const Lienzo& l, size_t crudosMax, int nivel)
      : c(libdeflate_alloc_compressor(nivel)),
        memoria(static_cast<size_t>(l.ancho) * 4),
        filtradas(std::make_unique_for_overwrite<uint8_t[]>(crudosMax)),
        tablas(std::make_unique_for_overwrite<TablasDeflate>()) {
    if (!c) throw std::bad_alloc();
  }
  ~Herramientas() { libdeflate_free_compressor(c); }
  Herramientas(const Herramientas&) = delete;
  Herramientas& operator=(const Herramientas&) = delete;

  libdeflate_compressor* c;
  MemoriaFiltro memoria;
  std::unique_ptr<uint8_t[]> filtradas;  // the band's filtered rows
  std::unique_ptr<TablasDeflate> tablas;
  int bpp = 0;  // once the analysis is complete
};

int BandasPng(int alto) { return std::min(kBandas, alto); }

int FilaInicialBanda(int alto, int k) {
  return static_cast<int>(static_cast<long long>(alto) * k / BandasPng(alto));
}

TallerPng::TallerPng(const Lienzo& l, int hilos, int bppFijo, int nivel)
    : l_(l),
      bandas_(BandasPng(l.alto)),
      bppFijo_(bppFijo),
      repetidas_(static_cast<size_t>(l.alto)),
      analizados_(bandas_),
      estado_(static_cast<size_t>(bandas_), Estado::pendiente),
      hechas_(static_cast<size_t>(bandas_)) {
  if (hilos <= 0) hilos = CpusDisponibles();
  hilos = std::clamp(hilos, 1, std::min(kMaxHilos, bandas_));
  const int filasMax = FilaInicialBanda(l.alto, 1) + (l.alto % bandas_ != 0);
  crudosMax_ = (1 + static_cast<size_t>(l.ancho) * 4) * static_cast<size_t>(filasMax);
  herramientas_.reserve(static_cast<size_t>(hilos));
  salidas_.reserve(2 * static_cast<size_t>(hilos) + 1);
  ayudantes_.reserve(static_cast<size_t>(hilos));
  // The caller's thread first: without its memory there is no workshop.
  herramientas_.push_back(std::make_unique<Herramientas>(l, crudosMax_, nivel));
  cabe_ = libdeflate_deflate_compress_bound(herramientas_[0]->c, crudosMax_) + 5;
  salidas_.push_back(std::make_unique_for_overwrite<uint8_t[]>(cabe_));
  // Then one thread more while its memory can be had: its tools, and room for
  // the window to grow to two bands a thread and the one being written.
  while (herramientas_.size() < static_cast<size_t>(hilos)) {
    try {
      std::unique_ptr<Herramientas> h = std::make_unique<Herramientas>(l, crudosMax_, nivel);
      while (salidas_.size() < 2 * herramientas_.size() + 3)
        salidas_.push_back(std::make_unique_for_overwrite<uint8_t[]>(cabe_));
      herramientas_.push_back(std::move(h));
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  // The window, two bands a thread and the one being written, is as many
  // bands as there are buffers (should fewer helpers start, it stays so).
  ArrancarAyudantes(static_cast<int>(herramientas_.size()) - 1);
}

TallerPng::~TallerPng() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    parar_ = true;
    cv_.notify_all();
  }
  for (Ayudante& a : ayudantes_) pthread_join(a.hilo, nullptr);
}

void TallerPng::ArrancarAyudantes(int cuantos) {
  for (int i = 0; i < cuantos; ++i) {
    ayudantes_.push_back(Ayudante{this, herramientas_[static_cast<size_t>(i) + 1].get(), {}});
    if (!ArrancarHilo(&ayudantes_.back().hilo, &TallerPng::Arrancar, &ayudantes_.back())) {
      ayudantes_.pop_back();
      break;
    }
  }
}

void* TallerPng::Arrancar(void* ayudante) {
  Ayudante& a = *static_cast<Ayudante*>(ayudante);
  a.taller->Trabajar(*a.h);
  return nullptr;
}

// A helper's work: its share of the analysis, then bands while there are any
// to start.
void TallerPng::Trabajar(Herramientas& h) {
  h.bpp = AnalizarTrozos();
  std::unique_lock<std::mutex> lk(mu_);
  for (;;) {
    cv_.wait(lk, [&] { return parar_ || siguiente_ >= bandas_ || PuedeEmpezar(); });
    if (parar_ || siguiente_ >= bandas_) return;
    Hacer(h, lk);
  }
}

int TallerPng::Analizar() {
  herramientas_[0]->bpp = AnalizarTrozos();
  return herramientas_[0]->bpp;
}

// Takes pieces of the analysis while any are left, then waits for the others'
// pieces. Gives the bytes a pixel.
int TallerPng::AnalizarTrozos() {
  for (int k; (k = trozo_.fetch_add(1, std::memory_order_relaxed)) < bandas_;) {
    if (!AnalizarFilas(l_, FilaInicialBanda(l_.alto, k), FilaInicialBanda(l_.alto, k + 1), repetidas_.data()))
      opaca_.store(false, std::memory_order_relaxed);
    analizados_.count_down();
  }
  analizados_.wait();
  if (bppFijo_ != 0) return bppFijo_;
  return opaca_.load(std::memory_order_relaxed) ? 3 : 4;
}

const BandaPng* TallerPng::Tomar(int k) {
  Herramientas& h = *herramientas_[0];
  std::unique_lock<std::mutex> lk(mu_);
  liberadas_ = k;  // the band before is written: its buffer is free
  cv_.notify_all();
  while (estado_[static_cast<size_t>(k)] == Estado::pendiente) {
    if (PuedeEmpezar())
      Hacer(h, lk);
    else
      cv_.wait(lk);
  }
  return estado_[static_cast<size_t>(k)] == Estado::hecha ? &hechas_[static_cast<size_t>(k)] : nullptr;
}

// Starts the next band, makes it without the lock, and files it.
void TallerPng::Hacer(Herramientas& h, std::unique_lock<std::mutex>& lk) {
  const int k = siguiente_++;
  lk.unlock();
  BandaPng b;
  const bool bien = HacerBanda(k, h, b);
  lk.lock();
  hechas_[static_cast<size_t>(k)] = b;
  estado_[static_cast<size_t>(k)] = bien ? Estado::hecha : Estado::fallida;
  cv_.notify_all();
}

// Filters the rows of band k and compresses them, into the band's buffer.
bool TallerPng::HacerBanda(int k, Herramientas& h, BandaPng& b) {
  const int fila0 = FilaInicialBanda(l_.alto, k), fila1 = FilaInicialBanda(l_.alto, k + 1);
  const size_t fila = 1 + static_cast<size_t>(l_.ancho) * static_cast<size_t>(h.bpp);
  b.crudos = fila * static_cast<size_t>(fila1 - fila0);
  FiltrarFilas(l_, h.bpp, fila0, fila1, h.memoria, h.filtradas.get(), repetidas_.data());
  b.adler = libdeflate_adler32(1, h.filtradas.get(), b.crudos);
  uint8_t* z = salidas_[static_cast<size_t>(k) % salidas_.size()].get();
  size_t m = libdeflate_deflate_compress(h.c, h.filtradas.get(), b.crudos, z, cabe_ - 5);
  if (m != 0 && k != bandas_ - 1) m = QuitarFinal(z, m, b.crudos, *h.tablas);
  b.z = z;
  b.m = m;
  return m != 0;
}
