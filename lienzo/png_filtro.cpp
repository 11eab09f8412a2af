#include "lienzo/png_filtro.h"

#include <cstring>
#include <utility>

#include "base/cpu.h"
#include "lienzo/lienzo.h"

// The build targets baseline x86-64 (SSE2). The row filter has a hand-written
// AVX2 kernel and the packing loop an AVX2 build of itself, each picked per
// row by ConAvx2 (base/cpu.h), and the plain loops below (which the compiler
// vectorises) everywhere else. Every path computes the same bytes: it is
// integer arithmetic, with no rounding to differ.
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define BRENILLA_AVX2 1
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

// The four filtered candidates of a row, in scratch rows, and the five sums
// (None, Sub, Up, Average, Paeth).
struct Candidatos {
  uint8_t* __restrict sub;
  uint8_t* __restrict up;
  uint8_t* __restrict avg;
  uint8_t* __restrict pae;
  unsigned s[5] = {0, 0, 0, 0, 0};
  Candidatos(uint8_t* t, size_t n) : sub(t), up(t + n), avg(t + 2 * n), pae(t + 3 * n) {}
};

// Bytes [0, b) of the row: the first pixel, which has no left neighbour (a
// and c read as zero).
inline void PrimerPixel(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t b, Candidatos& k) {
  for (size_t i = 0; i < b; ++i) {
    const uint8_t x = cur[i];
    k.sub[i] = x;
    k.up[i] = static_cast<uint8_t>(x - prev[i]);
    k.avg[i] = static_cast<uint8_t>(x - (prev[i] >> 1));
    k.pae[i] = static_cast<uint8_t>(x - prev[i]);
    k.s[0] += Abs8(x);
    k.s[1] += Abs8(k.sub[i]);
    k.s[2] += Abs8(k.up[i]);
    k.s[3] += Abs8(k.avg[i]);
    k.s[4] += Abs8(k.pae[i]);
  }
}

// Bytes [desde, n) of the row, desde ≥ Bpp: one pass computes the four
// candidates and the five sums. Every output byte depends only on the raw rows.
template <int Bpp>
__attribute__((always_inline)) inline void Resto(const uint8_t* __restrict cur, const uint8_t* __restrict prev,
                                                 size_t desde, size_t n, Candidatos& k) {
  uint8_t* __restrict sub = k.sub;
  uint8_t* __restrict up = k.up;
  uint8_t* __restrict avg = k.avg;
  uint8_t* __restrict pae = k.pae;
  unsigned s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (size_t i = desde; i < n; ++i) {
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
  k.s[0] += s0;
  k.s[1] += s1;
  k.s[2] += s2;
  k.s[3] += s3;
  k.s[4] += s4;
}

// Writes the winner (the lowest sum; ties to the lower type) into `destino`.
// Gives true when the row is all zero bytes.
inline bool Elegir(const uint8_t* cur, size_t n, const Candidatos& k, uint8_t* destino) {
  const uint8_t* filas[5] = {cur, k.sub, k.up, k.avg, k.pae};
  int mejor = 0;
  for (int f = 1; f < 5; ++f)
    if (k.s[f] < k.s[mejor]) mejor = f;
  destino[0] = static_cast<uint8_t>(mejor);
  std::memcpy(destino + 1, filas[mejor], n);
  return k.s[0] == 0;
}

template <int Bpp>
bool FiltrarPortable(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* t, uint8_t* destino) {
  Candidatos k(t, n);
  const size_t b = n < static_cast<size_t>(Bpp) ? n : Bpp;
  PrimerPixel(cur, prev, b, k);
  Resto<Bpp>(cur, prev, b, n, k);
  return Elegir(cur, n, k, destino);
}

#ifdef BRENILLA_AVX2
#define AVX2 __attribute__((target("avx2")))

// The sum of |v| over the 32 bytes of v read as signed values, added to acc
// in four 64-bit lanes.
AVX2 inline __m256i SumarAbs(__m256i acc, __m256i v) {
  const __m256i cero = _mm256_setzero_si256();
  const __m256i m = _mm256_min_epu8(v, _mm256_sub_epi8(cero, v));
  return _mm256_add_epi64(acc, _mm256_sad_epu8(m, cero));
}

AVX2 inline unsigned Total(__m256i acc) {
  const __m128i s = _mm_add_epi64(_mm256_castsi256_si128(acc), _mm256_extracti128_si256(acc, 1));
  return static_cast<unsigned>(_mm_cvtsi128_si64(s) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(s, s)));
}

