// The files the runs sharing an output folder leave in SALIDA/.lote, which
// anyone who may write there can change: a lock's text (its process,
// machine and CPUs) and a cover's thumbnail. Any bytes give a lock that reads
// back the same once written, CPUs in increasing order without repeats; a
// thumbnail is taken only when it is one whole, of the cover it names.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <sys/stat.h>

#include "lote/cerrojo.h"
#include "portada/miniatura.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string_view texto(reinterpret_cast<const char*>(datos), n);
  const Ocupante o = LeerCerrojo(texto);
  for (size_t i = 1; i < o.cpus.size(); ++i)
    if (o.cpus[i] <= o.cpus[i - 1]) std::abort();
  if (o.maquina.find('\n') == std::string::npos) {
    const Ocupante otra = LeerCerrojo(TextoCerrojo(o));
    if (otra.pid != o.pid || otra.maquina != o.maquina || otra.cpus != o.cpus) std::abort();
  }
  struct stat st {};
  st.st_size = 123456;
  st.st_ino = 42;
  st.st_mtim.tv_sec = 1700000000;
  st.st_mtim.tv_nsec = 5;
  if (const auto rgb = LeerMiniatura(texto, st))
    if (rgb->size() != static_cast<size_t>(kAnchoMiniatura) * kAltoMiniatura * 3) std::abort();
  return 0;
}
