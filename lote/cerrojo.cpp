#include "lote/cerrojo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// The process number written in the lock file, or 0 when there is none yet.
long Dueno(int fd) {
  char texto[24];
  const ssize_t n = ::pread(fd, texto, sizeof texto, 0);
  long pid = 0;
  for (ssize_t i = 0; i < n && texto[i] >= '0' && texto[i] <= '9' && pid < 100000000; ++i)
    pid = pid * 10 + (texto[i] - '0');
  return pid;
}

}  // namespace

Resultado<int> TomarCerrojo(const std::string& ruta, const std::string& donde) {
  const int fd = ::open(ruta.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return FalloSistema("open", ruta, errno);
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    const int err = errno;
    const long pid = err == EWOULDBLOCK ? Dueno(fd) : 0;
    ::close(fd);
    if (err != EWOULDBLOCK) return FalloSistema("flock", ruta, err);
    return Fallo{"otra ejecución" + (pid > 0 ? " (proceso " + std::to_string(pid) + ")" : std::string()) +
                 " trabaja ya en " + donde};
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
    const int err = errno;
    ::close(fd);
    return FalloSistema("write", ruta, err);
  }
  return fd;
}
