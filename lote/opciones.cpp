/*
 * Reads the command line in two passes. LeerOrdenes goes through the words with kOpciones and
 * hands each option's key and value to Tomar, which parses and stores that one option without
 * looking at the rest. Sueltos then takes the loose words and judges the combination, which can
 * only be done once every option is in. A failure travels as a filled std::optional<Fallo>, an
 * empty one meaning success, and the Opciones may be partly filled when a failure comes back.
 */
#include "lote/opciones.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "imprenta/ebook.h"
#include "lote/aviso.h"

namespace {

// Each key ties a row of kOpciones to its case in Tomar; the order is free. A new option needs all
// three: without a case, `default` drops it with no message.
enum : int { kFuentes, kHoja, kParte, kRehacer, kUnir, kImprenta, kPerfil, kHalt, kCodificacion, kHilos, kIntento, kMarcas, kEbook, kCubierta, kHojaAvisos, kEncaje, kAjustar };

// -j has no long name, hence its "". The last `true` in the ebook row goes with --ebook[=ANCHO]:
// the value may be left out, and Tomar then gets an empty one.
constexpr Opcion kOpciones[] = {
    {"fuentes", true, kFuentes},
    {"", true, kHilos, 'j'},
    {"parte", true, kParte},
    {"rehacer", false, kRehacer},
    {"hoja", true, kHoja},
    {"hoja-avisos", true, kHojaAvisos},
    {"unir", false, kUnir},
    {"imprenta", false, kImprenta},
    {"perfil", true, kPerfil},
    {"intento", true, kIntento},
    {"marcas", false, kMarcas},
    {"ebook", true, kEbook, '\0', true},
    {"cubierta", false, kCubierta},
    {"halt", true, kHalt},
    {"codificacion", true, kCodificacion},
    {"encaje", true, kEncaje},
    {"ajustar", false, kAjustar},
    {"help", false, kOpcionAyuda, 'h'},
    {"version", false, kOpcionVersion},
};

// Digits only, so a sign or a space fails. Six of them at most keep `v` within 999999, far from
// overflowing an int. `v` may be changed even on failure: "12x" leaves 12 in it.
bool Entero(std::string_view s, int& v) {
  if (s.empty() || s.size() > 6) return false;
  v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  return true;
}

std::optional<Fallo> LeerParte(std::string_view v, Opciones& o) {
  const size_t barra = v.find('/');
  // "0/4" to "3/4" pass and "4/4" fails. "1/2/3" fails too, as the split is at the first bar and
  // "2/3" is not a number. K needs no test against 0, since Entero takes no sign.
  if (barra == std::string_view::npos || !Entero(v.substr(0, barra), o.parteK) ||
      !Entero(v.substr(barra + 1), o.parteN) || o.parteN < 1 || o.parteK >= o.parteN)
    return Fallo{"--parte necesita K/N con 0 <= K < N: " + std::string(v)};
  // "0/1" stores the same K and N as the defaults, so only this flag tells Sueltos that --parte
  // was given.
  o.hayParte = true;
  return std::nullopt;
}

// "soon,fail=N" or "now,fail=N", N positive.
std::optional<Fallo> LeerHalt(std::string_view v, Opciones& o) {
  const size_t coma = v.find(',');
  const std::string_view cuando = v.substr(0, coma);
  const std::string_view resto = coma == std::string_view::npos ? std::string_view() : v.substr(coma + 1);
  constexpr std::string_view kFail = "fail=";
  // "now,fail=3" splits into "now" and "fail=3", and the 3 goes to `pararTras`. The prefix has to
  // be compared first: substr throws when `resto` is shorter than "fail=", as it is when there is
  // no comma.
  if ((cuando != "soon" && cuando != "now") || resto.substr(0, kFail.size()) != kFail ||
      !Entero(resto.substr(kFail.size()), o.pararTras) || o.pararTras < 1)
    return Fallo{"--halt necesita soon,fail=N o now,fail=N con N positivo: " + std::string(v)};
  o.pararYa = cuando == "now";
  return std::nullopt;
}

// "utf-8" or "windows-1252", in any case, and the names the same encodings
// go by ("utf8", "cp1252").
std::optional<Fallo> LeerCodificacion(std::string_view v, Opciones& o) {
  std::string n(v);
  for (char& c : n)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (n == "utf-8" || n == "utf8") o.codificacion = Codificacion::utf8;
  else if (n == "windows-1252" || n == "cp1252") o.codificacion = Codificacion::windows1252;
  else return Fallo{"--codificacion necesita utf-8 o windows-1252: " + std::string(v)};
  return std::nullopt;
}

// One option and its value into `o`; its failure when not usable.
std::optional<Fallo> Tomar(int c, const std::string& valor, Opciones& o) {
  switch (c) {
    case kFuentes: o.fuentes = valor; break;
    case kHoja: o.hoja = valor; break;
    case kHojaAvisos: o.hojaAvisos = valor; break;
    case kHilos:
      // A typed 0 is refused because 0 in `hilos` already stands for the default.
      if (!Entero(valor, o.hilos) || o.hilos < 1) return Fallo{"-j necesita un número positivo: " + valor};
      break;
    case kParte: return LeerParte(valor, o);
    case kHalt: return LeerHalt(valor, o);
    case kCodificacion: return LeerCodificacion(valor, o);
    case kRehacer: o.rehacer = true; break;
    case kUnir: o.accion = Accion::unir; break;
    case kImprenta: o.imprenta = true; break;
    case kCubierta: o.cubierta = true; break;
    case kPerfil: return TomarOpcionPdf("perfil", valor, o.pdf);
    case kIntento: return TomarOpcionPdf("intento", valor, o.pdf);
    case kMarcas: return TomarOpcionPdf("marcas", "", o.pdf);
    case kEbook: {
      Resultado<int> ancho = valor.empty() ? Resultado<int>(kAnchoEbook) : LeerAnchoEbook(valor);
      if (!ancho) return ancho.fallo();
      o.ebook = *ancho;
      break;
    }
    case kEncaje: {
      bool bien = false;
      // The optional tells failure from success, not the text: an empty string is a valid result,
      // the one for "no".
      const std::optional<std::string> e = LeerEncaje(valor, &bien);
      if (!e) return Fallo{"--encaje necesita no, cubrir o contener: " + valor};
      o.encaje = *e;
      break;
    }
    case kAjustar: o.ajustar = true; break;
    default: break;
  }
  return std::nullopt;
}

// The folders named without options.
std::optional<Fallo> Sueltos(std::vector<std::string> sueltos, Opciones& o) {
  // The size test keeps "/" itself, the root folder, from becoming an empty name.
  for (std::string& a : sueltos)
    while (a.size() > 1 && a.back() == '/') a.pop_back();
  if (o.accion == Accion::unir) {
    if (sueltos.size() != 1) return Fallo{"--unir necesita una carpeta de salida"};
    // An option counts as given when its field differs from the default. `pararYa` needs no test,
    // since an accepted --halt leaves `pararTras` at 1 or more.
    if (o.hayParte || o.rehacer || !o.fuentes.empty() || o.imprenta || PrimeraOpcionPdf(o.pdf) || o.ebook || o.cubierta ||
        o.pararTras || o.codificacion != Codificacion::utf8 || !o.encaje.empty() || o.ajustar)
      return Fallo{"--unir solo admite --hoja, --hoja-avisos y -j"};
    o.salida = sueltos[0];
    return std::nullopt;
  }
  if (sueltos.size() != 2) return Fallo{"se necesitan un catálogo y una carpeta de salida"};
  if (const std::optional<std::string_view> dada = PrimeraOpcionPdf(o.pdf); dada && !o.imprenta)
    return Fallo{std::string(*dada) + " es para el PDF: hace falta --imprenta"};
  if (std::optional<Fallo> f = ComprobarOpcionesPdf(o.pdf)) return *f;
  o.catalogo = sueltos[0];
  o.salida = sueltos[1];
  return std::nullopt;
}

}  // namespace

// constinit has it built at compile time, so even code that runs before main can read it.
constinit const Programa kLote{kNombreLote, kUso, kOpciones, -1, kLoteConFallos};

LineaLeida<Opciones> LeerOpciones(int argc, const char* const* argv) {
  LineaLeida<Opciones> l =
      LeerOrdenes<Opciones>(kLote, argc, argv, [](int clave, const std::string& valor, Opciones& o) {
        std::optional<Fallo> f = Tomar(clave, valor, o);
        return f ? std::optional<std::string>(std::move(f->texto)) : std::nullopt;
      });
  // Skipped after --help or --version, which would otherwise fail for want of folders, and after
  // an earlier failure, which is the one to report.
  if (l.pedida == Pedida::nada && !l.fallo) l.fallo = Sueltos(l.sueltos, l.opciones);
  return l;
}
