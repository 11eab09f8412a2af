#include "lienzo/escalar.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numbers>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define BRENILLA_ESCALAR_AVX2 1
#endif

#include "base/cpu.h"

namespace {

constexpr int kBitsPeso = 22;       // fractional bits of a weight
constexpr double kSoporte = 3;      // Lanczos-3: the kernel is 0 from |x| = 3 on

double Sinc(double x) {
  if (x == 0.0) return 1.0;
  x *= std::numbers::pi;
  return std::sin(x) / x;
}

double Lanczos(double x) {
  if (-kSoporte <= x && x < kSoporte) return Sinc(x) * Sinc(x / kSoporte);
  return 0.0;
}

// A sum of weighted samples, offset by one half, back to 8 bits.
inline uint8_t Recortar(int32_t s) {
  if (s >= (1 << kBitsPeso << 8)) return 255;
  if (s <= 0) return 0;
  return static_cast<uint8_t>(s >> kBitsPeso);
}

}  // namespace

bool Escalador::Calcular(int entrada, const EjeEscala& eje, Pesos* p) {
  if (entrada < 1 || eje.salida < 1 || eje.antes < 0 || eje.despues < 0 || !(eje.in1 > eje.in0)) return false;
  // The scale in the box's own precision, as the box is given.
  const float ancho = eje.in1 - eje.in0;
  const double escala = static_cast<double>(ancho) / eje.salida;
  const double ensanche = std::max(escala, 1.0);
  const double soporte = kSoporte * ensanche;
  if (!(soporte < 1e6)) return false;
  p->tam = static_cast<int>(std::ceil(soporte)) * 2 + 1;
  const int total = eje.Total();
  p->limites.assign(static_cast<size_t>(total) * 2, 0);
  p->k.assign(static_cast<size_t>(total) * static_cast<size_t>(p->tam), 0);
  std::vector<double> w(static_cast<size_t>(p->tam));
  const double inverso = 1.0 / ensanche;
  for (int o = 0; o < total; ++o) {
    const int xx = o - eje.antes;
    const double centro = eje.in0 + (xx + 0.5) * escala;
    // Rounded by truncation toward zero, as a cast does.
    int xmin = static_cast<int>(centro - soporte + 0.5);
    if (xmin < 0) xmin = 0;
    int xmax = static_cast<int>(centro + soporte + 0.5);
    if (xmax > entrada) xmax = entrada;
    xmax -= xmin;
    if (xmax < 0) xmax = 0;
    xmax = std::min(xmax, p->tam);
    double suma = 0;
    for (int x = 0; x < xmax; ++x) {
      w[static_cast<size_t>(x)] = Lanczos((x + xmin - centro + 0.5) * inverso);
      suma += w[static_cast<size_t>(x)];
    }
    int32_t* k = &p->k[static_cast<size_t>(o) * static_cast<size_t>(p->tam)];
    for (int x = 0; x < xmax; ++x) {
      double v = w[static_cast<size_t>(x)];
      if (suma != 0.0) v /= suma;
      v *= (1 << kBitsPeso);
      k[x] = static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);
    }
    p->limites[static_cast<size_t>(o) * 2] = xmin;
    p->limites[static_cast<size_t>(o) * 2 + 1] = xmax;
  }
  return true;
}

