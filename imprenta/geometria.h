// Where the page lies in the PDF: its boxes and the raster, in points.
//
// The trim is the cover's page, A4 (210 × 297 mm: 595.276 × 841.890 pt); the
// bleed reaches 3 mm beyond it on every side, and the media box is the bleed
// box, or, with crop marks, 10 mm more on every side for them. The boxes lie
// on exact millimetres; the raster lies on whole pixels at 300 ppp (0.24 pt
// a pixel): 36 pixels of bleed on every side (3 mm is 35.43 pixels), so that
// its outer 0.57 pixel falls outside the bleed box, and its pixel (36, 36) —
// the cover's top-left corner — on the trim box's top-left corner. The cover
// itself is 2480 × 3508 pixels, 0.32 pixel narrower and 0.12 pixel taller
// than the trim: its right edge lies 0.076 pt inside the trim (the bleed's
// first column shows there) and its bottom row 0.030 pt below it.
#pragma once

#include "portada/pagina.h"

inline constexpr int sangradoPx = 36;  // the raster's bleed on every side, in pixels
inline constexpr int anchoRaster = pagAncho + 2 * sangradoPx, altoRaster = pagAlto + 2 * sangradoPx;
inline constexpr double sangradoMm = 3;
inline constexpr double margenMarcasMm = 10;  // beyond the bleed, for the crop marks
// The crop marks: hairlines along the trim's edges, from 5 mm to 12 mm off
// the trim (2 mm clear of the bleed), 0.25 pt wide.
inline constexpr double marcaDesdeMm = 5, marcaHastaMm = 12, grosorMarcaPt = 0.25;

inline constexpr double PuntosDeMm(double mm) { return mm * 72.0 / 25.4; }
inline constexpr double puntosPorPixel = 72.0 / pppPagina;

// A rectangle in PDF user space: points, the origin at the media box's
// lower-left corner, y up.
struct CajaPdf {
  double x0, y0, x1, y1;
};

struct GeometriaPdf {
  CajaPdf media, sangrado, corte;
  CajaPdf imagen;  // where the raster (anchoRaster × altoRaster) is drawn
};

// The boxes and the raster's place, with or without crop marks.
constexpr GeometriaPdf Geometria(bool marcas) {
  const double margen = PuntosDeMm(sangradoMm + (marcas ? margenMarcasMm : 0));
  const double s = PuntosDeMm(sangradoMm);
  const CajaPdf corte{margen, margen, margen + PuntosDeMm(anchoMm), margen + PuntosDeMm(altoMm)};
  const double izquierda = corte.x0 - sangradoPx * puntosPorPixel, arriba = corte.y1 + sangradoPx * puntosPorPixel;
  return GeometriaPdf{
      CajaPdf{0, 0, corte.x1 + margen, corte.y1 + margen},
      CajaPdf{corte.x0 - s, corte.y0 - s, corte.x1 + s, corte.y1 + s},
      corte,
      CajaPdf{izquierda, arriba - altoRaster * puntosPorPixel, izquierda + anchoRaster * puntosPorPixel, arriba},
  };
}
