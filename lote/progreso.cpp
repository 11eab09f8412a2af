#include "lote/progreso.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "base/fichero.h"

Progreso::Progreso() : terminal_(::isatty(STDERR_FILENO) == 1), inicio_(std::chrono::steady_clock::now()) {}

void Progreso::Dibujar(size_t vistos, size_t total, size_t hechos, size_t fallidos, bool ultimo) {
  if (!terminal_) return;
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
  const double ritmo = segundos > 0 ? static_cast<double>(hechos) / segundos : 0;
  std::string quedan = "--:--";
  if (ritmo > 0) {
    const long s = std::lround(static_cast<double>(total - vistos) / ritmo);
    char q[32];
    std::snprintf(q, sizeof q, "%ld:%02ld", s / 60, s % 60);
    quedan = q;
  }
  char r[32];
  std::snprintf(r, sizeof r, "%.1f", ritmo);
  for (char* p = r; *p; ++p)
    if (*p == '.') *p = ',';
  char linea[256];
  std::snprintf(linea, sizeof linea, "%zu/%zu · %s portadas/s · quedan %s · %zu %s", vistos, total, r, quedan.c_str(),
                fallidos, fallidos == 1 ? "fallida" : "fallidas");
  std::string s = "\r";
  s += linea;
  const size_t n = std::strlen(linea);
  if (n < ancho_) s.append(ancho_ - n, ' ');
  ancho_ = n;
  if (ultimo) s += "\n";
  EscribirEntero(STDERR_FILENO, s);
}
