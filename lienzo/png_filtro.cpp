#include "lienzo/png_filtro.h"

#include <cstring>
#include <utility>

#include "lienzo/lienzo.h"

// The loops below are written for the vectoriser. The build targets baseline
// x86-64 (SSE2); on x86-64 each hot function also gets an AVX2 clone that the
// loader picks on a machine that has it. Both compute the same bytes: the
// loops are plain integer arithmetic, with no rounding to differ. (GCC only:
// the clang builds, for the sanitizers and the fuzzers, run the baseline.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BRENILLA_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define BRENILLA_CLONES
#endif

namespace {

// |v| for the byte v read as a signed value, as an unsigned byte (128 for -128).
inline uint8_t Abs8(uint8_t v) {
  const uint8_t m = static_cast<uint8_t>(-v);
  return v < m ? v : m;
}

// The Paeth predictor in branch-free form: a if pa is smallest, else b if pb
// is not larger than pc, else c.
inline uint8_t Paeth(int16_t a, int16_t b, int16_t c) {
  int16_t pa = static_cast<int16_t>(b - c), pb = static_cast<int16_t>(a - c);
  int16_t pc = static_cast<int16_t>(pa + pb);
  pa = pa < 0 ? static_cast<int16_t>(-pa) : pa;
  pb = pb < 0 ? static_cast<int16_t>(-pb) : pb;
  pc = pc < 0 ? static_cast<int16_t>(-pc) : pc;
  const int16_t ua = static_cast<int16_t>(-((pa <= pb) & (pa <= pc)));
  const int16_t ub = static_cast<int16_t>(-(pb <= pc));
  return static_cast<uint8_t>((ua & a) | (~ua & ((ub & b) | (~ub & c))));
}

// One pass over the row computes the four filtered candidates (into scratch
// rows) and the five sums; the winner is then copied out. Every output byte
// depends only on the raw rows. Gives true when the row is all zero bytes.
template <int Bpp>
__attribute__((always_inline)) inline bool FiltrarT(const uint8_t* __restrict cur, const uint8_t* __restrict prev,
                                                    size_t n, uint8_t* __restrict sub, uint8_t* __restrict up,
                                                    uint8_t* __restrict avg, uint8_t* __restrict pae,
                                                    uint8_t* __restrict destino) {
  unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  const size_t b = n < static_cast<size_t>(Bpp) ? n : Bpp;
  // The first pixel has no left neighbour: a and c read as zero.
  for (size_t i = 0; i < b; ++i) {
    const uint8_t x = cur[i];
    sub[i] = x;
    up[i] = static_cast<uint8_t>(x - prev[i]);
    avg[i] = static_cast<uint8_t>(x - (prev[i] >> 1));
    pae[i] = static_cast<uint8_t>(x - prev[i]);
    s0 += Abs8(x);
    s1 += Abs8(sub[i]);
    s2 += Abs8(up[i]);
    s3 += Abs8(avg[i]);
    s4 += Abs8(pae[i]);
  }
  for (size_t i = b; i < n; ++i) {
    const uint8_t x = cur[i];
    const int16_t a = cur[i - Bpp], bb = prev[i], c = prev[i - Bpp];
    const uint8_t vs = static_cast<uint8_t>(x - a);
    const uint8_t vu = static_cast<uint8_t>(x - bb);
    const uint8_t va = static_cast<uint8_t>(x - ((a + bb) >> 1));
    const uint8_t vp = static_cast<uint8_t>(x - Paeth(a, bb, c));
    sub[i] = vs;
    up[i] = vu;
    avg[i] = va;
    pae[i] = vp;
    s0 += Abs8(x);
    s1 += Abs8(vs);
    s2 += Abs8(vu);
    s3 += Abs8(va);
    s4 += Abs8(vp);
  }
  const unsigned sumas[5] = {s0, s1, s2, s3, s4};
  const uint8_t* candidatos[5] = {cur, sub, up, avg, pae};
  int mejor = 0;
  for (int f = 1; f < 5; ++f)
    if (sumas[f] < sumas[mejor]) mejor = f;
  destino[0] = static_cast<uint8_t>(mejor);
  std::memcpy(destino + 1, candidatos[mejor], n);
  return s0 == 0;
}

BRENILLA_CLONES bool Filtrar3(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* t, uint8_t* destino) {
  return FiltrarT<3>(cur, prev, n, t, t + n, t + 2 * n, t + 3 * n, destino);
}

BRENILLA_CLONES bool Filtrar4(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* t, uint8_t* destino) {
  return FiltrarT<4>(cur, prev, n, t, t + n, t + 2 * n, t + 3 * n, destino);
}

// Filters with the candidates in rows 2 to 5 of the scratch space.
bool Filtrar(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, MemoriaFiltro& memoria,
             uint8_t* destino) {
  return bpp == 3 ? Filtrar3(cur, prev, n, memoria.fila(2), destino)
                  : Filtrar4(cur, prev, n, memoria.fila(2), destino);
}

BRENILLA_CLONES void EmpaquetarRgb(const uint8_t* __restrict s, size_t w, uint8_t* __restrict d) {
  for (size_t i = 0; i < w; ++i) {
    d[3 * i] = s[4 * i];
    d[3 * i + 1] = s[4 * i + 1];
    d[3 * i + 2] = s[4 * i + 2];
  }
}

}  // namespace

