#include "lote/hoja.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>

#include "base/cpu.h"
#include "base/fichero.h"
#include "base/hilo.h"
#include "lienzo/cifras.h"
#include "lienzo/imagen.h"
#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_lector.h"
#include "portada/portada.h"

namespace {

constexpr int kAnchoMini = pagAncho / kReduccionHoja, kAltoMini = pagAlto / kReduccionHoja;
constexpr int kMargen = 20, kMarco = 4, kEscalaCifra = 4, kAltoRotulo = 6 * kEscalaCifra + 8;
constexpr int kPasoX = kAnchoMini + 2 * kMarco + kMargen;
constexpr int kPasoY = kAltoMini + 2 * kMarco + kAltoRotulo + kMargen;

constexpr Color kFondo{235, 235, 235, 255}, kVacio{190, 190, 190, 255}, kRojo{220, 0, 0, 255},
    kTinta{0, 0, 0, 255};

// Rows of a cover shrunk into the sheet at (x0, y0): each thumbnail pixel
// the mean of a 16 × 16 block of the cover's 8-bit RGB (grey spread to the
// three, 16-bit samples cut to their high byte, opacity dropped). Only the
// whole blocks count; an interlaced cover leaves the tile as it was.
class Miniatura final : public DestinoFilas {
 public:
  Miniatura(Lienzo& hoja, int x0, int y0) : hoja_(hoja), x0_(x0), y0_(y0) {}

  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override {
    w_ = std::min(ancho / kReduccionHoja, kAnchoMini);
    h_ = std::min(alto / kReduccionHoja, kAltoMini);
    tipo_ = tipo;
    *ventana = {0, w_ * kReduccionHoja, 0, h_ * kReduccionHoja};
    suma_.fill(0);
    return true;
  }

  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override {
    if (i != 0 || paso != 1) entrelazada_ = true;
    if (entrelazada_ || j >= h_ * kReduccionHoja) return;
    const int canales = CanalesDe(tipo_), bytes = BytesPorMuestra(tipo_);
    const bool gris = canales < 3;
    const size_t pixel = static_cast<size_t>(canales * bytes);
    const int hasta = std::min(n, w_ * kReduccionHoja);
    for (int x = 0; x < hasta; ++x) {
      const uint8_t* p = muestras + static_cast<size_t>(x) * pixel;
      uint32_t* s = &suma_[static_cast<size_t>(x / kReduccionHoja) * 3];
      for (int k = 0; k < 3; ++k) s[k] += Muestra8(p, gris ? 0 : k, bytes);
    }
    if ((j + 1) % kReduccionHoja) return;
    uint8_t* destino = hoja_.pixel(x0_, y0_ + j / kReduccionHoja);
    for (size_t x = 0; x < static_cast<size_t>(w_); ++x) {
      for (size_t k = 0; k < 3; ++k) destino[x * 4 + k] = static_cast<uint8_t>((suma_[x * 3 + k] + 128) / 256);
      destino[x * 4 + 3] = 255;
    }
    suma_.fill(0);
  }

 private:
  // Channel k of the pixel at p, on 8 bits.
  static uint32_t Muestra8(const uint8_t* p, int k, int bytes) {
    if (bytes == 1) return p[k];
    uint16_t v;
    std::memcpy(&v, p + 2 * k, 2);
    return v >> 8;
  }

  Lienzo& hoja_;
  int x0_, y0_, w_ = 0, h_ = 0;
  Muestra tipo_ = Muestra::rgb8;
  bool entrelazada_ = false;
  std::array<uint32_t, static_cast<size_t>(kAnchoMini) * 3> suma_{};
};

// Paints the cover at `ruta` shrunk into `hoja` at (x0, y0). A cover that
// cannot be read leaves the tile grey, or the part of it read so far.
void PintarMiniatura(const std::string& ruta, Lienzo& hoja, int x0, int y0) {
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) return;
  FlujoBytes flujo(f.fd, nullptr, 0);
  Miniatura m(hoja, x0, y0);
  (void)LeerPng(flujo, LimitesImagen{}, m);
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

std::optional<Fallo> HojaSobrePortada(const std::string& ruta, size_t n, const std::string& salida,
                                      const std::map<std::string, int>& portadas) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path carpeta = fs::weakly_canonical(fs::absolute(salida, ec), ec);
  for (const std::string& r : RutasHojas(ruta, n)) {
    const fs::path donde = fs::weakly_canonical(fs::absolute(r, ec), ec);
    const auto it = portadas.find(donde.filename().string());
    if (it != portadas.end() && donde.parent_path() == carpeta)
      return Fallo{"--hoja: " + r + " es el nombre de la portada de la fila " + std::to_string(it->second)};
  }
  return std::nullopt;
}

Resultado<std::vector<std::string>> HacerHojas(const std::vector<RegistroFila>& registros,
                                               const std::string& carpeta, const std::string& ruta, int hilos) {
  // No more threads than CPUs to run them.
  hilos = std::clamp(hilos, 1, CpusDisponibles());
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
      DibujarCifras(*hoja, std::to_string(registros[i].fila), x + kMarco + kAnchoMini / 2, y + 2 * kMarco + kAltoMini + 6,
                    kEscalaCifra, kTinta);
      if (registros[i].estado == kHecha || registros[i].estado == kSaltada)
        covers.push_back({i, {x + kMarco, y + kMarco}});
    }
    std::atomic<size_t> siguiente{0};
    TrabajarEnHilos(std::clamp(static_cast<int>(covers.size()), 1, hilos), [&] {
      for (size_t j; (j = siguiente++) < covers.size();) {
        const auto& [i, xy] = covers[j];
        PintarMiniatura(carpeta + "/" + registros[i].fichero, *hoja, xy.first, xy.second);
      }
    });
    if (Resultado<void> r = GuardarPng(rutas[h], *hoja, hilos); !r) return r.fallo();
  }
  return rutas;
}
