#include "lote/hoja.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <nettle/sha2.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/cpu.h"
#include "base/fichero.h"
#include "base/hilo.h"
#include "lienzo/cifras.h"
#include "lienzo/imagen.h"
#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"
#include "lienzo/png_lector.h"
#include "lote/ficheros.h"
#include "portada/contrato.h"
#include "portada/miniatura.h"
#include "portada/portada.h"
#include "revisar/clases.h"

namespace {

constexpr int kAnchoMini = pagAncho / kReduccionHoja, kAltoMini = pagAlto / kReduccionHoja;
static_assert(kReduccionHoja == kReduccionMiniatura && kAnchoMini == kAnchoMiniatura && kAltoMini == kAltoMiniatura);
constexpr int kMargen = 20, kMarco = 4, kEscalaFila = 3, kEscalaNombre = 2;
// Under each tile its row (5 × 3 pixels tall) and its cover's name (5 × 2).
constexpr int kAltoRotulo = 6 + 5 * kEscalaFila + 5 + 5 * kEscalaNombre + 6;
constexpr int kPasoX = kAnchoMini + 2 * kMarco + kMargen;
constexpr int kPasoY = kAltoMini + 2 * kMarco + kAltoRotulo + kMargen;
// Above the tiles: the title (5 × 4 pixels tall) and the legend (5 × 3).
constexpr int kEscalaTitulo = 4, kEscalaLeyenda = 3;
constexpr int kAltoCabecera = kMargen + 5 * kEscalaTitulo + 14 + 5 * kEscalaLeyenda + 6;
constexpr int kAnchoHoja = kMargen + kColumnasHoja * kPasoX;

constexpr Color kFondo{235, 235, 235, 255}, kVacio{190, 190, 190, 255}, kRojo{220, 0, 0, 255},
    kAmbar{240, 150, 0, 255}, kRosa{250, 215, 215, 255}, kTinta{0, 0, 0, 255};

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

// Paints the thumbnail at `miniatura` into `hoja` at (x0, y0) when it is
// the one of the cover at `ruta` (a file of its own, no link). Gives
// whether it did.
bool PintarGuardada(const std::string& miniatura, const std::string& ruta, Lienzo& hoja, int x0, int y0) {
  struct stat portada, st;
  if (::stat(ruta.c_str(), &portada) != 0) return false;
  Descriptor f{::open(miniatura.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 20)) return false;
  std::string texto(static_cast<size_t>(st.st_size), '\0');
  bool fin = false;
  if (LeerHasta(f.fd, reinterpret_cast<uint8_t*>(texto.data()), texto.size(), &fin) != texto.size()) return false;
  const std::optional<std::string_view> rgb = LeerMiniatura(texto, portada);
  if (!rgb) return false;
  for (int y = 0; y < kAltoMini; ++y) {
    const uint8_t* desde = reinterpret_cast<const uint8_t*>(rgb->data()) + static_cast<size_t>(y) * kAnchoMini * 3;
    uint8_t* destino = hoja.pixel(x0, y0 + y);
    for (size_t x = 0; x < static_cast<size_t>(kAnchoMini); ++x) {
      for (size_t k = 0; k < 3; ++k) destino[x * 4 + k] = desde[x * 3 + k];
      destino[x * 4 + 3] = 255;
    }
  }
  return true;
}

// Paints the cover at `ruta` shrunk into `hoja` at (x0, y0). A cover that
// cannot be read leaves the tile grey, or the part of it read so far.
void PintarMiniatura(const std::string& ruta, Lienzo& hoja, int x0, int y0) {
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) return;
  FlujoBytes flujo(f.fd, nullptr, 0);
  Miniatura m(hoja, x0, y0);
  (void)LeerPng(flujo, LimitesImagen{}, m);
}


