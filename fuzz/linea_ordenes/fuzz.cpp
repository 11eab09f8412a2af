// A command line as the tools read it: the bytes, cut at each zero byte,
// are the arguments. Every line is either read or refused with one of the
// three wordings; a line that is read, written again in one plain form
// ("--nombre=valor", "-n valor", then "--" and the arguments), reads back
// to the same options and arguments. brenilla-lote's own reader takes the
// same line without failing silently.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/linea_ordenes.h"
#include "lote/opciones.h"

namespace {

enum : int { kBandera, kFichero, kNumero };

constexpr Opcion kTabla[] = {
    {"bandera", false, kBandera},
    {"fichero", true, kFichero},
    {"", true, kNumero, 'n'},
    {"help", false, kOpcionAyuda, 'h'},
    {"version", false, kOpcionVersion},
};

Lectura Leer(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"fuzz"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  return LeerLinea(kTabla, static_cast<int>(argv.size() - 1), argv.data());
}

bool Empieza(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

bool Iguales(const Lectura& a, const Lectura& b) {
  if (a.dadas.size() != b.dadas.size() || a.sueltos != b.sueltos) return false;
  for (size_t i = 0; i < a.dadas.size(); ++i)
    if (a.dadas[i].clave != b.dadas[i].clave || a.dadas[i].valor != b.dadas[i].valor) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  if (n > 4096) return 0;
  std::vector<std::string> args(1);
  for (size_t i = 0; i < n; ++i) {
    if (datos[i] == 0) args.emplace_back();
    else args.back().push_back(static_cast<char>(datos[i]));
  }
  if (n == 0) args.clear();

  const Lectura l = Leer(args);
  if (l.fallo && !Empieza(l.fallo->texto, "opción desconocida: ") && !Empieza(l.fallo->texto, "a -"))
    std::abort();
  for (const Dada& d : l.dadas)
    if ((d.clave == kBandera) != d.valor.empty()) std::abort();  // a value is never empty, a flag has none
  if (l.dadas.size() + l.sueltos.size() > args.size()) std::abort();

  if (!l.fallo) {
    std::vector<std::string> otra;
    for (const Dada& d : l.dadas) {
      if (d.clave == kBandera) otra.emplace_back("--bandera");
      if (d.clave == kFichero) otra.push_back("--fichero=" + d.valor);
      if (d.clave == kNumero) {
        otra.emplace_back("-n");
        otra.push_back(d.valor);
      }
    }
    otra.emplace_back("--");
    otra.insert(otra.end(), l.sueltos.begin(), l.sueltos.end());
    const Lectura r = Leer(otra);
    if (r.fallo || r.pedida != Pedida::nada || !Iguales(l, r)) std::abort();
  }

  std::vector<const char*> argv{"brenilla-lote"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const LineaLeida<Opciones> lote = LeerOpciones(static_cast<int>(argv.size() - 1), argv.data());
  if (lote.fallo && lote.fallo->texto.empty()) std::abort();
  return 0;
}
