#include "imprenta/lcms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <lcms2_plugin.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/mman.h>

namespace {

// The largest block LittleCMS's own allocator gives: a larger request comes
// from a damaged profile, not from a shortage of memory.
constexpr cmsUInt32Number kMaximoBloque = cmsUInt32Number{512} << 20;
// Each block of the reserve begins with its size, and stays aligned.
constexpr size_t kCabecera = 16;

// The context's own, or null while LittleCMS is still making the context
// (it gives no user data then).
ContextoLcms* De(cmsContext id) { return static_cast<ContextoLcms*>(cmsGetContextUserData(id)); }

void* DeReserva(cmsContext id, size_t n) {
  ContextoLcms* c = De(id);
  return c ? c->DeReserva(n) : nullptr;
}

void* Reservar(cmsContext id, cmsUInt32Number n) {
  if (n > kMaximoBloque) return nullptr;
  if (void* p = std::malloc(n)) return p;
  return DeReserva(id, n);
}

void Soltar(cmsContext id, void* p) {
  ContextoLcms* c = De(id);
  if (!c || !c->EnReserva(p)) std::free(p);
}

void* Rehacer(cmsContext id, void* p, cmsUInt32Number n) {
  if (n > kMaximoBloque) return nullptr;
  if (!p) return Reservar(id, n);
  ContextoLcms* c = De(id);
  const bool enReserva = c && c->EnReserva(p);
  if (!enReserva)
    if (void* q = std::realloc(p, n)) return q;
  // Moved into a block of its own, from malloc or the reserve.
  void* q = enReserva ? Reservar(id, n) : DeReserva(id, n);
  if (!q) return nullptr;
  std::memcpy(q, p, std::min<size_t>(n, enReserva ? ContextoLcms::Tamano(p) : malloc_usable_size(p)));
  Soltar(id, p);
  return q;
}

// A mutex that could not be made is null, and locking it does nothing: each
// profile and transform of a context is used by one thread at a time.
void* CrearMutex(cmsContext id) {
  auto* m = static_cast<pthread_mutex_t*>(Reservar(id, sizeof(pthread_mutex_t)));
  if (m && pthread_mutex_init(m, nullptr) == 0) return m;
  if (m) Soltar(id, m);
  return nullptr;
}

void BorrarMutex(cmsContext id, void* m) {
  if (!m) return;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(m));
  Soltar(id, m);
}

cmsBool CerrarMutex(cmsContext, void* m) { return !m || pthread_mutex_lock(static_cast<pthread_mutex_t*>(m)) == 0; }

void AbrirMutex(cmsContext, void* m) {
  if (m) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(m));
}

// The two plugins every context is made with: LittleCMS copies what it
// needs out of them and never writes them.
const cmsPluginMutex kMutex{{cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMutexSig, nullptr},
                            CrearMutex, BorrarMutex, CerrarMutex, AbrirMutex};
const cmsPluginMemHandler kMemoria{
    {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, const_cast<cmsPluginBase*>(&kMutex.base)},
    Reservar, Soltar, Rehacer, nullptr, nullptr, nullptr};

// LittleCMS's error handler, set on each context of the program's own.
void Anotar(cmsContext id, cmsUInt32Number, const char* texto) {
  if (ContextoLcms* c = De(id)) c->AnotarRazon(texto);
}

}  // namespace

ContextoLcms::ContextoLcms(size_t reserva) {
  void* r = ::mmap(nullptr, reserva, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (r == MAP_FAILED) return;
  reserva_ = static_cast<unsigned char*>(r);
  tamanoReserva_ = reserva;
  ctx_ = cmsCreateContext(const_cast<cmsPluginMemHandler*>(&kMemoria), this);
  if (ctx_) cmsSetLogErrorHandlerTHR(ctx_, Anotar);
}

ContextoLcms::~ContextoLcms() {
  if (ctx_) cmsDeleteContext(ctx_);
  if (reserva_) ::munmap(reserva_, tamanoReserva_);
}

void ContextoLcms::AnotarRazon(const char* texto) {
  if (razon_[0] != '\0' || !texto) return;
  size_t n = 0;
  for (; n < kLargoRazon && texto[n] != '\0'; ++n) {
    const auto b = static_cast<unsigned char>(texto[n]);
    razon_[n] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
  }
  razon_[n] = '\0';
}

void* ContextoLcms::DeReserva(size_t n) {
  sinMemoria_.store(true, std::memory_order_relaxed);
  const size_t bloque = kCabecera + (n + kCabecera - 1) / kCabecera * kCabecera;
  const size_t desde = usado_.fetch_add(bloque, std::memory_order_relaxed);
  if (desde > tamanoReserva_ || tamanoReserva_ - desde < bloque) return nullptr;
  unsigned char* p = reserva_ + desde;
  std::memcpy(p, &n, sizeof n);
  return p + kCabecera;
}

bool ContextoLcms::EnReserva(const void* p) const {
  const auto* b = static_cast<const unsigned char*>(p);
  return reserva_ && b >= reserva_ && b < reserva_ + tamanoReserva_;
}

size_t ContextoLcms::Tamano(const void* p) {
  size_t n;
  std::memcpy(&n, static_cast<const unsigned char*>(p) - kCabecera, sizeof n);
  return n;
}
