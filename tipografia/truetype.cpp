#include "tipografia/truetype.h"

#include <cstdio>

#include "base/bytes.h"

namespace {

// Big-endian reads at offset `o`; the caller has checked that they fit.
uint16_t U16(std::span<const uint8_t> d, size_t o) { return LeerBE16(d.data() + o); }
int16_t S16(std::span<const uint8_t> d, size_t o) { return static_cast<int16_t>(U16(d, o)); }
uint32_t U32(std::span<const uint8_t> d, size_t o) { return LeerBE32(d.data() + o); }

Fallo Invalido(std::string_view detalle) {
  std::string texto(kPrefijoTrueType);
  texto.append(kFormatoInvalido).append(detalle);
  return Fallo{std::move(texto)};
}

Fallo NoSoportado(std::string_view detalle) {
  std::string texto(kPrefijoTrueType);
  texto.append(kNoSoportado).append(detalle);
  return Fallo{std::move(texto)};
}

struct Tabla {
  size_t inicio = 0, largo = 0;
  bool esta = false;
};

// True when `n` bytes from `o` lie inside a table of `largo` bytes.
bool Cabe(size_t largo, uint64_t o, uint64_t n) { return o <= largo && n <= largo - o; }

// The tables the program reads, in the order they are checked.
constexpr const char* kEtiquetas[] = {"head", "maxp", "hhea", "hmtx", "loca", "glyf", "cmap", "kern"};
enum { kHead, kMaxp, kHhea, kHmtx, kLoca, kGlyf, kCmap, kKern, kNumTablas };

// The table directory of the font at `base`: every table that the program
// reads must lie inside the file.
Resultado<void> LeerDirectorio(std::span<const uint8_t> d, size_t base, Tabla (&tablas)[kNumTablas]) {
  if (!Cabe(d.size(), base, 12)) return Invalido("table directory past end of file");
  const uint16_t num = U16(d, base + 4);
  if (!Cabe(d.size(), base + 12, uint64_t{16} * num)) return Invalido("table directory past end of file");
  for (size_t i = 0; i < num; ++i) {
    const size_t r = base + 12 + 16 * i;
    for (int k = 0; k < kNumTablas; ++k) {
      if (tablas[k].esta || std::string_view(reinterpret_cast<const char*>(&d[r]), 4) != kEtiquetas[k]) continue;
      const uint32_t inicio = U32(d, r + 8), largo = U32(d, r + 12);
      if (!Cabe(d.size(), inicio, largo)) return Invalido(std::string(kEtiquetas[k]) + " table past end of file");
      tablas[k] = Tabla{inicio, largo, true};
    }
  }
  for (int k = 0; k < kNumTablas; ++k)
    if (k != kKern && !tablas[k].esta) return Invalido(std::string("missing ") + kEtiquetas[k] + " table");
  return {};
}

Fallo Corta(int k) { return Invalido(std::string(kEtiquetas[k]) + " table too short"); }

// Of the encoding records, the first one for platform 0 with encoding 3 or 4;
// failing that, the last one for platform 3 with encoding 0, 1 or 10.
Resultado<void> LeerCmap(std::span<const uint8_t> d, Tabla c, TablasTrueType& t) {
  const auto tabla = d.subspan(c.inicio, c.largo);
  if (!Cabe(c.largo, 0, 4)) return Corta(kCmap);
  const uint16_t num = U16(tabla, 2);
  if (!Cabe(c.largo, 4, uint64_t{8} * num)) return Corta(kCmap);
  int64_t elegido = -1;
  for (size_t i = 0; i < num; ++i) {
    const uint16_t plataforma = U16(tabla, 4 + 8 * i), codificacion = U16(tabla, 6 + 8 * i);
    if (plataforma == 0 && (codificacion == 3 || codificacion == 4)) {
      elegido = static_cast<int64_t>(i);
      break;
    }
    if (plataforma == 3 && (codificacion == 0 || codificacion == 1 || codificacion == 10))
      elegido = static_cast<int64_t>(i);
  }
  if (elegido < 0) return NoSoportado("no Unicode cmap");
  const uint32_t o = U32(tabla, 8 + 8 * static_cast<size_t>(elegido));
  if (!Cabe(c.largo, o, 2)) return Corta(kCmap);
  const uint16_t formato = U16(tabla, o);
  char detalle[40];
  if (formato == 4) {
    if (!Cabe(c.largo, o, 14)) return Corta(kCmap);
    if (const uint16_t idioma = U16(tabla, o + 4); idioma != 0) {
      std::snprintf(detalle, sizeof detalle, "cmap language: %u", idioma);
      return NoSoportado(detalle);
    }
    t.numTramos = U16(tabla, o + 6) / 2;
    // endCode, a pad, startCode, idDelta, idRangeOffset.
    if (!Cabe(c.largo, o + 14, uint64_t{8} * t.numTramos + 2)) return Corta(kCmap);
  } else if (formato == 12) {
    if (!Cabe(c.largo, o, 16)) return Corta(kCmap);
    if (const uint32_t idioma = U32(tabla, o + 8); idioma != 0) {
      std::snprintf(detalle, sizeof detalle, "cmap language: %u", static_cast<unsigned>(idioma));
      return NoSoportado(detalle);
    }
    t.numTramos = U32(tabla, o + 12);
    if (!Cabe(c.largo, o + 16, uint64_t{12} * t.numTramos)) return Corta(kCmap);
  } else {
    std::snprintf(detalle, sizeof detalle, "cmap format: %d", formato);
    return NoSoportado(detalle);
  }
  t.formatoCmap = formato;
  t.cmap = c.inicio + o;
  t.finCmap = c.inicio + c.largo;
  return {};
}

// Only the older header (16-bit version 0) and only its first subtable, which
// must be horizontal kerning of format 0 with no other flag (coverage 0x0001).
Resultado<void> LeerKern(std::span<const uint8_t> d, Tabla k, TablasTrueType& t) {
  if (!k.esta || k.largo == 0) return {};
  const auto tabla = d.subspan(k.inicio, k.largo);
  if (!Cabe(k.largo, 0, 4)) return Corta(kKern);
  char detalle[40];
  if (const uint16_t version = U16(tabla, 0); version != 0) {
    std::snprintf(detalle, sizeof detalle, "kern version: %d", version);
    return NoSoportado(detalle);
  }
  if (U16(tabla, 2) == 0) return {};
  // Subtable: version, length, coverage; then nPairs and three search fields.
  if (!Cabe(k.largo, 4, 6)) return Corta(kKern);
  if (const uint16_t cobertura = U16(tabla, 8); cobertura != 0x0001) {
    std::snprintf(detalle, sizeof detalle, "kern coverage: 0x%04x", cobertura);
    return NoSoportado(detalle);
  }
  if (!Cabe(k.largo, 10, 8)) return Corta(kKern);
  const uint16_t num = U16(tabla, 10);
  // The subtable's own length field is not trusted: it is 16 bits wide and
  // overflows in fonts with many pairs. The pairs must fit in the table.
  if (!Cabe(k.largo, 18, uint64_t{6} * num)) return Corta(kKern);
  t.pares = k.inicio + 18;
  t.numPares = num;
  return {};
}

}  // namespace

