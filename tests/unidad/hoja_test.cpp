// The contact sheets drawn from hand-made records: frames by the worst
// finding that matters, failed and pending tiles told apart, labels, and a
// sheet left alone when none of its tiles changed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "lienzo/cifras.h"
#include "lienzo/lienzo.h"
#include "lienzo/png_escritor.h"
#include "lote/hoja.h"
#include "portada/contrato.h"
#include "portada/miniatura.h"

namespace {

RegistroFila Fila(int n, std::string_view estado, const char* revision = "[]") {
  RegistroFila r;
  r.fila = n;
  r.fichero = "libro-" + std::to_string(n) + ".png";
  r.estado = estado;
  r.revision = nlohmann::ordered_json::parse(revision);
  r.huella = "h" + std::to_string(n);
  return r;
}

// Tiles are 183 × 289 apart, the first at (20, 95) under the title and legend;
// a frame of 4 pixels around the 155 × 219 thumbnail.
constexpr uint32_t kX0 = 20, kY0 = 95, kPasoX = 183, kPasoY = 289;
uint32_t X(int t) { return kX0 + static_cast<uint32_t>(t % 10) * kPasoX; }
uint32_t Y(int t) { return kY0 + static_cast<uint32_t>(t / 10) * kPasoY; }

const Color kRojo{220, 0, 0, 255}, kAmbar{240, 150, 0, 255}, kFondo{235, 235, 235, 255}, kVacio{190, 190, 190, 255},
    kRosa{250, 215, 215, 255}, kTinta{0, 0, 0, 255};

ino_t Inodo(const std::string& ruta) {
  struct stat st {};
  return ::stat(ruta.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Whether any pixel of the rectangle is ink.
bool ConTinta(const PngLeido& p, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  for (uint32_t j = y; j < y + h; ++j)
    for (uint32_t i = x; i < x + w; ++i)
      if (p.En(i, j) == kTinta) return true;
  return false;
}

TEST(Hoja, ElMarcoDiceLoPeorQueImportaYLasFallidasSeDistinguenDeLasSinHacer) {
  CarpetaTemporal dir;
  std::filesystem::create_directories(dir / "salida/.lote");
  const std::vector<RegistroFila> filas = {
      Fila(2, kHecha, R"([{"clase":"fuente_no_carga","gravedad":"error"}])"),
      Fila(3, kSaltada, R"([{"clase":"imagen","gravedad":"nota"},{"clase":"titulo_fuera_banda","gravedad":"aviso"}])"),
      // How the answers were written frames nothing; nor do notes.
      Fila(4, kHecha, R"([{"clase":"color_no_reconocido","gravedad":"aviso"},{"clase":"retorno_carro","gravedad":"aviso"},{"clase":"contraste","gravedad":"nota"}])"),
      Fila(5, kFallida),
      Fila(6, kSinHacer),
      // A warning the review made an error (no picture left to draw).
      Fila(7, kHecha, R"([{"clase":"imagenes_fallan","gravedad":"error"}])"),
      // Unknown kinds count as notes.
      Fila(8, kHecha, R"([{"clase":"otra_cosa","gravedad":"aviso"}])"),
      // Warnings the user cannot act on in the cover frame nothing ...
      Fila(9, kHecha,
           R"([{"clase":"imagen_girada","gravedad":"aviso"},{"clase":"color_fuera_gama","gravedad":"aviso"},)"
           R"({"clase":"texto_cerca_borde","gravedad":"aviso"},{"clase":"imagen_diminuta","gravedad":"aviso"},)"
           R"({"clase":"utf8_invalido","gravedad":"aviso"},{"clase":"imagenes_fallan","gravedad":"aviso"}])"),
      // ... a cut picture, a cut text, a collision, an unreadable text do.
      Fila(10, kHecha, R"([{"clase":"imagen_cortada","gravedad":"aviso"}])"),
      Fila(11, kHecha, R"([{"clase":"autor_fuera_pagina","gravedad":"aviso"}])"),
      Fila(12, kHecha, R"([{"clase":"editorial_choca_autor","gravedad":"aviso"}])"),
      Fila(13, kHecha, R"([{"clase":"color","gravedad":"nota"},{"clase":"autor_contraste_bajo","gravedad":"aviso"}])"),
  };
  Resultado<std::vector<std::string>> h = HacerHojas(filas, dir / "salida", dir / "hoja.png", 2);
  ASSERT_TRUE(h) << h.fallo().texto;
  const PngLeido p = LeerPngFichero(dir / "hoja.png");
  ASSERT_TRUE(p.valido) << p.error;
  EXPECT_EQ(p.ancho, 20u + 10 * kPasoX);
  EXPECT_EQ(p.alto, kY0 + 2 * kPasoY);
  const Color marcos[] = {kRojo, kAmbar, kFondo, kRojo, kFondo, kRojo, kFondo, kFondo, kAmbar, kAmbar, kAmbar, kAmbar};
  const Color dentro[] = {kVacio, kVacio, kVacio, kRosa, kVacio, kVacio, kVacio, kVacio, kVacio, kVacio, kVacio, kVacio};
  for (int t = 0; t < 12; ++t) {
    EXPECT_EQ(p.En(X(t) + 1, Y(t) + 1), marcos[t]) << "casilla " << t;
    EXPECT_EQ(p.En(X(t) + 10, Y(t) + 10), dentro[t]) << "casilla " << t;
    // The row and the name under the tile.
    EXPECT_TRUE(ConTinta(p, X(t), Y(t) + 227 + 6, 163, 15)) << "casilla " << t;
    EXPECT_TRUE(ConTinta(p, X(t), Y(t) + 227 + 26, 163, 10)) << "casilla " << t;
  }
  // "SIN HACER" written on the pending tile only, in ink; "FALLIDA" in red.
  EXPECT_TRUE(ConTinta(p, X(4) + 4, Y(4) + 4 + 99, 155, 20));
  EXPECT_FALSE(ConTinta(p, X(0) + 4, Y(0) + 4 + 99, 155, 20));
  bool rojoEnFallida = false;
  for (uint32_t x = X(3) + 30; x < X(3) + 130; ++x) rojoEnFallida |= p.En(x, Y(3) + 4 + 99 + 2) == kRojo;
  EXPECT_TRUE(rojoEnFallida);
  // The title at the left, "HOJA 1 DE 1" at the right, the legend under them.
  EXPECT_TRUE(ConTinta(p, 20, 20, 300, 20));
  EXPECT_TRUE(ConTinta(p, p.ancho - 320, 20, 300, 20));
  EXPECT_TRUE(ConTinta(p, 20, 54, 600, 15));
  EXPECT_EQ(p.En(20 + 1, 54 + 1), kRojo);
}

TEST(Hoja, SoloSeRehaceLaHojaCuyasCasillasCambian) {
  CarpetaTemporal dir;
  std::filesystem::create_directories(dir / "salida/.lote");
  std::vector<RegistroFila> filas;
  for (int i = 1; i <= 85; ++i) filas.push_back(Fila(i, kHecha));
  ASSERT_TRUE(HacerHojas(filas, dir / "salida", dir / "hoja.png", 2));
  const ino_t a = Inodo(dir / "hoja-1.png"), b = Inodo(dir / "hoja-2.png");
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);

  // Nothing changed, "saltada" shows as "hecha": both left as they were.
  for (RegistroFila& r : filas) r.estado = kSaltada;
  ASSERT_TRUE(HacerHojas(filas, dir / "salida", dir / "hoja.png", 2));
  EXPECT_EQ(Inodo(dir / "hoja-1.png"), a);
  EXPECT_EQ(Inodo(dir / "hoja-2.png"), b);

  // A row of the second sheet made from other inputs: only that sheet.
  filas[82].huella = "otra";
  ASSERT_TRUE(HacerHojas(filas, dir / "salida", dir / "hoja.png", 2));
  EXPECT_EQ(Inodo(dir / "hoja-1.png"), a);
  const ino_t b2 = Inodo(dir / "hoja-2.png");
  EXPECT_NE(b2, b);

  // A row of the first failing, then a sheet that is no longer whole.
  filas[0].estado = kFallida;
  ASSERT_TRUE(HacerHojas(filas, dir / "salida", dir / "hoja.png", 2));
  const ino_t a2 = Inodo(dir / "hoja-1.png");
  EXPECT_NE(a2, a);
  EXPECT_EQ(Inodo(dir / "hoja-2.png"), b2);
  EscribirFichero(dir / "hoja-2.png", std::string("roto"));
  ASSERT_TRUE(HacerHojas(filas, dir / "salida", dir / "hoja.png", 2));
  EXPECT_EQ(Inodo(dir / "hoja-1.png"), a2);
  EXPECT_TRUE(LeerPngFichero(dir / "hoja-2.png").valido);

  // A third sheet: every sheet's count changes, so all are made again.
  for (int i = 86; i <= 170; ++i) filas.push_back(Fila(i, kHecha));
  ASSERT_TRUE(HacerHojas(filas, dir / "salida", dir / "hoja.png", 2));
  EXPECT_NE(Inodo(dir / "hoja-1.png"), a2);
}

// The sheets of --hoja and --hoja-avisos keep their digests in one file:
// drawing one keeps the other's, so a run with nothing new redraws neither.
TEST(Hoja, DosJuegosDeHojasGuardanCadaUnoSuHuella) {
  CarpetaTemporal dir;
  std::filesystem::create_directories(dir / "salida/.lote");
  const std::vector<RegistroFila> filas = {Fila(2, kHecha), Fila(3, kFallida)};
  ino_t t = 0, a = 0;
  for (int vez = 0; vez < 2; ++vez) {
    SCOPED_TRACE(vez);
    // Both made side by side, as a run makes them: the second one begun
    // before the first is done.
    Hojas todas(dir / "salida", dir / "todas.png", 1, filas.size());
    Hojas avisos(dir / "salida", dir / "avisos.png", 1, 1);
    for (const RegistroFila& r : filas) ASSERT_TRUE(todas.Anotar(HechosDe(r)));
    ASSERT_TRUE(avisos.Anotar(HechosDe(filas[1])));
    ASSERT_TRUE(todas.Terminar());
    ASSERT_TRUE(avisos.Terminar());
    if (vez == 0) {
      t = Inodo(dir / "todas.png"), a = Inodo(dir / "avisos.png");
      ASSERT_NE(t, 0u);
      ASSERT_NE(a, 0u);
    }
  }
  EXPECT_EQ(Inodo(dir / "todas.png"), t);
  EXPECT_EQ(Inodo(dir / "avisos.png"), a);
}

// A page of the cover's size with every byte of its blocks told apart; with
// `translucida`, some pixels not opaque, so that it is written as RGBA.
Lienzo Pagina(bool translucida) {
  Resultado<Lienzo> l = NuevoLienzo(pagAncho, pagAlto);
  if (!l) return {};
  for (int y = 0; y < pagAlto; ++y)
    for (int x = 0; x < pagAncho; ++x) {
      uint8_t* p = l->pixel(x, y);
      const unsigned ux = static_cast<unsigned>(x), uy = static_cast<unsigned>(y);
      p[0] = static_cast<uint8_t>(ux * 7 + uy * 13);
      p[1] = static_cast<uint8_t>((ux * uy) >> 3);
      p[2] = static_cast<uint8_t>(ux ^ (uy * 5));
      p[3] = translucida && (ux + uy) % 97 == 0 ? static_cast<uint8_t>(ux) : 255;
    }
  return std::move(*l);
}

TEST(Hoja, LaMiniaturaDelHijoDaLaMismaHojaQueLaPortada) {
  CarpetaTemporal dir;
  const std::string salida = dir / "salida";
  std::filesystem::create_directories(salida + "/.lote/miniaturas");
  std::vector<RegistroFila> filas = {Fila(1, kHecha), Fila(2, kHecha)};
  const Lienzo opaca = Pagina(false), translucida = Pagina(true);
  ASSERT_TRUE(GuardarPng(salida + "/libro-1.png", opaca, 2));
  ASSERT_TRUE(GuardarPng(salida + "/libro-2.png", translucida, 2));
  const auto hoja = [&] {
    std::filesystem::remove(salida + "/.lote/hojas");
    EXPECT_TRUE(HacerHojas(filas, salida, dir / "hoja.png", 2));
    return LeerBytes(dir / "hoja.png");
  };
  const std::vector<uint8_t> decodificada = hoja();

  // The thumbnails left as the row's child leaves them: the same sheet.
  const std::string m1 = salida + "/.lote/miniaturas/libro-1.png", m2 = salida + "/.lote/miniaturas/libro-2.png";
  DejarMiniatura(opaca, (salida + "/libro-1.png").c_str(), m1.c_str());
  DejarMiniatura(translucida, (salida + "/libro-2.png").c_str(), m2.c_str());
  ASSERT_TRUE(Existe(m1) && Existe(m2));
  EXPECT_EQ(hoja(), decodificada);

  // They are what the sheet draws: one changed shows...
  std::vector<uint8_t> bytes = LeerBytes(m1);
  for (size_t i = bytes.size() - 3000; i < bytes.size(); ++i) bytes[i] ^= 0x55;
  EscribirFichero(m1, bytes);
  EXPECT_NE(hoja(), decodificada);
  // ...but not once the cover is another file, the same bytes made again,
  // nor when it is no thumbnail (cut short), nor through a link.
  ASSERT_TRUE(GuardarPng(salida + "/libro-1.png", opaca, 2));
  EXPECT_EQ(hoja(), decodificada);
  bytes = LeerBytes(m2);
  bytes.pop_back();
  EscribirFichero(m2, bytes);
  EXPECT_EQ(hoja(), decodificada);
  DejarMiniatura(opaca, (salida + "/libro-1.png").c_str(), m1.c_str());
  bytes = LeerBytes(m1);
  for (size_t i = bytes.size() - 3000; i < bytes.size(); ++i) bytes[i] ^= 0x55;
  EscribirFichero(m1, bytes);
  std::filesystem::rename(salida + "/.lote/miniaturas", dir / "fuera");
  std::filesystem::create_directory_symlink(dir / "fuera", salida + "/.lote/miniaturas");
  EXPECT_EQ(hoja(), decodificada);
}

TEST(Hoja, ElLoteLlevaLaMiniaturaDelHijoSinSeguirEnlaces) {
  CarpetaTemporal dir;
  const std::string salida = dir / "salida", trabajo = dir / "trabajo";
  std::filesystem::create_directories(salida + "/.lote");
  std::filesystem::create_directories(trabajo);
  EscribirFichero(trabajo + "/" + kMiniaturaPortada, std::string("miniatura"));
  GuardarMiniatura(trabajo, salida, "libro-1.png");
  EXPECT_FALSE(Existe(trabajo + "/" + kMiniaturaPortada));
  EXPECT_EQ(LeerBytes(salida + "/.lote/miniaturas/libro-1.png"), (std::vector<uint8_t>{'m', 'i', 'n', 'i', 'a', 't', 'u', 'r', 'a'}));
  // A cover made with none: the earlier one goes.
  GuardarMiniatura(trabajo, salida, "libro-1.png");
  EXPECT_FALSE(Existe(salida + "/.lote/miniaturas/libro-1.png"));
  // A link on the way: nothing is put through it.
  std::filesystem::remove(salida + "/.lote/miniaturas");
  std::filesystem::create_directories(dir / "fuera");
  std::filesystem::create_directory_symlink(dir / "fuera", salida + "/.lote/miniaturas");
  EscribirFichero(trabajo + "/" + kMiniaturaPortada, std::string("miniatura"));
  GuardarMiniatura(trabajo, salida, "libro-1.png");
  EXPECT_TRUE(std::filesystem::is_empty(dir / "fuera"));
  // A link at the thumbnail's place is replaced, never written through.
  std::filesystem::remove(salida + "/.lote/miniaturas");
  std::filesystem::create_directories(salida + "/.lote/miniaturas");
  EscribirFichero(dir / "fuera/victima", std::string("v"));
  std::filesystem::create_symlink(dir / "fuera/victima", salida + "/.lote/miniaturas/libro-1.png");
  GuardarMiniatura(trabajo, salida, "libro-1.png");
  EXPECT_EQ(LeerBytes(dir / "fuera/victima"), std::vector<uint8_t>{'v'});
  EXPECT_FALSE(std::filesystem::is_symlink(salida + "/.lote/miniaturas/libro-1.png"));
}

TEST(Rotulo, CadaCaracterOcupaUnaCasillaYSeCortaPorCaracteres) {
  struct Caso {
    std::string texto;
    int ancho;
  } casos[] = {
      {"", 0},           {"A", 9},      {"ñÁ¿x", 4 * 12 - 3},  {"a b", 3 * 12 - 3},
      {"\xff\xc3", 2 * 12 - 3},          {"€", 9},             {"0007.png", 8 * 12 - 3},
  };
  for (const Caso& c : casos) EXPECT_EQ(AnchoRotulo(c.texto, 3), c.ancho) << c.texto;
  EXPECT_EQ(RotuloQueCabe("corto", 100, 2), "corto");
  // 40 pixels at scale 2 hold five characters: three and "..".
  EXPECT_EQ(RotuloQueCabe("ñandúes", 40, 2), "ñan..");
  EXPECT_EQ(RotuloQueCabe("ááááá¿", 40, 2), "ááá..");

  // Ñ is not N, an accented letter is its bare one, a small letter its capital.
  auto Pinta = [](std::string_view t) {
    Resultado<Lienzo> l = NuevoLienzo(20, 10);
    RellenarRectangulo(*l, Color{255, 255, 255, 255}, 0, 0, 20, 10);
    DibujarRotulo(*l, t, 1, 1, 1, Color{0, 0, 0, 255});
    return std::vector<uint8_t>(l->pixel(0, 0), l->pixel(0, 0) + 20 * 10 * 4);
  };
  EXPECT_NE(Pinta("Ñ"), Pinta("N"));
  EXPECT_EQ(Pinta("ó"), Pinta("O"));
  EXPECT_EQ(Pinta("n"), Pinta("N"));
  EXPECT_NE(Pinta("¿"), Pinta("?"));
}

}  // namespace
