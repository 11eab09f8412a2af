// The colour of the page's pixels and of what is drawn on them.
#pragma once

#include <cstdint>

// A colour of four 8-bit channels; A is the opacity (255 opaque) and R, G, B
// are the colour itself, not multiplied by A.
struct Color {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