Resultado<TablasTrueType> LeerTablasTrueType(std::span<const uint8_t> d) {
  TablasTrueType t;
  t.datos = d;
  if (d.size() < 4) return Invalido("bad TTF version");
  size_t base = 0;
  if (U32(d, 0) == 0x74746366) {  // "ttcf": the first font of the collection
    if (!Cabe(d.size(), 0, 16) || U32(d, 8) == 0) return Invalido("bad TTC header");
    base = U32(d, 12);
    if (!Cabe(d.size(), base, 4)) return Invalido("bad TTC header");
  }
  if (U32(d, base) != 0x00010000) return Invalido("bad TTF version");

  Tabla tablas[kNumTablas];
  if (Resultado<void> r = LeerDirectorio(d, base, tablas); !r) return r.fallo();

  const Tabla head = tablas[kHead];
  if (!Cabe(head.largo, 0, 54)) return Corta(kHead);
  t.unidadesPorEm = U16(d, head.inicio + 18);
  if (t.unidadesPorEm == 0) return Invalido("units per em: 0");
  const int16_t formatoLoca = S16(d, head.inicio + 50);
  if (formatoLoca != 0 && formatoLoca != 1)
    return Invalido("index to loc format: " + std::to_string(formatoLoca));
  t.locaLarga = formatoLoca == 1;

  if (!Cabe(tablas[kMaxp].largo, 0, 6)) return Corta(kMaxp);
  t.numGlifos = U16(d, tablas[kMaxp].inicio + 4);

  if (!Cabe(tablas[kHhea].largo, 0, 36)) return Corta(kHhea);
  t.numMetricasLargas = U16(d, tablas[kHhea].inicio + 34);
  if (t.numMetricasLargas == 0 && t.numGlifos > 0) return Invalido("hhea: no horizontal metrics");
  // The long metrics, then one side bearing for every further glyph.
  const uint64_t cortas = t.numGlifos > t.numMetricasLargas ? t.numGlifos - t.numMetricasLargas : 0;
  if (!Cabe(tablas[kHmtx].largo, 0, uint64_t{4} * t.numMetricasLargas + 2 * cortas)) return Corta(kHmtx);
  t.hmtx = tablas[kHmtx].inicio;

  if (!Cabe(tablas[kLoca].largo, 0, (uint64_t{t.numGlifos} + 1) * (t.locaLarga ? 4 : 2))) return Corta(kLoca);
  t.loca = tablas[kLoca].inicio;
  t.glyf = tablas[kGlyf].inicio;
  t.largoGlyf = tablas[kGlyf].largo;

  if (Resultado<void> r = LeerCmap(d, tablas[kCmap], t); !r) return r.fallo();
  if (Resultado<void> r = LeerKern(d, tablas[kKern], t); !r) return r.fallo();
  return t;
}

