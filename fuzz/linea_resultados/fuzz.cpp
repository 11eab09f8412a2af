// Lines of the results file and of a row's record, as a later run reads them
// back to skip a row or keep its draw: any bytes are either refused or give a
// record that is written again as a line that reads back as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lote/registro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  Resultado<RegistroFila> r = DeLinea(std::string_view(reinterpret_cast<const char*>(datos), n));
  if (!r) {
    if (r.fallo().texto.empty()) std::abort();
    return 0;
  }
  const std::string linea = ALinea(*r);
  Resultado<RegistroFila> otra = DeLinea(linea);
  if (!otra || ALinea(*otra) != linea) std::abort();
  return 0;
}
