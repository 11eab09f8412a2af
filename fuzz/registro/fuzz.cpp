// A row's record and a results line, as a later run reads them back from the
// output folder: any bytes are either refused or give a record that, written
// again with its list of files and read once more, is the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lote/registro.h"

namespace {

bool Iguales(const RegistroFila& a, const RegistroFila& b) {
  if (a.fila != b.fila || a.fichero != b.fichero || a.estado != b.estado || a.fallo != b.fallo ||
      a.saltos != b.saltos || a.revision != b.revision || a.huella != b.huella || a.salidas.size() != b.salidas.size())
    return false;
  for (size_t i = 0; i < a.salidas.size(); ++i)
    if (a.salidas[i].fichero != b.salidas[i].fichero || a.salidas[i].huella != b.salidas[i].huella ||
        a.salidas[i].opciones != b.salidas[i].opciones)
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string_view linea(reinterpret_cast<const char*>(datos), n);
  Resultado<RegistroFila> r = DeLinea(linea);
  if (!r) {
    if (r.fallo().texto.empty()) std::abort();
    return 0;
  }
  const std::string otra = ARegistro(*r);
  Resultado<RegistroFila> s = DeLinea(otra);
  if (!s) std::abort();  // what ARegistro writes always reads back
  // The reader takes only valid UTF-8, so nothing is replaced on the way.
  if (!Iguales(*r, *s)) std::abort();
  return 0;
}
