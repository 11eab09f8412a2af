// The review's JSON values: whatever bytes a text holds, the output parses
// and gives back the text with each invalid byte as one U+FFFD (as the
// review's UTF-8 reader walks it); reals keep four decimals, or six
// significant digits below 0.01.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "revisar/json.h"

namespace {

TEST(Json, CadenasDeCualquierByte) {
  struct {
    std::string entrada, vuelta;
  } casos[] = {
      {"plain", "plain"},
      {"«ñ» €", "«ñ» €"},
      {"R\r", "R\r"},
      {"tab\there \"quoted\" back\\slash", "tab\there \"quoted\" back\\slash"},
      {std::string("nul\0bell\x07" "del\x7F", 12), std::string("nul\0bell\x07" "del\x7F", 12)},
      {"bad \xFF byte \xC3", "bad \xEF\xBF\xBD byte \xEF\xBF\xBD"},
      {"overlong \xC0\xAF", "overlong \xEF\xBF\xBD\xEF\xBF\xBD"},
      // A truncated sequence is one U+FFFD a byte, not one for the whole.
      {"cut \xE2\x82!", "cut \xEF\xBF\xBD\xEF\xBF\xBD!"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : casos) {
    const std::string j = JsonEnLinea(Json{{"t" + c.entrada, c.entrada}});
    const Json vuelta = Json::parse(j);
    EXPECT_EQ(vuelta.begin().value().get<std::string>(), c.vuelta) << j;
    EXPECT_EQ(vuelta.begin().key(), "t" + c.vuelta) << j;
  }
}

TEST(Json, NumerosListasYObjetos) {
  const Json j = {{"i", -7},
                  {"d", 2.5},
                  {"entero", 3.0},
                  {"redondo", 33.123456},
                  {"pequeno", 2.0045543474774687e-05},
                  {"menos_cero", -0.00001},
                  {"nan", std::numeric_limits<double>::quiet_NaN()},
                  {"b", true},
                  {"l", Json::array({1, "dos", Json::object(), Json::array({0.123456789})})}};
  EXPECT_EQ(JsonEnLinea(j), R"({"i":-7,"d":2.5,"entero":3,"redondo":33.1235,"pequeno":2.00455e-05,)"
                            R"("menos_cero":-1e-05,"nan":null,"b":true,"l":[1,"dos",{},[0.1235]]})");
}

TEST(Json, Redondear) {
  EXPECT_EQ(Redondear(0.00012345678), 0.000123457);
  EXPECT_EQ(Redondear(1.00005), 1.0001);  // printf's rounding of the decimal the double holds
  EXPECT_EQ(Redondear(-0.00004), -4e-05);
  EXPECT_EQ(Redondear(-0.0), 0.0);
  EXPECT_TRUE(std::isinf(Redondear(std::numeric_limits<double>::infinity())));
}

}  // namespace
