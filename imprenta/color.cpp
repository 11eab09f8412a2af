#include "imprenta/color.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <lcms2.h>
#include <memory>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "base/cpu.h"
#include "base/errores.h"
#include "base/fichero.h"
#include "base/hilo.h"
#include "imprenta/lcms.h"

namespace {

// An ICC signature as its four characters ('prtr', 'CMYK'); a byte outside
// printable ASCII as '?', so that the file's bytes cannot break the line.
std::string Firma(uint32_t s) {
  std::string t(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const auto b = static_cast<unsigned char>(s >> (24 - 8 * i) & 0xFF);
    t[static_cast<size_t>(i)] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
  }
  return t;
}

// Rows [0, alto) shared out in groups of rows, taken in turn by every thread.
constexpr int kFilasTrozo = 16;
// Equal pixels in a row from which they are converted once.
constexpr int kTramoIgual = 4;

uint32_t Pixel(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The end of the run of pixels equal to pixel i of the row p (n pixels).
int FinTramo(const uint8_t* p, int i, int n) {
  const uint32_t v = Pixel(p + 4 * static_cast<size_t>(i));
  int j = i + 1;
  while (j < n && Pixel(p + 4 * static_cast<size_t>(j)) == v) ++j;
  return j;
}

// Converts the row `origen` (n pixels) into `destino`: a run of kTramoIgual
// equal pixels or more through one pixel, the pixels between runs together.
void ConvertirFila(cmsHTRANSFORM t, const uint8_t* origen, uint8_t* destino, int n) {
  for (int i = 0; i < n;) {
    int j = FinTramo(origen, i, n);
    if (j - i >= kTramoIgual) {
      cmsDoTransform(t, origen + 4 * static_cast<size_t>(i), destino + 4 * static_cast<size_t>(i), 1);
      for (int k = i + 1; k < j; ++k)
        std::memcpy(destino + 4 * static_cast<size_t>(k), destino + 4 * static_cast<size_t>(i), 4);
      i = j;
      continue;
    }
    while (j < n) {  // up to the next long run
      const int r = FinTramo(origen, j, n);
      if (r - j >= kTramoIgual) break;
      j = r;
    }
    cmsDoTransform(t, origen + 4 * static_cast<size_t>(i), destino + 4 * static_cast<size_t>(i),
                   static_cast<cmsUInt32Number>(j - i));
    i = j;
  }
}

// The shared work, and each thread's two scratch rows (taken before any
// thread starts, so that none allocates): the converted row, and the row
// before it as it was.
struct Conversion {
  Lienzo* l;
  cmsHTRANSFORM t;
  std::atomic<int> siguiente{0};

  void Trabajar(uint8_t* fila, uint8_t* antes) {
    const size_t bytes = l->paso();
    for (int y0; (y0 = siguiente.fetch_add(kFilasTrozo, std::memory_order_relaxed)) < l->alto;) {
      for (int y = y0; y < std::min(l->alto, y0 + kFilasTrozo); ++y) {
        if (y > y0 && std::memcmp(l->fila(y), antes, bytes) == 0) {
          std::memcpy(l->fila(y), l->fila(y - 1), bytes);  // as the row above, converted
          continue;
        }
        ConvertirFila(t, l->fila(y), fila, l->ancho);
        std::memcpy(antes, l->fila(y), bytes);
        std::memcpy(l->fila(y), fila, bytes);
      }
    }
  }
};

struct Trabajador {
  Conversion* c;
  uint8_t* filas;
  pthread_t hilo;
  static void* Arrancar(void* t) {
    Trabajador& w = *static_cast<Trabajador*>(t);
    w.c->Trabajar(w.filas, w.filas + w.c->l->paso());
    return nullptr;
  }
};

// Builds the transform from sRGB (RGBA samples, the alpha left out) to the
// profile's CMYK in `c`; null when LittleCMS cannot, or when memory ran out
// on the way (a transform built past a failed allocation may have left out
// an optimisation, and would not convert as the others do). No one-pixel
// cache: the transform is shared by the threads.
cmsHTRANSFORM HacerTransformacion(const ContextoLcms& c, const PerfilCmyk& perfil, Intento intento) {
  if (!c.get()) return nullptr;
  Perfil srgb(cmsCreate_sRGBProfileTHR(c.get()));
  Perfil cmyk(cmsOpenProfileFromMemTHR(c.get(), perfil.bytes.data(), static_cast<cmsUInt32Number>(perfil.bytes.size())));
  if (!srgb || !cmyk || c.SinMemoria()) return nullptr;
  Transformacion t(cmsCreateTransformTHR(c.get(), srgb.get(), TYPE_RGBA_8, cmyk.get(), TYPE_CMYK_8,
                                         static_cast<cmsUInt32Number>(intento),
                                         cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
  return c.SinMemoria() ? nullptr : t.release();
}

}  // namespace

Fallo FalloIcc(const std::string& ruta, std::string_view que, std::string_view razon) {
  std::string texto = kPrefijoIcc + ruta + ": ";
  texto.append(que);
  if (!razon.empty()) texto.append(": ").append(razon);
  return Fallo{std::move(texto)};
}

std::string_view NombreDeIntento(Intento i) {
  switch (i) {
    case Intento::perceptual: return "perceptual";
    case Intento::relativo: return "relativo";
    case Intento::saturacion: return "saturacion";
    case Intento::absoluto: return "absoluto";
  }
  return "";
}

std::optional<Intento> IntentoDeNombre(std::string_view nombre) {
  for (const Intento i : {Intento::perceptual, Intento::relativo, Intento::saturacion, Intento::absoluto})
    if (NombreDeIntento(i) == nombre) return i;
  return std::nullopt;
}

std::vector<uint8_t> PerfilSrgb() {
  ContextoLcms c;
  if (!c.get()) return {};
  Perfil p(cmsCreate_sRGBProfileTHR(c.get()));
  cmsUInt32Number n = 0;
  if (!p || !cmsSaveProfileToMem(p.get(), nullptr, &n)) return {};
  std::vector<uint8_t> bytes(n);
  if (!cmsSaveProfileToMem(p.get(), bytes.data(), &n) || c.SinMemoria()) return {};
  bytes.resize(n);
  return bytes;
}

Resultado<PerfilCmyk> LeerPerfilCmyk(const std::string& ruta, int carpeta) {
  // Never waiting in open for a FIFO's writer: opened without blocking, and
  // refused by its type as a picture or font is, as is a socket or a device
  // (a folder fails as it reads).
  Descriptor d{::openat(carpeta, ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (d.fd < 0 && errno == ENXIO) return Fallo{ruta + kEsSocket};
  if (d.fd < 0) return FalloSistema("open", ruta, errno);
  struct stat st;
  if (::fstat(d.fd, &st) != 0) return FalloSistema("read", ruta, errno);
  if (S_ISFIFO(st.st_mode)) return Fallo{ruta + kEsFifo};
  if (S_ISSOCK(st.st_mode)) return Fallo{ruta + kEsSocket};
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return Fallo{ruta + kEsDispositivo};
  std::vector<uint8_t> bytes;
  if (Resultado<void> r = LeerResto(d.fd, ruta, bytes); !r) return r.fallo();
  return ComprobarPerfilCmyk(std::move(bytes), ruta);
}

Resultado<PerfilCmyk> ComprobarPerfilCmyk(std::vector<uint8_t> bytes, const std::string& ruta) {
  ContextoLcms c(ContextoLcms::ReservaPara(bytes.size()));
  Perfil p(bytes.empty() || !c.get()
               ? nullptr
               : cmsOpenProfileFromMemTHR(c.get(), bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
  if (!p && c.SinMemoria()) return FalloSistema("read", ruta, ENOMEM);
  if (!p) return FalloIcc(ruta, kNoEsPerfil, c.Razon());
  const uint32_t clase = cmsGetDeviceClass(p.get()), espacio = cmsGetColorSpace(p.get());
  if (clase != cmsSigOutputClass || espacio != cmsSigCmykData)
    return FalloIcc(ruta, kIccNoEsCmyk + Firma(clase) + kIccEspacio + Firma(espacio) + kIccCierre);
  PerfilCmyk perfil{ruta, std::move(bytes), {}};
  char texto[256] = {};
  if (cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", texto, sizeof texto) > 0)
    perfil.descripcion = texto;
  if (c.SinMemoria()) return FalloSistema("read", ruta, ENOMEM);
  return perfil;
}

struct ConversionCmyk::Estado {
  const PerfilCmyk* perfil;
  Intento intento;
  ContextoLcms contexto;  // before the transform made in it, so that it goes after it
  Transformacion t;
  explicit Estado(size_t reserva) : contexto(reserva) {}
  pthread_t hilo{};
  bool enHilo = false;

  static void* Construir(void* e) {
    Estado& s = *static_cast<Estado*>(e);
    s.t.reset(HacerTransformacion(s.contexto, *s.perfil, s.intento));
    return nullptr;
  }
  void Esperar() {
    if (enHilo) pthread_join(hilo, nullptr);
    enHilo = false;
  }
};

ConversionCmyk::ConversionCmyk(PerfilCmyk perfil, Intento intento)
    : perfil_(std::move(perfil)), e_(std::make_unique<Estado>(ContextoLcms::ReservaPara(perfil_.bytes.size()))) {
  e_->perfil = &perfil_;
  e_->intento = intento;
  e_->enHilo = ArrancarHilo(&e_->hilo, &Estado::Construir, e_.get());
  if (!e_->enHilo) Estado::Construir(e_.get());
}

ConversionCmyk::~ConversionCmyk() { e_->Esperar(); }

Resultado<void> ConversionCmyk::Convertir(Lienzo& lienzo, int hilos) {
  e_->Esperar();
  if (!e_->t && e_->contexto.SinMemoria()) return FalloIcc(perfil_.ruta, kIccSinMemoria);
  if (!e_->t) return FalloIcc(perfil_.ruta, kSinTransformacion, e_->contexto.Razon());
  Conversion c{&lienzo, e_->t.get()};
  if (hilos <= 0) hilos = CpusDisponibles();
  hilos = std::clamp(hilos, 1, 16);
  std::vector<uint8_t> filas(static_cast<size_t>(hilos) * 2 * lienzo.paso());
  std::vector<Trabajador> ayudantes;
  ayudantes.reserve(static_cast<size_t>(hilos));
  for (int i = 1; i < hilos; ++i) {
    ayudantes.push_back(Trabajador{&c, filas.data() + static_cast<size_t>(i) * 2 * lienzo.paso(), {}});
    if (!ArrancarHilo(&ayudantes.back().hilo, &Trabajador::Arrancar, &ayudantes.back())) {
      ayudantes.pop_back();
      break;
    }
  }
  c.Trabajar(filas.data(), filas.data() + lienzo.paso());
  for (Trabajador& w : ayudantes) pthread_join(w.hilo, nullptr);
  return {};
}
