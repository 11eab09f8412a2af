#include "lote/ficheros.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/bytes.h"
#include "base/fichero.h"
#include "base/fichero_entero.h"

std::string LeerTexto(const std::string& ruta) {
  Resultado<std::vector<uint8_t>> b = LeerFichero(ruta, nullptr, size_t{16} << 20);
  return b ? std::string(b->begin(), b->end()) : std::string();
}

Resultado<void> EscribirTexto(const std::string& ruta, std::string_view texto) {
  Resultado<FicheroEntero> f = FicheroEntero::Abrir(ruta);
  if (!f) return f.fallo();
  if (!EscribirEntero(f->fd(), texto)) return FalloSistema("write", ruta, errno);
  return f->Terminar();
}

bool PortadaEntera(const std::string& ruta) {
  static constexpr uint8_t kFin[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 20) return false;
  uint8_t a[8], b[12];
  return ::pread(f.fd, a, 8, 0) == 8 && ::pread(f.fd, b, 12, st.st_size - 12) == 12 &&
         std::memcmp(a, kFirmaPng, 8) == 0 && std::memcmp(b, kFin, 12) == 0;
}

std::string Unir(const std::string& carpeta, const std::string& ruta) {
  if (ruta.empty() || ruta[0] == '/' || carpeta.empty() || carpeta == ".") return ruta;
  return carpeta + "/" + ruta;
}
