// The review's JSON writer: whatever bytes a text holds, the output parses,
// and gives back the text (invalid bytes as U+FFFD).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <limits>
#include <string>

#include "revisar/valor.h"

namespace {

// Writes values as JSON and checks the output in two ways. Strings are judged by what the nlohmann
// parser gives back, which leaves the choice of escapes free. Numbers, lists and objects are
// judged by their exact text, spacing and key order included.
TEST(Json, CadenasDeCualquierByte) {
  struct {
    // vuelta differs from entrada only for invalid UTF-8, where each bad byte becomes its own
    // U+FFFD: the overlong C0 AF gives two.
    std::string entrada, vuelta;
  } casos[] = {
      {"plain", "plain"},
      {"«ñ» €", "«ñ» €"},
      {"R\r", "R\r"},
      {"tab\there \"quoted\" back\\slash", "tab\there \"quoted\" back\\slash"},
      {std::string("nul\0bell\x07" "del\x7F", 12), std::string("nul\0bell\x07" "del\x7F", 12)},
      {"bad \xFF byte \xC3", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : casos) {
    const std::string j = CadenaJson(c.entrada);
    EXPECT_EQ(nlohmann::json::parse(j).get<std::string>(), c.vuelta) << j;
  }
}

TEST(Json, NumerosListasYObjetos) {
  std::string s;
  EscribirJson(s, Valor::Objeto({{"i", -7},
                                 {"d", 2.5},
                                 {"entero", 3.0},
                                 {"pequeno", 2.0045543474774687e-05},
                                 {"nan", std::numeric_limits<double>::quiet_NaN()},
                                 {"b", true},
                                 {"l", Valor(std::vector<Valor>{1, "dos", Valor::Objeto({})})}}));
  // 3.0 loses its fraction, 2.0045543474774687e-05 keeps six significant digits, and NaN becomes
  // null because JSON has no such number.
  EXPECT_EQ(s, R"({"i": -7, "d": 2.5, "entero": 3, "pequeno": 2.00455e-05, "nan": null, "b": true, )"
               R"("l": [1, "dos", {}]})");
  EXPECT_EQ(nlohmann::json::parse(s).at("l").at(1), "dos");
}

}  // namespace
