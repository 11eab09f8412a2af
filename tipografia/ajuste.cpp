#include "tipografia/ajuste.h"

#include "tipografia/texto.h"
#include "tipografia/utf8.h"

bool EsBlanco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// The runs of a source line: longest stretches of code points of one class
// (white space or not), in order. An empty source line is one empty run.
std::vector<std::string_view> Tramos(std::string_view linea) {
  std::vector<std::string_view> tramos;
  size_t inicio = 0;
  bool blanco = false;
  for (size_t i = 0; i < linea.size();) {
    const PuntoCodigo p = LeerPunto(linea, i);
    const bool b = EsBlanco(p.valor);
    if (i == 0) {
      blanco = b;
    } else if (b != blanco) {
      tramos.push_back(linea.substr(inicio, i - inicio));
      inicio = i;
      blanco = b;
    }
    i += p.largo;
  }
  tramos.push_back(linea.substr(inicio));
  return tramos;
}

bool EmpiezaConBlanco(std::string_view s) { return !s.empty() && EsBlanco(LeerPunto(s, 0).valor); }

// `s` without the white space at both ends.
std::string Recortar(std::string_view s) {
  size_t desde = s.size(), hasta = 0;
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    if (!EsBlanco(p.valor)) {
      if (desde == s.size()) desde = i;
      hasta = i + p.largo;
    }
    i += p.largo;
  }
  if (desde == s.size()) return {};
  return std::string(s.substr(desde, hasta - desde));
}

// Wraps one source line (no line feed in it), appending its lines to `lineas`.
void PartirLineaFuente(std::string_view fuente, double ancho, const MedidaTexto& medir,
                       std::vector<std::string>& lineas) {
  std::vector<std::string_view> tramos = Tramos(fuente);
  if (tramos.size() % 2 != 0) tramos.emplace_back();
  // Runs alternate, so the first run of every pair has the class of the first
  // run of the line.
  const bool primeroEsBlanco = EmpiezaConBlanco(fuente);

  std::string pendiente;  // untrimmed, trailing blanks included
  std::string unido;      // the pending line joined with the next first run
  for (size_t i = 0; i < tramos.size(); i += 2) {
    const std::string_view primero = tramos[i], segundo = tramos[i + 1];
    unido.assign(pendiente).append(primero);
    if (medir(unido) > ancho) {  // equal is no break
      if (pendiente.empty()) {
        // The first run does not fit even alone: it stands on a line by itself.
        lineas.push_back(Recortar(primero));
        // The second is then a blank run or the empty run, and it goes. The
        // one exception is a source line that begins with blanks wider than
        // the width: the word after them starts the next pending line, so
        // that no word of the text is lost.
        if (primeroEsBlanco) pendiente.assign(segundo);
        continue;
      }
      lineas.push_back(Recortar(pendiente));
      unido.assign(primero);
    }
    pendiente.swap(unido);
    pendiente.append(segundo);
  }
  if (!pendiente.empty()) lineas.push_back(Recortar(pendiente));
}

}  // namespace

std::vector<std::string> PartirEnLineas(std::string_view texto, double ancho, const MedidaTexto& medir) {
  std::vector<std::string> lineas;
  // A line feed byte never occurs inside a multi-byte sequence, and an invalid
  // byte is a character of its own, so cutting at the byte is cutting at the
  // code point U+000A.
  for (size_t inicio = 0;;) {
    const size_t fin = texto.find('\n', inicio);
    PartirLineaFuente(texto.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio), ancho, medir,
                      lineas);
    if (fin == std::string_view::npos) break;
    inicio = fin + 1;
  }
  return lineas;
}

void ColocarBloque(const std::vector<std::string>& lineas, double altoLinea, double x, double y, double ax,
                   double ay, double ancho, double espaciado, const DibujoLinea& dibujar) {
  // In this order, in double precision: the height, the left edge, the top.
  const double n = static_cast<double>(lineas.size());
  const double a = altoLinea;
  const double h = ((n * a) * espaciado) - (a * (espaciado - 1));
  const double x0 = x - ancho * ax;
  const double arriba = y - ay * h;
  if (lineas.empty()) return;
  double yy = arriba;
  for (const std::string& linea : lineas) {
    dibujar(linea, x0, yy);
    yy += a * espaciado;
  }
}

void DibujarTextoAjustado(Lienzo& lienzo, std::string_view texto, double x, double y, double ax, double ay,
                          double ancho, double espaciado) {
  const std::vector<std::string> lineas =
      PartirEnLineas(texto, ancho, [&lienzo](std::string_view s) { return MedirTexto(lienzo, s); });
  ColocarBloque(lineas, lienzo.altoLinea, x, y, ax, ay, ancho, espaciado,
                [&lienzo](const std::string& linea, double x0, double arriba) {
                  DibujarTextoAnclado(lienzo, linea, x0, arriba, 0, 1);
                });
}
