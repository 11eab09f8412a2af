// The cover picture: drawing against memcpy, and the whole picture step for a
// JPEG against libjpeg-turbo's own decoding of the same file.
//   build/bench/bench_imagen [--benchmark_repetitions=N ...]
// Goals:
// - drawing an opaque 2280 × 2188 picture (the whole room below the band)
//   takes at most 2 × a memcpy of the same bytes;
// - the picture step for a 2000 × 2000 JPEG (quality 90, 4:2:0) — open,
//   read, decode, draw, free — takes at most 1.15 × libjpeg-turbo decoding
//   that file from memory into a buffer;
// - the picture step for an 8000 × 6000 camera photo (JPEG, quality 90,
//   4:2:0) takes at most 1.15 × libjpeg-turbo reading the same file the way
//   a cropping decoder does: the columns the page shows (jpeg_crop_scanline),
//   the rows it shows, the rows below skipped (jpeg_skip_scanlines) yet every
//   scan read to its end, as a picture that fails in its hidden part must.
//   Also shown, not a goal: the same with the rows below skipped to the end
//   of the picture, which leaves their entropy-coded data unread (what a
//   cropping command-line decoder does), and a progressive 48 MP photo.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "apoyo/azar.h"
#include "apoyo/fabrica_imagen.h"
#include "bench/comun.h"
#include "bench/foto.h"
#include "portada/portada.h"
#include "lienzo/imagen.h"

namespace {

// This file's composition and its page.
Composicion portada;
Lienzo& brenilla = portada.pagina;

}  // namespace

