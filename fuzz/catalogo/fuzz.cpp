// Catalogues through the CSV reader: any bytes are either refused with a
// failure text or give rows whose fields are all of the header's columns,
// numbered one after another, on spreadsheet rows that only go up; their
// output names, folded, are compared without fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lote/catalogo.h"
#include "lote/fila.h"
#include "lote/salidas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  Resultado<Catalogo> c = LeerCatalogo(std::string_view(reinterpret_cast<const char*>(datos), n));
  if (!c) {
    if (c.fallo().texto.empty()) std::abort();
    return 0;
  }
  int previa = 0, filaPrevia = 1;  // the header is on row 1 at the least
  for (const FilaCatalogo& f : c->filas) {
    // Books count up by one; their spreadsheet rows go up, never by less.
    if (f.numero != previa + 1 || f.fila <= filaPrevia || f.fila - filaPrevia < f.numero - previa) std::abort();
    previa = f.numero;
    filaPrevia = f.fila;
    for (const std::string& campo : f.campo) {
      bool cambiado = false;
      const std::string r = ComoRespuesta(campo, &cambiado);
      if (r.size() != campo.size() || r.find('\n') != std::string::npos || r.find('\r') != std::string::npos)
        std::abort();
    }
  }
  for (const std::string& t : SalidasRepetidas(*c, PreparadorFilas(*c, Carpetas{}, false)))
    if (t.rfind("salida repetida: la ", 0) != 0 && t.rfind("salida repetida: el ", 0) != 0) std::abort();
  return 0;
}
