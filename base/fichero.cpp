/*
 * Moves bytes between descriptors and memory, looping over read and write because either may
 * transfer less than was asked. LeerFichero opens a path and hands it to LeerResto, which gathers
 * the content through LeerHasta and turns its errno into a failure text. FlujoBytes refills its
 * single block through LeerHasta too, but drops the errno, so a failure there looks like the end.
 */
#include "base/fichero.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

Descriptor::~Descriptor() {
  if (fd >= 0) ::close(fd);
}

size_t LeerHasta(int fd, uint8_t* destino, size_t cuantos, bool* fin, int* error) {
  size_t hecho = 0;
  bool terminado = false;
  int fallo = 0;
  while (hecho < cuantos) {
    const ssize_t n = ::read(fd, destino + hecho, cuantos - hecho);
    if (n < 0 && errno == EINTR) continue;
    // Zero is the end of the data. Both cases set `terminado`, so only `*error` tells them apart,
    // and the bytes read before still count.
    if (n <= 0) {
      terminado = true;
      if (n < 0) fallo = errno;
      break;
    }
    hecho += static_cast<size_t>(n);
  }
  if (fin) *fin = terminado;
  if (error) *error = fallo;
  return hecho;
}

namespace {

// Data whose size is not known beforehand comes in blocks of this size, so
// that growing never holds two copies of what was read.
constexpr size_t kBloque = size_t{1} << 20;

Resultado<void> LeerRestoSinMemoria(int fd, const std::string& ruta, std::vector<uint8_t>& bytes, bool falloEsFin,
                                    size_t maximo) {
  // A regular file is read in one go into room one byte larger than it (so
  // that the read that sees its end needs no more); anything else, and a
  // file that grows meanwhile, in blocks.
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    if (static_cast<uint64_t>(st.st_size) > maximo) return FalloSistema("read", ruta, EFBIG);
    // With `bytes` empty and a 10-byte file, at least 11 bytes are asked for: 10 arrive, the next
    // read gives 0, `fin` is set and the block loop never starts.
    bytes.reserve(std::max(bytes.size(), static_cast<size_t>(st.st_size)) + 1);
  }
  bool fin = false;
  int error = 0;
  if (bytes.size() < bytes.capacity()) {
    const size_t antes = bytes.size();
    bytes.resize(bytes.capacity());
    bytes.resize(antes + LeerHasta(fd, bytes.data() + antes, bytes.size() - antes, &fin, &error));
  }
  std::vector<std::vector<uint8_t>> bloques;
  size_t total = bytes.size();
  // An endless source stops here, at most one block past `maximo`.
  while (!fin && total <= maximo) {
    std::vector<uint8_t>& bloque = bloques.emplace_back(kBloque);
    bloque.resize(LeerHasta(fd, bloque.data(), bloque.size(), &fin, &error));
    total += bloque.size();
  }
  if (total > maximo) return FalloSistema("read", ruta, EFBIG);
  if (error != 0 && !falloEsFin) return FalloSistema("read", ruta, error);
  // Room for the exact total, so the inserts below don't reallocate.
  bytes.reserve(total);
  for (std::vector<uint8_t>& bloque : bloques) {
    bytes.insert(bytes.end(), bloque.begin(), bloque.end());
    // Swapping with an empty vector frees the block at once; clear() would keep its memory.
    std::vector<uint8_t>().swap(bloque);
  }
  return {};
}

}  // namespace

Resultado<void> LeerResto(int fd, const std::string& ruta, std::vector<uint8_t>& bytes, bool falloEsFin,
                          size_t maximo) {
  try {
    return LeerRestoSinMemoria(fd, ruta, bytes, falloEsFin, maximo);
  } catch (const std::bad_alloc&) {
    return FalloSistema("read", ruta, ENOMEM);
  }
}

Resultado<std::vector<uint8_t>> LeerFichero(const std::string& ruta, PasoLectura* donde, size_t maximo,
                                            int carpeta) {
  Descriptor d{::openat(carpeta, ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) {
    if (donde) *donde = PasoLectura::abrir;
    return FalloSistema("open", ruta, errno);
  }
  std::vector<uint8_t> bytes;
  if (Resultado<void> r = LeerResto(d.fd, ruta, bytes, false, maximo); !r) {
    if (donde) *donde = PasoLectura::leer;
    return r.fallo();
  }
  return bytes;
}

bool EscribirEntero(int fd, std::string_view datos) {
  size_t hecho = 0;
  while (hecho < datos.size()) {
    const ssize_t n = ::write(fd, datos.data() + hecho, datos.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop could spin forever.
    if (n <= 0) return false;
    hecho += static_cast<size_t>(n);
  }
  return true;
}

bool EscribirLinea(int fd, std::string_view texto) {
  std::string linea;
  linea.reserve(texto.size() + 1);
  linea.append(texto).push_back('\n');
  return EscribirEntero(fd, linea);
}

FlujoBytes::FlujoBytes(const uint8_t* bytes, size_t n) : memoria_(bytes), enMemoria_(n) {}

// The block holds at least kBloqueFlujo bytes even when `n` is smaller, since Siguiente refills it
// with that many.
FlujoBytes::FlujoBytes(int fd, const uint8_t* primeros, size_t n) : fd_(fd), bloque_(std::max(kBloqueFlujo, n)) {
  std::copy(primeros, primeros + n, bloque_.begin());
  memoria_ = bloque_.data();
  enMemoria_ = n;
}

bool FlujoBytes::Siguiente(const uint8_t** p, size_t* n) {
  // Refills only once the pending piece is handed out. A last block of 100 bytes sets `fin_` and
  // is still delivered; the call after it gives false without reading again.
  if (enMemoria_ == 0 && fd_ >= 0 && !fin_) {
    enMemoria_ = LeerHasta(fd_, bloque_.data(), kBloqueFlujo, &fin_);
    memoria_ = bloque_.data();
  }
  if (enMemoria_ == 0) return false;
  *p = memoria_;
  *n = enMemoria_;
  enMemoria_ = 0;
  return true;
}
