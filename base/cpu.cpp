#include "base/cpu.h"

#include <atomic>

namespace {

struct Rasgos {
  bool avx2 = false, ssse3 = false;
};

const Rasgos& RasgosDeEstaMaquina() {
  static const Rasgos r = [] {
    Rasgos x;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    x.avx2 = __builtin_cpu_supports("avx2") != 0;
    x.ssse3 = __builtin_cpu_supports("ssse3") != 0;
#endif
    return x;
  }();
  return r;
}

std::atomic<bool> gPortables{false};

}  // namespace

bool ConAvx2() { return RasgosDeEstaMaquina().avx2 && !gPortables.load(std::memory_order_relaxed); }
bool ConSsse3() { return RasgosDeEstaMaquina().ssse3 && !gPortables.load(std::memory_order_relaxed); }
void ForzarNucleosPortables(bool si) { gPortables.store(si, std::memory_order_relaxed); }