// The review's warnings that frame a tile: those the user can act on in
// the cover itself. A text cut (at the page's edge, past its box, or with
// letters its font lacks), texts that run into each other or out of their
// band, a text that cannot be read on what lies under it, a picture cut.
// The rest (how the answers were written, a sideways or tiny picture,
// colours out of the printer's gamut, text near the trim, entries of
// imagenes/ that fail while others draw) are told by the review and the
// summary, never by a frame; so are notes. An error always frames.
constexpr IdHallazgo kEnmarcan[] = {
    // Texts cut.
    "titulo_linea_ancha", "subtitulo_linea_ancha", "subtitulo_fuera_pagina", "editorial_fuera_pagina",
    "autor_fuera_pagina", "glifo_ausente",
    // Texts that collide.
    "titulo_fuera_banda", "subtitulo_bajo_barra", "subtitulo_en_banda", "editorial_choca_autor", "pie_bajo_barra",
    // Texts that cannot be read.
    "titulo_contraste_bajo", "subtitulo_contraste_bajo", "editorial_contraste_bajo", "autor_contraste_bajo",
    // The picture cut.
    "imagen_cortada",
};

bool Enmarca(std::string_view clase) {
  for (const IdHallazgo& k : kEnmarcan)
    if (k.clase().id == clase) return true;
  return false;
}

// The gravedad of a finding for its frame: an error as the review gave it
// (a warning with no way to the cover becomes one), a warning of a kind
// that frames (kEnmarcan), otherwise a note.
Gravedad GravedadDe(const nlohmann::ordered_json& h) {
  if (!h.is_object()) return Gravedad::nota;
  const auto g = h.find("gravedad");
  if (g != h.end() && g->is_string() && g->get<std::string>() == "error") return Gravedad::error;
  const auto c = h.find("clase");
  if (c == h.end() || !c->is_string()) return Gravedad::nota;
  const std::string clase = c->get<std::string>();
  for (const ClaseHallazgo& k : ClasesHallazgo())
    if (k.id == clase) return k.gravedad == Gravedad::error ? Gravedad::error : Enmarca(clase) ? Gravedad::aviso : Gravedad::nota;
  return Gravedad::nota;
}

// What a tile shows.
enum class Casilla { hecha, fallida, sinHacer };

Casilla CasillaDe(const HechosFila& r) {
  if (r.estado == kHecha || r.estado == kSaltada) return Casilla::hecha;
  return r.estado == kFallida ? Casilla::fallida : Casilla::sinHacer;
}

Gravedad GravedadMarco(const HechosFila& r) { return static_cast<Gravedad>(r.marco); }

// A text of the sheet's own, centred on `centroX`.
void Centrado(Lienzo& hoja, std::string_view texto, int centroX, int arriba, int escala, Color c) {
  DibujarRotulo(hoja, texto, centroX - AnchoRotulo(texto, escala) / 2, arriba, escala, c);
}

// The title ("CLASICOS" for clasicos.png, "HOJA K DE N" at the right) and the
// legend under it.
void PintarCabecera(Lienzo& hoja, const std::string& titulo, size_t k, size_t n) {
  const std::string cuenta = "hoja " + std::to_string(k) + " de " + std::to_string(n);
  const int derecha = kAnchoHoja - kMargen, anchoCuenta = AnchoRotulo(cuenta, kEscalaTitulo);
  DibujarRotulo(hoja, RotuloQueCabe(titulo, derecha - kMargen - anchoCuenta - 40, kEscalaTitulo), kMargen, kMargen,
                kEscalaTitulo, kTinta);
  DibujarRotulo(hoja, cuenta, derecha - anchoCuenta, kMargen, kEscalaTitulo, kTinta);
  struct Clave {
    Color marco, dentro;
    const char* texto;
  };
  const Clave claves[] = {{kRojo, kFondo, "marco rojo: errores"},
                          {kAmbar, kFondo, "marco ambar: texto cortado, choque, poco legible, imagen cortada"},
                          {kRojo, kRosa, "fallida: sin portada"},
                          {kFondo, kVacio, "sin hacer"}};
  int x = kMargen;
  const int y = kMargen + 5 * kEscalaTitulo + 14, lado = 5 * kEscalaLeyenda;
  for (const Clave& c : claves) {
    RellenarRectangulo(hoja, c.marco, x, y, lado, lado);
    RellenarRectangulo(hoja, c.dentro, x + 3, y + 3, lado - 6, lado - 6);
    DibujarRotulo(hoja, c.texto, x + lado + 8, y, kEscalaLeyenda, kTinta);
    x += lado + 8 + AnchoRotulo(c.texto, kEscalaLeyenda) + 40;
  }
}

