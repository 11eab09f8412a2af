#include "revisar/json.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "base/numero.h"
#include "tipografia/utf8.h"

double Redondear(double v) {
  if (!std::isfinite(v)) return v;
  // Through the same text the review has always written, read back: the
  // value is the decimal a reader of that text would get.
  if (v != 0 && std::fabs(v) < 0.01) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6g", v);
    return std::strtod(b, nullptr);
  }
  return std::strtod(DecimalConPunto(v, 4).c_str(), nullptr);
}

std::string Utf8Reparado(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    if (p.invalido()) {
      r += "\xEF\xBF\xBD";
    } else {
      r.append(s.substr(i, p.largo));
    }
    i += p.largo;
  }
  return r;
}

void NormalizarJson(Json& j) {
  if (j.is_number_float()) {
    const double d = Redondear(j.get<double>());
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e15) {
      j = static_cast<int64_t>(d);
    } else {
      j = d;
    }
  } else if (j.is_string()) {
    j = Utf8Reparado(j.get_ref<const std::string&>());
  } else if (j.is_array()) {
    for (Json& e : j) NormalizarJson(e);
  } else if (j.is_object()) {
    Json o = Json::object();
    for (auto& [k, v] : j.items()) {
      NormalizarJson(v);
      o[Utf8Reparado(k)] = std::move(v);
    }
    j = std::move(o);
  }
}

std::string JsonEnLinea(Json j) {
  NormalizarJson(j);
  // Normalised texts are valid UTF-8; replacing is the last line of defence.
  return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}
