/*
 * Checks the wrap's options and back text and reports the sizes they lead to. The spine is worked
 * out first, then the ISBN and the back are checked, and the spine's text comes last because it
 * needs a valid spine. A 1 × 1 canvas serves the back and the spine for measuring. Their helpers
 * return a text size, which the closing "cubierta" finding puts together; a spine that fails, or a
 * canvas that cannot be made, leaves that finding out.
 */
#include "revisar/cubierta.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/numero.h"
#include "imprenta/isbn.h"
#include "imprenta/lomo.h"
#include "imprenta/metadatos.h"
#include "lienzo/lienzo.h"
#include "revisar/texto_es.h"

namespace {

// A plain C string: it must be wrapped in std::string before a literal is added, since two C
// strings cannot be joined with +.
constexpr const char* kPara = "para la cubierta: ";

std::string Mm(double mm) { return Decimal(mm, 2) + " mm"; }

// The check digit LeerIsbn's failure names, when that is what is wrong.
std::optional<char> ControlDebido(const std::string& fallo) {
  // Must match the wording of LeerIsbn's message: if that changed, the finding would still appear
  // but without its `control` field.
  static constexpr std::string_view kDebe = "el dígito de control debe ser ";
  const size_t i = fallo.find(kDebe);
  // The phrase must have a character after it: "... debe ser 7" gives '7', while a message that
  // ends at the phrase gives none.
  if (i == std::string::npos || i + kDebe.size() >= fallo.size()) return std::nullopt;
  return fallo[i + kDebe.size()];
}

void RevisarIsbn(const OpcionesCubierta& op, Hallazgos& h) {
  if (!op.isbn) {
    h.Anadir("cubierta_sin_isbn", std::string(kPara) +
                                      "sin --isbn, el recuadro del código de barras de la contracubierta queda en "
                                      "blanco");
    return;
  }
  Resultado<Isbn> isbn = LeerIsbn(*op.isbn);
  if (isbn) return;
  Hallazgo& f = h.Anadir("isbn_no_vale", kPara + isbn.fallo().texto);
  f.campos["isbn"] = TextoValido(*op.isbn);
  if (const std::optional<char> c = ControlDebido(isbn.fallo().texto))
    f.campos["control"] = std::string(1, *c);
}

// The spine's warnings and, with text to put on it, how it would take it.
// The size of the spine's text, 0 for none.
int RevisarLomo(const Lomo& lomo, const OpcionesCubierta& op, const Respuestas& r, Lienzo& medida, Hallazgos& h) {
  // Without a page count there is nothing to compare. Neither this finding nor the thick spine's
  // returns, so the text is still measured.
  if (op.lomo.paginas && *op.lomo.paginas < kPaginasMinimas) {
    const long n = *op.lomo.paginas;
    Hallazgo& f = h.Anadir("libro_fino", std::string(kPara) + "un libro de " + std::to_string(n) +
                                             (n == 1 ? " página" : " páginas") +
                                             " es muy fino: las imprentas piden al menos " +
                                             std::to_string(kPaginasMinimas));
    f.campos["paginas"] = n;
    f.campos["minimo"] = kPaginasMinimas;
  }
  if (lomo.mm > kLomoGrueso) {
    Hallazgo& f = h.Anadir("lomo_grueso", std::string(kPara) + "un lomo de " + Mm(lomo.mm) +
                                              " es muy grueso (más de " + Decimal(kLomoGrueso, 0) +
                                              " mm): pregunte a la imprenta si lo encuaderna");
    f.campos["lomo_mm"] = lomo.mm;
    f.campos["maximo_mm"] = kLomoGrueso;
  }
  if (r.titulo.empty() && r.autor.empty()) return 0;
  // A spine of exactly kLomoSinTexto passes and goes on to be measured.
  if (lomo.mm < kLomoSinTexto) {
    Hallazgo& f = h.Anadir("lomo_sin_texto", std::string(kPara) + "el lomo de " + Mm(lomo.mm) +
                                                 " es demasiado fino para llevar texto (hace falta al menos " +
                                                 Decimal(kLomoSinTexto, 0) + " mm): va sin título ni autor");
    f.campos["lomo_mm"] = lomo.mm;
    f.campos["minimo_mm"] = kLomoSinTexto;
    return 0;
  }
  // The size found may be below tamLomoMinimo; it is then kept only to tell the user how small the
  // text would have to be.
  Resultado<int> posible = TamanoLomoPosible(medida, r, lomo);
  if (!posible) return 0;  // the font's failure is the front's finding
  if (*posible >= tamLomoMinimo) return *posible;
  // Measured again at the smallest size accepted, so that the message can set the length needed
  // against the length there is.
  Resultado<double> largo = LargoLomo(medida, r, tamLomoMinimo);
  if (!largo) return 0;
  // Rounded up, so the length shown is never less than the one measured: 1200.2 becomes 1201.
  const long long px = static_cast<long long>(std::ceil(*largo));
  Hallazgo& f = h.Anadir(
      "lomo_texto_largo",
      std::string(kPara) + "el título y el autor no caben en el lomo: a " + Px(tamLomoMinimo) + " miden " +
          Px(static_cast<double>(px)) + " de los " + Px(largoLomoPx) + " que hay a lo largo; " +
          (*posible > 0 ? "cabrían a " + Px(*posible) + ", demasiado pequeño: " : "") +
          "el lomo va sin texto (acorte el título o el autor)");
  f.campos["largo_px"] = px;
  f.campos["largo_lomo_px"] = largoLomoPx;
  f.campos["tam_minimo"] = tamLomoMinimo;
  f.campos["tam_cabe"] = *posible;
  return 0;
}

// The back text's size, 0 for none; -1 when it cannot be read or does not fit.
int RevisarContra(Lienzo& medida, Hallazgos& h) {
  Resultado<std::vector<std::string>> contra = LeerContracubierta();
  if (!contra) {
    h.Anadir("contracubierta_no_se_lee", kPara + contra.fallo().texto);
    return -1;
  }
  Resultado<MedidaContracubierta> m = MedirContracubierta(medida, *contra);
  if (!m) return -1;  // the font's failure is the front's finding
  // An empty text is not a failure: its size is returned as measured, and only a text with content
  // can be reported as not fitting.
  if (m->tam > 0 || contra->empty()) return m->tam;
  // The very failure brenilla-imprenta gives, and how small it would fit.
  Resultado<int> fallo = TamanoContracubierta(medida, *contra);
  // The failure's text is read only if TamanoContracubierta did fail; otherwise the message goes
  // without it.
  Hallazgo& f = h.Anadir("contracubierta_no_cabe",
                         kPara + (fallo ? std::string() : fallo.fallo().texto) +
                             (m->cabria > 0 ? "; cabría a " + Px(m->cabria) + ": acórtelo"
                                            : "; no cabe ni a " + Px(tamContraCabeMinimo) + ": acórtelo"));
  f.campos["sobran_lineas"] = m->sobran;
  f.campos["tam_minimo"] = tamContraMinimo;
  f.campos["tam_cabe"] = m->cabria;
  return -1;
}

}  // namespace

