// The progress line a run redraws in place on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

// The line for `vistos` rows of `total`, `fallidos` of them failed, at
// `ritmo` covers a second: "12/40 (30 %) · 3,1 portadas/s · quedan 0:09 ·
// 1 fallida", in at most `columnas` - 1 columns (the last one left free, so
// that no terminal wraps it): when it does not fit, the rate goes first,
// then the time left, then the failures; the count is cut as a last resort.
std::string LineaDeProgreso(size_t vistos, size_t total, size_t fallidos, double ritmo, size_t columnas);

// The terminal's width on `fd` (TIOCGWINSZ), else COLUMNS, else 80.
size_t ColumnasDeTerminal(int fd);

class Progreso {
 public:
  // Draws only when standard error is a terminal.
  Progreso();
  // LineaDeProgreso over the earlier line, as wide as the terminal is now;
  // with `ultimo`, the line is ended.
  void Dibujar(size_t vistos, size_t total, size_t hechos, size_t fallidos, bool ultimo = false);

 private:
  bool terminal_;
  size_t ancho_ = 0;  // in columns
  std::chrono::steady_clock::time_point inicio_;
};
