#include "revisar/vista.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/cifras.h"
#include "lienzo/png_escritor.h"
#include "revisar/eleccion.h"
#include "tipografia/texto.h"

namespace {

constexpr int kEscala = 4;

constexpr Color kCian{0, 170, 230, 255};
constexpr Color kVerde{30, 170, 60, 255};
constexpr Color kMagenta{210, 0, 180, 255};
constexpr Color kRojo{230, 0, 0, 255};
constexpr Color kRojoVelo{230, 0, 0, 150};
constexpr Color kNaranja{255, 130, 0, 255};

// A page box in preview pixels: the corners over 4, outwards.
Caja EnVista(const Caja& c) {
  auto abajo = [](long long v) { return v >= 0 ? v / kEscala : -((-v + kEscala - 1) / kEscala); };
  auto arriba = [&](long long v) { return -abajo(-v); };
  return {abajo(c.x0), abajo(c.y0), arriba(c.x1), arriba(c.y1)};
}

void Rellenar(Lienzo& l, const Caja& c, Color color) {
  if (c.vacia()) return;
  RellenarRectangulo(l, color, static_cast<int>(c.x0), static_cast<int>(c.y0), static_cast<int>(c.x1 - c.x0),
                     static_cast<int>(c.y1 - c.y0));
}

// The outline of `c`, `grosor` pixels thick, inside it.
void Marco(Lienzo& l, const Caja& c, int grosor, Color color) {
  Rellenar(l, {c.x0, c.y0, c.x1, c.y0 + grosor}, color);
  Rellenar(l, {c.x0, c.y1 - grosor, c.x1, c.y1}, color);
  Rellenar(l, {c.x0, c.y0, c.x0 + grosor, c.y1}, color);
  Rellenar(l, {c.x1 - grosor, c.y0, c.x1, c.y1}, color);
}

Color ColorDe(Gravedad g) {
  switch (g) {
    case Gravedad::error:
      return Color{190, 0, 0, 255};
    case Gravedad::aviso:
      return Color{225, 110, 0, 255};
    case Gravedad::nota:
      return Color{40, 90, 200, 255};
  }
  return kRojo;
}

bool Choca(const Caja& a, const std::vector<Caja>& puestas) {
  return std::any_of(puestas.begin(), puestas.end(), [&](const Caja& b) { return !Interseccion(a, b).vacia(); });
}

// A room's name in the preview's own capitals, never in a cover font (which
// may lack a letter of it), on a white ground, its letters' foot ending at
// (derecha, y).
void Etiqueta(Lienzo& l, const std::string& texto, int derecha, int y, Color color) {
  constexpr int kCelda = 2;
  const int w = AnchoLetras(texto, kCelda), x = derecha - w, arriba = y - AltoLetras(kCelda);
  Rellenar(l, {x - 3, arriba - 2, x + w + 3, y + 3}, Color{255, 255, 255, 220});
  DibujarLetras(l, texto, x, arriba, kCelda, color);
}

// Each finding that has a place, its number on a badge, moved down out of the
// way of those already put; digits in the surface's font when `hayFuente`,
// else in the preview's own.
void PonerNumeros(Lienzo& l, const Revision& r, bool hayFuente) {
  std::vector<Caja> puestas;
  for (const Hallazgo& h : r.hallazgos) {
    if (!h.hayAncla) continue;
    const std::string numero = std::to_string(h.n);
    const long long lado = 22 + (numero.size() > 1 ? 8 : 0);
    long long x = std::clamp<long long>(h.anclaX / kEscala, 6, vistaAncho - lado - 6);
    long long y = std::clamp<long long>(h.anclaY / kEscala, 6, vistaAlto - 22 - 6);
    // The nearest free place above or below, then to the left.
    Caja c{x, y, x + lado, y + 22};
    for (int paso = 1; paso < 80 && Choca(c, puestas); ++paso) {
      const long long dy = (paso + 1) / 2 * 24 * (paso % 2 ? 1 : -1);
      const long long dx = -(paso / 20) * (lado + 2);
      const long long yy = y + dy, xx = std::max<long long>(6, x + dx);
      if (yy < 6 || yy > vistaAlto - 28) continue;
      c = {xx, yy, xx + lado, yy + 22};
    }
    puestas.push_back(c);
    Rellenar(l, c, Color{255, 255, 255, 255});
    Rellenar(l, {c.x0 + 1, c.y0 + 1, c.x1 - 1, c.y1 - 1}, ColorDe(h.gravedad));
    if (hayFuente) {
      l.color = Color{255, 255, 255, 255};
      DibujarTextoAnclado(l, numero, static_cast<double>(c.x0 + c.x1) / 2, static_cast<double>(c.y0 + 16), 0.5, 0);
    } else {
      DibujarCifras(l, numero, static_cast<int>((c.x0 + c.x1) / 2), static_cast<int>((c.y0 + c.y1) / 2 - 5), 2,
                    Color{255, 255, 255, 255});
    }
  }
}

}  // namespace

