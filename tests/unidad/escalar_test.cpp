// The Lanczos-3 resampling and the picture fitted to its room, against the
// reference library of the test system (tests/apoyo/pillow.py).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/encajar.h"
#include "lienzo/escalar.h"
#include "lienzo/lienzo.h"

namespace {

// Runs tests/apoyo/pillow.py with `args`; fails the test when it fails.
void Pillow(const std::string& args) {
  const std::string orden = std::string("/usr/bin/python3 ") + BRENILLA_PILLOW + " " + args;
  ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
}

Imagen Cargar(const std::string& ruta) {
  Resultado<Imagen> r = CargarImagen(ruta);
  if (!r) ADD_FAILURE() << ruta << ": " << r.fallo().texto;
  return r ? std::move(*r) : Imagen{};
}

// Peak signal-to-noise ratio of two RGB pictures of one size, in dB
// (infinite when equal); the largest difference of a sample in `maximo`.
double Psnr(const Imagen& a, const Imagen& b, int* maximo = nullptr) {
  double suma = 0;
  int mayor = 0;
  for (int y = 0; y < a.alto; ++y)
    for (size_t i = 0; i < static_cast<size_t>(a.ancho) * 3; ++i) {
      const int d = a.fila(y)[i] - b.fila(y)[i];
      suma += d * d;
      mayor = std::max(mayor, std::abs(d));
    }
  if (maximo) *maximo = mayor;
  const double mse = suma / (static_cast<double>(a.ancho) * a.alto * 3);
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(Escalar, ComoLaReferenciaMuestraAMuestra) {
  CarpetaTemporal c;
  Pillow("muestra " + c / "m.png" + " 97 61");
  const Imagen m = Cargar(c / "m.png");
  ASSERT_EQ(m.tipo, Muestra::rgb8);
  const struct {
    int ancho, alto;
    float x0, y0, x1, y1;
  } casos[] = {
      {40, 30, 0, 0, 97, 61},             // reduced, both sides
      {300, 200, 0, 0, 97, 61},           // enlarged
      {97, 61, 0, 0, 97, 61},             // the same size: a copy
      {50, 61, 0, 0, 97, 61},             // one side only
      {37, 23, 3.25f, 1.5f, 90.75f, 60},  // from a box of fractions
      {1, 1, 0, 0, 97, 61},               // one pixel
      {120, 9, 10, 20, 30, 25},           // a small box stretched and squeezed
  };
  for (const auto& k : casos) {
    char args[200], nombre[40];
    std::snprintf(nombre, sizeof nombre, "%dx%d.png", k.ancho, k.alto);
    std::snprintf(args, sizeof args, " %d %d %.9g %.9g %.9g %.9g", k.ancho, k.alto, k.x0, k.y0, k.x1, k.y1);
    Pillow("escalar " + c / "m.png" + " " + c / nombre + args);
    const Imagen ref = Cargar(c / nombre);
    Resultado<Imagen> r = Escalar(m, k.ancho, k.alto, k.x0, k.y0, k.x1, k.y1);
    ASSERT_TRUE(r) << nombre << ": " << r.fallo().texto;
    ASSERT_EQ(r->ancho, ref.ancho);
    ASSERT_EQ(r->alto, ref.alto);
    int maximo = 0;
    const double psnr = Psnr(*r, ref, &maximo);
    EXPECT_EQ(maximo, 0) << nombre << ": PSNR " << psnr;
  }
}

// Rows collected as they come, in order.
struct Filas final : SalidaEscala {
  std::vector<std::vector<uint8_t>> filas;
  size_t bytes = 0;
  void Fila(int y, const uint8_t* m) override {
    EXPECT_EQ(y, static_cast<int>(filas.size()));
    filas.emplace_back(m, m + bytes);
  }
};

TEST(Escalar, LasColumnasDeMasNoCambianLasDemas) {
  CarpetaTemporal c;
  Pillow("muestra " + c / "m.png" + " 64 48");
  const Imagen m = Cargar(c / "m.png");
  const EjeEscala x{8, 40, 20}, y{0, 48, 30};
  Filas sin, con;
  Escalador a, b;
  ASSERT_TRUE(a.Preparar(m.ancho, m.alto, 3, x, y));
  EjeEscala xMas = x;
  xMas.antes = 2, xMas.despues = 5;
  ASSERT_TRUE(b.Preparar(m.ancho, m.alto, 3, xMas, y));
  sin.bytes = 20 * 3, con.bytes = 27 * 3;
  for (int j = 0; j < m.alto; ++j) a.Fila(j, m.fila(j), sin), b.Fila(j, m.fila(j), con);
  // A row given twice, or out of order, changes nothing.
  a.Fila(3, m.fila(3), sin);
  ASSERT_TRUE(a.Hecho());
  ASSERT_EQ(sin.filas.size(), 30u);
  ASSERT_EQ(con.filas.size(), 30u);
  bool distintas = false;
  for (size_t r = 0; r < 30; ++r) {
    EXPECT_TRUE(std::equal(sin.filas[r].begin(), sin.filas[r].end(), con.filas[r].begin() + 2 * 3)) << r;
    // The extra columns are the picture's further pixels, not a copy of the edge.
    distintas |= !std::equal(con.filas[r].end() - 3, con.filas[r].end(), sin.filas[r].end() - 3);
  }
  EXPECT_TRUE(distintas);
}

TEST(Escalar, RechazaLoQueNoTieneSentido) {
  Escalador e;
  EXPECT_FALSE(e.Preparar(0, 10, 3, {0, 1, 1}, {0, 1, 1}));
  EXPECT_FALSE(e.Preparar(10, 10, 5, {0, 10, 5}, {0, 10, 5}));
  EXPECT_FALSE(e.Preparar(10, 10, 3, {0, 10, 0}, {0, 10, 5}));
  EXPECT_FALSE(e.Preparar(10, 10, 3, {5, 5, 3}, {0, 10, 5}));
  EXPECT_FALSE(e.Preparar(10, 10, 3, {0, 10, 3, -1, 0}, {0, 10, 5}));
}

TEST(Encuadrar, CubreOContieneSinAmpliarMasDelDoble) {
  const struct {
    int w, h, hw, hh;
    ModoEncaje modo;
    Encuadre e;
  } casos[] = {
      // A landscape photo filling a taller room: its sides cut.
      {4000, 3000, 2280, 1983, ModoEncaje::cubrir, {2280, 1983, 0, 0, (4000 - 3000.0 * 2280 / 1983) / 2, 0,
                                                    (4000 + 3000.0 * 2280 / 1983) / 2, 3000, 0}},
      // A portrait one: its top and bottom cut.
      {3000, 4000, 2280, 1983, ModoEncaje::cubrir, {2280, 1983, 0, 0, 0, (4000 - 3000.0 * 1983 / 2280) / 2, 3000,
                                                    (4000 + 3000.0 * 1983 / 2280) / 2, 0}},
      // Small: doubled, centred, whole.
      {500, 400, 2280, 1983, ModoEncaje::cubrir, {1000, 800, 640, 591, 0, 0, 500, 400, 0}},
      // Doubled on one side fills it, the other is cut to the room.
      {1000, 900, 2280, 1983, ModoEncaje::cubrir, {2000, 1800, 140, 91, 0, 0, 1000, 900, 0}},
      {1500, 600, 2280, 1983, ModoEncaje::cubrir, {2280, 1200, 0, 391, 180, 0, 1320, 600, 0}},
      // Whole in the room, the sides left white.
      {3000, 4000, 2280, 1983, ModoEncaje::contener, {1487, 1983, 396, 0, 0, 0, 3000, 4000, 0}},
      {4000, 1000, 2280, 1983, ModoEncaje::contener, {2280, 570, 0, 706, 0, 0, 4000, 1000, 0}},
      {500, 400, 2280, 1983, ModoEncaje::contener, {1000, 800, 640, 591, 0, 0, 500, 400, 0}},
  };
  for (const auto& k : casos) {
    const Encuadre e = Encuadrar(k.w, k.h, k.hw, k.hh, k.modo);
    const std::string n = std::to_string(k.w) + "x" + std::to_string(k.h);
    EXPECT_EQ(e.ancho, k.e.ancho) << n;
    EXPECT_EQ(e.alto, k.e.alto) << n;
    EXPECT_EQ(e.dx, k.e.dx) << n;
    EXPECT_EQ(e.dy, k.e.dy) << n;
    EXPECT_NEAR(e.x0, k.e.x0, 1e-9) << n;
    EXPECT_NEAR(e.y0, k.e.y0, 1e-9) << n;
    EXPECT_NEAR(e.x1, k.e.x1, 1e-9) << n;
    EXPECT_NEAR(e.y1, k.e.y1, 1e-9) << n;
  }
}

// The page's pixels [x, x + w) × [y, y + h) as an RGB picture.
Imagen Region(const Lienzo& l, int x, int y, int w, int h) {
  Imagen im = std::move(*NuevaImagen(w, h, Muestra::rgb8));
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) std::memcpy(im.fila(j) + i * 3, l.pixel(x + i, y + j), 3);
  return im;
}

TEST(Encaje, CadaOrientacionComoLaReferenciaGiradaYEncajada) {
  CarpetaTemporal c;
  Pillow("muestra " + c / "m.png" + " 160 120");
  constexpr int kX = 7, kY = 5, kW = 70, kH = 45;
  for (int o = 1; o <= 8; ++o) {
    char n[40];
    std::snprintf(n, sizeof n, "o%d.jpg", o);
    const std::string jpg = c / n;
    std::snprintf(n, sizeof n, "r%d.png", o);
    const std::string ref = c / n;
    std::snprintf(n, sizeof n, " %d", o);
    Pillow("jpeg " + c / "m.png" + " " + jpg + n + " 0");
    std::snprintf(n, sizeof n, " %d %d", kW, kH);
    Pillow("encajar " + jpg + " " + ref + n);
    Resultado<Lienzo> l = NuevoLienzo(90, 60);
    ASSERT_TRUE(l);
    RellenarRectangulo(*l, Color{255, 255, 255, 255}, 0, 0, 90, 60);
    const Encaje e{ModoEncaje::cubrir, kX, kY, kW, kH, o, 0};
    InformeImagen inf;
    ASSERT_TRUE(CargarDibujarImagen(*l, jpg, 0, 0, 0, 0, &inf, AT_FDCWD, &e));
    EXPECT_EQ(inf.ancho, kW);
    EXPECT_EQ(inf.alto, kH);
    EXPECT_EQ(inf.vx0, kX);
    EXPECT_EQ(inf.vy1, kY + kH);
    const double psnr = Psnr(Region(*l, kX, kY, kW, kH), Cargar(ref));
    EXPECT_GE(psnr, 35) << "orientation " << o;
    // Outside the room the page is as it was.
    EXPECT_EQ(l->ColorEn(kX - 1, kY), (Color{255, 255, 255, 255}));
    EXPECT_EQ(l->ColorEn(kX, kY + kH), (Color{255, 255, 255, 255}));
  }
}

TEST(Encaje, UnaFotoMuchoMayorSeDescodificaReducidaYSigueComoLaReferencia) {
  CarpetaTemporal c;
  Pillow("muestra " + c / "m.png" + " 800 600");
  Pillow("jpeg " + c / "m.png" + " " + c / "m.jpg" + " 1 0");
  Pillow("encajar " + c / "m.jpg" + " " + c / "r.png" + " 70 45");
  Resultado<Lienzo> l = NuevoLienzo(80, 50);
  ASSERT_TRUE(l);
  const Encaje e{ModoEncaje::cubrir, 0, 0, 70, 45, 1, 0};
  // 70 / 800 of its width, twice that in eighths rounded up: a quarter.
  EXPECT_EQ(EncajeEnPagina(*l, e).Reduccion(800, 600), 2);
  // Less than twice smaller: decoded whole.
  EXPECT_EQ(EncajeEnPagina(*l, e).Reduccion(130, 80), 8);
  InformeImagen inf;
  ASSERT_TRUE(CargarDibujarImagen(*l, c / "m.jpg", 0, 0, 0, 0, &inf, AT_FDCWD, &e));
  EXPECT_EQ(inf.anchoFichero, 800);  // told as stored, not as decoded
  EXPECT_EQ(inf.altoFichero, 600);
  EXPECT_GE(Psnr(Region(*l, 0, 0, 70, 45), Cargar(c / "r.png")), 35);
}

}  // namespace
