#include "lienzo/imagen.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "lienzo/fichero.h"
#include "lienzo/jpeg_lector.h"
#include "lienzo/png_lector.h"

int CanalesDe(Muestra m) {
  switch (m) {
    case Muestra::gris8:
    case Muestra::gris16:
      return 1;
    case Muestra::grisAlfa8:
    case Muestra::grisAlfa16:
      return 2;
    case Muestra::rgb8:
    case Muestra::rgb16:
      return 3;
    default:
      return 4;
  }
}

int BytesPorMuestra(Muestra m) {
  switch (m) {
    case Muestra::gris16:
    case Muestra::grisAlfa16:
    case Muestra::rgb16:
    case Muestra::rgba16:
      return 2;
    default:
      return 1;
  }
}

Resultado<Imagen> NuevaImagen(int ancho, int alto, Muestra tipo) {
  if (ancho < 0 || alto < 0)
    return Fallo{"image: invalid size " + std::to_string(ancho) + " x " + std::to_string(alto)};
  Imagen img;
  img.ancho = ancho;
  img.alto = alto;
  img.tipo = tipo;
  img.paso = static_cast<size_t>(ancho) * static_cast<size_t>(CanalesDe(tipo) * BytesPorMuestra(tipo));
  const size_t bytes = img.paso * static_cast<size_t>(alto);
  img.datos.reset(static_cast<uint8_t*>(std::calloc(bytes ? bytes : 1, 1)));
  if (!img.datos) return Fallo{"image: cannot allocate " + std::to_string(bytes) + " bytes"};
  return img;
}

bool CabeEnLimites(uint64_t ancho, uint64_t alto, const LimitesImagen& limites) {
  return ancho <= limites.lado && alto <= limites.lado && ancho * alto <= limites.pixeles;
}

std::string Medidas(uint64_t ancho, uint64_t alto) { return std::to_string(ancho) + " × " + std::to_string(alto); }

// ---------------------------------------------------------------- loading

namespace {

constexpr uint8_t kFirmaPng[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr uint8_t kFirmaJpeg[2] = {0xFF, 0xD8};

enum class Formato { desconocido, png, jpeg };

// The format told by the first bytes of the content.
Formato FormatoDe(const uint8_t* bytes, size_t n) {
  if (n >= sizeof kFirmaPng && std::memcmp(bytes, kFirmaPng, sizeof kFirmaPng) == 0) return Formato::png;
  if (n >= sizeof kFirmaJpeg && std::memcmp(bytes, kFirmaJpeg, sizeof kFirmaJpeg) == 0) return Formato::jpeg;
  return Formato::desconocido;
}

}  // namespace

Resultado<Imagen> DecodificarImagen(const uint8_t* bytes, size_t n, const LimitesImagen& limites) {
  switch (FormatoDe(bytes, n)) {
    case Formato::png:
      return DecodificarPng(bytes, n, limites);
    case Formato::jpeg:
      return DecodificarJpeg(bytes, n, limites);
    default:
      return Fallo{"image: unknown format"};
  }
}

Resultado<Imagen> CargarImagen(const std::string& ruta) {
  Descriptor d{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC)};
  if (d.fd < 0) return FalloSistema("open", ruta, errno);

  // The first bytes decide; only a PNG or a JPEG is read on to its end (so
  // that a link to an endless device is refused at once), and no further
  // than the program reads any file ("read RUTA: file too large"). A read
  // failure ends the content where it happens: before a signature it is an
  // unknown format, later the decoder finds the content cut short.
  std::vector<uint8_t> bytes(sizeof kFirmaPng);
  bytes.resize(LeerHasta(d.fd, bytes.data(), bytes.size()));
  if (FormatoDe(bytes.data(), bytes.size()) == Formato::desconocido) return Fallo{"image: unknown format"};

  if (Resultado<void> r = LeerResto(d.fd, ruta, bytes, /*falloEsFin=*/true); !r) return r.fallo();
  ::close(d.fd);
  d.fd = -1;
  return DecodificarImagen(bytes.data(), bytes.size());
}

// ---------------------------------------------------------------- drawing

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

// One page pixel composited with a picture pixel given on the 16-bit scale:
// colours multiplied by the opacity (c ≤ a16), a16 = 65535 opaque. Every
// channel becomes ⌊(⌊d × 257 × (65535 − a16) / 65535⌋ + v) / 256⌋, v the
// channel's c16 or a16 itself; products stay below 2^32.
inline void Componer(uint8_t* d, uint32_t r, uint32_t g, uint32_t b, uint32_t a16) {
  if (a16 == 65535) {
    d[0] = static_cast<uint8_t>(r >> 8);
    d[1] = static_cast<uint8_t>(g >> 8);
    d[2] = static_cast<uint8_t>(b >> 8);
    d[3] = 255;
    return;
  }
  if (a16 == 0) return;  // the rule leaves d as it was
  const uint32_t k = 65535u - a16;
  d[0] = static_cast<uint8_t>((d[0] * 257u * k / 65535u + r) >> 8);
  d[1] = static_cast<uint8_t>((d[1] * 257u * k / 65535u + g) >> 8);
  d[2] = static_cast<uint8_t>((d[2] * 257u * k / 65535u + b) >> 8);
  d[3] = static_cast<uint8_t>((d[3] * 257u * k / 65535u + a16) >> 8);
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
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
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
    Componer(d, Por8(s[0], a), Por8(s[1], a), Por8(s[2], a), 257u * a);
  }
}

