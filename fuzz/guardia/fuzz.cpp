// brenilla-estudio's guard on any request: its method, headers and query
// from the input, one a line ("METHOD", "Name: value", "?name=value").
// Whatever comes, it answers one of its statuses, lets nothing through
// without the key and the Host, and finds a cookie only where it is.
#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "estudio/estudio.h"

namespace {

constexpr const char* kClave = "00112233445566778899aabbccddeeff";
constexpr int kPuerto = 8123;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string_view entrada(reinterpret_cast<const char*>(datos), n);
  httplib::Request req;
  bool primera = true;
  for (size_t i = 0; i <= entrada.size();) {
    size_t fin = entrada.find('\n', i);
    if (fin == std::string_view::npos) fin = entrada.size();
    const std::string_view linea = entrada.substr(i, fin - i);
    i = fin + 1;
    if (primera) {
      req.method = std::string(linea);
      primera = false;
    } else if (linea.starts_with("?")) {
      const size_t igual = linea.find('=');
      req.params.emplace(std::string(linea.substr(1, igual == std::string_view::npos ? linea.size() : igual - 1)),
                         igual == std::string_view::npos ? std::string() : std::string(linea.substr(igual + 1)));
    } else if (const size_t dos = linea.find(": "); dos != std::string_view::npos) {
      req.headers.emplace(std::string(linea.substr(0, dos)), std::string(linea.substr(dos + 2)));
    }
  }
  const int estado = Rechazo(req, kClave, kPuerto);
  switch (estado) {
    case 0: case 400: case 403: case 405: case 413: case 415: case 421: break;
    default: std::abort();
  }
  if (estado == 0) {
    const std::string host = req.get_header_value("Host");
    if (host != "127.0.0.1:8123" && host != "localhost:8123") std::abort();
    const bool porConsulta = req.has_param("clave") && req.get_param_value("clave") == kClave;
    const auto cookie = ClaveDeCookies(req.get_header_value("Cookie"), "clave_8123");
    if (!porConsulta && !(cookie && *cookie == kClave)) std::abort();
    if (req.has_header("Content-Encoding")) std::abort();
  }
  const std::string galletas(entrada);
  if (const auto v = ClaveDeCookies(galletas, "clave_8123"))
    if (galletas.find("clave_8123=" + *v) == std::string::npos) std::abort();
  return 0;
}
