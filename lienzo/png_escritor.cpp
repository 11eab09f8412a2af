#include "lienzo/png_escritor.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <libdeflate.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sched.h>
#include <span>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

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
constexpr int kNivel = 6;
// Each thread holds about 1.1 MB (a compressor, a band of filtered rows,
// scratch rows); past 16 threads a cover gains little, and the memory would
// keep growing with the machine.
constexpr int kMaxHilos = 16;

using Bytes = std::span<const uint8_t>;

void PonerBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

// Where the encoded bytes go. Escribir gives 0 or the errno of the failure.
class Destino {
 public:
  virtual ~Destino() = default;
  virtual int Escribir(std::span<const iovec> partes) = 0;
};

class DestinoFichero final : public Destino {
 public:
  explicit DestinoFichero(int fd) : fd_(fd) {}
  int Escribir(std::span<const iovec> partes) override {
    std::vector<iovec> v(partes.begin(), partes.end());
    size_t i = 0;
    while (i < v.size()) {
      if (v[i].iov_len == 0) {
        ++i;
        continue;
      }
      const int cuantos = static_cast<int>(std::min<size_t>(v.size() - i, IOV_MAX));
      ssize_t n = ::writev(fd_, v.data() + i, cuantos);
      if (n < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      // A short write: skip what went out and write the rest.
      size_t hecho = static_cast<size_t>(n);
      while (i < v.size() && hecho >= v[i].iov_len) hecho -= v[i++].iov_len;
      if (i < v.size()) {
        v[i].iov_base = static_cast<uint8_t*>(v[i].iov_base) + hecho;
        v[i].iov_len -= hecho;
      }
    }
    return 0;
  }

 private:
  int fd_;
};

class DestinoMemoria final : public Destino {
 public:
  int Escribir(std::span<const iovec> partes) override {
    for (const iovec& p : partes) {
      const uint8_t* b = static_cast<const uint8_t*>(p.iov_base);
      bytes.insert(bytes.end(), b, b + p.iov_len);
    }
    return 0;
  }
  std::vector<uint8_t> bytes;
};

// One chunk: length, type, the data given in pieces, CRC of type and data.
int EscribirChunk(Destino& d, const char (&tipo)[5], std::initializer_list<Bytes> datos) {
  uint8_t cabecera[8];
  size_t largo = 0;
  uint32_t crc = libdeflate_crc32(0, tipo, 4);
  for (Bytes b : datos) {
    largo += b.size();
    // libdeflate_crc32 with a null buffer gives the start value, not crc.
    if (!b.empty()) crc = libdeflate_crc32(crc, b.data(), b.size());
  }
  PonerBE32(cabecera, static_cast<uint32_t>(largo));
  std::memcpy(cabecera + 4, tipo, 4);
  uint8_t cola[4];
  PonerBE32(cola, crc);
  std::vector<iovec> partes;
  partes.push_back({cabecera, 8});
  for (Bytes b : datos)
    if (!b.empty()) partes.push_back({const_cast<uint8_t*>(b.data()), b.size()});
  partes.push_back({cola, 4});
  return d.Escribir(partes);
}

struct Banda {
  // Raw deflate data, joinable unless it is the last band: z[0, m). Made with
  // room for the worst case, left uninitialised: only the pages the bytes
  // reach are ever touched, so the rest costs no memory.
  std::unique_ptr<uint8_t[]> z;
  size_t m = 0;
  uint32_t adler = 1;      // Adler-32 of the band's filtered bytes
  size_t crudos = 0;       // filtered bytes in the band
};

class Compresor {
 public:
  Compresor() : c_(libdeflate_alloc_compressor(kNivel)) {}
  ~Compresor() { libdeflate_free_compressor(c_); }
  Compresor(const Compresor&) = delete;
  Compresor& operator=(const Compresor&) = delete;
  libdeflate_compressor* get() const { return c_; }

