#include "imprenta/color.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <lcms2.h>
#include <memory>
#include <pthread.h>

#include "base/cpu.h"
#include "base/fichero.h"
#include "base/hilo.h"

namespace {

// LittleCMS's handles, closed when they go.
struct CerrarPerfil {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct BorrarTransformacion {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Perfil = std::unique_ptr<void, CerrarPerfil>;
using Transformacion = std::unique_ptr<void, BorrarTransformacion>;

// An ICC signature as its four characters ('prtr', 'CMYK').
std::string Firma(uint32_t s) {
  std::string t(4, ' ');
  for (int i = 0; i < 4; ++i) t[static_cast<size_t>(i)] = static_cast<char>(s >> (24 - 8 * i) & 0xFF);
  return t;
}

Fallo FalloIcc(const std::string& ruta, const std::string& que) { return Fallo{"icc " + ruta + ": " + que}; }

// Rows [0, alto) shared out in groups of rows, taken in turn by every thread.
constexpr int kFilasTrozo = 16;

// The shared work, and each thread's scratch row (taken before any thread
// starts, so that none allocates).
struct Conversion {
  Lienzo* l;
  cmsHTRANSFORM t;
  std::atomic<int> siguiente{0};

  void Trabajar(uint8_t* fila) {
    const size_t bytes = l->paso();
    for (int y0; (y0 = siguiente.fetch_add(kFilasTrozo, std::memory_order_relaxed)) < l->alto;) {
      for (int y = y0; y < std::min(l->alto, y0 + kFilasTrozo); ++y) {
        cmsDoTransform(t, l->fila(y), fila, static_cast<cmsUInt32Number>(l->ancho));
        std::memcpy(l->fila(y), fila, bytes);
      }
    }
  }
};

struct Trabajador {
  Conversion* c;
  uint8_t* fila;
  pthread_t hilo;
  static void* Arrancar(void* t) {
    Trabajador& w = *static_cast<Trabajador*>(t);
    w.c->Trabajar(w.fila);
    return nullptr;
  }
};

}  // namespace

std::optional<Intento> IntentoDeNombre(std::string_view nombre) {
  if (nombre == "perceptual") return Intento::perceptual;
  if (nombre == "relativo") return Intento::relativo;
  if (nombre == "saturacion") return Intento::saturacion;
  if (nombre == "absoluto") return Intento::absoluto;
  return std::nullopt;
}

std::vector<uint8_t> PerfilSrgb() {
  Perfil p(cmsCreate_sRGBProfile());
  cmsUInt32Number n = 0;
  if (!p || !cmsSaveProfileToMem(p.get(), nullptr, &n)) return {};
  std::vector<uint8_t> bytes(n);
  if (!cmsSaveProfileToMem(p.get(), bytes.data(), &n)) return {};
  bytes.resize(n);
  return bytes;
}

Resultado<PerfilCmyk> LeerPerfilCmyk(const std::string& ruta) {
  Resultado<std::vector<uint8_t>> bytes = LeerFichero(ruta);
  if (!bytes) return bytes.fallo();
  Perfil p(bytes->empty() ? nullptr : cmsOpenProfileFromMem(bytes->data(), static_cast<cmsUInt32Number>(bytes->size())));
  if (!p) return FalloIcc(ruta, "not an ICC profile");
  const uint32_t clase = cmsGetDeviceClass(p.get()), espacio = cmsGetColorSpace(p.get());
  if (clase != cmsSigOutputClass || espacio != cmsSigCmykData)
    return FalloIcc(ruta, "not a CMYK output profile (class '" + Firma(clase) + "', colour space '" + Firma(espacio) + "')");
  PerfilCmyk perfil{ruta, std::move(*bytes), {}};
  char texto[256] = {};
  if (cmsGetProfileInfoASCII(p.get(), cmsInfoDescription, "en", "US", texto, sizeof texto) > 0)
    perfil.descripcion = texto;
  return perfil;
}

Resultado<void> ConvertirACmyk(Lienzo& lienzo, const PerfilCmyk& perfil, Intento intento, int hilos) {
  Perfil srgb(cmsCreate_sRGBProfile());
  Perfil cmyk(cmsOpenProfileFromMem(perfil.bytes.data(), static_cast<cmsUInt32Number>(perfil.bytes.size())));
  if (!srgb || !cmyk) return FalloIcc(perfil.ruta, "not an ICC profile");
  // No one-pixel cache: the transform is shared by the threads.
  Transformacion t(cmsCreateTransform(srgb.get(), TYPE_RGBA_8, cmyk.get(), TYPE_CMYK_8,
                                      static_cast<cmsUInt32Number>(intento),
                                      cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
  if (!t) return FalloIcc(perfil.ruta, "no transform from sRGB to this profile");
  Conversion c{&lienzo, t.get()};
  if (hilos <= 0) hilos = CpusDisponibles();
  hilos = std::clamp(hilos, 1, 16);
  std::vector<uint8_t> filas(static_cast<size_t>(hilos) * lienzo.paso());
  std::vector<Trabajador> ayudantes;
  ayudantes.reserve(static_cast<size_t>(hilos));
  for (int i = 1; i < hilos; ++i) {
    ayudantes.push_back(Trabajador{&c, filas.data() + static_cast<size_t>(i) * lienzo.paso(), {}});
    if (!ArrancarHilo(&ayudantes.back().hilo, &Trabajador::Arrancar, &ayudantes.back())) {
      ayudantes.pop_back();
      break;
    }
  }
  c.Trabajar(filas.data());
  for (Trabajador& w : ayudantes) pthread_join(w.hilo, nullptr);
  return {};
}
