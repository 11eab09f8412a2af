// A TrueType face loaded at one pixel size, and its glyphs.
//
// Units: lengths inside a face are signed 32-bit numbers in 1/64 pixel. A
// length v in font units becomes v × escala / unidadesPorEm rounded to the
// nearest, halves away from zero (Escalar). Outlines keep the font's frame:
// origin at 0 on the baseline, y upwards.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/fallo.h"
#include "lienzo/lienzo.h"
#include "tipografia/truetype.h"

struct CaraFreeType;  // the FreeType face over the same bytes (tipografia/fuente.cpp)
struct CerrarCaraFreeType {
  void operator()(CaraFreeType* cara) const;
};

// A glyph whose outline (the points of all its components, for a composite)
// has more points than this fails to load, and is skipped like any other:
// no real glyph comes near it, and it stays below the smallest cap of the
// FreeType releases the program builds with (32767 with the four points
// FreeType adds), so that every build draws the same glyphs.
inline constexpr int kPuntosMaximosGlifo = 30000;

// What drawing and measuring need of one glyph at the face's size.
struct MedidaGlifo {
  enum Estado : uint8_t { sinMedir, carga, falla } estado = sinMedir;  // falla: it fails to load
  bool vacio = true;   // no outline: draws nothing, still advances
  int32_t avance = 0;  // scaled(o + advance width) − scaled(o); 0 when it fails to load
  int32_t origen = 0;  // o in font units: where the origin lies in the outline's own x
  // Control box of the scaled outline (smallest and largest x and y of its
  // points), relative to the glyph's origin, y upwards.
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// A face fills its caches (`medidas`, `mapa`) as it is used, through const
// references too: one thread at a time uses a face.
struct Fuente {
  Fuente() = default;
  Fuente(const Fuente&) = delete;
  Fuente& operator=(const Fuente&) = delete;

  std::vector<uint8_t> bytes;  // the whole file; the tables and the FreeType face read it in place
  TablasTrueType tablas;
  int32_t escala = 0;          // the em in 1/64 pixel: int(0.5 + size × 72 × 64 / 72)
  std::unique_ptr<CaraFreeType, CerrarCaraFreeType> cara;  // after `bytes`: closed before they go

  // Filled as glyphs are first asked for (one entry a glyph of the font).
  mutable std::vector<MedidaGlifo> medidas;

  // The glyphs of the code points last looked up in the character map, each
  // in the entry of its low bits (GlifoDe). No code point is 0xFFFFFFFF.
  struct EntradaMapa {
    char32_t c = 0xFFFFFFFF;
    uint32_t glifo = 0;
  };
  static constexpr size_t kEntradasMapa = 1024;
  mutable std::array<EntradaMapa, kEntradasMapa> mapa{};
};

// GlifoDeCaracter of the face's character map, remembered.
inline uint32_t GlifoDe(const Fuente& f, char32_t c) {
  Fuente::EntradaMapa& e = f.mapa[c % Fuente::kEntradasMapa];
  if (e.c != c) e = {c, GlifoDeCaracter(f.tablas, c)};
  return e.glifo;
}

// Builds a face of `tamano` pixels to the em from a font file's bytes.
// Failures: the table reader's texts (tipografia/truetype.h), or
// "truetype: invalid TrueType format: " and FreeType's reason when FreeType
// refuses a font that the reader accepted. Memory that runs out, ours or
// FreeType's, throws std::bad_alloc.
Resultado<std::shared_ptr<const Fuente>> AbrirFuente(std::vector<uint8_t> bytes, double tamano);

// `v` held to the signed 32-bit range.
inline int32_t Saturar(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// v font units in 1/64 pixel at the face's size: v × escala, plus half the
// units per em (remainder dropped) when that is 0 or more and minus it when
// negative, divided by the units per em towards zero. Worked in 64 bits (v
// first held to the 32-bit range) and saturated to the 32-bit range.
inline int32_t Escalar(const Fuente& f, int64_t v) {
  const int64_t upem = f.tablas.unidadesPorEm;
  const int64_t p = int64_t{Saturar(v)} * f.escala;
  return Saturar((p >= 0 ? p + upem / 2 : p - upem / 2) / upem);
}

// The whole part of `v` (the fraction dropped towards zero) as a signed
// 32-bit number, saturated at its limits; NaN gives 0.
inline int32_t ParteEntera(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Glyphs through FreeType.

// The measures of glyph `glifo`, loading it on first use. A glyph past the
// font's glyphs, with a broken location, or whose data FreeType cannot
// decode fails to load (estado == falla). Never fails otherwise.
const MedidaGlifo& MedirGlifoPrimeraVez(const Fuente& f, uint32_t glifo);
inline const MedidaGlifo& MedirGlifo(const Fuente& f, uint32_t glifo) {
  if (glifo < f.medidas.size() && f.medidas[glifo].estado != MedidaGlifo::sinMedir) return f.medidas[glifo];
  return MedirGlifoPrimeraVez(f, glifo);
}

// The page pixels [x0, x1) × [y0, y1) that a glyph's control box touches with
// its origin at (xq, yq) in 1/64 page pixels, not clipped to the page.
struct CajaPagina {
  int x0, y0, x1, y1;
};
CajaPagina CajaEnPagina(const MedidaGlifo& m, int64_t xq, int64_t yq);

// Renders glyph `glifo` with its origin at (xq, yq) in 1/64 page pixels (xq a
// quarter pixel, yq a whole pixel: the baseline is the top edge of page row
// yq / 64) and composites the surface's current colour through its coverage.
// Only the page pixels that its control box touches are visited; nothing is
// done for a glyph that fails to load, is empty or misses the page. Gives
// whether any page pixel changed.
bool DibujarGlifo(Lienzo& lienzo, const Fuente& f, uint32_t glifo, int64_t xq, int64_t yq);
