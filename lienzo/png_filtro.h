// PNG row filtering with the adaptive choice per row.
//
// Each row is tried with the five PNG filters (None, Sub, Up, Average,
// Paeth) and the one whose filtered bytes, read as signed values, have the
// smallest sum of absolute values is kept (the usual heuristic; ties go to the
// lower filter type).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Lienzo;

// Scratch space for filtering rows of `n` bytes: the raw current and previous
// rows and four candidate rows. One per thread.
class MemoriaFiltro {
 public:
  explicit MemoriaFiltro(size_t n) : t_(6 * n), n_(n) {}
  size_t n() const { return n_; }
  uint8_t* fila(int i) { return t_.data() + static_cast<size_t>(i) * n_; }

 private:
  std::vector<uint8_t> t_;
  size_t n_;
};

// Filters one row of `n` bytes (`bpp` bytes a pixel: 3 or 4) against the
// previous row `ant` (all zero for the first row of the image) into
// `destino`: the filter type byte, then the n filtered bytes. The full
// computation (all five filters and their sums) in portable loops, whatever
// the machine: FiltrarFilas gives the same bytes with the fastest kernel the
// machine has. Uses rows 2 to 5 of `memoria` (n bytes each), which must not
// hold `fila` or `ant`.
void FiltrarFila(const uint8_t* fila, const uint8_t* ant, size_t n, int bpp, MemoriaFiltro& memoria,
                 uint8_t* destino);

// The image rows of the surface as the PNG writer stores them: 3 bytes a pixel
// (R, G, B) when every pixel is opaque, else 4 (R, G, B, A).
int BytesPorPixelPng(const Lienzo& lienzo);

// One pass over rows [fila0, fila1) of the surface, reading each row once:
// sets repetidas[y] to 1 when row y has the same pixels as row y - 1 (row 0
// never does), else to 0, and gives whether every pixel of the rows that do
// not repeat is opaque. Over all the rows, that tells BytesPorPixelPng.
bool AnalizarFilas(const Lienzo& lienzo, int fila0, int fila1, uint8_t* repetidas);

// Copies row `y` of the surface into `destino` with `bpp` bytes a pixel.
void EmpaquetarFila(const Lienzo& lienzo, int y, int bpp, uint8_t* destino);

// Filters rows [fila0, fila1) of the surface into `destino`, (1 + ancho × bpp)
// bytes a row, row fila0 first: the same bytes as FiltrarFila on each row.
// A row equal to the one above takes a shortcut with the same result (see
// the .cpp); `repetidas`, when given, tells those rows as AnalizarFilas
// marked them (indexed by row), else each row is compared. `memoria` is for
// rows of at least ancho × bpp bytes.
void FiltrarFilas(const Lienzo& lienzo, int bpp, int fila0, int fila1, MemoriaFiltro& memoria, uint8_t* destino,
                  const uint8_t* repetidas = nullptr);

// All rows of the surface filtered, as one buffer: what the zlib stream holds.
std::vector<uint8_t> FiltrarPagina(const Lienzo& lienzo);
