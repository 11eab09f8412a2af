#include "tipografia/ajuste.h"

#include "tipografia/texto.h"
#include "tipografia/utf8.h"

bool EsBlanco(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// The end of the run of `linea` that begins at byte `i` (a code-point
// boundary before its end): the run stops before the first code point whose
// class (white space or not) differs from that of its first.
size_t FinDeTramo(std::string_view linea, size_t i) {
  const PuntoCodigo p = LeerPunto(linea, i);
  const bool blanco = EsBlanco(p.valor);
  for (i += p.largo; i < linea.size();) {
    const PuntoCodigo q = LeerPunto(linea, i);
    if (EsBlanco(q.valor) != blanco) break;
    i += q.largo;
  }
  return i;
}

bool EmpiezaConBlanco(std::string_view s) { return !s.empty() && EsBlanco(LeerPunto(s, 0).valor); }

// `s` without the white space at both ends.
std::string_view Recortar(std::string_view s) {
  size_t desde = s.size(), hasta = 0;
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    if (!EsBlanco(p.valor)) {
      if (desde == s.size()) desde = i;
      hasta = i + p.largo;
    }
    i += p.largo;
  }
  if (desde == s.size()) return s.substr(0, 0);
  return s.substr(desde, hasta - desde);
}

// Wraps one source line (no line feed in it), handing its lines to `emitir`.
// The runs are taken in pairs (first, second) as they come; an empty source
// line is one empty run, and an odd number of runs gets an empty run at the
// end. The pending line is the stretch [desde, hasta) of the source line,
// untrimmed, trailing blanks included; it always ends where the next first
// run begins, and `medida` holds its measure.
template <class Emitir>
void PartirLineaFuente(std::string_view fuente, double ancho, MedidaEnCurso& medida, Emitir& emitir) {
  // Runs alternate, so the first run of every pair has the class of the first
  // run of the line.
  const bool primeroEsBlanco = EmpiezaConBlanco(fuente);
  size_t desde = 0, hasta = 0;
  medida.Empezar();
  size_t i = 0;
  do {
    const size_t finPrimero = i < fuente.size() ? FinDeTramo(fuente, i) : i;
    const size_t finSegundo = finPrimero < fuente.size() ? FinDeTramo(fuente, finPrimero) : finPrimero;
    const std::string_view primero = fuente.substr(i, finPrimero - i);
    const std::string_view segundo = fuente.substr(finPrimero, finSegundo - finPrimero);
    const bool vacia = desde == hasta;
    // The pending line joined with the first run.
    medida.Seguir(primero);
    if (medida.Valor() > ancho) {  // equal is no break
      if (vacia) {
        // The first run does not fit even alone: it stands on a line by itself.
        emitir(Recortar(primero));
        // The second is then a blank run or the empty run, and it goes. The
        // one exception is a source line that begins with blanks wider than
        // the width: the word after them starts the next pending line, so
        // that no word of the text is lost.
        medida.Empezar();
        desde = primeroEsBlanco ? finPrimero : finSegundo;
        hasta = finSegundo;
        if (primeroEsBlanco) medida.Seguir(segundo);
        i = finSegundo;
        continue;
      }
      emitir(Recortar(fuente.substr(desde, hasta - desde)));
      medida.Empezar();
      medida.Seguir(primero);
      desde = i;
    }
    medida.Seguir(segundo);
    hasta = finSegundo;
    i = finSegundo;
  } while (i < fuente.size());
  if (desde != hasta) emitir(Recortar(fuente.substr(desde, hasta - desde)));
}

// A measure handed the whole pending stretch each time: the pieces follow
// one another in the same text, so they make one view.
class MedidaDeFuncion : public MedidaEnCurso {
 public:
  explicit MedidaDeFuncion(const MedidaTexto& medir) : medir_(medir) {}
  void Empezar() override { inicio_ = nullptr, largo_ = 0; }
  void Seguir(std::string_view pieza) override {
    if (!inicio_) inicio_ = pieza.data();
    largo_ += pieza.size();
  }
  double Valor() override { return medir_(inicio_ ? std::string_view(inicio_, largo_) : std::string_view()); }

 private:
  const MedidaTexto& medir_;
  const char* inicio_ = nullptr;
  size_t largo_ = 0;
};

