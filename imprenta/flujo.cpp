#include "imprenta/flujo.h"

#include <cerrno>
#include <cstdint>
#include <libdeflate.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include "base/bytes.h"
#include "lienzo/png_taller.h"

namespace {

// Gives the system back the whole memory pages of the surface's rows [0,
// fila), from `*hecho` (bytes from the start of the pixels already given)
// on. The rows still to be filtered are never touched.
void SoltarFilas(Lienzo& l, int fila, size_t* hecho) {
  static const size_t pagina = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t base = reinterpret_cast<uintptr_t>(l.pixeles.datos());
  const uintptr_t desde = (base + *hecho + pagina - 1) / pagina * pagina;
  const uintptr_t hasta = (base + static_cast<size_t>(fila) * l.paso()) / pagina * pagina;
  if (hasta <= desde) return;
  // Private anonymous memory (a large malloc block): the pages read as zeros
  // from now on. A refusal only keeps the memory.
  ::madvise(reinterpret_cast<void*>(desde), hasta - desde, MADV_DONTNEED);
  *hecho = hasta - base;
}

}  // namespace

Resultado<size_t> VerterRaster(Lienzo& lienzo, int colores, int hilos, const std::string& ruta, bool soltar,
                               int nivel, const VertedorFlujo& verter) {
  try {
    TallerPng taller(lienzo, hilos, colores, nivel);
    (void)taller.Analizar();
    // zlib header: CMF 78 (deflate, 32 KiB window), FLG with the level's
    // class as zlib names it (9C at the PNG's 6, 5E at 2 to 5).
    const int clase = nivel < 2 ? 0 : nivel < 6 ? 1 : nivel == 6 ? 2 : 3;
    const int flg = clase << 6 | (31 - ((0x78 << 8 | clase << 6) % 31)) % 31;
    const uint8_t cabeceraZlib[2] = {0x78, static_cast<uint8_t>(flg)};
    if (!verter(cabeceraZlib, 2)) return Fallo{};
    size_t total = 2;
    uLong adler = 1;
    size_t soltado = 0;
    for (int k = 0; k < taller.Bandas(); ++k) {
      const BandaPng* b = taller.Tomar(k);
      if (!b) return FalloSistema("write", ruta, ENOMEM);
      // Bands up to k are made; a band being made reads its rows and the row
      // above its first.
      if (soltar) SoltarFilas(lienzo, FilaInicialBanda(lienzo.alto, k + 1) - 1, &soltado);
      adler = adler32_combine(adler, b->adler, static_cast<z_off_t>(b->crudos));
      if (!verter(b->z, b->m)) return Fallo{};
      total += b->m;
    }
    uint8_t cola[4];
    PonerBE32(cola, static_cast<uint32_t>(adler));
    if (!verter(cola, 4)) return Fallo{};
    return total + 4;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}

Resultado<FlujoImagen> ComprimirRaster(Lienzo& lienzo, int colores, int hilos, const std::string& ruta,
                                       bool soltar, int nivel) {
  try {
    FlujoImagen f;
    f.colores = colores;
    // Room for the worst case, of which only what the data fills is ever
    // touched: the stream is not moved as it grows.
    const size_t crudos = static_cast<size_t>(lienzo.alto) * (1 + static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(colores));
    f.bytes.reserve(libdeflate_deflate_compress_bound(nullptr, crudos) + 8 * static_cast<size_t>(BandasPng(lienzo.alto)) + 6);
    Resultado<size_t> r = VerterRaster(lienzo, colores, hilos, ruta, soltar, nivel, [&](const uint8_t* p, size_t n) {
      f.bytes.insert(f.bytes.end(), p, p + n);
      return true;
    });
    if (!r) return r.fallo();
    return f;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}