Resultado<Lienzo> Reducir(const Lienzo& pagina) {
  Resultado<Lienzo> v = NuevoLienzo(vistaAncho, vistaAlto);
  if (!v) return v;
  for (int y = 0; y < vistaAlto; ++y) {
    uint8_t* d = v->fila(y);
    for (int x = 0; x < vistaAncho; ++x, d += 4) {
      uint32_t suma[4] = {0, 0, 0, 0};
      for (int j = 0; j < kEscala; ++j) {
        const int py = y * kEscala + j;
        if (py >= pagina.alto) break;
        for (int i = 0; i < kEscala; ++i) {
          const int px = x * kEscala + i;
          if (px >= pagina.ancho) break;
          const uint8_t* p = pagina.pixel(px, py);
          for (int c = 0; c < 4; ++c) suma[c] += p[c];
        }
      }
      for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>((suma[c] + 8) / 16);
    }
  }
  return v;
}

Resultado<Lienzo> HacerVista(const Revision& r, const Lienzo& pagina, int carpeta) {
  Resultado<Lienzo> v = Reducir(pagina);
  if (!v) return v;
  Lienzo& l = *v;
  // Digits in the first of the cover's fonts that loads.
  const char* fuente = nullptr;
  for (const char* f : {fuenteTitulo, fuenteAutor, fuenteEditorial})
    if (!EsFifo(f, carpeta) && CargarFuente(l, f, 15, carpeta).ok()) {
      fuente = f;
      break;
    }
  const bool hayFuente = fuente != nullptr;

  // The rooms.
  Marco(l, EnVista({0, arribaBanda, pagAncho, arribaBanda + AltoAreaTitulo}), 2, kCian);
  Marco(l, EnVista({0, altoBarra, pagAncho, arribaBanda}), 2, kVerde);
  Marco(l, EnVista({imagenX, imagenY, pagAncho, pagAlto}), 2, kMagenta);
  // Their names at their right ends, away from the numbers, which stand mostly at the left.
  Etiqueta(l, "ESPACIO DEL SUBTÍTULO", vistaAncho - 8, 47, kVerde);
  Etiqueta(l, "BANDA DEL TÍTULO", vistaAncho - 8, 277, kCian);
  Etiqueta(l, "ESPACIO DE LA IMAGEN", vistaAncho - 8, 872, kMagenta);

  // What is cut or outside, and the missing glyphs.
  for (const Hallazgo& h : r.hallazgos)
    for (const Marca& m : h.marcas) {
      Caja c = Interseccion(EnVista(m.caja), {0, 0, vistaAncho, vistaAlto});
      if (c.vacia()) continue;
      if (m.tipo == Marca::rojo) {
        Rellenar(l, c, kRojoVelo);
        Marco(l, c, 1, kRojo);
      } else {
        Marco(l, {c.x0 - 2, c.y0 - 2, c.x1 + 2, c.y1 + 2}, 2, kNaranja);
      }
    }

  if (r.estado == kRevisionSinPortada) Marco(l, {0, 0, vistaAncho, vistaAlto}, 5, kRojo);

  // The numbers, each on a badge, moved down out of the way of those already put.
  PonerNumeros(l, r, hayFuente);
  return v;
}

Resultado<void> EscribirVista(const Revision& r, const Lienzo& pagina, const std::string& ruta, int carpeta) {
  Resultado<Lienzo> v = HacerVista(r, pagina, carpeta);
  if (!v) return v.fallo();
  return GuardarPng(ruta, *v, 1);
}