namespace {

constexpr int kAncho = 2280, kAlto = 2188;  // the room for the picture on the page

Lienzo& PaginaBlanca() {
  static Lienzo l = [] {
    Lienzo p = std::move(*NuevoLienzo(pagAncho, pagAlto));
    RellenarRectangulo(p, colorBlanco, 0, 0, pagAncho, pagAlto);
    return p;
  }();
  return l;
}

// An opaque picture of random samples.
Imagen Opaca(Muestra tipo) {
  Imagen img = std::move(*NuevaImagen(kAncho, kAlto, tipo));
  uint32_t s = 1;
  for (int y = 0; y < kAlto; ++y) {
    uint8_t* f = img.fila(y);
    for (size_t i = 0; i < img.paso; ++i) f[i] = static_cast<uint8_t>(Azar(s));
    if (tipo == Muestra::rgba8)
      for (size_t i = 3; i < img.paso; i += 4) f[i] = 255;
  }
  return img;
}

void Dibujar(benchmark::State& s, Muestra tipo) {
  Lienzo& l = PaginaBlanca();
  const Imagen img = Opaca(tipo);
  for (auto _ : s) {
    DibujarImagenAnclada(l, img, 200, 1320, 0, 0);
    benchmark::ClobberMemory();
  }
}
void DibujarOpacaRgba(benchmark::State& s) { Dibujar(s, Muestra::rgba8); }
void DibujarOpacaRgb(benchmark::State& s) { Dibujar(s, Muestra::rgb8); }

// The floor: the page bytes the picture covers, copied in one go.
void MemcpyMismosBytes(benchmark::State& s) {
  const size_t n = size_t{kAncho} * kAlto * 4;
  std::vector<uint8_t> origen(n, 7), destino(n, 9);
  for (auto _ : s) {
    std::memcpy(destino.data(), origen.data(), n);
    benchmark::ClobberMemory();
  }
}

// A photograph-like 2000 × 2000 picture as a quality-90 4:2:0 JPEG file:
// smooth shapes and some grain.
const std::string& FicheroJpeg() {
  static const std::string ruta = [] {
    JpegPrueba j;
    j.ancho = j.alto = 2000;
    j.calidad = 90;
    j.hLuma = j.vLuma = 2;
    j.muestras.resize(size_t{2000} * 2000 * 3);
    uint32_t s = 3;
    for (int y = 0; y < 2000; ++y)
      for (int x = 0; x < 2000; ++x) {
        uint8_t* p = &j.muestras[(size_t{2000} * y + x) * 3];
        const int grano = static_cast<int>(Azar(s) % 16);
        p[0] = static_cast<uint8_t>((x / 8 + ((x * y) >> 12) + grano) & 255);
        p[1] = static_cast<uint8_t>((y / 8 + ((x ^ y) >> 3) + grano) & 255);
        p[2] = static_cast<uint8_t>(((x + y) / 16 + grano) & 255);
      }
    const std::vector<uint8_t> bytes = HacerJpegPrueba(j);
    char plantilla[] = "/tmp/bench-imagen-XXXXXX";
    const int fd = mkstemp(plantilla);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
    close(fd);
    std::printf("JPEG 2000 × 2000, quality 90, 4:2:0: %zu bytes\n", bytes.size());
    return std::string(plantilla);
  }();
  return ruta;
}

void PasoImagenJpeg(benchmark::State& s) {
  brenilla = std::move(PaginaBlanca());
  const std::string& ruta = FicheroJpeg();
  for (auto _ : s) {
    Resultado<void> r = LeerIncluirImagen(portada, ruta, 200, 1320);
    if (!r) s.SkipWithError(r.fallo().texto.c_str());
    benchmark::ClobberMemory();
  }
  PaginaBlanca() = std::move(brenilla);
}

// libjpeg-turbo on its own: the file from memory into a buffer of RGB rows
// allocated once, with its default settings or with chroma replication.
void Libjpeg(benchmark::State& s, bool replicar) {
  std::FILE* f = std::fopen(FicheroJpeg().c_str(), "rb");
  std::vector<uint8_t> bytes(4 << 20);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  std::vector<uint8_t> pixeles(size_t{2000} * 2000 * 3);
  for (auto _ : s) {
    DecodificarJpegSuelo(bytes, pixeles, replicar);
    benchmark::ClobberMemory();
  }
}
void LibjpegPorDefecto(benchmark::State& s) { Libjpeg(s, false); }
void LibjpegCromaRepetida(benchmark::State& s) { Libjpeg(s, true); }

// Camera photos, written once into temporary files.
struct Camara {
  std::string baseline, progresiva;
  Camara() {
    for (auto [ruta, formato] : {std::pair{&baseline, FormatoFoto::jpeg}, std::pair{&progresiva, FormatoFoto::jpegProgresivo}}) {
      char plantilla[] = "/tmp/bench-camara-XXXXXX";
      const int fd = mkstemp(plantilla);
      if (fd < 0) std::abort();
      close(fd);
      if (!EscribirFoto(plantilla, formato, 8000, 6000, 8000, 6000)) std::abort();
      *ruta = plantilla;
    }
  }
  ~Camara() {
    std::remove(baseline.c_str());
    std::remove(progresiva.c_str());
  }
};
const Camara& Fotos() {
  static const Camara c;
  return c;
}

void Paso(benchmark::State& s, const std::string& ruta) {
  brenilla = std::move(PaginaBlanca());
  for (auto _ : s) {
    Resultado<void> r = LeerIncluirImagen(portada, ruta, 200, 1320);
    if (!r) s.SkipWithError(r.fallo().texto.c_str());
    benchmark::ClobberMemory();
  }
  PaginaBlanca() = std::move(brenilla);
}
void PasoImagen48mp(benchmark::State& s) { Paso(s, Fotos().baseline); }
void PasoImagen48mpProgresiva(benchmark::State& s) { Paso(s, Fotos().progresiva); }

// libjpeg-turbo reading the file the way a cropping decoder does, with the
// picture step's settings (RGB out, chroma repeated): the 2280 columns and
// 2188 rows of the room, up to 16 rows a call; then the rows below skipped, up to
// the last one (`hastaElFin` false: every scan is read to its end) or to the
// end (the rest of the entropy-coded data is never read).
void LibjpegRecorte(benchmark::State& s, const std::string& ruta, bool hastaElFin) {
  std::vector<uint8_t> filas(size_t{16} * 8000 * 3);
  for (auto _ : s) {
    std::FILE* f = std::fopen(ruta.c_str(), "rb");
    jpeg_decompress_struct d;
    jpeg_error_mgr e;
    d.err = jpeg_std_error(&e);
    jpeg_create_decompress(&d);
    jpeg_stdio_src(&d, f);
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_RGB;
    d.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&d);
    JDIMENSION x = 0, ancho = kAncho;
    jpeg_crop_scanline(&d, &x, &ancho);
    JSAMPROW p[16];
    for (int i = 0; i < 16; ++i) p[i] = filas.data() + size_t{8000} * 3 * static_cast<size_t>(i);
    while (d.output_scanline < static_cast<JDIMENSION>(kAlto))
      jpeg_read_scanlines(&d, p, std::min<JDIMENSION>(16, static_cast<JDIMENSION>(kAlto) - d.output_scanline));
    const JDIMENSION quedan = d.output_height - d.output_scanline;
    jpeg_skip_scanlines(&d, hastaElFin ? quedan : quedan - 1);
    while (d.output_scanline < d.output_height) jpeg_read_scanlines(&d, p, 1);
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    std::fclose(f);
    benchmark::ClobberMemory();
  }
}
void LibjpegRecorte48mp(benchmark::State& s) { LibjpegRecorte(s, Fotos().baseline, false); }
void LibjpegRecorteSinLeerElResto48mp(benchmark::State& s) { LibjpegRecorte(s, Fotos().baseline, true); }
void LibjpegRecorte48mpProgresiva(benchmark::State& s) { LibjpegRecorte(s, Fotos().progresiva, false); }

}  // namespace

