/*
 * Checks what the press will make of the cover, in two independent parts. RevisarSangrado looks
 * only at the picture's geometry and warns when it cannot fill the bleed. RevisarGama lists the
 * distinct colours drawn, measures them together through the printer's profile and, for each that
 * strays too far, has ColorDentro look for a replacement before AvisoGama words the warning. A
 * failed measurement ends that check and is returned to the caller.
 */
#include "revisar/imprenta.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/numero.h"
#include "imprenta/gama.h"
#include "imprenta/sangrado.h"
#include "revisar/texto_es.h"

namespace {

// `c` drawn over `fondo` as the page composes it (straight alpha).
Color Sobre(Color c, Color fondo) {
  // The products are computed as int, so they do not overflow a byte, and the 127 rounds to the
  // nearest: black at alpha 128 over white gives (0 + 255 × 127 + 127) / 255 = 127.
  auto mezcla = [&](uint8_t a, uint8_t b) {
    return static_cast<uint8_t>((a * c.a + b * (255 - c.a) + 127) / 255);
  };
  return Color{mezcla(c.r, fondo.r), mezcla(c.g, fondo.g), mezcla(c.b, fondo.b), 255};
}

// The colours the printer gets, each with what is drawn in it.
struct Tinta {
  // Opaque, as composed on the page; entries are told apart by this colour alone.
  Color color;
  Color tema;  // the theme's, which --color sets
  std::vector<std::string> elementos;
  Json claves = Json::array();
};

void Poner(std::vector<Tinta>& tintas, Color tema, Color c, const char* nombre, const char* clave) {
  // Elements drawn in the same colour share one entry, so the colour is measured once and one
  // warning names them all.
  auto t = std::find_if(tintas.begin(), tintas.end(), [&](const Tinta& x) { return x.color == c; });
  if (t == tintas.end()) t = tintas.insert(tintas.end(), Tinta{c, tema, {}, Json::array()});
  t->elementos.emplace_back(nombre);
  t->claves.push_back(clave);
}

std::vector<Tinta> Tintas(Color tema, const InformePortada& inf) {
  std::vector<Tinta> t;
  // Texts come out of Sobre opaque, so the theme must be opaque too for a text of its colour to
  // join its entry.
  tema.a = 255;
  Poner(t, tema, tema, "la banda", "banda");
  Poner(t, tema, tema, "las barras", "barras");
  // Each text in the colour it was drawn in (`ajustar` may have changed it).
  const auto de = [](const InformeBloque& b, Color propio) { return b.lineas.empty() ? propio : b.lineas[0].color; };
  // The title lies on the band, so it is composed over the theme's colour; the other texts are
  // composed over white. A block without lines falls back to its default colour.
  if (inf.titulo.n > 0) Poner(t, tema, Sobre(de(inf.titulo, colorTextoTitulo), tema), "el título", "titulo");
  if (inf.resumen.n > 0)
    Poner(t, tema, Sobre(de(inf.resumen, colorTextoResumen), colorBlanco), "el subtítulo", "subtitulo");
  if (inf.editorial.hayTinta) Poner(t, tema, Sobre(inf.editorial.color, colorBlanco), "la editorial", "editorial");
  if (inf.autor.hayTinta) Poner(t, tema, Sobre(inf.autor.color, colorBlanco), "el autor", "autor");
  return t;
}

std::string Tres(const std::array<double, 3>& v) {
  return Decimal(v[0]) + " " + Decimal(v[1]) + " " + Decimal(v[2]);
}

// Rounds a byte to a whole percentage: 128 gives 12927 / 255, that is 50, and 255 gives 100.
std::string Porcentaje(uint8_t v) { return std::to_string((v * 100 + 127) / 255) + " %"; }

// The nearest colour the printer prints near enough (under kDeltaELejos) to
// the colour measured as `m`: what it prints as, in sRGB, taken again
// through the profile while that still strays (a few rounds at most); the
// last one with its measure.
Resultado<std::pair<Color, MedidaGama>> ColorDentro(const PerfilCmyk& perfil, const MedidaGama& m) {
  std::pair<Color, MedidaGama> p{m.impreso, m};
  for (int vuelta = 0; vuelta < 4; ++vuelta) {
    const Color c[] = {p.first};
    Resultado<std::vector<MedidaGama>> otra = MedirGama(perfil, Intento::relativo, c);
    if (!otra) return otra.fallo();
    p.second = (*otra)[0];
    // A colour that prints as itself also ends the search, since another round would measure the
    // same colour again.
    if (p.second.deltaE2000 < kDeltaELejos || p.second.impreso == p.first) break;
    p.first = p.second.impreso;
  }
  return p;
}

void AvisoGama(const PerfilCmyk& perfil, const Tinta& t, const MedidaGama& m, const std::pair<Color, MedidaGama>& dentro,
               Hallazgos& h) {
  // The message offers this as a --color value only when the entry is the theme's own colour; that
  // option would not change a text drawn in another one.
  const std::string propuesto = TextoColorCasa(dentro.first);
  const Color c = t.color;
  const std::string rgb = std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b);
  Hallazgo& f = h.Anadir(
      "color_fuera_gama",
      "con el perfil " + Cita(perfil.ruta, 200) + ", el color de " + Enumerar(t.elementos) + " (" + rgb +
          ") queda fuera de la gama de la imprenta: se imprime como C " + Porcentaje(m.cmyk[0]) + " M " +
          Porcentaje(m.cmyk[1]) + " Y " + Porcentaje(m.cmyk[2]) + " K " + Porcentaje(m.cmyk[3]) + " (L*a*b* " +
          Tres(m.labImpreso) + " en lugar de " + Tres(m.lab) + "), a ΔE2000 " + Decimal(m.deltaE2000) +
          " (ΔE76 " + Decimal(m.deltaE76) + "); el más cercano que la imprenta reproduce es " + propuesto + " (se imprime a ΔE2000 " +
          Decimal(dentro.second.deltaE2000) + (t.color == t.tema ? "; dé --color " + propuesto : std::string()) +
          "), o pida una prueba impresa");
  f.campos["perfil"] = perfil.ruta;
  f.campos["elementos"] = t.claves;
  f.campos["rgb"] = Json::array({c.r, c.g, c.b});
  f.campos["cmyk"] = Json::array({m.cmyk[0], m.cmyk[1], m.cmyk[2], m.cmyk[3]});
  f.campos["lab"] = Json::array({m.lab[0], m.lab[1], m.lab[2]});
  f.campos["lab_impreso"] = Json::array({m.labImpreso[0], m.labImpreso[1], m.labImpreso[2]});
  f.campos["delta_e2000"] = m.deltaE2000;
  f.campos["delta_e76"] = m.deltaE76;
  f.campos["propuesto"] = propuesto;
  f.campos["delta_e2000_propuesto"] = dentro.second.deltaE2000;
  // A colour has no single place on the page, so these warnings share one anchor.
  Anclar(f, pagAncho / 2, arribaBanda + 40);
}

}  // namespace

