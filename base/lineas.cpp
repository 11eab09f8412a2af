/*
 * Builds a line from as many reads as it takes, with inicio_ and fin_ bounding the bytes not yet
 * given.
 */
#include "base/lineas.h"

#include <cerrno>
#include <unistd.h>

std::string LectorLineas::Linea() {
  std::string linea;
  for (;;) {
    for (size_t i = inicio_; i < fin_; ++i) {
      if (buf_[i] == '\n') {
        linea.append(buf_ + inicio_, i - inicio_);
        inicio_ = i + 1;
        return linea;
      }
    }
    linea.append(buf_ + inicio_, fin_ - inicio_);
    inicio_ = fin_ = 0;
    ssize_t n;
    do n = ::read(fd_, buf_, sizeof buf_);
    while (n < 0 && errno == EINTR);
    // An unfinished last line is returned like a whole one.
    if (n <= 0) return linea;  // end of input or a read failure
    fin_ = static_cast<size_t>(n);
  }
}