// One tile at (x, y) but its thumbnail: the frame, the grey or failed
// ground, the row and the cover's name under it.
void PintarCasilla(Lienzo& hoja, const HechosFila& r, int x, int y) {
  const Casilla c = CasillaDe(r);
  const Gravedad g = c == Casilla::fallida ? Gravedad::error : GravedadMarco(r);
  if (g != Gravedad::nota)
    RellenarRectangulo(hoja, g == Gravedad::error ? kRojo : kAmbar, x, y, kAnchoMini + 2 * kMarco, kAltoMini + 2 * kMarco);
  RellenarRectangulo(hoja, c == Casilla::fallida ? kRosa : kVacio, x + kMarco, y + kMarco, kAnchoMini, kAltoMini);
  const int centro = x + kMarco + kAnchoMini / 2, medio = y + kMarco + kAltoMini / 2;
  if (c == Casilla::fallida) Centrado(hoja, "fallida", centro, medio - 10, 4, kRojo);
  if (c == Casilla::sinHacer) Centrado(hoja, "sin hacer", centro, medio - 10, 4, kTinta);
  const int bajo = y + 2 * kMarco + kAltoMini + 6;
  Centrado(hoja, "fila " + std::to_string(r.fila), centro, bajo, kEscalaFila, kTinta);
  Centrado(hoja, RotuloQueCabe(r.fichero, kAnchoMini + 2 * kMarco, kEscalaNombre), centro, bajo + 5 * kEscalaFila + 5,
           kEscalaNombre, kTinta);
}

