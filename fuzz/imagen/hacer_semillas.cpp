// Writes the seed corpus of the picture fuzz target: small PNGs of every
// colour type (some interlaced, with tRNS or extra chunks) and small JPEGs
// of each kind (grey, 4:2:0, 4:2:2 progressive, RGB, CMYK, YCCK, extended
// sequential, arithmetic coding, restart markers).
//   build/tests/hacer_semillas_imagen fuzz/imagen/semillas
// Three more seeds (campana_*) are inputs kept from a fuzz campaign, as found:
// a 3 × 3 RGB PNG whose zlib stream declares a 256-byte window, and two JPEGs
// of about 100 bytes with no APP0 marker that still decode.
#include <cstdio>
#include <jpeglib.h>
#include <string>

#include "apoyo/azar.h"
#include "apoyo/carpeta.h"
#include "apoyo/fabrica_imagen.h"

namespace {

PngPrueba Png(int tipo, int bits, bool adam7, uint32_t lado = 9) {
  PngPrueba p;
  p.ancho = p.alto = lado;
  p.tipoColor = tipo;
  p.bits = bits;
  p.adam7 = adam7;
  uint32_t s = static_cast<uint32_t>(tipo * 31 + bits);
  const uint32_t maximo = (1u << bits) - 1;
  if (tipo == 3)
    for (uint32_t i = 0; i <= maximo && i < 16; ++i)
      p.paleta.push_back({static_cast<uint8_t>(Azar(s)), static_cast<uint8_t>(Azar(s)), static_cast<uint8_t>(Azar(s))});
  for (size_t i = 0; i < size_t{lado} * lado * static_cast<size_t>(CanalesPng(tipo)); ++i)
    p.muestras.push_back(static_cast<uint16_t>(tipo == 3 ? Azar(s) % p.paleta.size() : Azar(s) & maximo));
  return p;
}

JpegPrueba Jpeg(int componentes, int entrada, int guardado) {
  JpegPrueba j;
  j.ancho = 19;
  j.alto = 13;
  j.componentes = componentes;
  j.entrada = entrada;
  j.guardado = guardado;
  j.calidad = 75;
  uint32_t s = static_cast<uint32_t>(componentes);
  for (int i = 0; i < 19 * 13 * componentes; ++i) j.muestras.push_back(static_cast<uint8_t>(i * 7 + Azar(s) % 32));
  return j;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string d = argv[1];
  auto poner = [&](const std::string& nombre, const std::vector<uint8_t>& b) { EscribirFichero(d + "/" + nombre, b); };

  poner("gris1.png", HacerPngPrueba(Png(0, 1, false)));
  PngPrueba g16 = Png(0, 16, true);
  g16.clave = {{g16.muestras[0], 0, 0}};
  poner("gris16_trns_adam7.png", HacerPngPrueba(g16));
  PngPrueba p4 = Png(3, 4, true);
  p4.alfaPaleta = {0, 128, 255, 7};
  poner("paleta4_trns_adam7.png", HacerPngPrueba(p4));
  poner("rgb8.png", HacerPngPrueba(Png(2, 8, false)));
  poner("rgba16_adam7.png", HacerPngPrueba(Png(6, 16, true, 5)));
  poner("grisalfa8.png", HacerPngPrueba(Png(4, 8, false)));
  std::vector<uint8_t> extra = HacerPngPrueba(Png(2, 8, false, 3));
  extra = InsertarChunk(extra, "IDAT", "gAMA", {0, 0, 0x27, 0x10});
  extra = InsertarChunk(extra, "IDAT", "tEXt", {'a', 0, 'b'});
  extra = InsertarChunk(extra, "IEND", "prIv", {1, 2});
  poner("rgb8_extra.png", extra);

  JpegPrueba gris = Jpeg(1, JCS_GRAYSCALE, JCS_GRAYSCALE);
  poner("gris.jpg", HacerJpegPrueba(gris));
  JpegPrueba y420 = Jpeg(3, JCS_RGB, JCS_YCbCr);
  y420.hLuma = y420.vLuma = 2;
  poner("ycbcr420.jpg", HacerJpegPrueba(y420));
  JpegPrueba y422 = Jpeg(3, JCS_RGB, JCS_YCbCr);
  y422.hLuma = 2;
  y422.progresivo = true;
  poner("ycbcr422_progresivo.jpg", HacerJpegPrueba(y422));
  JpegPrueba rgb = Jpeg(3, JCS_RGB, JCS_RGB);
  rgb.transformada = 1;
  rgb.ids = {{'R', 'G', 'B', 0}};
  poner("rgb_adobe1.jpg", HacerJpegPrueba(rgb));
  poner("cmyk.jpg", HacerJpegPrueba(Jpeg(4, JCS_CMYK, JCS_CMYK)));
  poner("ycck.jpg", HacerJpegPrueba(Jpeg(4, JCS_CMYK, JCS_YCCK)));
  JpegPrueba sof1 = Jpeg(1, JCS_GRAYSCALE, JCS_GRAYSCALE);
  sof1.calidad = 1;
  sof1.soloBaseline = false;
  poner("gris_sof1.jpg", HacerJpegPrueba(sof1));
  JpegPrueba arit = Jpeg(3, JCS_RGB, JCS_YCbCr);
  arit.aritmetico = true;
  arit.progresivo = true;
  poner("aritmetico_progresivo.jpg", HacerJpegPrueba(arit));
  JpegPrueba rst = Jpeg(3, JCS_RGB, JCS_YCbCr);
  rst.reinicio = 1;
  poner("reinicios.jpg", HacerJpegPrueba(rst));
  return 0;
}
