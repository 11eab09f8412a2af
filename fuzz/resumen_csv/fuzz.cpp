// A part's resumen.csv as --unir reads it back: any bytes are refused with
// a failure text or give records that, after the header, are the bytes
// themselves, in order, each ending in CR LF and beginning with its row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lote/resumen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(datos), n);
  const Resultado<std::vector<std::pair<int, std::string>>> r = LeerResumenCsv(bytes);
  if (!r) {
    if (r.fallo().texto.empty()) std::abort();
    return 0;
  }
  std::string juntos(kCabeceraResumenCsv);
  for (const auto& [fila, registro] : *r) {
    if (fila < 0 || registro.size() < 2 || registro.compare(registro.size() - 2, 2, "\r\n") != 0) std::abort();
    if (registro.compare(0, std::to_string(fila).size() + 1, std::to_string(fila) + ";") != 0 && registro[0] != '0')
      std::abort();
    juntos += registro;
  }
  if (juntos != bytes) std::abort();
  return 0;
}
