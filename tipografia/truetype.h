// Reading the TrueType tables that the program uses, straight from the file's
// bytes: "head", "maxp", "hhea", "hmtx", "loca", "glyf" (where each glyph's
// data lies, not its outline), "cmap" and "kern". Every other table is
// ignored. All numbers in the file are big-endian; every read is checked
// against the end of its table and of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/errores.h"
#include "base/fallo.h"

// A refused font's text is kPrefijoTrueType, one of the two classes
// (kFormatoInvalido, kNoSoportado), then a detail (base/errores.h).

// What the program reads of a font, as offsets into the file. It does not
// own the bytes: they must outlive it (a Fuente keeps both).
struct TablasTrueType {
  std::span<const uint8_t> datos;  // the whole file

  uint16_t unidadesPorEm = 0;  // "head"; never 0 in a font that was accepted
  uint16_t numGlifos = 0;      // "maxp"

  size_t hmtx = 0;                 // "hmtx": the long metrics, then the side bearings
  uint16_t numMetricasLargas = 0;  // "hhea": at least 1 when there are glyphs

  size_t loca = 0;  // numGlifos + 1 offsets
  bool locaLarga = false;  // 32-bit offsets, else 16-bit ones counting words
  size_t glyf = 0, largoGlyf = 0;

  uint16_t formatoCmap = 0;  // 4 or 12
  size_t cmap = 0;           // the chosen subtable
  size_t finCmap = 0;        // the end of the "cmap" table
  uint32_t numTramos = 0;    // its segments (format 4) or groups (format 12)

  size_t pares = 0;       // the pairs of the first "kern" subtable
  uint32_t numPares = 0;  // 0: no kerning
};

// Reads `datos` as a TrueType font: a file beginning 00 01 00 00, or a
// collection ("ttcf") of which the first font is read. Failures carry the
// whole text, e.g. "truetype: invalid TrueType format: bad TTF version" or
// "truetype: unsupported TrueType feature: kern coverage: 0x0003".
Resultado<TablasTrueType> LeerTablasTrueType(std::span<const uint8_t> datos);

// The glyph of code point `c` by the chosen character map; 0 (the missing
// glyph) where the map has none, and for every c above U+FFFF in a format 4
// map. The number may be past the font's glyphs (such a glyph fails to load).
uint32_t GlifoDeCaracter(const TablasTrueType& t, char32_t c);

// A glyph's advance width and left side bearing in font units, from "hmtx";
// glyphs past the long metrics take the last long advance. Zeros for a glyph
// past the font's glyphs.
struct MetricaHorizontal {
  uint16_t avance = 0;
  int16_t lsb = 0;
};
MetricaHorizontal MetricaDe(const TablasTrueType& t, uint32_t glifo);

// The kerning value in font units of the pair (izquierdo, derecho) in the
// first "kern" subtable, found by binary search as the pairs are sorted; 0
// when the pair is not there or the font has no kerning.
int16_t KerningDe(const TablasTrueType& t, uint32_t izquierdo, uint32_t derecho);

// Where a glyph's data lies in "glyf", as "loca" gives it.
struct UbicacionGlifo {
  enum Estado { vacio, datos, rota } estado = rota;  // rota: past the glyphs, or out of "glyf"
  size_t inicio = 0, largo = 0;                       // offset in the file and length (datos)
};
UbicacionGlifo UbicacionDe(const TablasTrueType& t, uint32_t glifo);

// o of the glyph in font units: its own xMin ("glyf" header; 0 for a glyph
// without an outline) minus its left side bearing. Its origin lies at x = o
// in the coordinates of its outline.
int32_t OrigenDe(const TablasTrueType& t, uint32_t glifo);
