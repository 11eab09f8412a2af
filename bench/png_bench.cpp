// The PNG writer against the libraries' floor, on one thread and on many.
//   build/bench/bench_png [--benchmark_repetitions=5
//                          --benchmark_enable_random_interleaving=true]
// (interleaving spreads the noise of a shared machine over every benchmark,
// which keeps the ratios fair).
//
// Goals, printed at the end of the run:
// - bare cover (white page, band, bars): GuardarPng on one thread takes at
//   most 1.2 × libdeflate_zlib_compress at level 6 over the same filtered
//   bytes (filtering, packing, checksums, joining and chunking cost at most
//   20 % on top);
// - a cover with a photo-like 2000 × 2000 picture at (200, 1320): GuardarPng
//   on 1 thread, 2 threads and every CPU against the floor, the adaptive
//   filter plus one libdeflate_zlib_compress at level 6 on one thread; and
//   against the same work split over the same threads (the bands filtered and
//   compressed, with nothing joined or written).
// - the cost of replacing the cover whole: GuardarPng into a file of a folder
//   made in the working directory (a temporary written, flushed with fsync
//   and renamed over the older file) against the same file written through
//   in place by a symbolic link (cut to zero and overwritten, no flush), and
//   against /dev/null; run it on the disk you mean to measure.
// Peak memory is a whole-process figure, taken outside: in a folder holding
// fuentes/ (Roboto.ttf, Sketch.ttf, Bebas.ttf) and an imagen.png,
//   printf '\n\n\n\n\n' | /usr/bin/time -v [taskset -c 0] build/brenilla
// and read "Maximum resident set size".
#include <libdeflate.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "bench/comun.h"
#include "portada/portada.h"
#include "base/cpu.h"
#include "base/fichero_entero.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_filtro.h"