// What a sheet shows, as a digest: the same digest, the same sheet.
std::string ClaveHoja(const std::vector<HechosFila>& registros, const std::string& titulo, size_t k, size_t n) {
  std::string texto = "hoja 3\n" + titulo + "\n" + std::to_string(k) + "/" + std::to_string(n) + "\n";
  for (const HechosFila& r : registros) {
    texto += std::to_string(r.fila) + "\t" + r.fichero + "\t" + std::to_string(static_cast<int>(CasillaDe(r))) + "\t" +
             r.huella + "\t" + NombreGravedad(GravedadMarco(r)) + "\n";
  }
  sha256_ctx c;
  sha256_init(&c);
  sha256_update(&c, texto.size(), reinterpret_cast<const uint8_t*>(texto.data()));
  uint8_t d[SHA256_DIGEST_SIZE];
  sha256_digest(&c, sizeof d, d);
  std::string hex;
  for (uint8_t b : d) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

// The digests of the sheets last written, one "DIGEST PATH" a line.
std::map<std::string, std::string> LeerClaves(const std::string& fichero) {
  std::map<std::string, std::string> claves;
  const std::string texto = LeerTexto(fichero);
  size_t inicio = 0;
  for (size_t nl; (nl = texto.find('\n', inicio)) != std::string::npos; inicio = nl + 1) {
    const std::string linea = texto.substr(inicio, nl - inicio);
    if (linea.size() > 65 && linea[64] == ' ') claves[linea.substr(65)] = linea.substr(0, 64);
  }
  return claves;
}

// Draws sheet k of n, the tiles of `registros`, and writes it at `ruta`.
Resultado<void> PintarHoja(const std::vector<HechosFila>& registros, const std::string& carpeta,
                           const std::string& ruta, const std::string& titulo, size_t k, size_t n, int hilos) {
  const int enHoja = static_cast<int>(registros.size());
  const int filas = std::max(1, (enHoja + kColumnasHoja - 1) / kColumnasHoja);
  Resultado<Lienzo> hoja = NuevoLienzo(kAnchoHoja, kAltoCabecera + kMargen + filas * kPasoY);
  if (!hoja) return hoja.fallo();
  RellenarRectangulo(*hoja, kFondo, 0, 0, hoja->ancho, hoja->alto);
  PintarCabecera(*hoja, titulo, k, n);

  // Tiles first; the thumbnails, read by several threads, each land in a
  // rectangle of their own.
  std::vector<std::pair<size_t, std::pair<int, int>>> covers;
  for (size_t i = 0; i < registros.size(); ++i) {
    const int t = static_cast<int>(i);
    const int x = kMargen + (t % kColumnasHoja) * kPasoX, y = kAltoCabecera + kMargen + (t / kColumnasHoja) * kPasoY;
    PintarCasilla(*hoja, registros[i], x, y);
    if (CasillaDe(registros[i]) == Casilla::hecha) covers.push_back({i, {x + kMarco, y + kMarco}});
  }
  // The thumbnails the rows' children left, where the folders on the way
  // are no links; the covers themselves otherwise.
  const std::string guardadas = carpeta + "/.lote/miniaturas";
  const bool conGuardadas = !SinEnlaces(carpeta, guardadas);
  std::atomic<size_t> siguiente{0};
  TrabajarEnHilos(std::clamp(static_cast<int>(covers.size()), 1, hilos), [&] {
    for (size_t j; (j = siguiente++) < covers.size();) {
      const auto& [i, xy] = covers[j];
      const std::string portada = carpeta + "/" + registros[i].fichero;
      if (conGuardadas && PintarGuardada(guardadas + "/" + registros[i].fichero, portada, *hoja, xy.first, xy.second))
        continue;
      PintarMiniatura(portada, *hoja, xy.first, xy.second);
    }
  });
  return GuardarPng(ruta, *hoja, hilos);
}

}  // namespace

