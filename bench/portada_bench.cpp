// The whole cover in process against the floor of the libraries it uses.
//   taskset -c 0 build/bench/bench_portada
// (on one core: the floor is single-threaded, while the cover's PNG encoder
// uses every CPU the process may run on)
// The cover: the real ComponerPagina with the example's kind of answers, on a
// 2000 × 2000 photo-like picture as "./imagen.png" (a JPEG, quality 90, 4:2:0,
// or the same pixels as a PNG), written as brenilla.png in a temporary folder.
// The floor, measured in the same run: the library's decode of the same file,
// one fresh page filled white, and one libdeflate_zlib_compress at level 6 over
// the same filtered rows. Goal: the cover costs at most 1.15 × the floor.
// Beside them, the contact sheet's thumbnail a row's child makes of the page.
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <libdeflate.h>
#include <png.h>
#include <unistd.h>

#include "bench/comun.h"
#include "bench/foto.h"
#include "portada/miniatura.h"
#include "portada/portada.h"
#include "lienzo/png_filtro.h"

namespace {

// This file's composition: its page and its theme colour.
Composicion portada;
Lienzo& brenilla = portada.pagina;
Color& colorTema = portada.tema;

}  // namespace

namespace fs = std::filesystem;

namespace {

constexpr int kLado = 2000;

struct Escenario {
  fs::path carpeta;
  std::vector<uint8_t> jpeg, png;
  std::vector<uint8_t> filtradasJpeg, filtradasPng;  // the finished covers' filtered rows
};

void Componer() {
  brenilla = std::move(*NuevoLienzo(pagAncho, pagAlto));
  colorTema = ElegirColorTema("A");
  Resultado<bool> r = ComponerPagina(portada, "El \xC3\xBAltimo invierno de los relojeros del norte",
                                     "Una novela sobre el tiempo, la memoria y las m\xC3\xA1quinas que nunca olvidan",
                                     "Marta Ortega Ruiz", "Ediciones del Faro Azul");
  if (!r || !*r) {
    std::fprintf(stderr, "cover failed: %s\n", r ? "no picture" : r.fallo().texto.c_str());
    std::exit(1);
  }
}

Escenario& Preparar() {
  static Escenario e = [] {
    Escenario s;
    s.carpeta = fs::temp_directory_path() / ("brenilla-bench-" + std::to_string(getpid()));
    fs::create_directories(s.carpeta / "jpeg" / "fuentes");
    fs::create_directories(s.carpeta / "png" / "fuentes");
    const std::vector<uint8_t> rgb = HacerFoto(kLado);
    s.jpeg = FotoJpeg(rgb, kLado);
    s.png = FotoPng(rgb, kLado);
    for (const char* sub : {"jpeg", "png"}) {
      const fs::path d = s.carpeta / sub;
      CopiarFuentes(d);
      const std::vector<uint8_t>& b = std::string(sub) == "jpeg" ? s.jpeg : s.png;
      FILE* f = std::fopen((d / "imagen.png").c_str(), "wb");
      std::fwrite(b.data(), 1, b.size(), f);
      std::fclose(f);
      fs::current_path(d);
      Componer();
      (std::string(sub) == "jpeg" ? s.filtradasJpeg : s.filtradasPng) = FiltrarPagina(brenilla);
    }
    std::printf("picture: JPEG %zu bytes, PNG %zu bytes\n", s.jpeg.size(), s.png.size());
    return s;
  }();
  return e;
}

void Portada(benchmark::State& st, const char* sub) {
  Escenario& e = Preparar();
  fs::current_path(e.carpeta / sub);
  for (auto _ : st) Componer();
}

std::vector<uint8_t> DecodificarJpeg(const std::vector<uint8_t>& b) {
  std::vector<uint8_t> px;
  DecodificarJpegSuelo(b, px, /*replicar=*/true);
  return px;
}

std::vector<uint8_t> DecodificarPng(const std::vector<uint8_t>& b) {
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  png_image_begin_read_from_memory(&im, b.data(), b.size());
  im.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> px(PNG_IMAGE_SIZE(im));
  png_image_finish_read(&im, nullptr, px.data(), 0, nullptr);
  png_image_free(&im);
  return px;
}

void Suelo(benchmark::State& st, bool jpeg) {
  Escenario& e = Preparar();
  const std::vector<uint8_t>& filtradas = jpeg ? e.filtradasJpeg : e.filtradasPng;
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, filtradas.size()));
  for (auto _ : st) {
    benchmark::DoNotOptimize(jpeg ? DecodificarJpeg(e.jpeg) : DecodificarPng(e.png));
    {
      Lienzo l = std::move(*NuevoLienzo(pagAncho, pagAlto));
      RellenarRectangulo(l, colorBlanco, 0, 0, pagAncho, pagAlto);
      benchmark::DoNotOptimize(l.pixeles.datos());
    }
    benchmark::DoNotOptimize(libdeflate_zlib_compress(c, filtradas.data(), filtradas.size(), z.data(), z.size()));
  }
  libdeflate_free_compressor(c);
}

// The contact sheet's thumbnail of the finished page, as a row's child
// leaves it once the cover is written.
void Miniatura(benchmark::State& st) {
  Escenario& e = Preparar();
  fs::current_path(e.carpeta / "jpeg");
  Componer();
  for (auto _ : st) benchmark::DoNotOptimize(ReducirPagina(brenilla));
}

void PortadaJpeg(benchmark::State& st) { Portada(st, "jpeg"); }
void PortadaPng(benchmark::State& st) { Portada(st, "png"); }
void SueloJpeg(benchmark::State& st) { Suelo(st, true); }
void SueloPng(benchmark::State& st) { Suelo(st, false); }

}  // namespace

BENCHMARK(PortadaJpeg)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(SueloJpeg)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(PortadaPng)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(SueloPng)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Miniatura)->Unit(benchmark::kMillisecond)->MinTime(1);

int main(int argc, char** argv) {
  const Tiempos& t = Correr(argc, argv);
  t.Razon("cover / floor, JPEG picture", "PortadaJpeg", "SueloJpeg", 1.15);
  t.Razon("cover / floor, PNG picture", "PortadaPng", "SueloPng", 1.15);
  std::error_code ec;
  fs::remove_all(Preparar().carpeta, ec);
  return 0;
}