// MedirTexto carried along the pending line: each test costs the walk of the
// new first run only, not of the whole pending line again.
//
// Why it is exact. MedirTexto(s) walks s by code points from its start,
// adding for each character c the kerning with the previous character (none
// for the first) and c's advance, each sum held to the 32-bit range. The
// walk's state after any prefix is (total, previous glyph), and what follows
// depends on nothing else. Let s = a + b where the walk of s has a
// code-point boundary at the end of a. Every decoded character of s then
// lies wholly within a or wholly within b, and LeerPunto decides a
// character from its own bytes alone (a sequence cut short by the end of the
// string is one invalid byte either way), so walking a alone gives the same
// characters as the first part of the walk of s, and walking b alone gives
// the rest. Carrying the state from a into b puts back the one thing that
// crosses the joint, the kerning between a's last character and b's first,
// and the sums are taken in the same order, so saturation too lands the
// same. Hence SeguirMedida(a) then SeguirMedida(b) is SeguirMedida(a + b).
// The pending line is a stretch of the source line that begins at a run
// boundary, and runs are cut at boundaries of the source line's walk; a walk
// started at one of those boundaries meets the same boundaries after it (the
// same argument), so every piece handed to Seguir begins and ends on a
// boundary of the walk of the joined string.
class MedidaDeFuente : public MedidaEnCurso {
 public:
  explicit MedidaDeFuente(const Lienzo& lienzo) : lienzo_(lienzo) {}
  void Empezar() override { m_ = {}; }
  void Seguir(std::string_view pieza) override { SeguirMedida(lienzo_, m_, pieza); }
  double Valor() override { return ValorMedida(m_); }

 private:
  const Lienzo& lienzo_;
  MedidaParcial m_;
};

}  // namespace

namespace {

template <class Emitir>
void Partir(std::string_view texto, double ancho, MedidaEnCurso& medida, Emitir& emitir) {
  // A line feed byte never occurs inside a multi-byte sequence, and an invalid
  // byte is a character of its own, so cutting at the byte is cutting at the
  // code point U+000A.
  for (size_t inicio = 0;;) {
    const size_t fin = texto.find('\n', inicio);
    PartirLineaFuente(texto.substr(inicio, fin == std::string_view::npos ? fin : fin - inicio), ancho, medida,
                      emitir);
    if (fin == std::string_view::npos) break;
    inicio = fin + 1;
  }
}

}  // namespace

std::vector<std::string_view> PartirEnVistas(std::string_view texto, double ancho, MedidaEnCurso& medida) {
  std::vector<std::string_view> lineas;
  auto guardar = [&lineas](std::string_view l) { lineas.push_back(l); };
  Partir(texto, ancho, medida, guardar);
  return lineas;
}

std::vector<std::string> PartirEnLineas(std::string_view texto, double ancho, const MedidaTexto& medir) {
  MedidaDeFuncion medida(medir);
  const std::vector<std::string_view> vistas = PartirEnVistas(texto, ancho, medida);
  return std::vector<std::string>(vistas.begin(), vistas.end());
}

std::vector<std::string_view> PartirConFuente(std::string_view texto, double ancho, const Lienzo& lienzo) {
  MedidaDeFuente medida(lienzo);
  return PartirEnVistas(texto, ancho, medida);
}

void DibujarTextoAjustado(Lienzo& lienzo, std::string_view texto, double x, double y, double ax, double ay,
                          double ancho, double espaciado, size_t guardadas, InformeBloque* informe) {
  // The block's place depends on its number of lines, so they are all made
  // before the first is drawn. They are kept as views while there are not
  // too many; past that they are only counted, and made again to be drawn.
  MedidaDeFuente medida(lienzo);
  std::vector<std::string_view> lineas;
  size_t n = 0;
  auto contar = [&](std::string_view l) {
    if (n++ < guardadas) {
      lineas.push_back(l);
    } else if (!lineas.empty()) {
      std::vector<std::string_view>().swap(lineas);
    }
  };
  Partir(texto, ancho, medida, contar);
  const PosicionBloque b = ColocarBloqueDe(n, lienzo.altoLinea, x, y, ax, ay, ancho, espaciado);
  if (informe) *informe = InformeBloque{b.x0, b.arriba, b.paso, lienzo.altoLinea, ancho, n, {}, {}};
  // Each line drawn, and reported when asked: the first ones one by one, the
  // rest each in turn as the last.
  auto linea = [&](std::string_view l, double x0, double arriba) {
    if (!informe) return DibujarTextoAnclado(lienzo, l, x0, arriba, 0, 1);
    const bool guardar = informe->lineas.size() < kLineasInforme;
    DibujarTextoAnclado(lienzo, l, x0, arriba, 0, 1, guardar ? &informe->lineas.emplace_back() : &informe->ultima);
  };
  auto cerrar = [&] {
    if (informe && n > 0 && n <= kLineasInforme) informe->ultima = informe->lineas.back();
  };
  double yy = b.arriba;
  auto dibujar = [&](std::string_view l) {
    linea(l, b.x0, yy);
    yy += b.paso;
  };
  if (n <= guardadas) {
    for (std::string_view l : lineas) dibujar(l);
  } else {
    Partir(texto, ancho, medida, dibujar);
  }
  cerrar();
}
