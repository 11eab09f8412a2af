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

Resultado<FlujoImagen> ComprimirRaster(Lienzo& lienzo, int colores, int hilos, const std::string& ruta,
                                       bool soltar) {
  try {
    FlujoImagen f;
    f.colores = colores;
    TallerPng taller(lienzo, hilos, colores);
    (void)taller.Analizar();
    // Room for the worst case, of which only what the data fills is ever
    // touched: the stream is not moved as it grows.
    const size_t crudos = static_cast<size_t>(lienzo.alto) * (1 + static_cast<size_t>(lienzo.ancho) * static_cast<size_t>(colores));
    f.bytes.reserve(libdeflate_deflate_compress_bound(nullptr, crudos) + 8 * static_cast<size_t>(taller.Bandas()) + 6);
    // zlib header for level 6 (CMF 78: deflate, 32 KiB window; FLG 9C), as
    // the PNG's.
    static const uint8_t cabeceraZlib[2] = {0x78, 0x9C};
    f.bytes.insert(f.bytes.end(), cabeceraZlib, cabeceraZlib + 2);
    uLong adler = 1;
    size_t soltado = 0;
    for (int k = 0; k < taller.Bandas(); ++k) {
      const BandaPng* b = taller.Tomar(k);
      if (!b) return FalloSistema("write", ruta, ENOMEM);
      // Bands up to k are made; a band being made reads its rows and the row
      // above its first.
      if (soltar) SoltarFilas(lienzo, FilaInicialBanda(lienzo.alto, k + 1) - 1, &soltado);
      adler = adler32_combine(adler, b->adler, static_cast<z_off_t>(b->crudos));
      f.bytes.insert(f.bytes.end(), b->z, b->z + b->m);
    }
    uint8_t cola[4];
    PonerBE32(cola, static_cast<uint32_t>(adler));
    f.bytes.insert(f.bytes.end(), cola, cola + 4);
    return f;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}