bool Escalador::Preparar(int ancho, int alto, int canales, const EjeEscala& x, const EjeEscala& y) {
  if (canales < 1 || canales > 4) return false;
  try {
    if (!Calcular(ancho, x, &x_) || !Calcular(alto, y, &y_)) return false;
    ancho_ = ancho;
    canales_ = canales;
    anchoSalida_ = x.Total();
    limitesY_.assign(y_.limites.begin(), y_.limites.end());
    limitesY_.resize(y_.limites.size() / 2);
    for (size_t o = 0; o < limitesY_.size(); ++o) limitesY_[o] = y_.limites[o * 2];
    // The source rows used: from the first output row's first to the last's end.
    primera_ = fin_ = 0;
    bool alguna = false;
    for (size_t o = 0; o < limitesY_.size(); ++o) {
      const int a = y_.limites[o * 2], n = y_.limites[o * 2 + 1];
      if (n <= 0) continue;
      if (!alguna) primera_ = a, fin_ = a + n, alguna = true;
      primera_ = std::min(primera_, a);
      fin_ = std::max(fin_, a + n);
    }
    columna0_ = columna1_ = 0;
    alguna = false;
    for (size_t o = 0; o < x_.limites.size() / 2; ++o) {
      const int a = x_.limites[o * 2], n = x_.limites[o * 2 + 1];
      if (n <= 0) continue;
      if (!alguna) columna0_ = a, columna1_ = a + n, alguna = true;
      columna0_ = std::min(columna0_, a);
      columna1_ = std::max(columna1_, a + n);
    }
    siguiente_ = 0;
    ultima_ = primera_ - 1;
    const size_t fila = static_cast<size_t>(anchoSalida_) * static_cast<size_t>(canales_);
    anillo_.assign(fila * static_cast<size_t>(y_.tam), 0);
    fila_.assign(fila, 0);
    suma_.assign(fila, 0);
    filasY_.assign(static_cast<size_t>(y_.tam), nullptr);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

namespace {

// The row pass of one output pixel: `n` weights over `c` samples a pixel.
template <size_t C>
inline void PixelFila(const uint8_t* p, const int32_t* k, int n, uint8_t* d) {
  int32_t s[C];
  for (size_t q = 0; q < C; ++q) s[q] = 1 << (kBitsPeso - 1);
  for (int x = 0; x < n; ++x, p += C)
    for (size_t q = 0; q < C; ++q) s[q] += p[q] * k[x];
  for (size_t q = 0; q < C; ++q) d[q] = Recortar(s[q]);
}

// `muestras` begins at column `desde`.
template <size_t C>
void PasarFila(const uint8_t* muestras, int desde, const std::vector<int>& limites, const std::vector<int32_t>& pesos,
               int tam, int salida, uint8_t* d) {
  for (int xx = 0; xx < salida; ++xx) {
    const int xmin = limites[static_cast<size_t>(xx) * 2], xmax = limites[static_cast<size_t>(xx) * 2 + 1];
    if (xmax <= 0) {
      std::memset(d + static_cast<size_t>(xx) * C, 0, C);
      continue;
    }
    PixelFila<C>(muestras + static_cast<size_t>(xmin - desde) * C, &pesos[static_cast<size_t>(xx) * static_cast<size_t>(tam)],
                 xmax, d + static_cast<size_t>(xx) * C);
  }
}

// The column pass of one output row: the weighted rows summed sample by
// sample (contiguous, so that the compiler can widen it). Inlined into each
// target's own function, so that each is widened for its instruction set.
[[gnu::always_inline]] inline void SumarFilasEn(const uint8_t* const* filas, const int32_t* k, int n, size_t paso,
                                                int32_t* suma, uint8_t* d) {
  std::fill(suma, suma + paso, 1 << (kBitsPeso - 1));
  for (int y = 0; y < n; ++y) {
    const uint8_t* r = filas[y];
    const int32_t w = k[y];
    for (size_t i = 0; i < paso; ++i) suma[i] += r[i] * w;
  }
  for (size_t i = 0; i < paso; ++i) d[i] = Recortar(suma[i]);
}

void SumarFilas(const uint8_t* const* filas, const int32_t* k, int n, size_t paso, int32_t* suma, uint8_t* d) {
  SumarFilasEn(filas, k, n, paso, suma, d);
}

#if defined(BRENILLA_ESCALAR_AVX2)
// The same two passes with AVX2 (the same sums: integers, no overflow). The
// row pass takes a pixel's three samples as one vector of 32-bit lanes, read
// four bytes at a time: the fourth, the next pixel's, is weighted into a lane
// that is dropped, and is read only where the row is known to hold it (before
// column `fin`); the tap that would read past that is added alone.
__attribute__((target("avx2"))) void PasarFila3Avx2(const uint8_t* muestras, int desde, int fin,
                                                    const std::vector<int>& limites, const std::vector<int32_t>& pesos,
                                                    int tam, int salida, uint8_t* d) {
  const __m128i medio = _mm_set1_epi32(1 << (kBitsPeso - 1));
  for (int xx = 0; xx < salida; ++xx, d += 3) {
    const int xmin = limites[static_cast<size_t>(xx) * 2], xmax = limites[static_cast<size_t>(xx) * 2 + 1];
    if (xmax <= 0) {
      d[0] = d[1] = d[2] = 0;
      continue;
    }
    const uint8_t* p = muestras + static_cast<size_t>(xmin - desde) * 3;
    const int32_t* k = &pesos[static_cast<size_t>(xx) * static_cast<size_t>(tam)];
    const int enVector = xmin + xmax < fin ? xmax : xmax - 1;
    __m128i suma = medio;
    for (int x = 0; x < enVector; ++x) {
      int32_t cuatro;
      std::memcpy(&cuatro, p + static_cast<size_t>(x) * 3, 4);
      const __m128i v = _mm_cvtepu8_epi32(_mm_cvtsi32_si128(cuatro));
      suma = _mm_add_epi32(suma, _mm_mullo_epi32(v, _mm_set1_epi32(k[x])));
    }
    alignas(16) int32_t r[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(r), suma);
    for (int x = enVector; x < xmax; ++x)
      for (int q = 0; q < 3; ++q) r[q] += p[static_cast<size_t>(x) * 3 + static_cast<size_t>(q)] * k[x];
    d[0] = Recortar(r[0]), d[1] = Recortar(r[1]), d[2] = Recortar(r[2]);
  }
}

__attribute__((target("avx2"))) void SumarFilasAvx2(const uint8_t* const* filas, const int32_t* k, int n, size_t paso,
                                                    int32_t* suma, uint8_t* d) {
  SumarFilasEn(filas, k, n, paso, suma, d);
}
#endif

}  // namespace

void Escalador::Fila(int j, const uint8_t* muestras, SalidaEscala& salida, int desde) {
  if (j != ultima_ + 1 || j < primera_ || j >= fin_ || desde < 0 || desde > columna0_) return;
  ultima_ = j;
  const size_t paso = static_cast<size_t>(anchoSalida_) * static_cast<size_t>(canales_);
  const int tam = y_.tam;
  // The row pass into the ring.
  uint8_t* d = &anillo_[static_cast<size_t>((j - primera_) % tam) * paso];
  switch (canales_) {
    case 1: PasarFila<1>(muestras, desde, x_.limites, x_.k, x_.tam, anchoSalida_, d); break;
    case 2: PasarFila<2>(muestras, desde, x_.limites, x_.k, x_.tam, anchoSalida_, d); break;
    case 3:
#if defined(BRENILLA_ESCALAR_AVX2)
      if (ConAvx2()) {
        PasarFila3Avx2(muestras, desde, columna1_, x_.limites, x_.k, x_.tam, anchoSalida_, d);
        break;
      }
#endif
      PasarFila<3>(muestras, desde, x_.limites, x_.k, x_.tam, anchoSalida_, d);
      break;
    default: PasarFila<4>(muestras, desde, x_.limites, x_.k, x_.tam, anchoSalida_, d); break;
  }
  // Every output row whose source rows are all in now.
  const int total = static_cast<int>(limitesY_.size());
  while (siguiente_ < total) {
    const int ymin = y_.limites[static_cast<size_t>(siguiente_) * 2], ymax = y_.limites[static_cast<size_t>(siguiente_) * 2 + 1];
    if (ymax > 0 && ymin + ymax - 1 > j) break;
    for (int y = 0; y < ymax; ++y) filasY_[static_cast<size_t>(y)] = &anillo_[static_cast<size_t>((ymin + y - primera_) % tam) * paso];
    const int32_t* k = &y_.k[static_cast<size_t>(siguiente_) * static_cast<size_t>(tam)];
#if defined(BRENILLA_ESCALAR_AVX2)
    if (ConAvx2()) {
      SumarFilasAvx2(filasY_.data(), k, ymax, paso, suma_.data(), fila_.data());
    } else
#endif
    {
      SumarFilas(filasY_.data(), k, ymax, paso, suma_.data(), fila_.data());
    }
    salida.Fila(siguiente_, fila_.data());
    ++siguiente_;
  }
}

namespace {

class EnImagen final : public SalidaEscala {
 public:
  explicit EnImagen(Imagen& im) : im_(im) {}
  void Fila(int y, const uint8_t* muestras) override { std::memcpy(im_.fila(y), muestras, im_.paso); }

 private:
  Imagen& im_;
};

}  // namespace

Resultado<Imagen> Escalar(const Imagen& imagen, int ancho, int alto, float x0, float y0, float x1, float y1) {
  const int canales = CanalesDe(imagen.tipo);
  if (BytesPorMuestra(imagen.tipo) != 1 || imagen.tipo == Muestra::tinta8)
    return Fallo{"scale: unsupported sample layout"};
  Escalador e;
  if (!e.Preparar(imagen.ancho, imagen.alto, canales, EjeEscala{x0, x1, ancho}, EjeEscala{y0, y1, alto}))
    return Fallo{"scale: invalid size or cannot allocate memory"};
  Resultado<Imagen> r = NuevaImagen(ancho, alto, imagen.tipo);
  if (!r) return r.fallo();
  EnImagen salida(*r);
  for (int j = e.PrimeraFila(); j < e.FinFilas(); ++j) e.Fila(j, imagen.fila(j), salida);
  return r;
}

Resultado<Imagen> Escalar(const Imagen& imagen, int ancho, int alto) {
  return Escalar(imagen, ancho, alto, 0, 0, static_cast<float>(imagen.ancho), static_cast<float>(imagen.alto));
}
