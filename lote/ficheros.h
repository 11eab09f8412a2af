// The files brenilla-lote reads and replaces.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "base/fallo.h"

// Nothing when `fd`, open at `ruta`, is a regular file, whose status is then
// in `st`; else "read RUTA: reason" (a folder's "is a directory") or "RUTA:
// no es un fichero".
std::optional<Fallo> NoEsRegular(int fd, const std::string& ruta, struct stat& st);

// The file's contents (up to 16 MiB), or "" when it cannot be read.
std::string LeerTexto(const std::string& ruta);

// Writes `texto` at `ruta` whole or not at all (base/fichero_entero.h). A
// symbolic link at `ruta` is replaced by the file, never written through:
// every file this writes lies in the output folder, the tool's own.
Resultado<void> EscribirTexto(const std::string& ruta, std::string_view texto);

// Writes `texto` as a new file at `ruta`, in a working folder just made: a
// file that is read once by a child and removed with its folder, so it is
// neither synced nor replaced (anything already at `ruta`, a link too,
// fails it).
Resultado<void> EscribirBorrador(const std::string& ruta, std::string_view texto);

// Set unless every folder from `carpeta` (not itself) down to `ruta`, a path
// below it, is a folder and no symbolic link, so that what is made or
// removed there stays inside `carpeta`; the path may end in folders not yet
// made. "RUTA: es un enlace simbólico y no se sigue" (or "... no es una
// carpeta") naming the first one that is not.
std::optional<Fallo> SinEnlaces(const std::string& carpeta, const std::string& ruta);

// The same, making the folders that are missing, one level at a time: a
// link met on the way fails it before anything is made through it; other
// failures are "mkdir RUTA: reason".
std::optional<Fallo> CrearSinEnlaces(const std::string& carpeta, const std::string& ruta);

// True when the file at `ruta` is a whole PNG: a regular file that starts
// with the PNG signature and ends with the IEND chunk.
bool PortadaEntera(const std::string& ruta);

// `ruta` inside `carpeta` unless it is absolute (or `carpeta` is "" or ".").
std::string Unir(const std::string& carpeta, const std::string& ruta);
