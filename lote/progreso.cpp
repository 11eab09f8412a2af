/*
 * Keeps one status line on standard error current by writing over it. Dibujar derives the rate
 * from the time since construction, gets the width, has LineaDeProgreso compose the text and sends
 * it behind a carriage return. The only thing remembered from one drawing to the next is the width
 * drawn, so that a shorter line can blank the tail of a longer one.
 */
#include "lote/progreso.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "base/fichero.h"

namespace {

// Columns `s` takes: one a character (every character here is narrow).
size_t Columnas(const std::string& s) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are not counted: "·" is two bytes but one
  // column.
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

// The first `n` characters of `s`.
std::string Primeros(const std::string& s, size_t n) {
  // Stops at the first byte of character n + 1, so a character of several bytes is never split.
  size_t i = 0;
  for (size_t vistos = 0; i < s.size(); ++i)
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80 && vistos++ == n) break;
  return s.substr(0, i);
}

}  // namespace

std::string LineaDeProgreso(size_t vistos, size_t total, size_t fallidos, double ritmo, size_t columnas) {
  const size_t cabe = columnas > 1 ? columnas - 1 : 1;
  // Rounds down, so 199 of 200 shows 99 % and 100 % waits for the last row. An empty total counts
  // as complete and avoids dividing by zero.
  const unsigned long long por = total ? 100ULL * vistos / total : 100;
  char cuenta[64], r[32], quedan[48] = "quedan --:--";
  std::snprintf(cuenta, sizeof cuenta, "%zu/%zu (%llu %%)", vistos, total, por);
  std::snprintf(r, sizeof r, "%.1f portadas/s", ritmo);
  for (char* p = r; *p; ++p)
    if (*p == '.') *p = ',';
  if (ritmo > 0) {
    // `vistos` must not exceed `total`, or the unsigned subtraction wraps. With 12 of 40 seen at
    // 3.1 a second, 28 / 3.1 rounds to 9: "0:09".
    const long s = std::lround(static_cast<double>(total - vistos) / ritmo);
    std::snprintf(quedan, sizeof quedan, "quedan %ld:%02ld", s / 60, s % 60);
  }
  const std::string fallos = std::to_string(fallidos) + (fallidos == 1 ? " fallida" : " fallidas");
  // In the line's order; dropped from the last of `quitar` on.
  std::vector<std::string> partes = {cuenta, r, quedan, fallos};
  const size_t quitar[] = {1, 2, 3};
  std::vector<bool> puesta(partes.size(), true);
  auto Juntar = [&] {
    std::string l;
    for (size_t i = 0; i < partes.size(); ++i)
      if (puesta[i]) l += (l.empty() ? "" : " · ") + partes[i];
    return l;
  };
  std::string linea = Juntar();
  for (size_t k = 0; k < std::size(quitar) && Columnas(linea) > cabe; ++k) {
    puesta[quitar[k]] = false;
    linea = Juntar();
  }
  return Columnas(linea) > cabe ? Primeros(linea, cabe) : linea;
}

size_t ColumnasDeTerminal(int fd) {
  winsize w{};
  if (::ioctl(fd, TIOCGWINSZ, &w) == 0 && w.ws_col > 0) return w.ws_col;
  if (const char* c = std::getenv("COLUMNS")) {
    char* fin = nullptr;
    const long n = std::strtol(c, &fin, 10);
    if (fin != c && *fin == '\0' && n > 0 && n < 100000) return static_cast<size_t>(n);
  }
  return 80;
}

Progreso::Progreso() : terminal_(::isatty(STDERR_FILENO) == 1), inicio_(std::chrono::steady_clock::now()) {}

void Progreso::Dibujar(size_t vistos, size_t total, size_t hechos, size_t fallidos, bool ultimo) {
  if (!terminal_) return;
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio_).count();
  const double ritmo = segundos > 0 ? static_cast<double>(hechos) / segundos : 0;
  const size_t columnas = ColumnasDeTerminal(STDERR_FILENO);
  const std::string linea = LineaDeProgreso(vistos, total, fallidos, ritmo, columnas);
  std::string s = "\r" + linea;
  // Blanks over what is left of the earlier line, within the width.
  const size_t n = Columnas(linea), tope = columnas > 1 ? columnas - 1 : 1;
  // `n` is within `tope`, as the line was cut for the same `columnas`, so the subtraction cannot
  // wrap. From 50 columns down to 40 it adds 10 blanks; on a terminal now 45 wide, only 4.
  if (n < ancho_) s.append(std::min(ancho_, tope) - n, ' ');
  ancho_ = n;
  if (ultimo) s += "\n";
  EscribirEntero(STDERR_FILENO, s);
}
