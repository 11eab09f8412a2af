// The review's JSON: its values are nlohmann's ordered JSON, normalised
// before they are written so that every consumer reads the same numbers and
// texts whatever the inputs held.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

using Json = nlohmann::ordered_json;

// A real number as the review gives it: four decimals at most (2.5, 3);
// below 0.01, six significant digits (2.00455e-05). NaN and infinities stay.
double Redondear(double v);

// `s` with every byte that begins no valid UTF-8 sequence (as the review's
// UTF-8 reader walks it, one byte at a time) replaced by U+FFFD.
std::string Utf8Reparado(std::string_view s);

// `j` with every real rounded by Redondear (a whole result becomes a whole
// number) and every text, key or value, repaired by Utf8Reparado.
void NormalizarJson(Json& j);

// `j` normalised, on one line, in nlohmann's compact form; a NaN or an
// infinity as null.
std::string JsonEnLinea(Json j);
