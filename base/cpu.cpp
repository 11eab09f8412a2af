#include "base/cpu.h"

#include <algorithm>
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

}  // namespace

bool ConAvx2() { return RasgosDeEstaMaquina().avx2 && !NucleosPortablesForzados(); }
bool ConSsse3() { return RasgosDeEstaMaquina().ssse3 && !NucleosPortablesForzados(); }
__attribute__((weak)) bool NucleosPortablesForzados() { return false; }

namespace {

// Hands the process's affinity mask to `usar` (the set and its size in bytes),
// in a set as large as the kernel wants; false when it cannot be had.
template <typename Uso>
bool ConMascara(Uso usar) {
  for (int n = 1024; n <= (1 << 20); n *= 2) {
    cpu_set_t* set = CPU_ALLOC(n);
    if (!set) return false;
    const size_t tam = CPU_ALLOC_SIZE(n);
    const int r = sched_getaffinity(0, tam, set);
    const int err = errno;
    if (r == 0) usar(set, tam);
    CPU_FREE(set);
    if (r == 0) return true;
    if (err != EINVAL) return false;  // EINVAL: the mask is larger than n CPUs
  }
  return false;
}

}  // namespace

int CpusDisponibles() {
  int cuenta = 1;
  ConMascara([&](const cpu_set_t* set, size_t tam) { cuenta = std::max(CPU_COUNT_S(tam, set), 1); });
  return cuenta;
}

std::vector<int> CpusPermitidas() {
  std::vector<int> cpus;
  ConMascara([&](const cpu_set_t* set, size_t tam) {
    const int n = static_cast<int>(tam * 8);
    for (int i = 0; i < n; ++i)
      if (CPU_ISSET_S(static_cast<size_t>(i), tam, set)) cpus.push_back(i);
  });
  if (cpus.empty()) cpus.push_back(-1);
  return cpus;
}