// The same as FiltrarPortable, 32 bytes at a time. Paeth's distances need 9
// bits: they are worked out in 16-bit lanes, and only the choice between a,
// b and c is brought back to bytes.
template <int Bpp>
AVX2 bool FiltrarAvx2(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* t, uint8_t* destino) {
  Candidatos k(t, n);
  const size_t b = n < static_cast<size_t>(Bpp) ? n : Bpp;
  PrimerPixel(cur, prev, b, k);
  const __m256i cero = _mm256_setzero_si256(), uno = _mm256_set1_epi8(1);
  __m256i s0 = cero, s1 = cero, s2 = cero, s3 = cero, s4 = cero;
  size_t i = b;
  for (; i + 32 <= n; i += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i));
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cur + i - Bpp));
    const __m256i bb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i));
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(prev + i - Bpp));
    const __m256i vs = _mm256_sub_epi8(x, a);
    const __m256i vu = _mm256_sub_epi8(x, bb);
    // floor((a + b) / 2): the rounded-up average less the odd bit.
    const __m256i media = _mm256_sub_epi8(_mm256_avg_epu8(a, bb), _mm256_and_si256(_mm256_xor_si256(a, bb), uno));
    const __m256i va = _mm256_sub_epi8(x, media);
    // Paeth: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|, per 16-bit lane.
    auto mascaras = [&](__m256i a16, __m256i b16, __m256i c16, __m256i& noA, __m256i& noB) AVX2 {
      const __m256i db = _mm256_sub_epi16(b16, c16), da = _mm256_sub_epi16(a16, c16);
      const __m256i pa = _mm256_abs_epi16(db), pb = _mm256_abs_epi16(da);
      const __m256i pc = _mm256_abs_epi16(_mm256_add_epi16(db, da));
      noA = _mm256_or_si256(_mm256_cmpgt_epi16(pa, pb), _mm256_cmpgt_epi16(pa, pc));
      noB = _mm256_cmpgt_epi16(pb, pc);
    };
    __m256i noAlo, noBlo, noAhi, noBhi;
    mascaras(_mm256_unpacklo_epi8(a, cero), _mm256_unpacklo_epi8(bb, cero), _mm256_unpacklo_epi8(c, cero), noAlo,
             noBlo);
    mascaras(_mm256_unpackhi_epi8(a, cero), _mm256_unpackhi_epi8(bb, cero), _mm256_unpackhi_epi8(c, cero), noAhi,
             noBhi);
    // Both unpacking and packing work within 128-bit lanes: the byte order
    // comes back as it was.
    const __m256i noA = _mm256_packs_epi16(noAlo, noAhi), noB = _mm256_packs_epi16(noBlo, noBhi);
    const __m256i p = _mm256_blendv_epi8(a, _mm256_blendv_epi8(bb, c, noB), noA);
    const __m256i vp = _mm256_sub_epi8(x, p);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.sub + i), vs);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.up + i), vu);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.avg + i), va);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(k.pae + i), vp);
    s0 = SumarAbs(s0, x);
    s1 = SumarAbs(s1, vs);
    s2 = SumarAbs(s2, vu);
    s3 = SumarAbs(s3, va);
    s4 = SumarAbs(s4, vp);
  }
  k.s[0] += Total(s0);
  k.s[1] += Total(s1);
  k.s[2] += Total(s2);
  k.s[3] += Total(s3);
  k.s[4] += Total(s4);
  Resto<Bpp>(cur, prev, i, n, k);
  return Elegir(cur, n, k, destino);
}

#endif

// Filters with the candidates in rows 2 to 5 of the scratch space: the
// fastest kernel this machine runs.
bool Filtrar(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, MemoriaFiltro& memoria,
             uint8_t* destino) {
  uint8_t* t = memoria.fila(2);
#ifdef BRENILLA_AVX2
  if (ConAvx2())
    return bpp == 3 ? FiltrarAvx2<3>(cur, prev, n, t, destino) : FiltrarAvx2<4>(cur, prev, n, t, destino);
#endif
  return bpp == 3 ? FiltrarPortable<3>(cur, prev, n, t, destino) : FiltrarPortable<4>(cur, prev, n, t, destino);
}

// RGBA pixels to RGB: the alpha bytes left out.
__attribute__((always_inline)) inline void SinAlfa(const uint8_t* __restrict s, size_t w, uint8_t* __restrict d) {
  for (size_t i = 0; i < w; ++i) {
    d[3 * i] = s[4 * i];
    d[3 * i + 1] = s[4 * i + 1];
    d[3 * i + 2] = s[4 * i + 2];
  }
}

#ifdef BRENILLA_AVX2
AVX2 void SinAlfaAvx2(const uint8_t* __restrict s, size_t w, uint8_t* __restrict d) { SinAlfa(s, w, d); }
#endif

void EmpaquetarRgb(const uint8_t* __restrict s, size_t w, uint8_t* __restrict d) {
#ifdef BRENILLA_AVX2
  if (ConAvx2()) return SinAlfaAvx2(s, w, d);
#endif
  SinAlfa(s, w, d);
}

}  // namespace

void FiltrarFila(const uint8_t* fila, const uint8_t* ant, size_t n, int bpp, MemoriaFiltro& memoria,
                 uint8_t* destino) {
  uint8_t* t = memoria.fila(2);
  if (bpp == 3)
    FiltrarPortable<3>(fila, ant, n, t, destino);
  else
    FiltrarPortable<4>(fila, ant, n, t, destino);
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

bool AnalizarFilas(const Lienzo& lienzo, int fila0, int fila1, uint8_t* repetidas) {
  const size_t w = static_cast<size_t>(lienzo.ancho);
  uint8_t alfa = 255;
  for (int y = fila0; y < fila1; ++y) {
    const uint8_t* f = lienzo.fila(y);
    repetidas[y] = y > 0 && std::memcmp(f, lienzo.fila(y - 1), lienzo.paso()) == 0;
    if (repetidas[y]) continue;
    // The row has just been read: its alpha bytes come from the cache.
    uint8_t a = 255;
    for (size_t x = 0; x < w; ++x) a &= f[4 * x + 3];
    alfa &= a;
  }
  return alfa == 255;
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
void FiltrarFilas(const Lienzo& lienzo, int bpp, int fila0, int fila1, MemoriaFiltro& memoria, uint8_t* destino,
                  const uint8_t* repetidas) {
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
    const bool repetida = repetidas ? repetidas[y] != 0
                                    : y > 0 && std::memcmp(lienzo.fila(y), lienzo.fila(y - 1), lienzo.paso()) == 0;
    if (repetida) {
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
