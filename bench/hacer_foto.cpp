// Writes the benchmarks' photo-like pictures.
//   build/bench/hacer_foto OUT.jpg [OUT.png]   the 2000 × 2000 picture (JPEG, and the same as PNG)
//   build/bench/hacer_foto --camara CARPETA    camera-sized pictures, each with its copy cut to
//                                              the room on the page (2280 × 2188, top-left part,
//                                              same format), as NAME.EXT and NAME-recorte.EXT
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/foto.h"

namespace {

struct Camara {
  // Needs an extension: the copy's name is made by splitting at the last dot, and substr throws
  // when there is none.
  const char* nombre;
  FormatoFoto formato;
  int ancho, alto;
};

constexpr Camara kCamaras[] = {
    {"2000.jpg", FormatoFoto::jpeg, 2000, 2000},
    {"12mp.jpg", FormatoFoto::jpeg, 4032, 3024},
    {"12mp.png", FormatoFoto::pngRgb8, 4032, 3024},
    {"48mp.jpg", FormatoFoto::jpeg, 8000, 6000},
    {"48mp-progresiva.jpg", FormatoFoto::jpegProgresivo, 8000, 6000},
    {"100mp-rgba16.png", FormatoFoto::pngRgba16, 10000, 10000},
};

constexpr int kSalaAncho = 2280, kSalaAlto = 2188;

int Camaras(const std::string& carpeta) {
  struct Trabajo {
    std::string ruta;
    const Camara* c;
    bool recorte;
  };
  // Filled completely before the first thread starts: the threads keep references to its elements,
  // which a later push_back could move.
  std::vector<Trabajo> trabajos;
  for (const Camara& c : kCamaras) {
    std::string n = c.nombre;
    const size_t punto = n.rfind('.');
    trabajos.push_back({carpeta + "/" + n, &c, false});
    // A picture that fits the room gets no copy, so 2000.jpg stands alone while 12mp.jpg also
    // yields 12mp-recorte.jpg: 11 jobs from the 6 entries.
    if (c.ancho > kSalaAncho || c.alto > kSalaAlto)
      trabajos.push_back({carpeta + "/" + n.substr(0, punto) + "-recorte" + n.substr(punto), &c, true});
  }
  // Shared by the threads, which only ever clear it, so one failure decides the exit code while
  // the other files are still written.
  std::atomic<bool> ok{true};
  std::vector<std::thread> hilos;
  for (const Trabajo& t : trabajos)
    hilos.emplace_back([&ok, &t] {
      // Each side is cut on its own, 4032 × 3024 to 2280 × 2188; the full size is still passed
      // below, since the pixels depend on it.
      const int w = t.recorte ? std::min(t.c->ancho, kSalaAncho) : t.c->ancho;
      const int h = t.recorte ? std::min(t.c->alto, kSalaAlto) : t.c->alto;
      if (!EscribirFoto(t.ruta, t.c->formato, t.c->ancho, t.c->alto, w, h)) {
        std::perror(t.ruta.c_str());
        ok = false;
      }
    });
  for (std::thread& h : hilos) h.join();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--camara") == 0) return Camaras(argv[2]);
  // Also catches --camara without a folder, or with extra arguments.
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: hacer_foto OUT.jpg [OUT.png] | hacer_foto --camara FOLDER\n");
    return 2;
  }
  const std::vector<uint8_t> rgb = HacerFoto(2000);
  // Position, not extension, picks the format: first JPEG, then PNG.
  for (int i = 1; i < argc && i < 3; ++i) {
    const std::vector<uint8_t> b = i == 1 ? FotoJpeg(rgb, 2000) : FotoPng(rgb, 2000);
    FILE* f = std::fopen(argv[i], "wb");
    // fclose counts too, as buffered bytes may fail to reach the disk only then.
    if (!f || std::fwrite(b.data(), 1, b.size(), f) != b.size() || std::fclose(f) != 0) {
      std::perror(argv[i]);
      return 1;
    }
  }
  return 0;
}
