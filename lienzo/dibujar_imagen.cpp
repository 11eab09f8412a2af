// DibujoEnPagina and DibujarImagenAnclada: a picture's rows composited onto
// the page, one row kernel a sample layout.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "base/cpu.h"
#include "lienzo/componer.h"
#include "lienzo/imagen.h"

namespace {

// The page corner of the picture along one axis: p − ⌊a × lado⌋ (truncated
// toward zero). False when it is no number or so far out that nothing of the
// picture can fall on a page.
bool Esquina(int p, double a, int lado, long long* esquina) {
  const double t = std::trunc(a * lado);
  const double e = static_cast<double>(p) - t;
  if (!(std::fabs(e) < 4e18)) return false;
  *esquina = static_cast<long long>(e);
  return true;
}

inline uint16_t Leer16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// 8-bit channel C at 8-bit opacity A on the 16-bit scale: ⌊257 × C × A / 255⌋.
inline uint32_t Por8(uint32_t c, uint32_t a) { return 257u * c * a / 255u; }
// 16-bit channel at 16-bit opacity: ⌊C16 × A16 / 65535⌋.
inline uint32_t Por16(uint32_t c, uint32_t a) { return c * a / 65535u; }

inline uint32_t Palabra(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void PonerPalabra(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Opaque 8-bit samples are their own page values: copied in. Four RGB pixels
// are three 32-bit words, regrouped into four RGBA words with shifts.
void CopiarRgbPalabras(uint8_t* d, const uint8_t* s, size_t n) {
  size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint32_t opaco = 0xFF000000u;
    for (; i + 4 <= n; i += 4, d += 16, s += 12) {
      const uint32_t a = Palabra(s), b = Palabra(s + 4), c = Palabra(s + 8);
      PonerPalabra(d, a | opaco);
      PonerPalabra(d + 4, (a >> 24) | (b << 8) | opaco);
      PonerPalabra(d + 8, (b >> 16) | (c << 16) | opaco);
      PonerPalabra(d + 12, (c >> 8) | opaco);
    }
  }
  for (; i < n; ++i, d += 4, s += 3) {
    d[0] = s[0];
    d[1] = s[1];
    d[2] = s[2];
    d[3] = 255;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The same with one byte shuffle per four pixels (SSSE3, checked at run
// time), stored past the cache (the page rows are not read again soon and a
// large picture would not stay there): about 60 % of the time of the shifts
// on a whole picture, at the memory's speed.
__attribute__((target("ssse3"))) void CopiarRgbSsse3(uint8_t* d, const uint8_t* s, size_t n) {
  const __m128i orden = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i opaco = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  size_t i = 0;
  // Up to three pixels until the page address is a multiple of 16.
  const size_t cabeza = std::min(n, ((16 - (reinterpret_cast<uintptr_t>(d) & 15)) & 15) / 4);
  CopiarRgbPalabras(d, s, cabeza);
  i = cabeza;
  d += 4 * cabeza;
  s += 3 * cabeza;
  if (reinterpret_cast<uintptr_t>(d) & 15) {  // a page not laid out in whole pixels
    CopiarRgbPalabras(d, s, n - i);
    return;
  }
  // Each load takes 16 bytes for 12: stop while the row still holds them.
  for (; i + 6 <= n; i += 4, d += 16, s += 12) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(v, orden), opaco));
  }
  _mm_sfence();
  CopiarRgbPalabras(d, s, n - i);
}

void CopiarRgb(uint8_t* d, const uint8_t* s, size_t n) {
  if (ConSsse3()) {
    CopiarRgbSsse3(d, s, n);
  } else {
    CopiarRgbPalabras(d, s, n);
  }
}
#else
void CopiarRgb(uint8_t* d, const uint8_t* s, size_t n) { CopiarRgbPalabras(d, s, n); }
#endif

void CopiarGris(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4) {
    d[0] = d[1] = d[2] = s[i];
    d[3] = 255;
  }
}

// Whether every opacity byte of n RGBA pixels is 255: the words ANDed
// together, two pixels a word.
bool FilaOpaca(const uint8_t* s, size_t n) {
  uint64_t y = ~uint64_t{0};
  size_t i = 0;
  for (; i + 2 <= n; i += 2) {
    uint64_t v;
    std::memcpy(&v, s + 4 * i, 8);
    y &= v;
  }
  uint8_t ultimo = 255;
  if (i < n) ultimo = s[4 * i + 3];
  uint8_t b[8];
  std::memcpy(b, &y, 8);
  return ultimo == 255 && b[3] == 255 && b[7] == 255;
}

void Rgba8(uint8_t* d, const uint8_t* s, size_t n) {
  if (FilaOpaca(s, n)) {
    std::memcpy(d, s, n * 4);
    return;
  }
  for (size_t i = 0; i < n; ++i, d += 4, s += 4) {
    const uint32_t a = s[3];
    ComponerMuestra16(d, Por8(s[0], a), Por8(s[1], a), Por8(s[2], a), 257u * a);
  }
}

void GrisAlfa8(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 2) {
    const uint32_t a = s[1], g = Por8(s[0], a);
    ComponerMuestra16(d, g, g, g, 257u * a);
  }
}

