#include "lote/hoja.h"

#include <png.h>

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <thread>

#include "portada/portada.h"
#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"

namespace {

constexpr int kAnchoMini = pagAncho / kReduccionHoja, kAltoMini = pagAlto / kReduccionHoja;
constexpr int kMargen = 20, kMarco = 4, kEscalaCifra = 4, kAltoRotulo = 6 * kEscalaCifra + 8;
constexpr int kPasoX = kAnchoMini + 2 * kMarco + kMargen;
constexpr int kPasoY = kAltoMini + 2 * kMarco + kAltoRotulo + kMargen;

constexpr Color kFondo{235, 235, 235, 255}, kVacio{190, 190, 190, 255}, kRojo{220, 0, 0, 255},
    kTinta{0, 0, 0, 255};

// The ten digits, 3 × 5 cells, one row of three bits a line from the top.
constexpr uint8_t kCifras[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

void Rotulo(Lienzo& hoja, int numero, int centroX, int y) {
  const std::string s = std::to_string(numero);
  const int ancho = static_cast<int>(s.size()) * 4 * kEscalaCifra - kEscalaCifra;
  int x = centroX - ancho / 2;
  for (char c : s) {
    const uint8_t* cifra = kCifras[c - '0'];
    for (int f = 0; f < 5; ++f)
      for (int b = 0; b < 3; ++b)
        if (cifra[f] & (4 >> b))
          RellenarRectangulo(hoja, kTinta, x + b * kEscalaCifra, y + f * kEscalaCifra, kEscalaCifra, kEscalaCifra);
    x += 4 * kEscalaCifra;
  }
}

struct CierrePng {
  png_structp png = nullptr;
  png_infop info = nullptr;
  FILE* f = nullptr;
  ~CierrePng() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (f) std::fclose(f);
  }
};

// Reads the cover at `ruta` row by row and paints it shrunk into `hoja` at
// (x0, y0), each thumbnail pixel the mean of a 16 × 16 block. A cover that
// cannot be read leaves the tile grey.
void Miniatura(const std::string& ruta, Lienzo& hoja, int x0, int y0) {
  CierrePng c;
  c.f = std::fopen(ruta.c_str(), "rbe");
  if (!c.f) return;
  c.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!c.png) return;
  c.info = png_create_info_struct(c.png);
  if (!c.info) return;
  std::vector<uint8_t> fila;
  std::vector<uint32_t> suma;
  if (setjmp(png_jmpbuf(c.png))) return;
  png_init_io(c.png, c.f);
  png_read_info(c.png, c.info);
  if (png_get_interlace_type(c.png, c.info) != PNG_INTERLACE_NONE) return;
  png_set_expand(c.png);
  png_set_strip_16(c.png);
  png_set_gray_to_rgb(c.png);
  png_set_strip_alpha(c.png);
  png_read_update_info(c.png, c.info);
  const int ancho = static_cast<int>(png_get_image_width(c.png, c.info));
  const int alto = static_cast<int>(png_get_image_height(c.png, c.info));
  const int w = std::min(ancho / kReduccionHoja, kAnchoMini), h = std::min(alto / kReduccionHoja, kAltoMini);
  fila.resize(static_cast<size_t>(ancho) * 3);
  suma.assign(static_cast<size_t>(w) * 3, 0);
  for (int y = 0; y < h * kReduccionHoja; ++y) {
    png_read_row(c.png, fila.data(), nullptr);
    for (size_t x = 0; x < static_cast<size_t>(w) * kReduccionHoja; ++x)
      for (size_t k = 0; k < 3; ++k) suma[x / kReduccionHoja * 3 + k] += fila[x * 3 + k];
    if ((y + 1) % kReduccionHoja) continue;
    uint8_t* destino = hoja.pixel(x0, y0 + y / kReduccionHoja);
    for (size_t x = 0; x < static_cast<size_t>(w); ++x) {
      for (size_t k = 0; k < 3; ++k) destino[x * 4 + k] = static_cast<uint8_t>((suma[x * 3 + k] + 128) / 256);
      destino[x * 4 + 3] = 255;
    }
    std::fill(suma.begin(), suma.end(), 0);
  }
}

}  // namespace

std::vector<std::string> RutasHojas(const std::string& ruta, size_t n) {
  const size_t porHoja = kColumnasHoja * kFilasHoja;
  const size_t hojas = std::max<size_t>(1, (n + porHoja - 1) / porHoja);
  if (hojas == 1) return {ruta};
  const size_t barra = ruta.find_last_of('/');
  size_t punto = ruta.find_last_of('.');
  if (punto == std::string::npos || (barra != std::string::npos && punto < barra)) punto = ruta.size();
  std::vector<std::string> rutas;
  for (size_t i = 1; i <= hojas; ++i)
    rutas.push_back(ruta.substr(0, punto) + "-" + std::to_string(i) + ruta.substr(punto));
  return rutas;
}

Resultado<std::vector<std::string>> HacerHojas(const std::vector<RegistroFila>& registros,
                                               const std::string& carpeta, const std::string& ruta, int hilos) {
  const std::vector<std::string> rutas = RutasHojas(ruta, registros.size());
  const size_t porHoja = kColumnasHoja * kFilasHoja;
  for (size_t h = 0; h < rutas.size(); ++h) {
    const size_t desde = h * porHoja, hasta = std::min(registros.size(), desde + porHoja);
    const int enHoja = static_cast<int>(hasta - desde);
    const int columnas = std::max(1, std::min(kColumnasHoja, enHoja));
    const int filas = std::max(1, (enHoja + kColumnasHoja - 1) / kColumnasHoja);
    Resultado<Lienzo> hoja = NuevoLienzo(kMargen + columnas * kPasoX, kMargen + filas * kPasoY);
    if (!hoja) return hoja.fallo();
    RellenarRectangulo(*hoja, kFondo, 0, 0, hoja->ancho, hoja->alto);

    // Frames, grey tiles and numbers first; the thumbnails, read by several
    // threads, each land in a rectangle of their own.
    std::vector<std::pair<size_t, std::pair<int, int>>> covers;
    for (size_t i = desde; i < hasta; ++i) {
      const int k = static_cast<int>(i - desde);
      const int x = kMargen + (k % kColumnasHoja) * kPasoX, y = kMargen + (k / kColumnasHoja) * kPasoY;
      if (ConAvisos(registros[i]))
        RellenarRectangulo(*hoja, kRojo, x, y, kAnchoMini + 2 * kMarco, kAltoMini + 2 * kMarco);
      RellenarRectangulo(*hoja, kVacio, x + kMarco, y + kMarco, kAnchoMini, kAltoMini);
      Rotulo(*hoja, registros[i].fila, x + kMarco + kAnchoMini / 2, y + 2 * kMarco + kAltoMini + 6);
      if (registros[i].estado == kHecha || registros[i].estado == kSaltada)
        covers.push_back({i, {x + kMarco, y + kMarco}});
    }
    std::atomic<size_t> siguiente{0};
    auto trabajar = [&] {
      for (size_t j; (j = siguiente++) < covers.size();) {
        const auto& [i, xy] = covers[j];
        Miniatura(carpeta + "/" + registros[i].fichero, *hoja, xy.first, xy.second);
      }
    };
    std::vector<std::thread> equipo;
    for (int t = 1; t < std::max(1, hilos); ++t) equipo.emplace_back(trabajar);
    trabajar();
    for (std::thread& t : equipo) t.join();
    if (Resultado<void> r = GuardarPng(rutas[h], *hoja, hilos); !r) return r.fallo();
  }
  return rutas;
}