namespace {

void PintarPortadaDesnuda(Lienzo& p) {
  RellenarRectangulo(p, colorBlanco, 0, 0, pagAncho, pagAlto);
  RellenarRectangulo(p, colorAzul, 0, 200, pagAncho, AltoAreaTitulo);
  RellenarRectangulo(p, colorAzul, 60, 0, pagAncho - 120, 20);
  RellenarRectangulo(p, colorAzul, 60, pagAlto - 20, pagAncho - 120, 20);
}

Lienzo& PaginaDesnuda() {
  static Lienzo l = [] {
    Lienzo p = std::move(*NuevoLienzo(pagAncho, pagAlto));
    PintarPortadaDesnuda(p);
    return p;
  }();
  return l;
}

// A deterministic stand-in for a photograph: a sky-to-ground gradient, value
// noise over several octaves (texture at every scale), a few soft-edged discs
// (objects with edges) and per-pixel grain.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t s) {
  uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ s * 0xcb1ab31fu;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

float Ruido(float x, float y, uint32_t s) {
  const int xi = static_cast<int>(x), yi = static_cast<int>(y);
  const float fx = x - static_cast<float>(xi), fy = y - static_cast<float>(yi);
  auto v = [&](int a, int b) {
    return static_cast<float>(Hash(static_cast<uint32_t>(a), static_cast<uint32_t>(b), s) & 0xFFFF) / 32768.0f - 1.0f;
  };
  const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const float a = v(xi, yi) + sx * (v(xi + 1, yi) - v(xi, yi));
  const float b = v(xi, yi + 1) + sx * (v(xi + 1, yi + 1) - v(xi, yi + 1));
  return a + sy * (b - a);
}

void PintarFoto(Lienzo& p, int x0, int y0, int lado) {
  struct Disco {
    float cx, cy, r, col[3];
  };
  Disco discos[12];
  for (int i = 0; i < 12; ++i) {
    const uint32_t h = Hash(static_cast<uint32_t>(i), 7, 99);
    discos[i] = {static_cast<float>(h % 2000), 700.0f + static_cast<float>((h >> 11) % 1300),
                 60.0f + static_cast<float>((h >> 3) % 260),
                 {static_cast<float>(20 + h % 120), static_cast<float>(20 + (h >> 8) % 120),
                  static_cast<float>(20 + (h >> 16) % 120)}};
  }
  for (int y = 0; y < lado; ++y) {
    const float t = static_cast<float>(y) / static_cast<float>(lado);
    for (int x = 0; x < lado; ++x) {
      float c[3];
      const float cielo[3] = {120, 160, 215}, horizonte[3] = {225, 215, 200}, suelo[3] = {95, 110, 60};
      for (int k = 0; k < 3; ++k)
        c[k] = t < 0.45f ? cielo[k] + (horizonte[k] - cielo[k]) * (t / 0.45f)
                         : horizonte[k] + (suelo[k] - horizonte[k]) * std::sqrt((t - 0.45f) / 0.55f);
      float textura = 0, amp = 40;
      for (int o = 0; o < 7; ++o, amp *= 0.6f) {
        const float escala = static_cast<float>(4 << o) / static_cast<float>(lado);
        textura += amp * Ruido(static_cast<float>(x) * escala, static_cast<float>(y) * escala, static_cast<uint32_t>(o));
      }
      textura *= t < 0.45f ? 0.5f : 1.3f;
      for (const Disco& d : discos) {
        const float dx = static_cast<float>(x) - d.cx, dy = static_cast<float>(y) - d.cy;
        const float q = 1.0f - std::sqrt(dx * dx + dy * dy) / d.r;
        if (q > 0) {
          const float w = q > 0.05f ? 1.0f : q / 0.05f;
          for (int k = 0; k < 3; ++k) c[k] += (d.col[k] - c[k]) * w;
        }
      }
      const uint32_t grano = Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 1234);
      uint8_t* px = p.pixel(x0 + x, y0 + y);
      for (int k = 0; k < 3; ++k) {
        const float v = c[k] + textura + static_cast<float>(static_cast<int>((grano >> (8 * k)) % 7) - 3);
        px[k] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      px[3] = 255;
    }
  }
}

Lienzo& PaginaConFoto() {
  static Lienzo l = [] {
    Lienzo p = std::move(*NuevoLienzo(pagAncho, pagAlto));
    PintarPortadaDesnuda(p);
    PintarFoto(p, 200, AltoAreaTitulo + 400, 2000);
    return p;
  }();
  return l;
}

void Guardar(benchmark::State& s, const Lienzo& l, int hilos) {
  for (auto _ : s) {
    Resultado<void> r = GuardarPng("/dev/null", l, hilos);
    if (!r) s.SkipWithError(r.fallo().texto.c_str());
  }
  s.counters["bytes"] = static_cast<double>(CodificarPng(l, hilos).size());
}

// A folder in the working directory holding an older cover "portada.png"
// and a symbolic link "enlace.png" to it; removed at exit.
const std::string& CarpetaDeEscritura() {
  static const struct Carpeta {
    std::string ruta;
    Carpeta() {
      std::string plantilla = "bench-png-XXXXXX";
      if (!mkdtemp(plantilla.data())) std::abort();
      ruta = std::filesystem::absolute(plantilla).string();
      if (!GuardarPng(ruta + "/portada.png", PaginaDesnuda()) ||
          symlink("portada.png", (ruta + "/enlace.png").c_str()) != 0)
        std::abort();
    }
    ~Carpeta() { std::filesystem::remove_all(ruta); }
  } c;
  return c.ruta;
}

// `nombre` in that folder: "portada.png" is replaced, "enlace.png" written
// through in place.
void GuardarEnCarpeta(benchmark::State& s, const char* nombre, int hilos) {
  const std::string ruta = CarpetaDeEscritura() + "/" + nombre;
  for (auto _ : s) {
    Resultado<void> r = GuardarPng(ruta, PaginaConFoto(), hilos);
    if (!r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

// The photo cover's bytes alone, without the encoding: written to a file
// that is replaced (FicheroEntero: temporary, fsync, rename), or through the
// link in place (cut to zero and overwritten).
void EscribirBytes(benchmark::State& s, const char* nombre) {
  static const std::vector<uint8_t> bytes = CodificarPng(PaginaConFoto());
  const std::string ruta = CarpetaDeEscritura() + "/" + nombre;
  for (auto _ : s) {
    Resultado<FicheroEntero> f = FicheroEntero::Abrir(ruta);
    if (!f || ::write(f->fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || !f->Terminar())
      s.SkipWithError("write failed");
  }
}
void EscribirReemplazando(benchmark::State& s) { EscribirBytes(s, "portada.png"); }
void EscribirEnSuSitio(benchmark::State& s) { EscribirBytes(s, "enlace.png"); }

// One adaptive filter pass over the page into a buffer made beforehand (no
// page faults counted), then one zlib stream from libdeflate.
void Suelo(benchmark::State& s, const Lienzo& l, bool filtrar) {
  std::vector<uint8_t> filtradas = FiltrarPagina(l);
  const size_t n = static_cast<size_t>(l.ancho) * 3;
  MemoriaFiltro memoria(n);
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  std::vector<uint8_t> z(libdeflate_zlib_compress_bound(c, filtradas.size()));
  size_t m = 0;
  for (auto _ : s) {
    if (filtrar) FiltrarFilas(l, 3, 0, l.alto, memoria, filtradas.data());
    m = libdeflate_zlib_compress(c, filtradas.data(), filtradas.size(), z.data(), z.size());
    benchmark::DoNotOptimize(m);
  }
  s.counters["bytes"] = static_cast<double>(m);
  libdeflate_free_compressor(c);
}

// The writer's own cut of the work, with nothing joined or written: each of
// the threads takes bands in turn, filters them and compresses them.
void SueloEnBandas(benchmark::State& s, const Lienzo& l, int hilos) {
  const int bandas = BandasPng(l.alto);
  const size_t n = static_cast<size_t>(l.ancho) * 3;
  for (auto _ : s) {
    std::atomic<int> siguiente{0};
    auto trabajar = [&] {
      MemoriaFiltro memoria(n);
      libdeflate_compressor* c = libdeflate_alloc_compressor(6);
      std::vector<uint8_t> f, z;
      for (int k; (k = siguiente++) < bandas;) {
        const int f0 = FilaInicialBanda(l.alto, k), f1 = FilaInicialBanda(l.alto, k + 1);
        f.resize(static_cast<size_t>(f1 - f0) * (n + 1));
        FiltrarFilas(l, 3, f0, f1, memoria, f.data());
        z.resize(libdeflate_deflate_compress_bound(c, f.size()));
        benchmark::DoNotOptimize(libdeflate_deflate_compress(c, f.data(), f.size(), z.data(), z.size()));
      }
      libdeflate_free_compressor(c);
    };
    std::vector<std::thread> otros;
    for (int i = 1; i < hilos; ++i) otros.emplace_back(trabajar);
    trabajar();
    for (std::thread& t : otros) t.join();
  }
}

// The adaptive filter alone, over the whole page.
void Filtrar(benchmark::State& s, const Lienzo& l) {
  std::vector<uint8_t> f = FiltrarPagina(l);
  MemoriaFiltro memoria(static_cast<size_t>(l.ancho) * 3);
  for (auto _ : s) FiltrarFilas(l, 3, 0, l.alto, memoria, f.data());
}

void GuardarPngPaginaDesnuda(benchmark::State& s, int hilos) { Guardar(s, PaginaDesnuda(), hilos); }
void ComprimirFiltradas(benchmark::State& s) { Suelo(s, PaginaDesnuda(), false); }
void FiltrarPaginaDesnuda(benchmark::State& s) { Filtrar(s, PaginaDesnuda()); }
void GuardarPngPortada(benchmark::State& s, int hilos) { Guardar(s, PaginaConFoto(), hilos); }
void SueloPortada(benchmark::State& s) { Suelo(s, PaginaConFoto(), true); }
void FiltrarPortada(benchmark::State& s) { Filtrar(s, PaginaConFoto()); }
void SueloPortadaEnBandas(benchmark::State& s, int hilos) { SueloEnBandas(s, PaginaConFoto(), hilos); }

void GuardarPngPortadaReemplazada(benchmark::State& s, int hilos) { GuardarEnCarpeta(s, "portada.png", hilos); }
void GuardarPngPortadaEnSuSitio(benchmark::State& s, int hilos) { GuardarEnCarpeta(s, "enlace.png", hilos); }

const int kTodos = CpusDisponibles();

}  // namespace

// The reporter keys times by name, so each thread count is a benchmark of its
// own: NAME/1, NAME/2 and NAME/todos (every CPU the process may run on).
#define POR_HILOS(f)                                                                         \
  BENCHMARK_CAPTURE(f, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();                  \
  BENCHMARK_CAPTURE(f, 2, 2)->Unit(benchmark::kMillisecond)->UseRealTime();                  \
  BENCHMARK_CAPTURE(f, todos, kTodos)->Unit(benchmark::kMillisecond)->UseRealTime()

BENCHMARK_CAPTURE(GuardarPngPaginaDesnuda, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GuardarPngPaginaDesnuda, todos, kTodos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ComprimirFiltradas)->Unit(benchmark::kMillisecond);
BENCHMARK(FiltrarPaginaDesnuda)->Unit(benchmark::kMillisecond);
POR_HILOS(GuardarPngPortada);
BENCHMARK(SueloPortada)->Unit(benchmark::kMillisecond);
BENCHMARK(FiltrarPortada)->Unit(benchmark::kMillisecond);
POR_HILOS(SueloPortadaEnBandas);
BENCHMARK(EscribirReemplazando)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EscribirEnSuSitio)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GuardarPngPortadaReemplazada, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GuardarPngPortadaReemplazada, todos, kTodos)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GuardarPngPortadaEnSuSitio, 1, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(GuardarPngPortadaEnSuSitio, todos, kTodos)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  const Tiempos& t = Correr(argc, argv);
  t.Razon("GuardarPng 1 thread / libdeflate_zlib_compress (bare)", "GuardarPngPaginaDesnuda/1", "ComprimirFiltradas",
          1.2);
  t.Razon("GuardarPng 1 thread / floor (photo cover)", "GuardarPngPortada/1", "SueloPortada", 1.15);
  t.Razon("GuardarPng 1 thread / bands on 1 thread (photo cover)", "GuardarPngPortada/1", "SueloPortadaEnBandas/1",
          1.1);
  t.Razon("GuardarPng 2 threads / bands on 2 threads (photo cover)", "GuardarPngPortada/2", "SueloPortadaEnBandas/2",
          1.15);
  t.Razon("GuardarPng all threads / bands on all threads (photo cover)", "GuardarPngPortada/todos",
          "SueloPortadaEnBandas/todos", 1.15);
  std::printf("photo cover, GuardarPng on 1 / 2 / %d threads: %.1f / %.1f / %.1f ms = %.2f / %.2f / %.2f x the floor (%.1f ms)\n",
              kTodos, t["GuardarPngPortada/1"], t["GuardarPngPortada/2"], t["GuardarPngPortada/todos"],
              t["GuardarPngPortada/1"] / t["SueloPortada"], t["GuardarPngPortada/2"] / t["SueloPortada"],
              t["GuardarPngPortada/todos"] / t["SueloPortada"], t["SueloPortada"]);
  if (t["EscribirReemplazando"] > 0 && t["EscribirEnSuSitio"] > 0)
    std::printf("photo cover's bytes alone: replaced (temporary, fsync, rename) %.2f ms, in place %.2f ms\n",
                t["EscribirReemplazando"], t["EscribirEnSuSitio"]);
  for (const char* h : {"1", "todos"}) {
    const std::string sufijo = std::string("/") + h;
    const double reemplazo = t["GuardarPngPortadaReemplazada" + sufijo], sitio = t["GuardarPngPortadaEnSuSitio" + sufijo],
                 nulo = t["GuardarPngPortada" + sufijo];
    if (reemplazo > 0 && sitio > 0 && nulo > 0)
      std::printf("photo cover to a file, %s threads: replaced (fsync, rename) %.1f ms, in place %.1f ms, /dev/null %.1f ms:"
                  " fsync and rename cost %.1f ms (%.0f %%)\n",
                  h, reemplazo, sitio, nulo, reemplazo - sitio, 100 * (reemplazo - sitio) / sitio);
  }
  return 0;
}