 private:
  libdeflate_compressor* c_;
};

// What one thread needs to make bands: its own compressor and buffers, kept
// from band to band.
struct Herramientas {
  explicit Herramientas(const Lienzo& l) : memoria(static_cast<size_t>(l.ancho) * 4) {}
  Compresor c;
  MemoriaFiltro memoria;
  std::vector<uint8_t> filtradas;  // the band's filtered rows
};

// Filters rows [fila0, fila1) and compresses them as one band.
Resultado<Banda> HacerBanda(const Lienzo& l, int bpp, const uint8_t* repetidas, int fila0, int fila1, bool ultima,
                            Herramientas& h) {
  const size_t fila = 1 + static_cast<size_t>(l.ancho) * static_cast<size_t>(bpp);
  Banda b;
  b.crudos = fila * static_cast<size_t>(fila1 - fila0);
  h.filtradas.resize(b.crudos);
  FiltrarFilas(l, bpp, fila0, fila1, h.memoria, h.filtradas.data(), repetidas);
  b.adler = libdeflate_adler32(1, h.filtradas.data(), b.crudos);
  if (!h.c.get()) return Fallo{"png: out of memory"};
  const size_t cabe = libdeflate_deflate_compress_bound(h.c.get(), b.crudos);
  b.z = std::make_unique_for_overwrite<uint8_t[]>(cabe + 5);
  b.m = libdeflate_deflate_compress(h.c.get(), h.filtradas.data(), b.crudos, b.z.get(), cabe);
  if (b.m == 0) return Fallo{"png: compression failed"};
  if (!ultima) {
    b.m = QuitarFinal(b.z.get(), b.m, b.crudos);
    if (b.m == 0) return Fallo{"png: compression failed"};
  }
  return b;
}

// The work of encoding one surface, shared by a pool of threads: first the
// analysis of the rows (whether the page is opaque, which rows repeat the
// one above), in pieces of a band's rows; then the bands, handed out in
// order. A band may be started only while it is fewer than `ventana` bands
// ahead of the next one to be written, which bounds the compressed bytes
// waiting in memory.
class Taller {
 public:
  Taller(const Lienzo& l, int hilos)
      : l_(l),
        bandas_(BandasPng(l.alto)),
        ventana_(2 * hilos),
        repetidas_(static_cast<size_t>(l.alto)),
        hechas_(static_cast<size_t>(bandas_)) {}

  // A helper thread's work: its share of the analysis, then bands while
  // there are any to start.
  void Trabajar() {
    if (!Analizar()) return;
    Herramientas h(l_);
    std::unique_lock<std::mutex> lk(mu_);
    for (;;) {
      cv_.wait(lk, [&] { return parar_ || siguiente_ >= bandas_ || PuedeEmpezar(); });
      if (parar_ || siguiente_ >= bandas_) return;
      Hacer(h, lk);
    }
  }

  // Takes pieces of the analysis while any are left, then waits for the
  // others' pieces. Gives the bytes a pixel (3 or 4), or 0 once stopped.
  int Analizar() {
    std::unique_lock<std::mutex> lk(mu_);
    while (!parar_ && trozo_ < bandas_) {
      const int k = trozo_++;
      lk.unlock();
      const bool opaca = AnalizarFilas(l_, FilaInicialBanda(l_.alto, k), FilaInicialBanda(l_.alto, k + 1),
                                       repetidas_.data());
      lk.lock();
      opaca_ &= opaca;
      if (++analizados_ == bandas_) {
        bpp_ = opaca_ ? 3 : 4;
        cv_.notify_all();
      }
    }
    cv_.wait(lk, [&] { return parar_ || analizados_ == bandas_; });
    return parar_ ? 0 : bpp_;
  }

  // Band k, once made (by this thread when none is ready to start and
  // nothing else is), for the caller to write. Bands must be taken in order,
  // after Analizar.
  Resultado<Banda> Tomar(int k, Herramientas& h) {
    std::unique_lock<std::mutex> lk(mu_);
    while (!hechas_[static_cast<size_t>(k)]) {
      if (PuedeEmpezar())
        Hacer(h, lk);
      else
        cv_.wait(lk);
    }
    Resultado<Banda> b = std::move(*hechas_[static_cast<size_t>(k)]);
    hechas_[static_cast<size_t>(k)].reset();
    escritas_ = k + 1;
    cv_.notify_all();
    return b;
  }

  // Nothing is started after this.
  void Parar() {
    std::lock_guard<std::mutex> lk(mu_);
    parar_ = true;
    cv_.notify_all();
  }

  int Bandas() const { return bandas_; }

 private:
  bool PuedeEmpezar() const { return !parar_ && siguiente_ < bandas_ && siguiente_ < escritas_ + ventana_; }

  // Starts the next band, makes it without the lock, and files it.
  void Hacer(Herramientas& h, std::unique_lock<std::mutex>& lk) {
    const int k = siguiente_++;
    lk.unlock();
    Resultado<Banda> b = HacerBanda(l_, bpp_, repetidas_.data(), FilaInicialBanda(l_.alto, k),
                                    FilaInicialBanda(l_.alto, k + 1), k == bandas_ - 1, h);
    lk.lock();
    hechas_[static_cast<size_t>(k)] = std::move(b);
    cv_.notify_all();
  }

