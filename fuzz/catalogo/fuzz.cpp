// Catalogues through the CSV reader, read as UTF-8 and as Windows-1252: any
// bytes are either refused with a failure text or give rows whose fields are
// all UTF-8, numbered one after another, on spreadsheet rows that only go up;
// bytes that are all ASCII read the same either way; their output names,
// folded, are compared without fault; the cells of the composition's
// columns read as one of their values or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "lote/catalogo.h"
#include "lote/fila.h"
#include "lote/salidas.h"
#include "tipografia/utf8.h"

namespace {

// The composition's cells: an empty cell gives nothing and is valid; any
// other gives one of its values exactly when it is valid.
void ComprobarComposicion(std::string_view celda) {
  bool valido = false;
  const std::optional<std::string> e = LeerEncaje(celda, &valido);
  if (e.has_value() != (valido && !celda.empty())) std::abort();
  if (e && *e != "" && *e != "cubrir" && *e != "contener") std::abort();
  const std::optional<std::string> a = LeerAjustar(celda, &valido);
  if (a.has_value() != (valido && !celda.empty())) std::abort();
  if (a && *a != "" && *a != "si") std::abort();
  // No value is both a fit and a fitting but "no", which is off for both.
  if (e && a && (*e != "" || *a != "")) std::abort();
}

void Comprobar(const Resultado<Catalogo>& c) {
  if (!c) {
    if (c.fallo().texto.empty()) std::abort();
    return;
  }
  int previa = 0, filaPrevia = 1;  // the header is on row 1 at the least
  for (const FilaCatalogo& f : c->filas) {
    // Books count up by one; their spreadsheet rows go up, never by less.
    if (f.numero != previa + 1 || f.fila <= filaPrevia || f.fila - filaPrevia < f.numero - previa) std::abort();
    previa = f.numero;
    filaPrevia = f.fila;
    bool vacia = true;
    for (const ColumnaCatalogo& columna : kColumnas) {
      const std::string& campo = columna.De(f.pedido);
      if (!EsUtf8(campo)) std::abort();
      vacia = vacia && campo.empty();
      bool cambiado = false;
      const std::string r = ComoRespuesta(campo, &cambiado);
      if (r.size() != campo.size() || r.find('\n') != std::string::npos || r.find('\r') != std::string::npos)
        std::abort();
    }
    // A row of empty fields alone is a blank row, never a book.
    if (vacia && !f.fallo) std::abort();
    ComprobarComposicion(f.pedido.encaje);
    ComprobarComposicion(f.pedido.ajustar);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(datos), n);
  const Resultado<Catalogo> utf8 = LeerCatalogo(bytes);
  const Resultado<Catalogo> windows = LeerCatalogo(bytes, Codificacion::windows1252);
  ComprobarComposicion(bytes.substr(0, 64));
  Comprobar(utf8);
  Comprobar(windows);
  bool ascii = true;
  for (const char ch : bytes) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    if (static_cast<bool>(utf8) != static_cast<bool>(windows)) std::abort();
    if (utf8 && (utf8->filas.size() != windows->filas.size() || utf8->separador != windows->separador)) std::abort();
    if (!utf8 && utf8.fallo().texto != windows.fallo().texto) std::abort();
    for (size_t i = 0; utf8 && i < utf8->filas.size(); ++i)
      for (const ColumnaCatalogo& columna : kColumnas)
        if (columna.De(utf8->filas[i].pedido) != columna.De(windows->filas[i].pedido) ||
            utf8->filas[i].fila != windows->filas[i].fila)
          std::abort();
  }
  if (utf8)
    for (const std::string& t : SalidasRepetidas(*utf8, PreparadorFilas(*utf8, Carpetas{}, false)))
      if (t.rfind("salida repetida: la ", 0) != 0 && t.rfind("salida repetida: el ", 0) != 0) std::abort();
  return 0;
}
