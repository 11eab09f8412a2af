// Whether "brenilla.png" could be written here, by the cover writer's rules:
// a regular file of one link that the user owns (or no file) is replaced
// whole through a temporary file made in the working folder and renamed over
// it, so the folder must be writable, and so must an existing cover; a link,
// a file of several links or of another owner, or a device or FIFO is written
// in place, so only it must be writable. Asked with access(2) on the effective
// ids, which also tells a read-only file system; nothing is created.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "revisar/revision.h"

namespace {

constexpr const char* kPortada = "brenilla.png";

// 0 when the effective ids may do `modo` on `ruta`, else the reason.
int Acceso(const char* ruta, int modo) { return ::faccessat(AT_FDCWD, ruta, modo, AT_EACCESS) == 0 ? 0 : errno; }

// The folder that a path names its entry in ("." for a bare name).
std::string CarpetaDe(const std::string& ruta) {
  const size_t barra = ruta.rfind('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return ruta.substr(0, barra);
}

}  // namespace

std::optional<Fallo> FalloAlEscribirPortada() {
  auto fallo = [](int err) -> std::optional<Fallo> {
    if (err == 0) return std::nullopt;
    return FalloSistema("open", kPortada, err);
  };
  struct stat l;
  if (::lstat(kPortada, &l) != 0) {
    if (errno != ENOENT) return fallo(errno);
    return fallo(Acceso(".", W_OK | X_OK));  // a new file in the folder
  }
  if (S_ISDIR(l.st_mode)) return fallo(EISDIR);
  if (S_ISLNK(l.st_mode)) {
    struct stat d;
    if (::stat(kPortada, &d) == 0) {
      if (S_ISDIR(d.st_mode)) return fallo(EISDIR);
      return fallo(Acceso(kPortada, W_OK));
    }
    if (errno != ENOENT) return fallo(errno);
    // A dangling link: the file is created where it points.
    char destino[4096];
    const ssize_t n = ::readlink(kPortada, destino, sizeof destino - 1);
    if (n < 0) return fallo(errno);
    return fallo(Acceso(CarpetaDe(std::string(destino, static_cast<size_t>(n))).c_str(), W_OK | X_OK));
  }
  const bool enSitio = l.st_nlink > 1 || l.st_uid != ::geteuid() || !S_ISREG(l.st_mode);
  if (enSitio) return fallo(Acceso(kPortada, W_OK));
  if (const int e = Acceso(".", W_OK | X_OK)) return fallo(e);
  return fallo(Acceso(kPortada, W_OK));
}
