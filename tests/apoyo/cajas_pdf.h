// A PDF's boxes as poppler's pdfinfo -box prints them, for the press tests.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

// The four numbers of pdfinfo's line for a box ("TrimBox:  8.50 ..."); none
// when the line is not there.
inline std::vector<double> Caja(const std::string& info, const std::string& nombre) {
  std::istringstream in(info);
  for (std::string linea; std::getline(in, linea);) {
    if (linea.rfind(nombre + ":", 0) != 0) continue;
    std::istringstream l(linea.substr(nombre.size() + 1));
    std::vector<double> v(4);
    for (double& x : v) l >> x;
    return v;
  }
  return {};
}

// That box is (x0, y0, x1, y1), to pdfinfo's two decimals.
inline void CajaEn(const std::string& info, const std::string& nombre, double x0, double y0, double x1, double y1) {
  const std::vector<double> v = Caja(info, nombre);
  ASSERT_EQ(v.size(), 4u) << nombre << "\n" << info;
  const double esperado[4] = {x0, y0, x1, y1};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(v[i], esperado[i], 0.006) << nombre << " " << i;
}