void RevisarCubierta(const OpcionesCubierta& op, const Respuestas& r, Hallazgos& h) {
  // What stops the wrap stops brenilla-imprenta --cubierta, not brenilla.
  struct DeLaCubierta {
    Hallazgos& h;
    size_t desde;
    // Runs on every way out of the function, early returns included, so no branch has to clear the
    // mark itself. Findings added earlier by other checks keep theirs: with 3 already in the list,
    // it starts at index 3.
    ~DeLaCubierta() {
      for (size_t i = desde; i < h.lista().size(); ++i) h.lista()[i].deBrenilla = false;
    }
  } marcar{h, h.lista().size()};
  // A bad spine does not return yet, so the ISBN's and the back's problems are told in the same
  // review.
  Resultado<Lomo> lomo = CalcularLomo(op.lomo);
  if (!lomo) h.Anadir("lomo_no_vale", kPara + lomo.fallo().texto);
  RevisarIsbn(op, h);
  Resultado<Lienzo> medida = NuevoLienzo(1, 1);
  if (!medida) return;
  const int contra = RevisarContra(*medida, h);
  if (!lomo) return;
  const int tamLomo = RevisarLomo(*lomo, op, r, *medida, h);
  std::string dice = std::string(kPara) + "el lomo mide " + Mm(lomo->mm) + " (" + Px(lomo->px) + ")";
  dice += tamLomo > 0 ? ", con el título y el autor a " + Px(tamLomo) : ", sin texto";
  if (contra > 0) dice += "; el texto de la contracubierta va a " + Px(contra);
  else if (contra == 0) dice += "; la contracubierta va sin texto";
  Hallazgo& f = h.Anadir("cubierta", std::move(dice));
  f.campos["lomo_mm"] = lomo->mm;
  f.campos["lomo_px"] = lomo->px;
  f.campos["tam_lomo"] = tamLomo;
  // With -1 the back has already been reported, so the field is left out rather than given a false
  // size.
  if (contra >= 0) f.campos["tam_contracubierta"] = contra;
}
