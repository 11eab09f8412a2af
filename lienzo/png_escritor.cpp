#include "lienzo/png_escritor.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <libdeflate.h>
#include <span>
#include <sys/uio.h>
#include <unistd.h>
#include <zlib.h>

#include "lienzo/png_filtro.h"
#include "lienzo/union_deflate.h"

namespace {

// The filtered rows are always cut into this many bands (fewer for a surface
// of fewer rows), whatever the machine, so the file is the same everywhere.
constexpr int kBandas = 64;
constexpr int kNivel = 6;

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
  std::vector<uint8_t> z;  // raw deflate data, joinable unless it is the last band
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

// Filters rows [fila0, fila1) and compresses them as one band.
Resultado<Banda> HacerBanda(const Lienzo& l, int bpp, int fila0, int fila1, bool ultima, Compresor& c,
                            std::vector<uint8_t>& filtradas) {
  const size_t fila = 1 + static_cast<size_t>(l.ancho) * static_cast<size_t>(bpp);
  Banda b;
  b.crudos = fila * static_cast<size_t>(fila1 - fila0);
  filtradas.resize(b.crudos);
  FiltrarFilas(l, bpp, fila0, fila1, filtradas.data());
  b.adler = libdeflate_adler32(1, filtradas.data(), b.crudos);
  if (!c.get()) return Fallo{"png: out of memory"};
  b.z.resize(libdeflate_deflate_compress_bound(c.get(), b.crudos) + 6);
  size_t m = libdeflate_deflate_compress(c.get(), filtradas.data(), b.crudos, b.z.data(), b.z.size() - 6);
  if (m == 0) return Fallo{"png: compression failed"};
  if (!ultima) {
    m = QuitarFinal(b.z.data(), m, b.crudos, filtradas.data());
    if (m == 0) return Fallo{"png: compression failed"};
  }
  b.z.resize(m);
  return b;
}

// Encodes the surface into `d`: gives 0 or the errno of the first failed
// write, or a Fallo of the encoder itself through `fallo`.
int Codificar(const Lienzo& l, Destino& d, std::optional<Fallo>& fallo) {
  static const uint8_t firma[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const int bpp = BytesPorPixelPng(l);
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
  const int bandas = std::min(kBandas, l.alto);
  Compresor c;
  std::vector<uint8_t> filtradas;
  uLong adler = 1;
  for (int k = 0; k < bandas; ++k) {
    const int fila0 = static_cast<int>(static_cast<long long>(l.alto) * k / bandas);
    const int fila1 = static_cast<int>(static_cast<long long>(l.alto) * (k + 1) / bandas);
    const bool ultima = k == bandas - 1;
    Resultado<Banda> b = HacerBanda(l, bpp, fila0, fila1, ultima, c, filtradas);
    if (!b) {
      fallo = b.fallo();
      return 0;
    }
    adler = adler32_combine(adler, b->adler, static_cast<z_off_t>(b->crudos));
    uint8_t cola[4];
    PonerBE32(cola, static_cast<uint32_t>(adler));
    const Bytes cabeza = k == 0 ? Bytes(cabeceraZlib, 2) : Bytes();
    const Bytes fin = ultima ? Bytes(cola, 4) : Bytes();
    if (int e = EscribirChunk(d, "IDAT", {cabeza, Bytes(b->z), fin})) return e;
  }
  return EscribirChunk(d, "IEND", {});
}

}  // namespace

Resultado<void> GuardarPng(const std::string& ruta, const Lienzo& lienzo) {
  const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return FalloSistema("open", ruta, errno);
  DestinoFichero d(fd);
  std::optional<Fallo> fallo;
  const int e = Codificar(lienzo, d, fallo);
  // A close that fails may mean the data never reached the disk: it is
  // reported like a failed write.
  const int c = ::close(fd) == 0 ? 0 : errno;
  if (fallo) return *fallo;
  if (e) return FalloSistema("write", ruta, e);
  if (c && c != EINTR) return FalloSistema("write", ruta, c);
  return {};
}

std::vector<uint8_t> CodificarPng(const Lienzo& lienzo) {
  DestinoMemoria d;
  std::optional<Fallo> fallo;
  Codificar(lienzo, d, fallo);
  if (fallo) return {};
  return std::move(d.bytes);
}
