// The tests' main. CTest runs the picture, filter and writer tests a second
// time with BRENILLA_NUCLEOS_PORTABLES=1, and then every kernel takes its
// portable path for the whole run (the program itself reads no environment).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "apoyo/nucleos.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const char* portables = std::getenv("BRENILLA_NUCLEOS_PORTABLES");
  if (portables && std::strcmp(portables, "1") == 0) ForzarNucleosPortables(true);
  return RUN_ALL_TESTS();
}
