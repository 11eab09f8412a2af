#include "lienzo/cargar_imagen.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <new>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/errores.h"
#include "base/fichero.h"
#include "base/hilo.h"
#include "lienzo/encajar.h"
#include "lienzo/jpeg_lector.h"
#include "lienzo/png_lector.h"

namespace {

constexpr uint8_t kFirmaJpeg[2] = {0xFF, 0xD8};

enum class Formato { desconocido, png, jpeg };

// The format told by the first bytes of the content.
Formato FormatoDe(const uint8_t* bytes, size_t n) {
  if (n >= sizeof kFirmaPng && std::memcmp(bytes, kFirmaPng, sizeof kFirmaPng) == 0) return Formato::png;
  if (n >= sizeof kFirmaJpeg && std::memcmp(bytes, kFirmaJpeg, sizeof kFirmaJpeg) == 0) return Formato::jpeg;
  return Formato::desconocido;
}

const char* NombreDe(Formato f) { return f == Formato::png ? "PNG" : "JPEG"; }

// The decoder of `formato` over `flujo`, its rows to `destino`.
Resultado<void> Leer(Formato formato, FlujoBytes& flujo, const LimitesImagen& limites, DestinoFilas& destino) {
  if (formato == Formato::desconocido) return Fallo{std::string(kFormatoDesconocido)};
  return formato == Formato::png ? LeerPng(flujo, limites, destino) : LeerJpeg(flujo, limites, destino);
}

// Opens `ruta` and decodes it onto `destino` (see CargarDibujarImagen).
Resultado<void> AbrirYDecodificar(int carpeta, const std::string& ruta, DestinoFilas& destino,
                                  InformeImagen* informe) {
  Descriptor d{::openat(carpeta, ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) return FalloSistema("open", ruta, errno);

  // The first bytes decide; only a PNG or a JPEG is read on (so that a link
  // to an endless device is refused at once), and no further than the
  // program reads any file ("read RUTA: file too large"). A read failure ends
  // the content where it happens: before a signature it is an unknown
  // format, later the decoder finds the content cut short.
  std::vector<uint8_t> bytes(sizeof kFirmaPng);
  bytes.resize(LeerHasta(d.fd, bytes.data(), bytes.size()));
  const Formato formato = FormatoDe(bytes.data(), bytes.size());
  if (formato == Formato::desconocido) return Fallo{std::string(kFormatoDesconocido)};
  if (informe) informe->formato = NombreDe(formato);

  // A regular file, whose size is known, is decoded as it is read; anything
  // else is read whole first, so that one that never ends fails on its size.
  struct stat st;
  if (::fstat(d.fd, &st) == 0 && S_ISREG(st.st_mode)) {
    if (static_cast<uint64_t>(st.st_size) > kMaximoFichero) return FalloSistema("read", ruta, EFBIG);
    FlujoBytes flujo(d.fd, bytes.data(), bytes.size());
    return Leer(formato, flujo, {}, destino);
  }
  if (Resultado<void> r = LeerResto(d.fd, ruta, bytes, /*falloEsFin=*/true); !r) return r.fallo();
  ::close(d.fd);
  d.fd = -1;
  FlujoBytes flujo(bytes.data(), bytes.size());
  return Leer(formato, flujo, {}, destino);
}

// The same, with the memory of our own buffers (the file's pieces) short
// told as "read RUTA: cannot allocate memory"; the decoders word their own.
// With `sinMemoria`, that failure made beforehand is moved out instead, for
// memory so short that not even its text could be had then.
Resultado<void> CargarEn(const std::string& ruta, DestinoFilas& destino, InformeImagen* informe,
                         Fallo* sinMemoria = nullptr, int carpeta = AT_FDCWD) {
  try {
    return AbrirYDecodificar(carpeta, ruta, destino, informe);
  } catch (const std::bad_alloc&) {
    if (sinMemoria) return std::move(*sinMemoria);
    return FalloSistema("read", ruta, ENOMEM);
  }
}

// The rows kept whole, in an Imagen made when the size is known.
class EnImagen final : public DestinoFilas {
 public:
  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override {
    Resultado<Imagen> r = NuevaImagen(ancho, alto, tipo);
    if (!r) return false;
    imagen = std::move(*r);
    bpp_ = static_cast<size_t>(CanalesDe(tipo) * BytesPorMuestra(tipo));
    *ventana = Ventana{0, ancho, 0, alto};
    return true;
  }
  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override {
    uint8_t* d = imagen.fila(j);
    for (int k = 0; k < n; ++k)
      std::memcpy(d + static_cast<size_t>(i + k * paso) * bpp_, muestras + static_cast<size_t>(k) * bpp_, bpp_);
  }

  Imagen imagen;

 private:
  size_t bpp_ = 0;
};

// The rows a page would show are wanted, as a page's drawing wants them;
// without a page every row, of which one column is enough (a JPEG converts
// no more than the blocks that hold it). Nothing is kept.
class EnNada final : public DestinoFilas {
 public:
  EnNada() = default;
  EnNada(int paginaAncho, int paginaAlto, int x, int y, double ax, double ay)
      : conPagina_(true), paginaAncho_(paginaAncho), paginaAlto_(paginaAlto), x_(x), y_(y), ax_(ax), ay_(ay) {}
  bool Empezar(int ancho, int alto, Muestra, Ventana* ventana) override {
    *ventana = Ventana{0, std::min(ancho, 1), 0, alto};
    SitioEnPagina s;
    if (conPagina_) *ventana = SituarEnPagina(ancho, alto, paginaAncho_, paginaAlto_, x_, y_, ax_, ay_, &s) ? s.ventana : Ventana{};
    return true;
  }
  void Fila(int, int, int, int, const uint8_t*) override {}

 private:
  bool conPagina_ = false;
  int paginaAncho_ = 0, paginaAlto_ = 0, x_ = 0, y_ = 0;
  double ax_ = 0, ay_ = 0;
};

// The page's drawing: the picture unscaled, or fitted by an Encaje, which
// draws what it kept of the rows once they have all come (Terminar).
class Dibujo final : public DestinoFilas {
 public:
  Dibujo(Lienzo& lienzo, int x, int y, double ax, double ay, InformeImagen* informe, const Encaje* encaje) {
    if (encaje && encaje->modo != ModoEncaje::no) {
      encajado_.emplace(lienzo, *encaje, informe);
    } else {
      plano_.emplace(lienzo, x, y, ax, ay, informe);
    }
  }
  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override {
    return plano_ ? plano_->Empezar(ancho, alto, tipo, ventana) : encajado_->Empezar(ancho, alto, tipo, ventana);
  }
  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override {
    if (plano_) {
      plano_->Fila(j, i, paso, n, muestras);
    } else {
      encajado_->Fila(j, i, paso, n, muestras);
    }
  }
  void Visto() override { Terminar(); }
  int Reduccion(int ancho, int alto) override { return encajado_ ? encajado_->Reduccion(ancho, alto) : 8; }
  void Terminar() {
    if (encajado_) encajado_->Terminar();
  }

 private:
  std::optional<DibujoEnPagina> plano_;
  std::optional<EncajeEnPagina> encajado_;
};

// CargarEn onto a Dibujo, ended once the file has loaded.
Resultado<void> CargarDibujo(const std::string& ruta, Dibujo& dibujo, InformeImagen* informe, Fallo* sinMemoria = nullptr,
                             int carpeta = AT_FDCWD) {
  Resultado<void> r = CargarEn(ruta, dibujo, informe, sinMemoria, carpeta);
  if (r) dibujo.Terminar();
  return r;
}

}  // namespace

// ---------------------------------------------------------------- on a thread

struct ImagenEnCurso::Estado {
  Lienzo* lienzo;
  std::string ruta;
  int carpeta = AT_FDCWD;  // the caller's: it stays open until the work is done
  Fallo sinMemoria;  // "read RUTA: cannot allocate memory", made before the thread starts
  int x, y;
  double ax, ay;
  InformeImagen* informe = nullptr;  // written only until the page's part is drawn
  std::optional<Encaje> encaje;