void Gris16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 2) {
    const uint32_t g = Leer16(s);
    ComponerMuestra16(d, g, g, g, 65535);
  }
}

void GrisAlfa16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 4) {
    const uint32_t a = Leer16(s + 2), g = Por16(Leer16(s), a);
    ComponerMuestra16(d, g, g, g, a);
  }
}

void Rgb16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 6)
    ComponerMuestra16(d, Leer16(s), Leer16(s + 2), Leer16(s + 4), 65535);
}

void Rgba16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 8) {
    const uint32_t a = Leer16(s + 6);
    ComponerMuestra16(d, Por16(Leer16(s), a), Por16(Leer16(s + 2), a), Por16(Leer16(s + 4), a), a);
  }
}

// Ink amounts 0 (none) to 255 (full): red = ⌊(65535 − 257 C)(65535 − 257 K) / 65535⌋,
// green with M, blue with Y.
void Tinta8(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 4) {
    const uint32_t k = 65535u - 257u * s[3];
    ComponerMuestra16(d, (65535u - 257u * s[0]) * k / 65535u, (65535u - 257u * s[1]) * k / 65535u,
             (65535u - 257u * s[2]) * k / 65535u, 65535);
  }
}

using DibujoDeFila = void (*)(uint8_t* destino, const uint8_t* origen, size_t pixeles);

// The row kernel of each sample layout.
struct Nucleo {
  Muestra tipo;
  DibujoDeFila dibujar;
};
constexpr Nucleo kNucleos[] = {
    {Muestra::gris8, CopiarGris}, {Muestra::grisAlfa8, GrisAlfa8},   {Muestra::rgb8, CopiarRgb},
    {Muestra::rgba8, Rgba8},      {Muestra::gris16, Gris16},         {Muestra::grisAlfa16, GrisAlfa16},
    {Muestra::rgb16, Rgb16},      {Muestra::rgba16, Rgba16},         {Muestra::tinta8, Tinta8},
};

DibujoDeFila DibujoPara(Muestra m) {
  for (const Nucleo& n : kNucleos)
    if (n.tipo == m) return n.dibujar;
  return nullptr;
}

}  // namespace

DibujoEnPagina::DibujoEnPagina(Lienzo& lienzo, int x, int y, double ax, double ay, InformeImagen* informe)
    : lienzo_(lienzo), x_(x), y_(y), ax_(ax), ay_(ay), informe_(informe) {}

bool SituarEnPagina(int ancho, int alto, int paginaAncho, int paginaAlto, int x, int y, double ax, double ay,
                    SitioEnPagina* s) {
  *s = SitioEnPagina{};
  if (ancho <= 0 || alto <= 0) return true;
  if (!Esquina(x, ax, ancho, &s->x0) || !Esquina(y, ay, alto, &s->y0)) return false;
  // The part of the picture that falls on the page, in picture coordinates.
  const long long i0 = std::max(0LL, -s->x0), i1 = std::min<long long>(ancho, paginaAncho - s->x0);
  const long long j0 = std::max(0LL, -s->y0), j1 = std::min<long long>(alto, paginaAlto - s->y0);
  if (i0 < i1 && j0 < j1)
    s->ventana = Ventana{static_cast<int>(i0), static_cast<int>(i1), static_cast<int>(j0), static_cast<int>(j1)};
  return true;
}

