// A season's catalogue in small, run through brenilla-lote as a publisher
// would run it: camera photos with each Exif turn, a web picture, a long
// author, a long imprint, a house colour and the yellow band, all with
// `--encaje cubrir --ajustar --imprenta`. Each cover is checked against
// the reference library's turn and fit (tests/apoyo/pillow.py), its review
// for anything the contact sheet would frame, its foot's ink for the page's
// edge, its band for the colour asked, the yellow title for its contrast,
// and its press PDF's right bleed for the picture's own further pixels.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/proceso.h"
#include "lienzo/cargar_imagen.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr int kSangrado = 36;  // the press PDF's bleed, in the cover's pixels


Imagen Cargar(const std::string& ruta) {
  Resultado<Imagen> r = CargarImagen(ruta);
  if (!r) ADD_FAILURE() << ruta << ": " << r.fallo().texto;
  return r ? std::move(*r) : Imagen{};
}

// A binary PPM (P6, maxval 255) as poppler's and the reference library's
// tools write it, fast to write for pictures this big.
Imagen CargarPpm(const std::string& ruta) {
  const std::vector<uint8_t> b = LeerBytes(ruta);
  size_t i = 0;
  const auto numero = [&] {
    while (i < b.size() && std::isspace(b[i])) ++i;
    long v = 0;
    while (i < b.size() && std::isdigit(b[i])) v = v * 10 + (b[i++] - '0');
    return v;
  };
  if (b.size() < 2 || b[0] != 'P' || b[1] != '6') {
    ADD_FAILURE() << ruta << ": no es un PPM";
    return {};
  }
  i = 2;
  const long ancho = numero(), alto = numero(), maximo = numero();
  ++i;  // the one blank after the header
  Resultado<Imagen> r = NuevaImagen(static_cast<int>(ancho), static_cast<int>(alto), Muestra::rgb8);
  if (maximo != 255 || !r || b.size() - i != static_cast<size_t>(ancho * alto * 3)) {
    ADD_FAILURE() << ruta << ": PPM de " << ancho << " × " << alto << " (" << maximo << ") y " << b.size() << " bytes";
    return {};
  }
  for (int y = 0; y < alto; ++y) std::memcpy(r->fila(y), &b[i + static_cast<size_t>(y) * r->paso], r->paso);
  return std::move(*r);
}

const uint8_t* Pixel(const Imagen& im, int x, int y) { return im.fila(y) + static_cast<size_t>(x) * CanalesDe(im.tipo); }


bool Blanco(const uint8_t* p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }

// What the contact sheet frames: a text cut, texts that collide, a text
// that cannot be read, the picture cut.
const char* const kEnmarcan[] = {
    "titulo_linea_ancha", "subtitulo_linea_ancha", "subtitulo_fuera_pagina", "editorial_fuera_pagina",
    "autor_fuera_pagina", "glifo_ausente", "titulo_fuera_banda", "subtitulo_bajo_barra", "subtitulo_en_banda",
    "editorial_choca_autor", "pie_bajo_barra", "titulo_contraste_bajo", "subtitulo_contraste_bajo",
    "editorial_contraste_bajo", "autor_contraste_bajo", "imagen_cortada",
};

struct Fila {
  const char* salida;
  const char* autor;
  const char* editorial;
  const char* color;
  int ancho, alto, orientacion;  // the picture as stored, and its Exif tag
  bool jpeg;
  uint8_t banda[3];  // the band's colour the row asks for
};

constexpr const char* kAutor = "Ana Gil";
constexpr const char* kEditorial = "Ediciones del Faro";
const Fila kFilas[] = {
    {"camara", kAutor, kEditorial, "A", 2400, 1800, 1, true, {60, 92, 153}},
    {"cabeza_abajo", "Benito Pérez Galdós", kEditorial, "N", 2400, 1800, 3, true, {0, 0, 0}},
    {"tumbada", kAutor, "Cátedra", "V", 1800, 2400, 6, true, {29, 149, 27}},
    {"tumbada_al_otro_lado", kAutor, kEditorial, "R", 1800, 2400, 8, true, {202, 31, 0}},
    {"vertical", kAutor, kEditorial, "R", 1800, 2400, 1, true, {202, 31, 0}},
    {"web", kAutor, kEditorial, "A", 1400, 1050, 1, false, {60, 92, 153}},
    {"autor_largo", "Ramón María del Valle-Inclán", kEditorial, "V", 2400, 1800, 1, true, {29, 149, 27}},
    {"editorial_larga", "Pedro Calderón de la Barca", "Ediciones de la Muy Noble Ciudad", "N", 2400, 1800, 1, true,
     {0, 0, 0}},
    {"color_de_la_casa", kAutor, kEditorial, "#7A1F5C", 2400, 1800, 6, true, {0x7A, 0x1F, 0x5C}},
    {"amarilla", "Leopoldo Alas «Clarín»", kEditorial, "M", 2400, 1800, 1, true, {223, 217, 26}},
};

