// Lines of the results file and of a row's record, as a later run reads them
// back to skip a row or keep its draw: any bytes are either refused or give a
// record that is written again as a line that reads back as the same record;
// kept among a run's records (as --unir keeps a part's), it comes back as
// that line with its facts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lote/registro.h"
#include "lote/resultados.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  Resultado<RegistroFila> r = DeLinea(std::string_view(reinterpret_cast<const char*>(datos), n));
  if (!r) {
    if (r.fallo().texto.empty()) std::abort();
    return 0;
  }
  const std::string linea = ALinea(*r);
  Resultado<RegistroFila> otra = DeLinea(linea);
  if (!otra || ALinea(*otra) != linea) std::abort();
  // A folder that is not there: the records stay in memory.
  Apuntes apuntes("/no-hay-tal-carpeta");
  apuntes.Anotar(*r);
  std::string vuelta;
  HechosFila h;
  const HechosFila e = HechosDe(*r);
  if (!apuntes.Leer(0, vuelta, h) || vuelta != linea || h.fila != e.fila || h.fichero != e.fichero ||
      h.estado != e.estado || h.fallo != e.fallo || h.huella != e.huella || h.marco != e.marco || h.avisos != e.avisos)
    std::abort();
  return 0;
}