bool DibujoEnPagina::Empezar(int ancho, int alto, Muestra tipo, Ventana* ventana) {
  if (informe_) *informe_ = InformeImagen{ancho, alto, informe_->formato, x_, y_, 0, 0, 0, 0, false};
  *ventana = ventana_ = Ventana{};
  if (ancho <= 0 || alto <= 0) return true;
  SitioEnPagina s;
  if (!SituarEnPagina(ancho, alto, lienzo_.ancho, lienzo_.alto, x_, y_, ax_, ay_, &s)) return true;
  // A surface without pixels draws nothing, but the picture is checked as a
  // page of its size would check it.
  if (!lienzo_.pixeles.datos()) {
    *ventana = s.ventana;
    return true;
  }
  x0_ = s.x0;
  y0_ = s.y0;
  if (informe_) informe_->x0 = x0_, informe_->y0 = y0_;
  if (s.ventana.vacia()) return true;
  ventana_ = *ventana = s.ventana;
  if (informe_)
    informe_->vx0 = x0_ + ventana_.i0, informe_->vx1 = x0_ + ventana_.i1, informe_->vy0 = y0_ + ventana_.j0,
    informe_->vy1 = y0_ + ventana_.j1;
  tipo_ = tipo;
  dibujar_ = DibujoPara(tipo);
  // One pixel at a time (an interlaced pass's spaced pixels), the wide kernel
  // would only set itself up and fence the stores for each.
  dibujarUno_ = tipo == Muestra::rgb8 ? CopiarRgbPalabras : dibujar_;
  bpp_ = static_cast<size_t>(CanalesDe(tipo) * BytesPorMuestra(tipo));
  conAlfa_ = tipo == Muestra::grisAlfa8 || tipo == Muestra::rgba8 || tipo == Muestra::grisAlfa16 || tipo == Muestra::rgba16;
  return true;
}

void DibujoEnPagina::Fila(int j, int i, int paso, int n, const uint8_t* muestras) {
  if (j < ventana_.j0 || j >= ventana_.j1 || n <= 0 || paso <= 0) return;
  // The pixels k of the row, at columns i + k × paso, that fall in the window.
  const long long primera = i, p = paso;
  const long long k0 = primera >= ventana_.i0 ? 0 : (ventana_.i0 - primera + p - 1) / p;
  const long long k1 = ventana_.i1 <= primera ? 0 : std::min<long long>(n, (ventana_.i1 - primera + p - 1) / p);
  if (k0 >= k1) return;
  const uint8_t* s = muestras + static_cast<size_t>(k0) * bpp_;
  uint8_t* d = lienzo_.pixel(static_cast<int>(x0_ + primera + k0 * p), static_cast<int>(y0_ + j));
  const size_t cuantos = static_cast<size_t>(k1 - k0);
  if (conAlfa_ && informe_ && !informe_->translucido) {
    // The opacity is the last sample: full when all its bytes are 255.
    const size_t b = static_cast<size_t>(BytesPorMuestra(tipo_));
    for (size_t k = 0; k < cuantos && !informe_->translucido; ++k)
      for (size_t o = bpp_ - b; o < bpp_; ++o) informe_->translucido |= s[k * bpp_ + o] != 255;
  }
  if (paso == 1) {
    dibujar_(d, s, cuantos);
    return;
  }
  for (size_t k = 0; k < cuantos; ++k, d += 4 * static_cast<size_t>(paso), s += bpp_) dibujarUno_(d, s, 1);
}

void CopiarFilaRgb(uint8_t* pagina, const uint8_t* rgb, size_t n) { CopiarRgb(pagina, rgb, n); }

void ComponerFila(Muestra tipo, uint8_t* pagina, const uint8_t* muestras, size_t n) {
  if (DibujoDeFila f = DibujoPara(tipo)) f(pagina, muestras, n);
}

void DibujarImagenAnclada(Lienzo& lienzo, const Imagen& imagen, int x, int y, double ax, double ay,
                          InformeImagen* informe) {
  DibujoEnPagina dibujo(lienzo, x, y, ax, ay, informe);
  Ventana v;
  dibujo.Empezar(imagen.ancho, imagen.alto, imagen.tipo, &v);
  if (!imagen.datos) return;
  for (int j = v.j0; j < v.j1; ++j) dibujo.Fila(j, 0, 1, imagen.ancho, imagen.fila(j));
}