  const Lienzo& l_;
  const int bandas_, ventana_;
  std::mutex mu_;
  std::condition_variable cv_;
  int trozo_ = 0;       // the next piece of the analysis to take
  int analizados_ = 0;  // pieces analysed
  bool opaca_ = true;   // every piece so far opaque
  int bpp_ = 0;         // set once the analysis is complete
  std::vector<uint8_t> repetidas_;  // per row: the same pixels as the row above
  int siguiente_ = 0;  // the next band to start
  int escritas_ = 0;   // bands handed out for writing
  bool parar_ = false;
  std::vector<std::optional<Resultado<Banda>>> hechas_;  // made, not yet handed out
};

// The helper threads of one encoding, joined when it goes. Fewer than asked
// for when the system will not start more.
class Hilos {
 public:
  Hilos(Taller& t, int cuantos) : t_(t) {
    for (int i = 0; i < cuantos; ++i) {
      try {
        h_.emplace_back([&t] { t.Trabajar(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }
  ~Hilos() {
    t_.Parar();
    for (std::thread& h : h_) h.join();
  }
  Hilos(const Hilos&) = delete;
  Hilos& operator=(const Hilos&) = delete;

 private:
  Taller& t_;
  std::vector<std::thread> h_;
};

// Encodes the surface into `d`: gives 0 or the errno of the first failed
// write, or a Fallo of the encoder itself through `fallo`.
int Codificar(const Lienzo& l, Destino& d, int hilos, std::optional<Fallo>& fallo) {
  if (hilos <= 0) hilos = CpusDisponibles();
  hilos = std::clamp(hilos, 1, std::min(kMaxHilos, BandasPng(l.alto)));
  Taller taller(l, hilos);
  Hilos ayudantes(taller, hilos - 1);
  const int bpp = taller.Analizar();

  static const uint8_t firma[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  uint8_t ihdr[13];
  PonerBE32(ihdr, static_cast<uint32_t>(l.ancho));
  PonerBE32(ihdr + 4, static_cast<uint32_t>(l.alto));
  ihdr[8] = 8;                     // bit depth
  ihdr[9] = bpp == 3 ? 2 : 6;      // colour type: RGB or RGBA
  ihdr[10] = ihdr[11] = ihdr[12] = 0;  // compression, filter, interlace
  const iovec iv{const_cast<uint8_t*>(firma), 8};
  if (int e = d.Escribir({&iv, 1})) return e;
  if (int e = EscribirChunk(d, "IHDR", {Bytes(ihdr, 13)})) return e;

  // zlib header for level 6 (CMF 78: deflate, 32 KiB window; FLG 9C).
  static const uint8_t cabeceraZlib[2] = {0x78, 0x9C};
  Herramientas h(l);
  uLong adler = 1;
  for (int k = 0; k < taller.Bandas(); ++k) {
    const bool ultima = k == taller.Bandas() - 1;
    Resultado<Banda> b = taller.Tomar(k, h);
    if (!b) {
      fallo = b.fallo();
      return 0;
    }
    adler = adler32_combine(adler, b->adler, static_cast<z_off_t>(b->crudos));
    uint8_t cola[4];
    PonerBE32(cola, static_cast<uint32_t>(adler));
    const Bytes cabeza = k == 0 ? Bytes(cabeceraZlib, 2) : Bytes();
    const Bytes fin = ultima ? Bytes(cola, 4) : Bytes();
    if (int e = EscribirChunk(d, "IDAT", {cabeza, Bytes(b->z.get(), b->m), fin})) return e;
  }
  return EscribirChunk(d, "IEND", {});
}

}  // namespace

int BandasPng(int alto) { return std::min(kBandas, alto); }

int FilaInicialBanda(int alto, int k) {
  return static_cast<int>(static_cast<long long>(alto) * k / BandasPng(alto));
}

int CpusDisponibles() {
  for (int n = 1024; n <= (1 << 20); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (!set) return 1;
    const size_t tam = CPU_ALLOC_SIZE(n);
    const int r = sched_getaffinity(0, tam, set);
    const int cuenta = r == 0 ? CPU_COUNT_S(tam, set) : 0;
    CPU_FREE(set);
    if (r == 0) return std::max(cuenta, 1);
    if (errno != EINVAL) return 1;  // EINVAL: the mask is larger than n CPUs
  }
  return 1;
}

Resultado<void> GuardarPng(const std::string& ruta, const Lienzo& lienzo, int hilos) {
  const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FalloSistema("open", ruta, errno);
  DestinoFichero d(fd);
  std::optional<Fallo> fallo;
  const int e = Codificar(lienzo, d, hilos, fallo);
  // A close that fails may mean the data never reached the disk: it is
  // reported like a failed write.
  const int c = ::close(fd) == 0 ? 0 : errno;
  if (fallo) return *fallo;
  if (e) return FalloSistema("write", ruta, e);
  if (c && c != EINTR) return FalloSistema("write", ruta, c);
  return {};
}

std::vector<uint8_t> CodificarPng(const Lienzo& lienzo, int hilos) {
  DestinoMemoria d;
  std::optional<Fallo> fallo;
  Codificar(lienzo, d, hilos, fallo);
  if (fallo) return {};
  return std::move(d.bytes);
}
