/*
 * Reads and writes the batch's small text files, tests whether a finished cover is whole, and
 * walks folder paths without following links. Failures come back as values holding a message, with
 * errno turned into text by FalloSistema, so callers decide what a failed row means. Both folder
 * checks share one walk, Recorrer, which differs between them only in whether missing levels are
 * made.
 */
#include "lote/ficheros.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/bytes.h"
#include "base/errores.h"
#include "base/fichero.h"
#include "base/fichero_entero.h"

std::optional<Fallo> NoEsRegular(int fd, const std::string& ruta, struct stat& st) {
  if (::fstat(fd, &st) != 0) return FalloSistema("read", ruta, errno);
  // A folder opens for reading without error, so it is given here the EISDIR that a read of it
  // would give.
  if (S_ISDIR(st.st_mode)) return FalloSistema("read", ruta, EISDIR);
  if (!S_ISREG(st.st_mode)) return Fallo{ruta + kNoEsFichero};
  return std::nullopt;
}

std::string LeerTexto(const std::string& ruta) {
  Resultado<std::vector<uint8_t>> b = LeerFichero(ruta, nullptr, size_t{16} << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

Resultado<void> EscribirTexto(const std::string& ruta, std::string_view texto) {
  struct stat st;
  // lstat looks at the link itself, so a dangling one is found and removed too; its target is left
  // alone.
  if (::lstat(ruta.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::unlink(ruta.c_str()) != 0)
    return FalloSistema("open", ruta, errno);
  Resultado<FicheroEntero> f = FicheroEntero::Abrir(ruta);
  if (!f) return f.fallo();
  if (!EscribirEntero(f->fd(), texto)) return FalloSistema("write", ruta, errno);
  return f->Terminar();
}

Resultado<void> EscribirBorrador(const std::string& ruta, std::string_view texto) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return FalloSistema("open", ruta, errno);
  const bool escrito = EscribirEntero(fd, texto);
  // Kept before close, which may overwrite errno: a failed write is reported with its own reason.
  const int err = errno;
  if (::close(fd) != 0 && escrito) return FalloSistema("write", ruta, errno);
  if (!escrito) return FalloSistema("write", ruta, err);
  return {};
}

bool PortadaEntera(const std::string& ruta) {
  static constexpr uint8_t kFin[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before fstat could
  // reject it.
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  struct stat st;
  // 20 is the 8-byte signature plus the 12-byte IEND chunk, so the two reads below never overlap
  // or start before the file.
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 20) return false;
  uint8_t a[8], b[12];
  return ::pread(f.fd, a, 8, 0) == 8 && ::pread(f.fd, b, 12, st.st_size - 12) == 12 &&
         std::memcmp(a, kFirmaPng, 8) == 0 && std::memcmp(b, kFin, 12) == 0;
}

std::string Unir(const std::string& carpeta, const std::string& ruta) {
  if (ruta.empty() || ruta[0] == '/' || carpeta.empty() || carpeta == ".") return ruta;
  return carpeta + "/" + ruta;
}

namespace {

std::optional<Fallo> Recorrer(const std::string& carpeta, const std::string& ruta, bool crear) {
  if (ruta.size() <= carpeta.size() || ruta.compare(0, carpeta.size(), carpeta) != 0)
    return Fallo{ruta + kFueraDe + carpeta};
  // With "sal" and "sal/a/b", fin stops at 5 and 7, checking "sal/a" and then "sal/a/b"; "sal"
  // itself is not checked.
  for (size_t fin = carpeta.size() + 1; fin <= ruta.size(); ++fin) {
    if (fin < ruta.size() && ruta[fin] != '/') continue;
    const std::string tramo = ruta.substr(0, fin);
    // One level at a time: mkdir makes no folder through a link at its last
    // step, and the one made is looked at before going into it.
    if (crear && ::mkdir(tramo.c_str(), 0755) != 0 && errno != EEXIST) return FalloSistema("mkdir", tramo, errno);
    struct stat st;
    if (::lstat(tramo.c_str(), &st) != 0) {
      if (!crear) return std::nullopt;  // made below, if anything
      return FalloSistema("mkdir", tramo, errno);
    }
    if (S_ISLNK(st.st_mode)) return Fallo{tramo + kEsEnlace};
    if (!S_ISDIR(st.st_mode)) return Fallo{tramo + kNoEsCarpeta};
  }
  return std::nullopt;
}

}  // namespace

std::optional<Fallo> SinEnlaces(const std::string& carpeta, const std::string& ruta) {
  return Recorrer(carpeta, ruta, false);
}

std::optional<Fallo> CrearSinEnlaces(const std::string& carpeta, const std::string& ruta) {
  return Recorrer(carpeta, ruta, true);
}
