// A JPEG's Exif orientation, read from its first bytes, and what the review
// says of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "revisar/exif.h"
#include "revisar/imagen.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds small JPEGs in memory, byte by byte and in either byte order, so that each case can bend
// one detail of the header. U16 and U32 write the numbers, Exif wraps directory entries in a TIFF
// block, Segmento adds marker and length, and Jpeg joins the segments and closes them with a short
// scan. The tests then check the orientation read from those bytes, the turn each orientation
// stands for, and the finding reported for an image.
void U16(Bytes& b, bool intel, uint32_t v) {
  const uint8_t a = static_cast<uint8_t>(v & 0xFF), z = static_cast<uint8_t>(v >> 8);
  b.push_back(intel ? a : z), b.push_back(intel ? z : a);
}
// The halves are ordered here and the bytes within each by U16: 0x01020304 gives 04 03 02 01 for
// Intel and 01 02 03 04 for Motorola.
void U32(Bytes& b, bool intel, uint32_t v) {
  U16(b, intel, intel ? v & 0xFFFF : v >> 16), U16(b, intel, intel ? v >> 16 : v & 0xFFFF);
}

struct Entrada {
  uint32_t tag, tipo, cuenta, valor;
};

// "Exif\0\0" and a TIFF block whose first IFD holds `entradas`.
Bytes Exif(bool intel, const std::vector<Entrada>& entradas, uint32_t offsetIfd = 8) {
  Bytes b = {'E', 'x', 'i', 'f', 0, 0};
  b.push_back(intel ? 'I' : 'M'), b.push_back(intel ? 'I' : 'M');
  U16(b, intel, 42);
  // The offset counts from the byte order mark, not from "Exif": 2 bytes of mark, 2 of the number
  // 42 and 4 of this offset make the default 8, which lands on the entry count. Another value
  // moves only the pointer, not the entries.
  U32(b, intel, offsetIfd);
  U16(b, intel, static_cast<uint32_t>(entradas.size()));
  for (const Entrada& e : entradas) {
    U16(b, intel, e.tag), U16(b, intel, e.tipo), U32(b, intel, e.cuenta);
    // A 16-bit value sits in the first half of the four-byte field in both byte orders. Writing it
    // with U32 would put it in the second half for Motorola.
    U16(b, intel, e.valor), U16(b, intel, 0);
  }
  U32(b, intel, 0);
  return b;
}

// The stored length counts its own two bytes but not the marker: 7 bytes of data give a length of
// 9 and a vector of 11. Data over 65533 bytes would not fit the 16-bit length.
Bytes Segmento(uint8_t marca, const Bytes& datos) {
  Bytes b(datos.size() + 4);
  b[0] = 0xFF, b[1] = marca;
  b[2] = static_cast<uint8_t>((datos.size() + 2) >> 8), b[3] = static_cast<uint8_t>(datos.size() + 2);
  std::copy(datos.begin(), datos.end(), b.begin() + 4);
  return b;
}

Bytes Jpeg(const std::vector<Bytes>& segmentos) {
  Bytes b = {0xFF, 0xD8};
  for (const Bytes& s : segmentos) b.insert(b.end(), s.begin(), s.end());
  const Bytes sos = Segmento(0xDA, {1, 1, 0, 0, 63, 0});
  b.insert(b.end(), sos.begin(), sos.end());
  b.push_back(0x12), b.push_back(0xFF), b.push_back(0xD9);
  return b;
}

