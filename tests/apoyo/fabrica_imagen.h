// Test pictures made with libpng's and libjpeg's own writers: every PNG colour
// type and depth, Adam7, tRNS and extra chunks; JPEG grey, RGB, YCbCr with
// any sampling, CMYK and YCCK, progressive, with chosen markers and component
// names. Also small byte surgery on the results (chunks, checksums).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct PngPrueba {
  uint32_t ancho = 1, alto = 1;
  int tipoColor = 2;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  int bits = 8;       // 1, 2, 4, 8 or 16 as the colour type allows
  bool adam7 = false;
  // One value per sample, rows from the top, channels in PNG order; palette
  // pictures give one index a pixel.
  std::vector<uint16_t> muestras;
  std::vector<std::array<uint8_t, 3>> paleta;
  std::vector<uint8_t> alfaPaleta;                // tRNS of a palette picture
  std::optional<std::array<uint16_t, 3>> clave;   // tRNS of grey ([0]) or RGB
};

// The picture as a PNG file, written by libpng.
std::vector<uint8_t> HacerPngPrueba(const PngPrueba& p);

// The number of samples a pixel of a PNG colour type has.
int CanalesPng(int tipoColor);

// One PNG chunk: length, type, `datos` and its CRC.
std::vector<uint8_t> Chunk(const char* tipo, const std::vector<uint8_t>& datos);
// A PNG of w × h pixels of colour type `tipo` at 8 bits whose image data is
// `idat`, as it stands: the signature, IHDR, one IDAT and IEND.
std::vector<uint8_t> Png(uint32_t w, uint32_t h, uint8_t tipo, const std::vector<uint8_t>& idat);

// A chunk of type `tipo` with `datos` and its correct CRC, inserted before
// the first chunk of type `antesDe`.
std::vector<uint8_t> InsertarChunk(std::vector<uint8_t> png, const std::string& antesDe, const std::string& tipo,
                                   const std::vector<uint8_t>& datos);
// The offset of the first chunk of type `tipo` (its length field), or 0.
size_t PosicionChunk(const std::vector<uint8_t>& png, const std::string& tipo);
// The same file with one bit of the CRC of the first `tipo` chunk flipped.
std::vector<uint8_t> RomperCrc(std::vector<uint8_t> png, const std::string& tipo);
// The same file with the CRC of the first `tipo` chunk made right again (after
// its data was changed).
std::vector<uint8_t> ArreglarCrc(std::vector<uint8_t> png, const std::string& tipo);

// The offset of the last chunk of type `tipo` (its length field), or 0.
size_t UltimoChunk(const std::vector<uint8_t>& png, const std::string& tipo);
// Where the chunk at `o` ends, its CRC included.
size_t FinDeChunk(const std::vector<uint8_t>& png, size_t o);

// Pictures that lie about their size: the same file with a header that claims
// ancho × alto pixels (its CRC right), and a 2 × 2 red one that claims w × h.
std::vector<uint8_t> CambiarTamanoPng(std::vector<uint8_t> png, uint32_t ancho, uint32_t alto);
std::vector<uint8_t> PngQueDice(uint32_t w, uint32_t h);

struct JpegPrueba {
  int ancho = 8, alto = 8;
  int componentes = 3;            // 1, 3 or 4
  // Colour space of `muestras` and the one stored in the file (libjpeg's
  // J_COLOR_SPACE numbers: 1 grey, 2 RGB, 3 YCbCr, 4 CMYK, 5 YCCK).
  int entrada = 2, guardado = 3;
  std::vector<uint8_t> muestras;  // ancho × alto × componentes
  int calidad = 100;
  int hLuma = 1, vLuma = 1;       // sampling factors of the first component (others 1 × 1)
  bool progresivo = false;
  bool aritmetico = false;        // arithmetic coding instead of Huffman
  bool optimizar = false;         // Huffman tables made for the picture, not the standard ones
  int reinicio = 0;               // restart interval in MCUs, 0 none
  bool soloBaseline = true;       // false allows 16-bit tables (extended sequential at low quality)
  std::optional<bool> jfif, adobe;  // markers, when not libjpeg's choice
  std::optional<int> transformada;   // Adobe transform code, patched into APP14
  std::optional<std::array<int, 4>> ids;  // component identifiers
  std::vector<std::pair<int, std::vector<uint8_t>>> marcadores;  // extra markers (code, data)
  // A progressive scan script of one-component pictures: (Ss, Se, Ah, Al) a scan.
  std::vector<std::array<int, 4>> guion;
};

// The picture as a JPEG file, written by libjpeg.
std::vector<uint8_t> HacerJpegPrueba(const JpegPrueba& j);

// The offset of the first marker FF `codigo` after the start of image; throws
// when there is none.
size_t Marcador(const std::vector<uint8_t>& jpeg, uint8_t codigo);
// The offset of the first SOF0, SOF1 or SOF2 marker (FF Cn), or 0.
size_t InicioSof(const std::vector<uint8_t>& jpeg);
// The same file with a frame header that claims ancho × alto pixels.
std::vector<uint8_t> ConMedidas(std::vector<uint8_t> jpeg, uint16_t ancho, uint16_t alto);

// The same JPEG with an Exif block (APP1, little-endian TIFF) right after its
// start of image whose only tag is the orientation `orientacion`.
std::vector<uint8_t> ConOrientacion(const std::vector<uint8_t>& jpeg, int orientacion);

// Flat samples: `n` pixels of the same tuple.
std::vector<uint8_t> Repetir(const std::vector<uint8_t>& tupla, size_t n);

// A tall narrow picture of noise, kAltaAncho × kAltaAlto, RGB (the JPEG at
// quality 90, 4:2:0): on the program's page, corner at (200, 1320), its rows
// from 2188 down are never shown.
inline constexpr int kAltaAncho = 64, kAltaAlto = 4000;
std::vector<uint8_t> PngAlta(bool adam7);
std::vector<uint8_t> JpegAlta(bool progresivo);

struct Imagen;

// A photo-like picture of w × h: smooth colour fields, hard-edged boxes and
// grain, shifted by `fase` so that pictures of several phases differ; a JPEG
// (4:2:0, as cameras store it) or an opaque RGBA PNG.
std::vector<uint8_t> FotoParecida(int w, int h, bool jpeg, int fase = 0);

// The PSNR of `a`'s pixels [x, x + w) × [y, y + h) against `ref`'s from
// (rx, ry), on the first three samples of each (RGB or RGBA); infinite when
// equal.
double PsnrZona(const Imagen& a, int x, int y, int w, int h, const Imagen& ref, int rx = 0, int ry = 0);