void FiltrarFila(const uint8_t* fila, const uint8_t* ant, size_t n, int bpp, MemoriaFiltro& memoria,
                 uint8_t* destino) {
  Filtrar(fila, ant, n, bpp, memoria, destino);
}

int BytesPorPixelPng(const Lienzo& lienzo) {
  const size_t n = static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(lienzo.alto);
  const uint8_t* p = lienzo.pixeles.datos();
  // AND of every alpha byte, in blocks so that the loop vectorises and stops
  // early at the first translucent block.
  constexpr size_t kBloque = 4096;
  for (size_t i = 0; i < n; i += kBloque) {
    const size_t fin = i + kBloque < n ? i + kBloque : n;
    uint8_t y = 255;
    for (size_t k = i; k < fin; ++k) y &= p[4 * k + 3];
    if (y != 255) return 4;
  }
  return 3;
}

void EmpaquetarFila(const Lienzo& lienzo, int y, int bpp, uint8_t* destino) {
  const size_t w = static_cast<size_t>(lienzo.ancho);
  if (bpp == 4)
    std::memcpy(destino, lienzo.fila(y), w * 4);
  else
    EmpaquetarRgb(lienzo.fila(y), w, destino);
}

// A row whose pixels equal the row above (y > 0) needs no filtering: its Up
// bytes are all zero, a sum of 0. None's sum is 0 only when the row is all
// zero bytes, and then None (type 0) wins the tie with bytes that are zero
// too. Otherwise None's sum is positive, and so is Sub's (a Sub sum of 0
// would need a first pixel of zeros and every byte equal to the one a pixel
// to its left: a row of zeros), so Up (type 2) is the lowest type with sum 0.
// Either way the filtered bytes are all zero; only the type byte depends on
// whether the row is zero. For an opaque page (3 bytes a pixel) equal RGBA
// rows are the same as equal RGB rows, since every alpha byte is 255.
void FiltrarFilas(const Lienzo& lienzo, int bpp, int fila0, int fila1, MemoriaFiltro& memoria,
                  uint8_t* destino) {
  const size_t n = static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(bpp);
  uint8_t* cur = memoria.fila(0);
  uint8_t* ant = memoria.fila(1);
  // Whether `ant` is known to be all zero bytes; only asked of the row above
  // the first one when that row is repeated.
  bool antCero;
  if (fila0 > 0) {
    EmpaquetarFila(lienzo, fila0 - 1, bpp, ant);
    antCero = true;
    for (size_t i = 0; i < n; ++i) antCero &= ant[i] == 0;
  } else {
    std::memset(ant, 0, n);
    antCero = true;
  }
  for (int y = fila0; y < fila1; ++y) {
    if (y > 0 && std::memcmp(lienzo.fila(y), lienzo.fila(y - 1), lienzo.paso()) == 0) {
      destino[0] = antCero ? 0 : 2;
      std::memset(destino + 1, 0, n);
    } else {
      EmpaquetarFila(lienzo, y, bpp, cur);
      antCero = Filtrar(cur, ant, n, bpp, memoria, destino);
      std::swap(cur, ant);
    }
    destino += n + 1;
  }
}

std::vector<uint8_t> FiltrarPagina(const Lienzo& lienzo) {
  const int bpp = BytesPorPixelPng(lienzo);
  const size_t n = static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(bpp);
  std::vector<uint8_t> salida((1 + n) * static_cast<size_t>(lienzo.alto));
  MemoriaFiltro memoria(n);
  FiltrarFilas(lienzo, bpp, 0, lienzo.alto, memoria, salida.data());
  return salida;
}
