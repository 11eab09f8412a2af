// The review against the cover it reviews, side by side on one core:
//   taskset -c 0 build/bench/bench_revisar
// Both in process in the same working folder (the example's fonts, a
// 2000 × 2000 photo-like JPEG as "./imagen.png", the example's kind of
// answers): the real ComponerPagina, which writes brenilla.png, and the real
// Revisar, which paints the same page but writes nothing, with and without its
// 620 × 877 preview. Goal: a review costs less than half a cover.
#include <filesystem>
#include <unistd.h>

#include "bench/comun.h"
#include "bench/foto.h"
#include "portada/portada.h"
#include "revisar/revision.h"
#include "revisar/vista.h"

namespace {

// This file's composition: its page and its theme colour.
Composicion portada;
Lienzo& brenilla = portada.pagina;
Color& colorTema = portada.tema;

}  // namespace

namespace fs = std::filesystem;

namespace {

const Respuestas kRespuestas{"El \xC3\xBAltimo invierno de los relojeros del norte",
                              "Una novela sobre el tiempo, la memoria y las m\xC3\xA1quinas que nunca olvidan",
                              "Marta Ortega Ruiz", "Ediciones del Faro Azul", "A"};

const fs::path& Carpeta() {
  static const fs::path d = [] {
    const fs::path c = fs::temp_directory_path() / ("brenilla-bench-revisar-" + std::to_string(getpid()));
    CopiarFuentes(c);
    const std::vector<uint8_t> jpeg = FotoJpeg(HacerFoto(2000), 2000);
    FILE* f = std::fopen((c / "imagen.png").c_str(), "wb");
    std::fwrite(jpeg.data(), 1, jpeg.size(), f);
    std::fclose(f);
    fs::current_path(c);
    return c;
  }();
  return d;
}

void Portada(benchmark::State& st) {
  Carpeta();
  for (auto _ : st) {
    brenilla = std::move(*NuevoLienzo(pagAncho, pagAlto));
    colorTema = ElegirColorTema(kRespuestas.color);
    Resultado<bool> r = ComponerPagina(portada, kRespuestas.titulo, kRespuestas.subtitulo, kRespuestas.autor,
                                       kRespuestas.editorial);
    if (!r || !*r) std::abort();
  }
}

void Repaso(benchmark::State& st) {
  Carpeta();
  for (auto _ : st) {
    Resultado<Revision> r = Revisar(portada, kRespuestas);
    if (!r) std::abort();
    benchmark::DoNotOptimize(InformeJson(*r));
  }
}

void RepasoConVista(benchmark::State& st) {
  const fs::path vista = Carpeta() / "vista.png";
  for (auto _ : st) {
    Resultado<Revision> r = Revisar(portada, kRespuestas);
    if (!r || !EscribirVista(*r, brenilla, vista.string()).ok()) std::abort();
  }
}

}  // namespace

BENCHMARK(Portada)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(Repaso)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(RepasoConVista)->Unit(benchmark::kMillisecond)->MinTime(3);

int main(int argc, char** argv) {
  const Tiempos& t = Correr(argc, argv);
  t.Razon("review / cover", "Repaso", "Portada", 0.5);
  t.Razon("review with its preview / cover", "RepasoConVista", "Portada", 0.5);
  std::error_code ec;
  fs::remove_all(Carpeta(), ec);
  return 0;
}
