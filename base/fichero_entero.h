// Writing a file whole or not at all.
//
// Where the file at the path is absent, or is a regular file of one link,
// owned by the process's user, that the process may open for reading and
// writing, it is replaced: the new content goes into a temporary file
// ".NAME.XXXXXX" beside it, created exclusively (with permission bits 0666
// less the umask, or the older file's bits), written whole, flushed to the
// disk and renamed over NAME. The older file stays as it was until that
// rename, and every failure removes the temporary; so does SIGINT, SIGTERM,
// SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF or SIGXCPU
// while the temporary exists, after which the process ends as the
// signal would have ended it. Concurrent writers of one path each replace it
// whole; the last rename wins.
//
// Anything else (a symbolic link, a file of several links or of another
// owner, a device, a FIFO) is written through in place, as before: opened for
// reading and writing, created with 0666 less the umask or cut to length
// zero, so that the link is followed and the file keeps its owner and links;
// a FIFO is opened for writing only, and the open waits for a reader.
// So is a file whose folder will not take the temporary (no write permission
// there) while the file itself may be written.
//
// Several files may be replaced at once, on any threads of the process: the
// signal handlers know every temporary in flight, up to 64 at once (one more
// fails to open as "open RUTA: too many open files").
//
// A relative path may be taken from a folder open as a descriptor rather than
// from the working directory: every file of the replacement (the older file,
// the temporary, the rename) is then found through that descriptor, so that a
// folder renamed or swapped for a link meanwhile is not written through.
#pragma once

#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>

#include "base/fallo.h"

// True when a file whose lstat(2) is `st` is replaced whole rather than
// written in place: a regular file of one link owned by the process's user.
bool SeReemplazaEntero(const struct stat& st);

class FicheroEntero {
 public:
  // Makes the temporary, or opens the file in place. "open RUTA: reason" on
  // failure (the reasons of opening RUTA itself, even when it was the
  // temporary that could not be made). With `antesEnSuSitio`, the file is
  // opened in place, and so cut, only once that has said yes; its failure is
  // then Abrir's, and nothing is touched. A relative `ruta` is taken from the
  // folder open as `carpeta` (AT_FDCWD: the working directory), which the
  // caller may close at once: the file keeps a descriptor of its own on it.
  static Resultado<FicheroEntero> Abrir(const std::string& ruta,
                                        const std::function<Resultado<void>()>& antesEnSuSitio = {},
                                        int carpeta = AT_FDCWD);

  // For a file that follows no rule but the program's own: an older regular
  // file is never written in place, where a failed write would leave it torn.
  // Through a symbolic link the file it names (links followed) is replaced
  // whole, by a temporary in its own folder; a regular file of several links
  // refuses as "RUTA: es un fichero de N enlaces: no se reemplaza, y queda
  // como estaba", one of another owner as "RUTA: es de otro usuario: no se
  // reemplaza, y queda como estaba", and a folder that will not take the
  // temporary as "open RUTA: reason". A dangling link, a device or a FIFO
  // is opened as Abrir opens it. Messages name `ruta` as given. With
  // `carpeta`, as for Abrir: the links are read through that descriptor, a
  // relative target taken from the folder of the link that names it.
  static Resultado<FicheroEntero> AbrirSinRomper(const std::string& ruta, int carpeta = AT_FDCWD);

  FicheroEntero(FicheroEntero&& otro) noexcept;
  FicheroEntero& operator=(FicheroEntero&&) = delete;
  // Not finished: the temporary is removed, or the file in place closed.
  ~FicheroEntero();

  int fd() const { return fd_; }

  // The content is complete: flushes the temporary to the disk and renames
  // it over the path, or closes the file in place. "write RUTA: reason" on
  // failure, the older file then left as it was.
  Resultado<void> Terminar();

 private:
  FicheroEntero(std::string ruta, std::string temporal, int fd, int plaza = -1, int carpeta = AT_FDCWD)
      : ruta_(std::move(ruta)), temporal_(std::move(temporal)), fd_(fd), plaza_(plaza), carpeta_(carpeta) {}
  static Resultado<FicheroEntero> AbrirEn(const std::string& ruta, const std::string& destino, bool enSuSitioSiNoCabe,
                                          const std::function<Resultado<void>()>& antesEnSuSitio, int carpeta);
  void Descartar();

  std::string ruta_;
  std::string temporal_;  // empty: written in place
  int fd_ = -1;
  int plaza_ = -1;        // the temporary's place in the signal handlers' registry
  int carpeta_ = AT_FDCWD;  // the temporary's folder: AT_FDCWD or a descriptor of its own
  std::string destino_;   // what the temporary is renamed over, when not ruta_ (a link's file)
};
