#include "lienzo/png_filtro.h"

#include <cstring>
#include <utility>

#include "lienzo/lienzo.h"

namespace {

// Sum of the bytes read as signed values, in absolute value.
inline unsigned SumaAbsoluta(const uint8_t* __restrict p, size_t n) {
  unsigned s = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t v = p[i];
    s += v < 128 ? v : 256u - v;
  }
  return s;
}

// Each filter is its own plain loop over raw bytes so that the compiler
// vectorises it; every output byte depends only on the raw rows.
template <int Bpp>
void Filtrar(const uint8_t* __restrict cur, const uint8_t* __restrict prev, size_t n,
             MemoriaFiltro& memoria, uint8_t* __restrict destino) {
  uint8_t* __restrict sub = memoria.fila(0);
  uint8_t* __restrict up = memoria.fila(1);
  uint8_t* __restrict avg = memoria.fila(2);
  uint8_t* __restrict pae = memoria.fila(3);
  const size_t b = n < static_cast<size_t>(Bpp) ? n : Bpp;
  for (size_t i = 0; i < b; ++i) {
    sub[i] = cur[i];
    avg[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
    pae[i] = static_cast<uint8_t>(cur[i] - prev[i]);
  }
  for (size_t i = Bpp; i < n; ++i) sub[i] = static_cast<uint8_t>(cur[i] - cur[i - Bpp]);
  for (size_t i = 0; i < n; ++i) up[i] = static_cast<uint8_t>(cur[i] - prev[i]);
  for (size_t i = Bpp; i < n; ++i)
    avg[i] = static_cast<uint8_t>(cur[i] - ((cur[i - Bpp] + prev[i]) >> 1));
  for (size_t i = Bpp; i < n; ++i) {
    const int16_t a = cur[i - Bpp], bb = prev[i], c = prev[i - Bpp];
    int16_t pa = static_cast<int16_t>(bb - c), pb = static_cast<int16_t>(a - c);
    int16_t pc = static_cast<int16_t>(a + bb - 2 * c);
    pa = pa < 0 ? static_cast<int16_t>(-pa) : pa;
    pb = pb < 0 ? static_cast<int16_t>(-pb) : pb;
    pc = pc < 0 ? static_cast<int16_t>(-pc) : pc;
    // Branch-free form of the Paeth predictor: a if pa is smallest, else b if
    // pb is not larger than pc, else c.
    const int16_t ua = static_cast<int16_t>(-((pa <= pb) & (pa <= pc)));
    const int16_t ub = static_cast<int16_t>(-(pb <= pc));
    const int16_t p = static_cast<int16_t>((ua & a) | (~ua & ((ub & bb) | (~ub & c))));
    pae[i] = static_cast<uint8_t>(cur[i] - static_cast<uint8_t>(p));
  }
  const uint8_t* candidatos[5] = {cur, sub, up, avg, pae};
  int mejor = 0;
  unsigned suma = SumaAbsoluta(cur, n);
  for (int f = 1; f < 5; ++f) {
    const unsigned s = SumaAbsoluta(candidatos[f], n);
    if (s < suma) {
      suma = s;
      mejor = f;
    }
  }
  destino[0] = static_cast<uint8_t>(mejor);
  std::memcpy(destino + 1, candidatos[mejor], n);
}

}  // namespace

void FiltrarFila(const uint8_t* fila, const uint8_t* ant, size_t n, int bpp, MemoriaFiltro& memoria,
                 uint8_t* destino) {
  if (bpp == 3)
    Filtrar<3>(fila, ant, n, memoria, destino);
  else
    Filtrar<4>(fila, ant, n, memoria, destino);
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

void EmpaquetarFila(const Lienzo& lienzo, int y, int bpp, uint8_t* __restrict destino) {
  const uint8_t* __restrict s = lienzo.fila(y);
  const size_t w = static_cast<size_t>(lienzo.ancho);
  if (bpp == 4) {
    std::memcpy(destino, s, w * 4);
    return;
  }
  for (size_t i = 0; i < w; ++i) {
    destino[3 * i] = s[4 * i];
    destino[3 * i + 1] = s[4 * i + 1];
    destino[3 * i + 2] = s[4 * i + 2];
  }
}

void FiltrarFilas(const Lienzo& lienzo, int bpp, int fila0, int fila1, uint8_t* destino) {
  const size_t n = static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(bpp);
  std::vector<uint8_t> crudas(2 * n, 0);
  uint8_t* cur = crudas.data();
  uint8_t* ant = crudas.data() + n;
  if (fila0 > 0) EmpaquetarFila(lienzo, fila0 - 1, bpp, ant);
  MemoriaFiltro memoria(n);
  for (int y = fila0; y < fila1; ++y) {
    EmpaquetarFila(lienzo, y, bpp, cur);
    FiltrarFila(cur, ant, n, bpp, memoria, destino);
    destino += n + 1;
    std::swap(cur, ant);
  }
}

std::vector<uint8_t> FiltrarPagina(const Lienzo& lienzo) {
  const int bpp = BytesPorPixelPng(lienzo);
  const size_t fila = 1 + static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(bpp);
  std::vector<uint8_t> salida(fila * static_cast<size_t>(lienzo.alto));
  FiltrarFilas(lienzo, bpp, 0, lienzo.alto, salida.data());
  return salida;
}
