#include "tipografia/fuente.h"

#include "tipografia/rasterizador.h"

Fuente::~Fuente() { CerrarCaraFreeType(cara); }

Resultado<std::shared_ptr<const Fuente>> AbrirFuente(std::vector<uint8_t> bytes, double tamano) {
  auto f = std::make_shared<Fuente>();
  f->bytes = std::move(bytes);
  Resultado<TablasTrueType> tablas = LeerTablasTrueType(f->bytes);
  if (!tablas) return tablas.fallo();
  f->tablas = *tablas;

  // The em in 1/64 pixel, a size in points at 72 dots per inch: 8640 at 135,
  // 6400 at 100, 4608 at 72.
  f->escala = ParteEntera(0.5 + tamano * 72 * 64 / 72);

  Resultado<CaraFreeType*> cara = AbrirCaraFreeType(f->bytes);
  if (!cara) return cara.fallo();
  f->cara = *cara;
  f->medidas.resize(f->tablas.numGlifos);
  return std::shared_ptr<const Fuente>(std::move(f));
}
