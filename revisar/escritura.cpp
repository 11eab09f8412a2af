// Whether "brenilla.png" could be written here, by the cover writer's rules
// (base/fichero_entero.h): no file, or a regular file of one link that the
// user owns, is replaced whole through a temporary file made in the working
// folder, so a new cover needs a folder that takes files, and an older one
// must open for reading and writing (it is then written in place when the
// folder takes no temporary); anything else (a link, a file of several links
// or of another owner, a device, a FIFO) is opened for reading and writing in
// place, following links. Asked with access(2) on the effective ids, which
// also tells a read-only file system; nothing is created.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "base/fichero_entero.h"
#include "portada/contrato.h"
#include "revisar/escritura.h"

namespace {

constexpr const char* kPortada = kFicheroPortada;

// 0 when the effective ids may do `modo` on `ruta` in `carpeta`, else the reason.
int Acceso(int carpeta, const char* ruta, int modo) {
  return ::faccessat(carpeta, ruta, modo, AT_EACCESS) == 0 ? 0 : errno;
}

// The kernel's "full" device (Linux's memory driver, minor 7): every write to
// it fails as a full disk does.
bool EsDispositivoLleno(const struct stat& st) { return S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 7); }

// The folder that a path names its entry in ("." for a bare name).
std::string CarpetaDe(const std::string& ruta) {
  const size_t barra = ruta.rfind('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return ruta.substr(0, barra);
}

}  // namespace

std::optional<Fallo> FalloAlEscribirPortada(int carpeta) {
  auto fallo = [](int err) -> std::optional<Fallo> {
    if (err == 0) return std::nullopt;
    return FalloSistema("open", kPortada, err);
  };
  struct stat l;
  if (::fstatat(carpeta, kPortada, &l, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fallo(errno);
    return fallo(Acceso(carpeta, ".", W_OK | X_OK));  // the temporary, in the folder
  }
  if (SeReemplazaEntero(l)) return fallo(Acceso(carpeta, kPortada, R_OK | W_OK));
  // In place, links followed.
  struct stat d;
  if (::fstatat(carpeta, kPortada, &d, 0) != 0) {
    if (errno != ENOENT) return fallo(errno);
    // A dangling link: the file is created where it points (a relative
    // target from the link's own folder).
    char destino[4096];
    const ssize_t n = ::readlinkat(carpeta, kPortada, destino, sizeof destino - 1);
    if (n < 0) return fallo(errno);
    return fallo(Acceso(carpeta, CarpetaDe(std::string(destino, static_cast<size_t>(n))).c_str(), W_OK | X_OK));
  }
  if (S_ISDIR(d.st_mode)) return fallo(EISDIR);
  if (std::optional<Fallo> f = fallo(Acceso(carpeta, kPortada, R_OK | W_OK))) return f;
  // It opens, and the first write fails.
  if (EsDispositivoLleno(d)) return FalloSistema("write", kPortada, ENOSPC);
  return std::nullopt;
}

bool PortadaEsFifo(int carpeta) {
  struct stat st;
  return ::fstatat(carpeta, kPortada, &st, 0) == 0 && S_ISFIFO(st.st_mode);
}