TEST(LoteEncaje, UnCatalogoDeFotosSaleEncajadoLegibleYConSuSangrado) {
  CarpetaTemporal dir;
  fs::create_directories(dir / "bin");
  fs::create_directories(dir / "fotos");
  fs::copy_file(BRENILLA_LOTE_EXE, dir / "bin/brenilla-lote");
  fs::create_symlink(RutaPrograma(), dir / "bin/brenilla");
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  fs::create_symlink(BRENILLA_IMPRENTA_EXE, dir / "bin/brenilla-imprenta");
  PonerFuentes(dir.ruta());
  std::string catalogo = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
  int fase = 0;
  for (const Fila& f : kFilas) {
    std::vector<uint8_t> bytes = FotoParecida(f.ancho, f.alto, f.jpeg, fase++);
    if (f.orientacion != 1) bytes = ConOrientacion(bytes, f.orientacion);
    const std::string imagen = std::string("fotos/") + f.salida + (f.jpeg ? ".jpg" : ".png");
    EscribirFichero(dir / imagen, bytes);
    catalogo += std::string("La vida es sueño,Comedia,\"") + f.autor + "\",\"" + f.editorial + "\"," + f.color + "," +
                imagen + "," + f.salida + "\n";
  }
  EscribirFichero(dir / "cat.csv", catalogo);

  OpcionesEjecucion op;
  const std::string programa = dir / "bin/brenilla-lote";
  op.programa = programa.c_str();
  op.argumentos = {"cat.csv", "salida", "--fuentes", "fuentes", "--encaje", "cubrir", "--ajustar", "--imprenta"};
  const Ejecucion r = Ejecutar(dir.ruta(), "", op);
  ASSERT_EQ(r.estado, 0) << r.salida << r.errores;

  std::map<std::string, json> registros;
  {
    const std::vector<uint8_t> b = LeerBytes(dir / "salida/lote.jsonl");
    const std::string t(b.begin(), b.end());
    for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) {
      json j = json::parse(t.substr(i, nl - i));
      registros[j.at("fichero").get<std::string>()] = j;
    }
  }
  ASSERT_EQ(registros.size(), std::size(kFilas));

  // The picture's place on each cover, from the review's note; then the
  // references and the PDFs' pages, written all at once (uncompressed).
  const std::string pillow = std::string("/usr/bin/python3 ") + BRENILLA_PILLOW;
  std::string ordenes;
  for (const Fila& f : kFilas) {
    const json& reg = registros.at(std::string(f.salida) + ".png");
    for (const json& h : reg.at("revision"))
      if (h.at("clase") == "imagen") {
        const bool vuelta = f.orientacion >= 5;
        const long long W = vuelta ? f.alto : f.ancho, H = vuelta ? f.ancho : f.alto;
        const long long w = h.at("ancho"), alto = h.at("alto");
        // A picture wider than its room, once upright, has columns of its
        // own beyond the part kept; one cut at the top and bottom has none.
        ordenes += pillow + " encajar " + dir / (std::string("fotos/") + f.salida + (f.jpeg ? ".jpg" : ".png")) + " " +
                   dir / (std::string(f.salida) + "-ref.ppm") + " " + std::to_string(w) + " " + std::to_string(alto) +
                   (W * alto > H * w ? " 36" : "") + " & ";
      }
    ordenes += "pdfimages " + dir / ("salida/" + std::string(f.salida) + ".pdf") + " " +
               dir / (std::string(f.salida) + "-pagina") + " & ";
  }
  ordenes += "wait";
  ASSERT_EQ(std::system(("/bin/sh -c '" + ordenes + "'").c_str()), 0) << ordenes;

  for (const Fila& f : kFilas) {
    SCOPED_TRACE(f.salida);
    const std::string nombre = f.salida;
    const json& reg = registros.at(nombre + ".png");
    ASSERT_EQ(reg.at("estado"), "hecha") << reg.dump();

    // Nothing the sheet would frame: no text cut, collided or unreadable,
    // no picture cut.
    const json* nota = nullptr;
    const json* contraste = nullptr;
    for (const json& h : reg.at("revision")) {
      const std::string clase = h.at("clase");
      for (const char* k : kEnmarcan) EXPECT_NE(clase, k) << h.dump();
      EXPECT_NE(h.at("gravedad"), "error") << h.dump();
      if (clase == "imagen") nota = &h;
      if (clase == "contraste") contraste = &h;
    }
    ASSERT_NE(nota, nullptr) << reg.at("revision").dump();
    const int x = nota->at("x"), y = nota->at("y"), w = nota->at("ancho"), h = nota->at("alto");

    // The picture region against the reference's turn and fit to the same
    // size (with the bleed's columns beyond it on the same grid, where the
    // picture has them).
    const Imagen portada = Cargar(dir / ("salida/" + nombre + ".png"));
    ASSERT_GT(portada.ancho, 0);
    const bool vuelta = f.orientacion >= 5;
    const long long W = vuelta ? f.alto : f.ancho, H = vuelta ? f.ancho : f.alto;
    const bool masAncha = W * h > H * w;
    const int mas = masAncha ? kSangrado : 0;
    const Imagen referencia = CargarPpm(dir / (nombre + "-ref.ppm"));
    ASSERT_EQ(referencia.ancho, w + mas);
    ASSERT_EQ(referencia.alto, h);
    EXPECT_EQ(x + w, portada.ancho);  // it fills the room to the page's edge
    EXPECT_GE(PsnrZona(portada, x, y, w, h, referencia), 35);

    // The foot's ink: there (the author right of the page's two thirds, the
    // publisher on the left) and inside the page, its edge columns white.
    bool autor = false, editorial = false, bordes = true;
    for (int fila = y + h; fila < portada.alto; ++fila) {
      bordes &= Blanco(Pixel(portada, 0, fila)) && Blanco(Pixel(portada, portada.ancho - 1, fila));
      if (fila >= portada.alto - 20) continue;  // the bottom bar
      for (int col = 0; col < portada.ancho; col += 2) {
        if (Blanco(Pixel(portada, col, fila))) continue;
        (col > portada.ancho * 2 / 3 ? autor : editorial) = true;
      }
    }
    EXPECT_TRUE(autor);
    EXPECT_TRUE(editorial);
    EXPECT_TRUE(bordes);

    // The band is the colour asked, at its corners (clear of the title).
    for (const auto& [bx, by] : {std::pair{20, 205}, std::pair{portada.ancho - 21, 205}, std::pair{20, 1110},
                                std::pair{portada.ancho - 21, 1110}}) {
      const uint8_t* p = Pixel(portada, bx, by);
      EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{f.banda[0], f.banda[1], f.banda[2]}))
          << bx << "," << by;
    }

    // The title reads: the review's contrast note gives it 4.5:1 at least
    // on the yellow band.
    if (std::strcmp(f.color, "M") == 0) {
      ASSERT_NE(contraste, nullptr) << reg.at("revision").dump();
      bool titulo = false;
      for (const json& t : contraste->at("textos"))
        if (t.at("texto") == "titulo") {
          titulo = true;
          EXPECT_GE(t.at("contraste").get<double>(), 4.5) << contraste->dump();
        }
      EXPECT_TRUE(titulo) << contraste->dump();
    }

    // The press PDF: its front is the cover; its right bleed is the
    // picture's own further pixels, not its last column repeated, where it
    // has them, and no white where it has not.
    const Imagen prensa = CargarPpm(dir / (nombre + "-pagina-000.ppm"));
    ASSERT_EQ(prensa.ancho, portada.ancho + 2 * kSangrado);
    bool frente = true, repetida = true, blanca = false;
    for (int fila = 0; fila < portada.alto; ++fila)
      for (int col = 0; col < portada.ancho; col += 3)
        frente &= std::memcmp(Pixel(portada, col, fila), Pixel(prensa, kSangrado + col, kSangrado + fila), 3) == 0;
    for (int fila = y; fila < y + h; ++fila) {
      const uint8_t* borde = Pixel(prensa, kSangrado + portada.ancho + 20, kSangrado + fila);
      repetida &= std::memcmp(borde, Pixel(prensa, kSangrado + portada.ancho - 1, kSangrado + fila), 3) == 0;
      blanca |= Blanco(borde);
    }
    EXPECT_TRUE(frente);
    EXPECT_FALSE(blanca);
    if (!masAncha) continue;
    EXPECT_FALSE(repetida);
    EXPECT_GE(PsnrZona(prensa, kSangrado + portada.ancho, kSangrado + y, kSangrado, h, referencia, w), 35);
  }
}

}  // namespace
