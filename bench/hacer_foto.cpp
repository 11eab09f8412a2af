// Writes the benchmarks' photo-like 2000 × 2000 picture.
//   build/bench/hacer_foto OUT.jpg [OUT.png]
#include <cstdio>

#include "bench/foto.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hacer_foto OUT.jpg [OUT.png]\n");
    return 2;
  }
  const std::vector<uint8_t> rgb = HacerFoto(2000);
  for (int i = 1; i < argc && i < 3; ++i) {
    const std::vector<uint8_t> b = i == 1 ? FotoJpeg(rgb, 2000) : FotoPng(rgb, 2000);
    FILE* f = std::fopen(argv[i], "wb");
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
      std::perror(argv[i]);
      return 1;
    }
  }
  return 0;
}
