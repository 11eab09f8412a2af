#include "lienzo/fichero.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Resultado<std::vector<uint8_t>> LeerFichero(const std::string& ruta, PasoLectura* donde) {
  Descriptor d{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) {
    if (donde) *donde = PasoLectura::abrir;
    return FalloSistema("open", ruta, errno);
  }
  // A regular file is read in one go into a buffer one byte longer than its
  // size (so that the read that sees its end needs no new buffer); anything
  // else grows as it comes.
  size_t capacidad = 65536;
  struct stat st;
  if (::fstat(d.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    capacidad = static_cast<size_t>(st.st_size) + 1;
  std::vector<uint8_t> bytes(capacidad);
  size_t usados = 0;
  for (;;) {
    if (usados == bytes.size()) bytes.resize(bytes.size() * 2);
    ssize_t n = ::read(d.fd, bytes.data() + usados, bytes.size() - usados);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      if (donde) *donde = PasoLectura::leer;
      return FalloSistema("read", ruta, errno);
    }
    usados += static_cast<size_t>(n);
  }
  bytes.resize(usados);
  return bytes;
}
