// Reading standard input a line at a time.
#pragma once

#include <cstddef>
#include <string>

// The line reader over a descriptor. It reads in blocks of up to 4096 bytes;
// what one read fetches beyond the end of a line stays for the next line. The
// end of input is not remembered: every call reads again, so a terminal can
// still give lines after its end-of-input key.
class LectorLineas {
 public:
  explicit LectorLineas(int fd) : fd_(fd) {}

  // Bytes up to the first line feed (removed), the end of input or a read
  // failure, whichever comes first; of any length. Nothing else is removed:
  // a carriage return before the line feed stays.
  std::string Linea();

 private:
  int fd_;
  char buf_[4096];
  size_t inicio_ = 0, fin_ = 0;
};
