// Reading a whole file into memory, up to a limit; writing a text out whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <vector>

#include "base/fallo.h"

// The largest file the program reads: far more than any font or cover
// picture, far less than a device or a pipe that never ends would take.
inline constexpr size_t kMaximoFichero = size_t{256} << 20;  // 256 MiB

// An open file descriptor, closed when it goes (unless it is -1).
struct Descriptor {
  int fd;
  ~Descriptor();
};

// Reads into [destino, destino + cuantos) until it is full, the data ends or a
// read fails; gives the bytes read. When given, `*fin` says whether the data
// ended (or a read failed) and `*error` is the failure's errno, 0 for none.
size_t LeerHasta(int fd, uint8_t* destino, size_t cuantos, bool* fin = nullptr, int* error = nullptr);

// Writes all of `datos` on `fd`, again after an interrupted write, and stops
// at the first write that fails or writes nothing; gives whether all went.
bool EscribirEntero(int fd, std::string_view datos);

// Writes `texto` and one line feed on `fd` in one EscribirEntero, so that the
// line goes whole before anything else happens; gives whether all went.
bool EscribirLinea(int fd, std::string_view texto);

// Which step of LeerFichero failed.
enum class PasoLectura { abrir, leer };

// Opens `ruta` for reading, reads it to its end and closes it (in every case).
// On failure `*donde` (when given) says whether opening or reading failed; a
// folder opens and then fails to read ("read RUTA: is a directory"). More
// than `maximo` bytes fail as "read RUTA: file too large", memory that runs
// out as "read RUTA: cannot allocate memory". A relative `ruta` is taken from
// the folder open as `carpeta` (AT_FDCWD: the working directory); the texts
// name `ruta` as given.
Resultado<std::vector<uint8_t>> LeerFichero(const std::string& ruta, PasoLectura* donde = nullptr,
                                            size_t maximo = kMaximoFichero, int carpeta = AT_FDCWD);

// Reads what is left of the open file `fd` onto the end of `bytes`, up to its
// end. A regular file larger than `maximo` fails before it is read, anything
// else once more than `maximo` bytes have come; the texts are those of
// LeerFichero, with `ruta` as the path. A read failure fails as "read RUTA:
// reason", or when `falloEsFin` ends the data where it happens. `fd` stays
// open.
Resultado<void> LeerResto(int fd, const std::string& ruta, std::vector<uint8_t>& bytes, bool falloEsFin = false,
                          size_t maximo = kMaximoFichero);

// The content of a file, or of memory, handed out in pieces to a reader that
// takes it as it comes (a decoder). From memory the whole content is one
// piece; from an open file the bytes already read come first, then blocks of
// kBloqueFlujo bytes read as they are asked for. A read failure ends the
// content where it happens, as its end does. The memory and the file stay the
// caller's; nothing is allocated after construction, so Siguiente can be
// called from C code that cannot unwind.
class FlujoBytes {
 public:
  // Below malloc's mmap threshold (128 KiB): a freed block of that size or
  // more would raise the threshold and change where the program's later
  // large blocks go.
  static constexpr size_t kBloqueFlujo = size_t{64} << 10;

  FlujoBytes(const uint8_t* bytes, size_t n);
  // `primeros` (n bytes, copied) were read from `fd` already.
  FlujoBytes(int fd, const uint8_t* primeros, size_t n);

  // The next piece, [*p, *p + *n) with *n > 0, valid until the next call;
  // false once the content has ended.
  bool Siguiente(const uint8_t** p, size_t* n);

 private:
  const uint8_t* memoria_ = nullptr;
  size_t enMemoria_ = 0;
  int fd_ = -1;
  bool fin_ = false;
  std::vector<uint8_t> bloque_;
};
