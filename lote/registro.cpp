/*
 * Turns a row's record into one line of JSON and back again. AJson builds the object that both
 * writers share, so ARegistro's line is ALinea's with the list of files appended, and Volcar
 * prints either without line breaks. DeLinea reads both kinds and answers with the same failure,
 * kNoEsResultado, whatever the mismatch. The order of the keys is the order of the assignments in
 * AJson, because ordered_json keeps insertion order.
 */
#include "lote/registro.h"

#include <climits>
#include <optional>

#include "base/errores.h"

using nlohmann::ordered_json;

namespace {

ordered_json AJson(const RegistroFila& r) {
  ordered_json j;
  j["fila"] = r.fila;
  j["fichero"] = r.fichero;
  j["estado"] = r.estado;
  // DeLinea turns the null back into an empty text, so the two forms round-trip.
  j["fallo"] = r.fallo.empty() ? ordered_json(nullptr) : ordered_json(r.fallo);
  j["saltos"] = r.saltos;
  j["revision"] = r.revision;
  j["huella"] = r.huella;
  if (!r.imagen.empty()) j["imagen"] = r.imagen;
  if (r.estadoHijo) j["salida"] = {{"estado", *r.estadoHijo}};
  // "salida" holds one of the two: with both set, this assignment would replace the status with
  // the signal.
  if (r.senalHijo) j["salida"] = {{"senal", *r.senalHijo}};
  if (r.segundos) j["segundos"] = *r.segundos;
  return j;
}

std::string Volcar(const ordered_json& j) {
  // Invalid UTF-8 in a catalogue field is kept as U+FFFD rather than
  // refused: the line must always be written.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A whole number that fits an int; nothing for anything else (a huge or
// fractional number would not convert).
std::optional<int> Entero(const ordered_json& v) {
  // Unsigned comes first because is_number_integer is true for unsigned values as well, and a huge
  // one would wrap as long long. So 3000000000 is compared with INT_MAX and gives nothing, and
  // 2.0, a floating number, gives nothing either.
  if (v.is_number_unsigned()) {
    const auto u = v.get<unsigned long long>();
    if (u <= static_cast<unsigned long long>(INT_MAX)) return static_cast<int>(u);
  } else if (v.is_number_integer()) {
    const auto n = v.get<long long>();
    if (n >= INT_MIN && n <= INT_MAX) return static_cast<int>(n);
  }
  return std::nullopt;
}

}  // namespace

std::string ALinea(const RegistroFila& r) { return Volcar(AJson(r)); }

std::string ARegistro(const RegistroFila& r) {
  ordered_json j = AJson(r);
  j["salidas"] = ordered_json::array();
  for (const SalidaHecha& s : r.salidas)
    j["salidas"].push_back({{"fichero", s.fichero}, {"huella", s.huella}, {"opciones", s.opciones}});
  return Volcar(j);
}

Resultado<RegistroFila> DeLinea(std::string_view linea) {
  const ordered_json j = ordered_json::parse(linea, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return Fallo{kNoEsResultado};
  RegistroFila r;
  // A missing key or a value of the wrong type throws here, and the catch below makes it the one
  // failure.
  try {
    const std::optional<int> fila = Entero(j.at("fila"));
    if (!fila) return Fallo{kNoEsResultado};
    r.fila = *fila;
    r.fichero = j.at("fichero").get<std::string>();
    r.estado = j.at("estado").get<std::string>();
    if (!j.at("fallo").is_null()) r.fallo = j.at("fallo").get<std::string>();
    r.saltos = j.at("saltos").get<std::vector<std::string>>();
    r.revision = j.at("revision");
    r.huella = j.at("huella").get<std::string>();
    if (const auto s = j.find("imagen"); s != j.end()) r.imagen = s->get<std::string>();
    if (const auto s = j.find("salida"); s != j.end()) {
      if (s->contains("estado") && !(r.estadoHijo = Entero(s->at("estado"))))
        return Fallo{kNoEsResultado};
      if (s->contains("senal") && !(r.senalHijo = Entero(s->at("senal"))))
        return Fallo{kNoEsResultado};
    }
    if (const auto s = j.find("segundos"); s != j.end()) r.segundos = s->get<double>();
    if (const auto s = j.find("salidas"); s != j.end())
      for (const ordered_json& o : s->get_ref<const ordered_json::array_t&>())
        r.salidas.push_back({o.at("fichero").get<std::string>(), o.at("huella").get<std::string>(),
                             o.at("opciones").get<std::string>()});
  } catch (const ordered_json::exception&) {
    return Fallo{kNoEsResultado};
  }
  // ConAvisos walks this as a list of findings, so any other kind of value is refused.
  if (!r.revision.is_array()) return Fallo{kNoEsResultado};
  return r;
}

bool ConAvisos(const RegistroFila& r) {
  for (const ordered_json& h : r.revision) {
    // The order of the tests matters: on a const object, [] with an absent key is undefined
    // behaviour.
    if (!h.is_object() || !h.contains("gravedad") || !h["gravedad"].is_string()) continue;
    const std::string g = h["gravedad"].get<std::string>();
    if (g == "aviso" || g == "error") return true;
  }
  return false;
}