void GrisAlfa8(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 2) {
    const uint32_t a = s[1], g = Por8(s[0], a);
    Componer(d, g, g, g, 257u * a);
  }
}

void Gris16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 2) {
    const uint32_t g = Leer16(s);
    Componer(d, g, g, g, 65535);
  }
}

void GrisAlfa16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 4) {
    const uint32_t a = Leer16(s + 2), g = Por16(Leer16(s), a);
    Componer(d, g, g, g, a);
  }
}

void Rgb16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 6) Componer(d, Leer16(s), Leer16(s + 2), Leer16(s + 4), 65535);
}

void Rgba16(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 8) {
    const uint32_t a = Leer16(s + 6);
    Componer(d, Por16(Leer16(s), a), Por16(Leer16(s + 2), a), Por16(Leer16(s + 4), a), a);
  }
}

// Ink amounts 0 (none) to 255 (full): red = ⌊(65535 − 257 C)(65535 − 257 K) / 65535⌋,
// green with M, blue with Y.
void Tinta8(uint8_t* d, const uint8_t* s, size_t n) {
  for (size_t i = 0; i < n; ++i, d += 4, s += 4) {
    const uint32_t k = 65535u - 257u * s[3];
    Componer(d, (65535u - 257u * s[0]) * k / 65535u, (65535u - 257u * s[1]) * k / 65535u,
             (65535u - 257u * s[2]) * k / 65535u, 65535);
  }
}

using DibujoDeFila = void (*)(uint8_t* destino, const uint8_t* origen, size_t pixeles);

DibujoDeFila DibujoPara(Muestra m) {
  switch (m) {
    case Muestra::gris8:
      return CopiarGris;
    case Muestra::grisAlfa8:
      return GrisAlfa8;
    case Muestra::rgb8:
      return CopiarRgb;
    case Muestra::rgba8:
      return Rgba8;
    case Muestra::gris16:
      return Gris16;
    case Muestra::grisAlfa16:
      return GrisAlfa16;
    case Muestra::rgb16:
      return Rgb16;
    case Muestra::rgba16:
      return Rgba16;
    case Muestra::tinta8:
      return Tinta8;
  }
  return nullptr;
}

}  // namespace

void DibujarImagenAnclada(Lienzo& lienzo, const Imagen& imagen, int x, int y, double ax, double ay) {
  if (imagen.ancho <= 0 || imagen.alto <= 0 || !imagen.datos || !lienzo.pixeles.datos()) return;
  long long x0, y0;
  if (!Esquina(x, ax, imagen.ancho, &x0) || !Esquina(y, ay, imagen.alto, &y0)) return;
  // The part of the picture that falls on the page, in picture coordinates.
  const long long i0 = std::max(0LL, -x0), i1 = std::min<long long>(imagen.ancho, lienzo.ancho - x0);
  const long long j0 = std::max(0LL, -y0), j1 = std::min<long long>(imagen.alto, lienzo.alto - y0);
  if (i0 >= i1 || j0 >= j1) return;
  const DibujoDeFila dibujar = DibujoPara(imagen.tipo);
  const size_t bpp = static_cast<size_t>(CanalesDe(imagen.tipo) * BytesPorMuestra(imagen.tipo));
  const size_t n = static_cast<size_t>(i1 - i0);
  for (long long j = j0; j < j1; ++j) {
    dibujar(lienzo.pixel(static_cast<int>(x0 + i0), static_cast<int>(y0 + j)),
            imagen.fila(static_cast<int>(j)) + static_cast<size_t>(i0) * bpp, n);
  }
}

Resultado<void> CargarDibujarImagen(Lienzo& lienzo, const std::string& ruta, int x, int y, double ax, double ay,
                                    InformeImagen*) {
  Resultado<Imagen> img = CargarImagen(ruta);
  if (!img) return img.fallo();
  DibujarImagenAnclada(lienzo, *img, x, y, ax, ay);
  return {};
}

Resultado<void> DibujarImagenCodificada(Lienzo& lienzo, const uint8_t* bytes, size_t n, int x, int y, double ax,
                                        double ay, const LimitesImagen& limites, InformeImagen*) {
  Resultado<Imagen> img = DecodificarImagen(bytes, n, limites);
  if (!img) return img.fallo();
  DibujarImagenAnclada(lienzo, *img, x, y, ax, ay);
  return {};
}