uint32_t GlifoDeCaracter(const TablasTrueType& t, char32_t c) {
  const auto d = t.datos;
  const size_t o = t.cmap;
  if (t.formatoCmap == 12) {
    // The last group whose start is at most c.
    uint32_t bajo = 0, alto = t.numTramos;
    while (bajo < alto) {
      const uint32_t medio = bajo + (alto - bajo) / 2;
      if (U32(d, o + 16 + 12 * size_t{medio}) <= c)
        bajo = medio + 1;
      else
        alto = medio;
    }
    if (bajo == 0) return 0;
    const size_t g = o + 16 + 12 * size_t{bajo - 1};
    const uint32_t inicio = U32(d, g), fin = U32(d, g + 4);
    if (c > fin) return 0;
    return U32(d, g + 8) + (c - inicio);  // wraps like the file's own 32-bit numbers
  }
  if (c > 0xFFFF) return 0;
  // Format 4: the first segment whose endCode is at least c.
  const uint32_t n = t.numTramos;
  const size_t fines = o + 14, inicios = fines + 2 * size_t{n} + 2, deltas = inicios + 2 * size_t{n},
               rangos = deltas + 2 * size_t{n};
  uint32_t bajo = 0, alto = n;
  while (bajo < alto) {
    const uint32_t medio = bajo + (alto - bajo) / 2;
    if (U16(d, fines + 2 * size_t{medio}) < c)
      bajo = medio + 1;
    else
      alto = medio;
  }
  if (bajo == n) return 0;
  const size_t s = 2 * size_t{bajo};
  const uint16_t inicio = U16(d, inicios + s);
  if (c < inicio) return 0;
  const uint16_t delta = U16(d, deltas + s), rango = U16(d, rangos + s);
  if (rango == 0) return static_cast<uint16_t>(c + delta);
  // idRangeOffset counts bytes from its own place to the glyph number.
  const size_t donde = rangos + s + rango + 2 * size_t{c - inicio};
  if (donde > t.finCmap || t.finCmap - donde < 2) return 0;
  const uint16_t glifo = U16(d, donde);
  return glifo == 0 ? 0 : static_cast<uint16_t>(glifo + delta);
}

MetricaHorizontal MetricaDe(const TablasTrueType& t, uint32_t glifo) {
  if (glifo >= t.numGlifos) return {};
  const auto d = t.datos;
  const uint32_t n = t.numMetricasLargas;
  if (glifo < n) return {U16(d, t.hmtx + 4 * size_t{glifo}), S16(d, t.hmtx + 4 * size_t{glifo} + 2)};
  return {U16(d, t.hmtx + 4 * size_t{n - 1}), S16(d, t.hmtx + 4 * size_t{n} + 2 * size_t{glifo - n})};
}

int16_t KerningDe(const TablasTrueType& t, uint32_t izquierdo, uint32_t derecho) {
  if (t.numPares == 0 || izquierdo > 0xFFFF || derecho > 0xFFFF) return 0;
  const uint32_t clave = izquierdo << 16 | derecho;
  uint32_t bajo = 0, alto = t.numPares;
  while (bajo < alto) {
    const uint32_t medio = bajo + (alto - bajo) / 2;
    const size_t p = t.pares + 6 * size_t{medio};
    const uint32_t k = U32(t.datos, p);
    if (k == clave) return S16(t.datos, p + 4);
    if (k < clave)
      bajo = medio + 1;
    else
      alto = medio;
  }
  return 0;
}

UbicacionGlifo UbicacionDe(const TablasTrueType& t, uint32_t glifo) {
  if (glifo >= t.numGlifos) return {};
  const auto d = t.datos;
  uint64_t inicio, fin;
  if (t.locaLarga) {
    inicio = U32(d, t.loca + 4 * size_t{glifo});
    fin = U32(d, t.loca + 4 * size_t{glifo} + 4);
  } else {
    inicio = uint64_t{U16(d, t.loca + 2 * size_t{glifo})} * 2;
    fin = uint64_t{U16(d, t.loca + 2 * size_t{glifo} + 2)} * 2;
  }
  if (inicio > fin || fin > t.largoGlyf) return {};
  if (inicio == fin) return {UbicacionGlifo::vacio, 0, 0};
  return {UbicacionGlifo::datos, t.glyf + static_cast<size_t>(inicio), static_cast<size_t>(fin - inicio)};
}

int32_t OrigenDe(const TablasTrueType& t, uint32_t glifo) {
  const UbicacionGlifo u = UbicacionDe(t, glifo);
  int32_t xMin = 0;
  // Header: numberOfContours, xMin, yMin, xMax, yMax.
  if (u.estado == UbicacionGlifo::datos && u.largo >= 10 && S16(t.datos, u.inicio) != 0)
    xMin = S16(t.datos, u.inicio + 2);
  return xMin - MetricaDe(t, glifo).lsb;
}
