// Fonts and single lines against the PNG writer, on the same page in the same run.
//   build/bench/bench_texto [--benchmark_min_time=1]
// Goal: the four text steps of a cover (title, subtitle, publisher, author)
// together take at most 10 % of GuardarPng. The title and subtitle steps are
// stood in for here by what they do with this code: load Roboto at 135 and
// at 72 and draw their lines (two and two) with DibujarTextoAnclado.
//
// Runs in a temporary working directory whose fuentes/ holds Debian's fonts
// as the example lays them out.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/comun.h"
#include "portada/portada.h"
#include "lienzo/png_escritor.h"
#include "tipografia/texto.h"

namespace {

// This file's composition: its page and its theme colour.
Composicion portada;
Lienzo& brenilla = portada.pagina;
Color& colorTema = portada.tema;

}  // namespace

namespace {

namespace fs = std::filesystem;

const char* const kEditorial = "Ediciones del Faro Azul";
const char* const kAutor = "Marta Ortega Ruiz";
const char* const kTitulo[] = {"El último invierno de los", "relojeros del norte"};
const char* const kResumen[] = {"Una novela sobre el tiempo, la memoria y las", "máquinas que nunca olvidan"};

// The working directory and the page, made once.
struct Escena {
  std::string carpeta;
  Escena() {
    char plantilla[] = "/tmp/brenilla-bench-XXXXXX";
    carpeta = mkdtemp(plantilla);
    CopiarFuentes(carpeta);
    if (chdir(carpeta.c_str()) != 0) std::abort();
    brenilla = std::move(*NuevoLienzo(pagAncho, pagAlto));
    colorTema = colorAzul;
    RellenarRectangulo(brenilla, colorBlanco, 0, 0, pagAncho, pagAlto);
    RellenarRectangulo(brenilla, colorTema, 0, 200, pagAncho, AltoAreaTitulo);
  }
  ~Escena() { fs::remove_all(carpeta); }
};

Escena& LaEscena() {
  static Escena e;
  return e;
}

void Cargar(benchmark::State& s, const char* ruta, double tamano) {
  LaEscena();
  for (auto _ : s) {
    if (Resultado<void> r = CargarFuente(brenilla, ruta, tamano); !r) s.SkipWithError(r.fallo().texto.c_str());
  }
}
void CargarRoboto(benchmark::State& s) { Cargar(s, "./fuentes/Roboto.ttf", 135); }
void CargarSketch(benchmark::State& s) { Cargar(s, "./fuentes/Sketch.ttf", 100); }
void CargarBebas(benchmark::State& s) { Cargar(s, "./fuentes/Bebas.ttf", 72); }

void MedirEditorial(benchmark::State& s) {
  LaEscena();
  if (!CargarFuente(brenilla, "./fuentes/Sketch.ttf", 100)) s.SkipWithError("font");
  // The first measure loads each glyph; later ones find them measured.
  for (auto _ : s) benchmark::DoNotOptimize(MedirTexto(brenilla, kEditorial));
}

void Editorial(benchmark::State& s) {
  LaEscena();
  for (auto _ : s) {
    if (Resultado<void> r = PonerTextoEditorial(portada, kEditorial, 100); !r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

void Autor(benchmark::State& s) {
  LaEscena();
  for (auto _ : s) {
    if (Resultado<void> r = PonerTextoAutor(portada, kAutor, 72); !r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

void CuatroPasos(benchmark::State& s) {
  LaEscena();
  for (auto _ : s) {
    bool bien = CargarFuente(brenilla, "./fuentes/Roboto.ttf", 135).ok();
    brenilla.color = colorTextoTitulo;
    for (int i = 0; i < 2; ++i) DibujarTextoAnclado(brenilla, kTitulo[i], 1240, 500 + i * 150, 0.5, 0);
    bien = bien && CargarFuente(brenilla, "./fuentes/Roboto.ttf", 72).ok();
    brenilla.color = colorTextoResumen;
    for (int i = 0; i < 2; ++i) DibujarTextoAnclado(brenilla, kResumen[i], 1240, 1200 + i * 81, 0.5, 0);
    bien = bien && PonerTextoEditorial(portada, kEditorial, 100).ok() && PonerTextoAutor(portada, kAutor, 72).ok();
    if (!bien) s.SkipWithError("font");
  }
}

// A title of 1 MB of words (nearly 30 000 lines, most of them off the page)
// and a publisher of 1 MB: the wrap's carried measure, the character map and
// the glyphs that fall off the page.
std::string TextoLargo() {
  const std::string palabras = "Había una vez un libro cuyo título no acababa nunca ";
  std::string t;
  while (t.size() < (size_t{1} << 20)) t += palabras;
  return t;
}

void TituloDe1MB(benchmark::State& s) {
  LaEscena();
  const std::string titulo = TextoLargo();
  for (auto _ : s) {
    if (Resultado<void> r = PonerTextoTitulo(portada, titulo, 150, 135); !r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

void EditorialDe1MB(benchmark::State& s) {
  LaEscena();
  const std::string editorial = TextoLargo();
  for (auto _ : s) {
    if (Resultado<void> r = PonerTextoEditorial(portada, editorial, 100); !r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

void GuardarPngPagina(benchmark::State& s) {
  LaEscena();
  for (auto _ : s) {
    if (Resultado<void> r = GuardarPng("/dev/null", brenilla); !r) s.SkipWithError(r.fallo().texto.c_str());
  }
}

}  // namespace

BENCHMARK(CargarRoboto)->Unit(benchmark::kMicrosecond);
BENCHMARK(CargarSketch)->Unit(benchmark::kMicrosecond);
BENCHMARK(CargarBebas)->Unit(benchmark::kMicrosecond);
BENCHMARK(MedirEditorial)->Unit(benchmark::kMicrosecond);
BENCHMARK(Editorial)->Unit(benchmark::kMicrosecond);
BENCHMARK(Autor)->Unit(benchmark::kMicrosecond);
BENCHMARK(CuatroPasos)->Unit(benchmark::kMillisecond);
BENCHMARK(TituloDe1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(EditorialDe1MB)->Unit(benchmark::kMillisecond);
BENCHMARK(GuardarPngPagina)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const Tiempos& t = Correr(argc, argv);
  t.Razon("four text steps / GuardarPng (same page)", "CuatroPasos", "GuardarPngPagina", 0.10);
  return 0;
}