void GuardarMiniatura(const std::string& trabajo, const std::string& salida, const std::string& fichero) {
  const std::string carpeta = salida + "/.lote/miniaturas";
  const std::string desde = trabajo + "/" + kMiniaturaPortada, hacia = carpeta + "/" + fichero;
  struct stat st;
  if (::lstat(desde.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    if (!SinEnlaces(salida, carpeta)) ::unlink(hacia.c_str());
    return;
  }
  // rename(2) replaces a link at `hacia` itself, never what it names.
  if (!CrearSinEnlaces(salida, carpeta)) ::rename(desde.c_str(), hacia.c_str());
}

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

int MarcoDeHoja(const nlohmann::ordered_json& revision) {
  Gravedad peor = Gravedad::nota;
  for (const nlohmann::ordered_json& h : revision) peor = std::min(peor, GravedadDe(h));
  return static_cast<int>(peor);
}

HechosFila HechosDe(const RegistroFila& r) {
  HechosFila h;
  h.fila = r.fila;
  h.fichero = r.fichero;
  h.estado = r.estado;
  h.fallo = r.fallo;
  h.huella = r.huella;
  h.marco = MarcoDeHoja(r.revision);
  h.titulo = r.titulo;
  // Only covers there are: a failed row is told by its failure, a row left
  // undone not at all.
  if (r.estado != kHecha && r.estado != kSaltada) {
    h.peor = r.estado == kFallida ? std::string(kFallida) : std::string(kSinHacer);
    h.mensaje = r.fallo;
    return h;
  }
  std::set<std::string> vistas;
  int peor = 3;  // of the finding in h.peor: 0 error, 1 aviso, 2 revision_fallida
  for (const nlohmann::ordered_json& f : r.revision) {
    if (!f.is_object()) continue;
    // A key of another kind (a part's file may hold anything) counts as absent.
    const auto texto = [&f](const char* clave, const std::string& si) {
      const auto v = f.find(clave);
      return v != f.end() && v->is_string() ? v->get<std::string>() : si;
    };
    const std::string g = texto("gravedad", "");
    std::string clase = texto("clase", "");
    // A cover the review could not look at is counted too, though that
    // finding is only a note.
    if (g != "aviso" && g != "error" && clase != "revision_fallida") continue;
    // The worst: the first error, else the first warning, else the review
    // that could not be read.
    if (const int p = g == "error" ? 0 : g == "aviso" ? 1 : 2; p < peor) {
      peor = p;
      h.peor = clase;
      h.mensaje = texto("mensaje", "");
    }
    if (!vistas.insert(clase).second) continue;
    std::string resumen = texto("resumen", clase);
    h.avisos.emplace_back(std::move(clase), std::move(resumen));
  }
  return h;
}

Hojas::Hojas(std::string carpeta, const std::string& ruta, int hilos, size_t filas)
    : carpeta_(std::move(carpeta)),
      // No more threads than CPUs to run them.
      hilos_(std::clamp(hilos, 1, CpusDisponibles())),
      rutas_(RutasHojas(ruta, filas)),
      fichero_(carpeta_ + "/.lote/hojas"),
      guardar_(!SinEnlaces(carpeta_, carpeta_ + "/.lote")),
      // The title: the name given to --hoja, without its folder and extension.
      titulo_(std::filesystem::path(ruta).stem().string()) {
  if (guardar_) antes_ = LeerClaves(fichero_);
}

Resultado<void> Hojas::Anotar(HechosFila h) {
  enHoja_.push_back(std::move(h));
  if (enHoja_.size() < static_cast<size_t>(kColumnasHoja * kFilasHoja) || hecha_ + 1 >= rutas_.size()) return {};
  return Dibujar();
}

// The sheet of the rows given since the last one: drawn unless the digest
// kept for it is its tiles' and it is still whole.
Resultado<void> Hojas::Dibujar() {
  const size_t h = hecha_++;
  const std::string clave = ClaveHoja(enHoja_, titulo_, h + 1, rutas_.size());
  std::error_code ec;
  const std::string absoluta = std::filesystem::absolute(rutas_[h], ec).lexically_normal().string();
  if (antes_[absoluta] != clave || !PortadaEntera(rutas_[h]))
    if (Resultado<void> r = PintarHoja(enHoja_, carpeta_, rutas_[h], titulo_, h + 1, rutas_.size(), hilos_); !r)
      return r.fallo();
  antes_[absoluta] = clave;
  propias_.push_back(absoluta);
  enHoja_.clear();
  return {};
}

Resultado<std::vector<std::string>> Hojas::Terminar() {
  while (hecha_ < rutas_.size())
    if (Resultado<void> r = Dibujar(); !r) return r.fallo();
  // A digest that cannot be kept only costs the next run a redraw. The
  // file as it is now, with this one's sheets: the other sheets of the run
  // (--hoja-avisos beside --hoja) keep what they wrote meanwhile.
  std::map<std::string, std::string> ahora = guardar_ ? LeerClaves(fichero_) : antes_;
  for (const std::string& p : propias_) ahora[p] = antes_[p];
  std::string claves;
  for (const auto& [donde, clave] : ahora)
    if (!clave.empty()) claves += clave + " " + donde + "\n";
  if (guardar_) (void)EscribirTexto(fichero_, claves);
  return rutas_;
}

Resultado<std::vector<std::string>> HacerHojas(const std::vector<RegistroFila>& registros,
                                               const std::string& carpeta, const std::string& ruta, int hilos) {
  Hojas hojas(carpeta, ruta, hilos, registros.size());
  for (const RegistroFila& r : registros)
    if (Resultado<void> a = hojas.Anotar(HechosDe(r)); !a) return a.fallo();
  return hojas.Terminar();
}

bool EnHojaDeAvisos(const HechosFila& h) {
  return h.estado == kFallida || ((h.estado == kHecha || h.estado == kSaltada) && h.marco != static_cast<int>(Gravedad::nota));
}