void RevisarSangrado(const InformeImagen& im, Hallazgos& h) {
  const FaltaSangrado falta = SangradoQueFalta(im);
  const long long faltanColumnas = falta.columnas, faltanFilas = falta.filas;
  if (!faltanColumnas && !faltanFilas) return;
  const long long derecha = im.x0 + im.ancho, abajo = im.y0 + im.alto;
  std::vector<std::string> partes;
  if (faltanColumnas) partes.push_back(std::to_string(faltanColumnas) + " columnas a la derecha");
  if (faltanFilas) partes.push_back(std::to_string(faltanFilas) + " filas abajo");
  // The size advised is the present one plus what is missing: 1000 × 1500 lacking 36 columns and
  // no rows becomes 1036 × 1500.
  const long long ancho = im.ancho + faltanColumnas, alto = im.alto + faltanFilas;
  Hallazgo& f = h.Anadir(
      "imagen_sin_sangrado",
      "para la imprenta: la imagen llega al borde de la página, pero no tiene con qué llenar el sangrado de 3 mm (" +
          std::to_string(falta.sangrado) + " px): le faltan " + Enumerar(partes) +
          ", que brenilla-imprenta llena repitiendo " +
          (faltanColumnas && faltanFilas ? "su última columna y su última fila"
           : faltanColumnas              ? "su última columna"
                                         : "su última fila") +
          "; dele al menos " + std::to_string(ancho) + " × " +
          std::to_string(alto) + " px");
  f.campos["columnas_faltan"] = faltanColumnas;
  f.campos["filas_faltan"] = faltanFilas;
  f.campos["ancho"] = ancho;
  f.campos["alto"] = alto;
  // A side that falls short is anchored by the page's edge; the other follows the picture's edge,
  // held to the page if it goes past.
  Anclar(f, faltanColumnas ? pagAncho - 70 : std::min<long long>(derecha, pagAncho) - 70,
         faltanFilas ? pagAlto - 150 : std::min<long long>(abajo, pagAlto) - 150);
}

Resultado<void> RevisarGama(const PerfilCmyk& perfil, Color tema, const InformePortada& inf, Hallazgos& h) {
  const std::vector<Tinta> tintas = Tintas(tema, inf);
  std::vector<Color> colores;
  // Colours go in the order of `tintas`, because the measures are matched to them by index below.
  for (const Tinta& t : tintas) colores.push_back(t.color);
  Resultado<std::vector<MedidaGama>> m = MedirGama(perfil, Intento::relativo, colores);
  if (!m) return m.fallo();
  for (size_t i = 0; i < tintas.size(); ++i)
    if ((*m)[i].deltaE2000 >= kDeltaELejos) {
      Resultado<std::pair<Color, MedidaGama>> dentro = ColorDentro(perfil, (*m)[i]);
      // Warnings already added for earlier colours stay in the list when this fails.
      if (!dentro) return dentro.fallo();
      AvisoGama(perfil, tintas[i], (*m)[i], *dentro, h);
    }
  return {};
}
