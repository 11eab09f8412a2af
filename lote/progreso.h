// The progress line a run redraws in place on a terminal.
#pragma once

#include <chrono>
#include <cstddef>

class Progreso {
 public:
  // Draws only when standard error is a terminal.
  Progreso();
  // "12/40 · 3,1 portadas/s · quedan 0:09 · 1 fallida", over the earlier
  // line; with `ultimo`, the line is ended.
  void Dibujar(size_t vistos, size_t total, size_t hechos, size_t fallidos, bool ultimo = false);

 private:
  bool terminal_;
  size_t ancho_ = 0;
  std::chrono::steady_clock::time_point inicio_;
};