  std::mutex mu;
  std::condition_variable cv;
  bool visto = false;  // the page's part is drawn
  bool hecho = false;  // the decoding has ended: resultado is set
  Resultado<void> resultado;

  bool conHilo = false;
  pthread_t hilo{};

  void Avisar() {
    std::lock_guard<std::mutex> lk(mu);
    visto = true;
    cv.notify_all();
  }
  void Trabajar();
  static void* Arrancar(void* estado) {
    static_cast<Estado*>(estado)->Trabajar();
    return nullptr;
  }
};

namespace {

// The page's drawing, which stops, and tells, once the window is all drawn:
// from then on the page is the caller's again.
class DibujoAvisado final : public DestinoFilas {
 public:
  DibujoAvisado(Lienzo& lienzo, int x, int y, double ax, double ay, InformeImagen* informe, const Encaje* encaje,
                void (*avisar)(void*), void* quien)
      : dibujo_(lienzo, x, y, ax, ay, informe, encaje), avisar_(avisar), quien_(quien) {}
  bool Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) override {
    return dibujo_.Empezar(ancho, alto, tipo, ventana);
  }
  void Fila(int j, int i, int paso, int n, const uint8_t* muestras) override {
    if (!visto_) dibujo_.Fila(j, i, paso, n, muestras);
  }
  void Visto() override {
    if (visto_) return;
    dibujo_.Terminar();
    visto_ = true;
    avisar_(quien_);
  }
  void Terminar() { dibujo_.Terminar(); }
  int Reduccion(int ancho, int alto) override { return dibujo_.Reduccion(ancho, alto); }

