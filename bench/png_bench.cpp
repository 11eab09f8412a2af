// The PNG writer against the compression alone, on the finished bare cover.
//   build/bench/bench_png [--benchmark_min_time=2]
// Goal: GuardarPng takes at most 1.2 × libdeflate_zlib_compress at level 6
// over the same filtered bytes (filtering, packing, checksums and chunking
// cost at most 20 % on top).
#include <libdeflate.h>

#include "bench/comun.h"
#include "brenilla.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_filtro.h"

namespace {

Lienzo& PaginaDesnuda() {
  static Lienzo l = [] {
    Lienzo p = std::move(*NuevoLienzo(pagAncho, pagAlto));
    RellenarRectangulo(p, colorBlanco, 0, 0, pagAncho, pagAlto);
    RellenarRectangulo(p, colorAzul, 0, 200, pagAncho, AltoAreaTitulo);
    RellenarRectangulo(p, colorAzul, 60, 0, pagAncho - 120, 20);
    RellenarRectangulo(p, colorAzul, 60, pagAlto - 20, pagAncho - 120, 20);
    return p;
  }();
  return l;
}

void GuardarPngPaginaDesnuda(benchmark::State& s) {
  const Lienzo& l = PaginaDesnuda();
  for (auto _ : s) {
    Resultado<void> r = GuardarPng("/dev/null", l);
    if (!r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

void ComprimirFiltradas(benchmark::State& s) {
  const std::vector<uint8_t> filtradas = FiltrarPagina(PaginaDesnuda());
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, filtradas.size()));
  for (auto _ : s) {
    const size_t n = libdeflate_zlib_compress(c, filtradas.data(), filtradas.size(), z.data(), z.size());
    benchmark::DoNotOptimize(n);
  }
  libdeflate_free_compressor(c);
}

void FiltrarPaginaDesnuda(benchmark::State& s) {
  for (auto _ : s) benchmark::DoNotOptimize(FiltrarPagina(PaginaDesnuda()));
}

}  // namespace

BENCHMARK(GuardarPngPaginaDesnuda)->Unit(benchmark::kMillisecond);
BENCHMARK(ComprimirFiltradas)->Unit(benchmark::kMillisecond);
BENCHMARK(FiltrarPaginaDesnuda)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const Tiempos& t = Correr(argc, argv);
  t.Razon("GuardarPng / libdeflate_zlib_compress (bare page)", "GuardarPngPaginaDesnuda", "ComprimirFiltradas",
          1.2);
  return 0;
}