BENCHMARK(DibujarOpacaRgba)->Unit(benchmark::kMillisecond);
BENCHMARK(DibujarOpacaRgb)->Unit(benchmark::kMillisecond);
BENCHMARK(MemcpyMismosBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(PasoImagenJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegPorDefecto)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegCromaRepetida)->Unit(benchmark::kMillisecond);
BENCHMARK(PasoImagen48mp)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegRecorte48mp)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegRecorteSinLeerElResto48mp)->Unit(benchmark::kMillisecond);
BENCHMARK(PasoImagen48mpProgresiva)->Unit(benchmark::kMillisecond);
BENCHMARK(LibjpegRecorte48mpProgresiva)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The machine is shared: repetitions in random order, compared by their
  // medians, so that a busy moment does not fall on one side of a ratio.
  // Flags given on the command line come after these and win.
  std::vector<char*> args = {argv[0]};
  char repeticiones[] = "--benchmark_repetitions=12";
  char mezcla[] = "--benchmark_enable_random_interleaving=true";
  char resumen[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.end(), {repeticiones, mezcla, resumen});
  args.insert(args.end(), argv + 1, argv + argc);
  int n = static_cast<int>(args.size());
  const Tiempos& t = Correr(n, args.data());
  t.Razon("draw opaque RGBA 2280x2188 / memcpy of its bytes", "DibujarOpacaRgba", "MemcpyMismosBytes", 2.0);
  t.Razon("draw opaque RGB 2280x2188 / memcpy of the page bytes", "DibujarOpacaRgb", "MemcpyMismosBytes", 2.0);
  t.Razon("picture step, JPEG 2000x2000 / libjpeg default decode", "PasoImagenJpeg", "LibjpegPorDefecto", 1.15);
  t.Razon("picture step, JPEG 2000x2000 / libjpeg decode, no fancy", "PasoImagenJpeg", "LibjpegCromaRepetida", 1.15);
  t.Razon("picture step, JPEG 8000x6000 / libjpeg cropped, every scan", "PasoImagen48mp", "LibjpegRecorte48mp", 1.15);
  t.Razon("  (the same / libjpeg cropped, rest unread: not a goal)", "PasoImagen48mp", "LibjpegRecorteSinLeerElResto48mp", 1.15);
  t.Razon("picture step, progressive 8000x6000 / libjpeg cropped", "PasoImagen48mpProgresiva", "LibjpegRecorte48mpProgresiva", 1.15);
  if (!std::getenv("BRENILLA_GUARDAR_JPEG")) std::remove(FicheroJpeg().c_str());
  return 0;
}
