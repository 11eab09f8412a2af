// brenilla-estudio's server: the page that composes a cover in the browser,
// over one working folder, open as a descriptor (the process's working
// directory plays no part).
//
// Every request passes the guard before any handler runs: the key, the Host,
// the Origin of a POST, the body's encoding and its length. No part of a
// request names a file: the files are the folder's fixed ones, and an entry
// of imagenes/ or a printer's profile is picked by the index the server gave
// in its listing, with the name it had, both checked again when used.
#pragma once

#include <atomic>
#include <fcntl.h>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace httplib {
class Server;
struct Request;
}

// The largest body a request may bring (a picture upload).
inline constexpr size_t kLimiteCuerpo = 60u * 1024 * 1024;
// The server's workers, and how long a connection may send nothing (s).
inline constexpr size_t kTrabajadores = 16;
inline constexpr int kEsperaLectura = 5;

// The answers the page saves, and the picture set aside when replaced.
inline constexpr const char* kFicheroRespuestas = "respuestas.txt";
inline constexpr const char* kImagenAnterior = "imagen.anterior.png";
inline constexpr const char* kFicheroPdf = "brenilla.pdf";
// A printer's profile uploaded by the page, and the one it replaced.
inline constexpr const char* kPerfilSubido = "perfil.icc";
inline constexpr const char* kPerfilAnterior = "perfil.anterior.icc";

// A new key: 16 random bytes from getrandom(2), as 32 hexadecimal digits.
std::string NuevaClave();

// Whether `a` and `b` are equal, in a time that does not depend on where
// they first differ.
bool MismaClave(const std::string& a, const std::string& b);

// The key in a Cookie header's value, under the cookie `nombre`: the first
// such cookie's value; none when there is none.
std::optional<std::string> ClaveDeCookies(std::string_view galletas, std::string_view nombre);

// The guard every request passes before any handler, for a studio of key
// `clave` on `puerto`: the status to refuse it with (400 a malformed Host or
// length, 403 no key or another site, 405 a method but GET, HEAD or POST,
// 413 a body announced over kLimiteCuerpo, 415 an encoded body, 421 another
// Host), or 0.
int Rechazo(const httplib::Request& req, const std::string& clave, int puerto);

class Estudio {
 public:
  // `clave` the key every request must bring, `puerto` the port the server
  // is bound to (the Host and Origin it is reached by), `carpeta` the working
  // folder as a descriptor every file of the studio is opened through
  // (AT_FDCWD: the process's working directory); it stays the caller's.
  Estudio(std::string clave, int puerto, int carpeta = AT_FDCWD);
  ~Estudio();

  // Sets up `servidor`: the guard, the handlers, the bounded pool of workers,
  // the timeouts and a bare 500 for an exception.
  void Montar(httplib::Server& servidor);

  // The cookie that carries the key: "clave_PUERTO".
  std::string NombreCookie() const;

 private:
  struct Rutas;
  std::string clave_;
  int puerto_;
  int carpeta_;
  std::mutex escritura_;  // one writer of the folder's files at a time
  std::mutex vistas_;     // guards `vistaActual_`
  std::shared_ptr<std::atomic<bool>> vistaActual_;  // the preview in flight, cancelled by a newer one
};