 private:
  Dibujo dibujo_;
  void (*avisar_)(void*);
  void* quien_;
  bool visto_ = false;
};

}  // namespace

void ImagenEnCurso::Estado::Trabajar() {
  DibujoAvisado d(*lienzo, x, y, ax, ay, informe, encaje ? &*encaje : nullptr,
                  [](void* e) { static_cast<Estado*>(e)->Avisar(); }, this);
  Resultado<void> r = CargarEn(ruta, d, nullptr, &sinMemoria, carpeta);
  if (r) d.Terminar();
  std::lock_guard<std::mutex> lk(mu);
  resultado = std::move(r);
  hecho = true;
  cv.notify_all();
}

ImagenEnCurso::ImagenEnCurso() = default;

ImagenEnCurso::~ImagenEnCurso() {
  if (e_ && e_->conHilo) pthread_join(e_->hilo, nullptr);
}

Resultado<void> ImagenEnCurso::Empezar(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                       InformeImagen* informe, int carpeta, const Encaje* encaje) {
  try {
    e_ = std::make_unique<Estado>();
    e_->ruta = ruta;
    e_->sinMemoria = FalloSistema("read", ruta, ENOMEM);
  } catch (const std::bad_alloc&) {
    e_.reset();
    return FalloSistema("read", ruta, ENOMEM);
  }
  e_->lienzo = &lienzo;
  e_->carpeta = carpeta;
  e_->x = x;
  e_->y = y;
  e_->ax = ax;
  e_->ay = ay;
  e_->informe = informe;
  if (encaje) e_->encaje = *encaje;
  e_->conHilo = ArrancarHilo(&e_->hilo, &Estado::Arrancar, e_.get());
  if (!e_->conHilo) {
    e_->Trabajar();
    return Esperar();
  }
  std::unique_lock<std::mutex> lk(e_->mu);
  e_->cv.wait(lk, [&] { return e_->visto || e_->hecho; });
  if (!e_->hecho) return {};
  lk.unlock();
  return Esperar();
}

Resultado<void> ImagenEnCurso::Esperar() {
  if (!e_) return {};
  if (e_->conHilo) {
    pthread_join(e_->hilo, nullptr);
    e_->conHilo = false;
  }
  return e_->resultado;
}

Resultado<void> CargarDibujarImagen(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                    InformeImagen* informe, int carpeta, const Encaje* encaje) {
  Dibujo dibujo(lienzo, x, y, ax, ay, informe, encaje);
  return CargarDibujo(ruta, dibujo, informe, nullptr, carpeta);
}

Resultado<void> DibujarImagenCodificada(Lienzo& lienzo, const uint8_t* bytes, size_t n, int x, int y, double ax,
                                        double ay, const LimitesImagen& limites, InformeImagen* informe,
                                        const Encaje* encaje) {
  Dibujo dibujo(lienzo, x, y, ax, ay, informe, encaje);
  const Formato formato = FormatoDe(bytes, n);
  if (informe && formato != Formato::desconocido) informe->formato = NombreDe(formato);
  FlujoBytes flujo(bytes, n);
  Resultado<void> r = Leer(formato, flujo, limites, dibujo);
  if (r) dibujo.Terminar();
  return r;
}

Resultado<void> ComprobarImagen(const std::string& ruta, int carpeta) {
  EnNada destino;
  return CargarEn(ruta, destino, nullptr, nullptr, carpeta);
}

Resultado<void> ComprobarImagen(const std::string& ruta, int paginaAncho, int paginaAlto, int x, int y, double ax,
                                double ay, int carpeta) {
  EnNada destino(paginaAncho, paginaAlto, x, y, ax, ay);
  return CargarEn(ruta, destino, nullptr, nullptr, carpeta);
}

Resultado<Imagen> CargarImagen(const std::string& ruta, const char** formato) {
  EnImagen destino;
  InformeImagen informe;
  Resultado<void> r = CargarEn(ruta, destino, &informe);
  if (formato && *informe.formato) *formato = informe.formato;
  if (!r) return r.fallo();
  return std::move(destino.imagen);
}

Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites) {
  EnImagen destino;
  FlujoBytes flujo(bytes, n);
  if (Resultado<void> r = Leer(FormatoDe(bytes, n), flujo, limites, destino); !r) return r.fallo();
  return std::move(destino.imagen);
}
