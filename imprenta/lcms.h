// LittleCMS's handles, closed when they go: a profile, a transform; and the
// context every one of them is made in.
#pragma once

#include <atomic>
#include <cstddef>
#include <lcms2.h>
#include <memory>
#include <string_view>

struct CerrarPerfil {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct BorrarTransformacion {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Perfil = std::unique_ptr<void, CerrarPerfil>;
using Transformacion = std::unique_ptr<void, BorrarTransformacion>;

// A LittleCMS context of the program's own: its allocations go through
// malloc as LittleCMS's own do, but one that fails is noted, so that a
// profile or transform that could not be made is told as memory that ran
// out, and is served from a reserve set aside when the context is made:
// LittleCMS does not check every allocation it makes (its default mutex
// among them), and one left null kills the process. What the context made
// after a failure is not to be used (SinMemoria), but LittleCMS gets to its
// end. Its mutexes are allocated with a check. Every profile and transform
// made in it must go before it does. What LittleCMS refuses in it, it says
// to the context alone (Razon), never to a handler of the whole process.
class ContextoLcms {
 public:
  // `reserva` bytes of address space set aside (not touched unless used).
  explicit ContextoLcms(size_t reserva = kReservaMinima);
  ~ContextoLcms();
  ContextoLcms(const ContextoLcms&) = delete;
  ContextoLcms& operator=(const ContextoLcms&) = delete;

  // About what LittleCMS allocates in all to build a transform to a CMYK
  // profile of `bytes` bytes (some 3.4 MB for a profile of 187 KB).
  static size_t ReservaPara(size_t bytes) { return kReservaMinima + 24 * bytes; }
  static constexpr size_t kReservaMinima = size_t{1} << 20;

  // Null when not even the context or its reserve could be made (memory then
  // ran out).
  cmsContext get() const { return ctx_; }
  // Whether an allocation in it has failed (or the context itself).
  bool SinMemoria() const { return sinMemoria_.load(std::memory_order_relaxed) || !ctx_; }

  // LittleCMS's own words for the first thing it refused in this context
  // ("Read from memory error. Got 23 bytes, block should be of 128 bytes"),
  // each byte outside printable ASCII as '?' and cut at kLargoRazon bytes;
  // empty while it has refused nothing. The context's profiles and
  // transforms are used by one thread at a time, and so is this.
  std::string_view Razon() const { return razon_; }
  void AnotarRazon(const char* texto);  // for LittleCMS's error handler
  static constexpr size_t kLargoRazon = 200;

  // For the allocator: notes the failure and gives `n` bytes of the reserve
  // (null once it is spent); whether `p` lies in the reserve, and how many
  // bytes were asked for it.
  void* DeReserva(size_t n);
  bool EnReserva(const void* p) const;
  static size_t Tamano(const void* p);

 private:
  cmsContext ctx_ = nullptr;
  std::atomic<bool> sinMemoria_{false};
  unsigned char* reserva_ = nullptr;
  size_t tamanoReserva_ = 0;
  std::atomic<size_t> usado_{0};
  char razon_[kLargoRazon + 1] = {};
};
