#include "imprenta/flujo.h"

#include <cerrno>
#include <new>
#include <zlib.h>

#include "base/bytes.h"
#include "lienzo/png_taller.h"

Resultado<FlujoImagen> ComprimirRaster(const Lienzo& lienzo, int colores, int hilos, const std::string& ruta) {
  try {
    FlujoImagen f;
    f.colores = colores;
    TallerPng taller(lienzo, hilos, colores);
    (void)taller.Analizar();
    f.trozos.reserve(static_cast<size_t>(taller.Bandas()));
    // zlib header for level 6 (CMF 78: deflate, 32 KiB window; FLG 9C), as
    // the PNG's.
    static const uint8_t cabeceraZlib[2] = {0x78, 0x9C};
    uLong adler = 1;
    for (int k = 0; k < taller.Bandas(); ++k) {
      const BandaPng* b = taller.Tomar(k);
      if (!b) return FalloSistema("write", ruta, ENOMEM);
      adler = adler32_combine(adler, b->adler, static_cast<z_off_t>(b->crudos));
      std::vector<uint8_t>& t = f.trozos.emplace_back();
      const bool primera = k == 0, ultima = k == taller.Bandas() - 1;
      t.reserve((primera ? 2 : 0) + b->m + (ultima ? 4 : 0));
      if (primera) t.insert(t.end(), cabeceraZlib, cabeceraZlib + 2);
      t.insert(t.end(), b->z, b->z + b->m);
      if (ultima) {
        uint8_t cola[4];
        PonerBE32(cola, static_cast<uint32_t>(adler));
        t.insert(t.end(), cola, cola + 4);
      }
      f.bytes += t.size();
    }
    return f;
  } catch (const std::bad_alloc&) {
    return FalloSistema("write", ruta, ENOMEM);
  }
}
