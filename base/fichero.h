// Reading a whole file into memory, up to a limit; writing a text out whole.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Which step of LeerFichero failed.
enum class PasoLectura { abrir, leer };

// Opens `ruta` for reading, reads it to its end and closes it (in every case).
// On failure `*donde` (when given) says whether opening or reading failed; a
// folder opens and then fails to read ("read RUTA: is a directory"). More
// than `maximo` bytes fail as "read RUTA: file too large", memory that runs
// out as "read RUTA: cannot allocate memory".
Resultado<std::vector<uint8_t>> LeerFichero(const std::string& ruta, PasoLectura* donde = nullptr,
                                            size_t maximo = kMaximoFichero);

// Reads what is left of the open file `fd` onto the end of `bytes`, up to its
// end. A regular file larger than `maximo` fails before it is read, anything
// else once more than `maximo` bytes have come; the texts are those of
// LeerFichero, with `ruta` as the path. A read failure fails as "read RUTA:
// reason", or when `falloEsFin` ends the data where it happens. `fd` stays
// open.
Resultado<void> LeerResto(int fd, const std::string& ruta, std::vector<uint8_t>& bytes, bool falloEsFin = false,
                          size_t maximo = kMaximoFichero);
