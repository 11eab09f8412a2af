#include "base/cpu.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sched.h>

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
bool NucleosPortablesForzados() { return gPortables.load(std::memory_order_relaxed); }

int CpusDisponibles() {
  for (int n = 1024; n <= (1 << 20); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (!set) return 1;
    const size_t tam = CPU_ALLOC_SIZE(n);
    const int r = sched_getaffinity(0, tam, set);
    const int cuenta = r == 0 ? CPU_COUNT_S(tam, set) : 0;
    CPU_FREE(set);
    if (r == 0) return std::max(cuenta, 1);
    if (errno != EINVAL) return 1;  // EINVAL: the mask is larger than n CPUs
  }
  return 1;
}
