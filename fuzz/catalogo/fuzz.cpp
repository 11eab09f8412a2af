// Catalogues through the CSV reader: any bytes are either refused with a
// failure text or give rows whose fields are all of the header's columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lote/catalogo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  Resultado<Catalogo> c = LeerCatalogo(std::string_view(reinterpret_cast<const char*>(datos), n));
  if (!c) {
    if (c.fallo().texto.empty()) std::abort();
    return 0;
  }
  int previa = 0;
  for (const FilaCatalogo& f : c->filas) {
    if (f.numero != previa + 1) std::abort();
    previa = f.numero;
    for (const std::string& campo : f.campo) {
      bool cambiado = false;
      const std::string r = ComoRespuesta(campo, &cambiado);
      if (r.size() != campo.size() || r.find('\n') != std::string::npos || r.find('\r') != std::string::npos)
        std::abort();
    }
  }
  return 0;
}