TEST(Exif, LaOrientacionSeLeeDeLosPrimerosBytes) {
  const Entrada o6{0x0112, 3, 1, 6};
  const Entrada otra{0x010F, 2, 4, 0};
  const Bytes jfif = Segmento(0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
  const Bytes xmp = Segmento(0xE1, {'h', 't', 't', 'p', ':', '/', '/'});
  Bytes conRelleno = Jpeg({jfif, Segmento(0xE1, Exif(true, {o6}))});
  conRelleno.insert(conRelleno.begin() + 2, {0xFF, 0xFF});  // fill bytes before a marker
  Bytes cortado = Jpeg({Segmento(0xE1, Exif(true, {o6}))});
  // Cuts right after the TIFF header: 2 bytes of start marker, 4 of segment header, 6 of "Exif"
  // and 8 of TIFF make 20. The segment still claims its full length, but the entry count is gone.
  cortado.resize(20);
  Bytes trasElBarrido = Jpeg({});
  const Bytes tarde = Segmento(0xE1, Exif(true, {o6}));
  // Two bytes before the end is between the scan's one data byte and the end marker. The segment
  // itself is well formed, so only its place after the scan explains why no orientation is
  // expected.
  trasElBarrido.insert(trasElBarrido.end() - 2, tarde.begin(), tarde.end());
  Bytes muchas = Exif(true, {o6});
  // The count is at index 14: 6 bytes of "Exif" and 8 of TIFF header come before it. The real
  // entry must still be found although the claimed ones run past the data.
  muchas[14] = 0xFF, muchas[15] = 0xFF;  // 65535 entries claimed, one there
  Bytes dentroDeLaCuenta = Exif(true, {});
  // The entry count written above is 0, so these zeros follow a directory that claims no entries.
  for (int i = 0; i < 70; ++i) dentroDeLaCuenta.push_back(0);
  const struct {
    const char* nombre;
    Bytes bytes;
    std::optional<int> esperada;
  } casos[] = {
      {"Intel", Jpeg({jfif, Segmento(0xE1, Exif(true, {otra, o6}))}), 6},
      {"Motorola", Jpeg({Segmento(0xE1, Exif(false, {{0x0112, 3, 1, 8}}))}), 8},
      {"Derecha", Jpeg({Segmento(0xE1, Exif(true, {{0x0112, 3, 1, 1}}))}), 1},
      {"TrasOtroApp1", Jpeg({xmp, Segmento(0xE1, Exif(false, {{0x0112, 3, 1, 3}}))}), 3},
      {"ConRelleno", conRelleno, 6},
      {"SinExif", Jpeg({jfif}), std::nullopt},
      {"SinLaEtiqueta", Jpeg({Segmento(0xE1, Exif(true, {otra}))}), std::nullopt},
      {"DeOtroTipo", Jpeg({Segmento(0xE1, Exif(true, {{0x0112, 4, 1, 6}}))}), std::nullopt},
      {"DosValores", Jpeg({Segmento(0xE1, Exif(true, {{0x0112, 3, 2, 6}}))}), std::nullopt},
      {"FueraDeRango", Jpeg({Segmento(0xE1, Exif(true, {{0x0112, 3, 1, 9}}))}), std::nullopt},
      {"Cero", Jpeg({Segmento(0xE1, Exif(true, {{0x0112, 3, 1, 0}}))}), std::nullopt},
      {"IfdFuera", Jpeg({Segmento(0xE1, Exif(true, {o6}, 0xFFFFFFF0))}), std::nullopt},
      {"MuchasEntradasDichas", Jpeg({Segmento(0xE1, muchas)}), 6},
      {"EntradasVaciasDeMas", Jpeg({Segmento(0xE1, dentroDeLaCuenta)}), std::nullopt},
      {"SegmentoCortado", cortado, std::nullopt},
      {"DespuesDelBarrido", trasElBarrido, std::nullopt},
      {"NoEsJpeg", Bytes{0x89, 'P', 'N', 'G', 13, 10, 26, 10}, std::nullopt},
      {"Vacio", Bytes{}, std::nullopt},
      {"SoloInicio", Bytes{0xFF, 0xD8}, std::nullopt},
  };
  // An orientation of 1 and a missing one are different answers here, since the comparison is
  // between optionals.
  for (const auto& c : casos) EXPECT_EQ(OrientacionExif(c.bytes), c.esperada) << c.nombre;
}

TEST(Exif, CadaOrientacionGiraLoQueDice) {
  const struct {
    int o, grados;
    // For 5 and 7 the pairs match the Exif meanings when the image is mirrored first and then
    // turned clockwise; in the other order the two would be swapped.
    bool espejo;
  } casos[] = {{1, 0, false}, {2, 0, true}, {3, 180, false}, {4, 180, true},
               {5, 270, true}, {6, 90, false}, {7, 90, true}, {8, 270, false}};
  for (const auto& c : casos) {
    EXPECT_EQ(GiroDe(c.o).grados, c.grados) << c.o;
    EXPECT_EQ(GiroDe(c.o).espejo, c.espejo) << c.o;
  }
}

TEST(Exif, LaRevisionDiceCuantoGiraYComoArreglarlo) {
  InformeImagen im;
  im.ancho = 4032, im.alto = 3024;
  im.x0 = 200, im.y0 = 1320;
  Hallazgos h;
  // An upright image must add nothing. The same list is used for the next calls, so their findings
  // are at index 0 for orientation 6 and index 1 for 3.
  RevisarOrientacion(im, "./imagen.png", 1, h);
  EXPECT_TRUE(h.lista().empty());
  RevisarOrientacion(im, "./imagen.png", 6, h);
  RevisarOrientacion(im, "./imagen.png", 3, h);
  ASSERT_EQ(h.lista().size(), 2u);
  const Hallazgo& seis = h.lista()[0];
  EXPECT_EQ(seis.clase, "imagen_girada");
  EXPECT_EQ(seis.gravedad, Gravedad::aviso);
  EXPECT_EQ(seis.campos.at("giro"), 90);
  EXPECT_EQ(seis.campos.at("espejo"), false);
  // The stored size is quoted as it is, while the turned one below must have its sides exchanged,
  // as a quarter turn does.
  EXPECT_NE(seis.mensaje.find("tal como está guardada (4032 × 3024)"), std::string::npos) << seis.mensaje;
  EXPECT_NE(seis.mensaje.find("sale tumbada"), std::string::npos) << seis.mensaje;
  EXPECT_NE(seis.mensaje.find("girada 90° en el sentido de las agujas del reloj (3024 × 4032)"), std::string::npos)
      << seis.mensaje;
  EXPECT_NE(seis.mensaje.find("exiftran -ai"), std::string::npos) << seis.mensaje;
  // The fix at hand is the option that turns it, not another program.
  EXPECT_NE(seis.mensaje.find("o haga la portada con --encaje cubrir o contener"), std::string::npos) << seis.mensaje;
  EXPECT_EQ(seis.mensaje.find("convert"), std::string::npos) << seis.mensaje;
  EXPECT_NE(h.lista()[1].mensaje.find("sale cabeza abajo"), std::string::npos) << h.lista()[1].mensaje;
}

}  // namespace
