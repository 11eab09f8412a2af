/*
 * Makes PNG and JPEG files in memory for the tests, ordinary ones through libpng and libjpeg and
 * odd ones by assembling or patching bytes. HacerPngPrueba and HacerJpegPrueba turn a description
 * and its samples into a file, while PngAlta, JpegAlta and FotoParecida compute pixels that repeat
 * from run to run. Other functions find chunks or markers in a finished file and return an altered
 * copy. An edit inside a PNG chunk leaves its CRC stale until ArreglarCrc runs, as
 * CambiarTamanoPng does. PsnrZona measures how close two decoded pictures are.
 */
#include "apoyo/fabrica_imagen.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include <png.h>
#include <zlib.h>

#include "apoyo/azar.h"
#include "apoyo/png.h"
#include "base/bytes.h"
#include "lienzo/imagen.h"

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

int CanalesPng(int tipoColor) {
  // Samples per pixel by PNG colour type. A palette picture (3) stores one index, like grey (0);
  // RGBA (6) takes the default.
  switch (tipoColor) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

namespace {

// libpng's write callback: the io pointer is the output vector given to png_set_write_fn, and each
// piece is appended to it.
void Anadir(png_structp png, png_bytep datos, size_t n) {
  auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  v->insert(v->end(), datos, datos + n);
}
// An empty function rather than null, because libpng would then use its default flush, which takes
// the io pointer for a FILE.
void SinVaciar(png_structp) {}

// Rows as the PNG stores them: packed from the high bit below 8 bits,
// big-endian at 16.
std::vector<std::vector<uint8_t>> FilasPng(const PngPrueba& p) {
  const size_t canales = static_cast<size_t>(CanalesPng(p.tipoColor));
  const size_t porFila = p.ancho * canales;
  // There is one uint16_t per sample at any depth, even when several are packed into a byte later.
  if (p.muestras.size() != porFila * p.alto) throw std::invalid_argument("PngPrueba: wrong number of samples");
  std::vector<std::vector<uint8_t>> filas(p.alto);
  for (uint32_t y = 0; y < p.alto; ++y) {
    std::vector<uint8_t>& f = filas[y];
    const uint16_t* s = p.muestras.data() + y * porFila;
    if (p.bits == 16) {
      for (size_t i = 0; i < porFila; ++i) {
        f.push_back(static_cast<uint8_t>(s[i] >> 8));
        f.push_back(static_cast<uint8_t>(s[i]));
      }
    } else if (p.bits == 8) {
      for (size_t i = 0; i < porFila; ++i) f.push_back(static_cast<uint8_t>(s[i]));
    } else {
      // Rounded up to whole bytes: 5 samples of 2 bits are 10 bits, so 2 bytes. The zeros matter,
      // since samples are ORed in.
      f.assign((porFila * static_cast<size_t>(p.bits) + 7) / 8, 0);
      for (size_t i = 0; i < porFila; ++i) {
        const size_t bit = i * static_cast<size_t>(p.bits);
        // At 2 bits, sample 1 starts at bit 2 and shifts by 8 - 2 - 2 = 4, so a 3 becomes 0x30. A
        // sample must fit in `bits`, or it spills into its neighbours.
        f[bit / 8] |= static_cast<uint8_t>(s[i] << (8 - p.bits - static_cast<int>(bit % 8)));
      }
    }
  }
  return filas;
}

}  // namespace

std::vector<uint8_t> HacerPngPrueba(const PngPrueba& p) {
  std::vector<std::vector<uint8_t>> filas = FilasPng(p);
  // These point into `filas`, which must not change until the picture is written.
  std::vector<png_bytep> punteros;
  for (auto& f : filas) punteros.push_back(f.data());
  std::vector<uint8_t> salida;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a non-zero result; its structures are freed
  // before the throw.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the test picture");
  }
  png_set_write_fn(png, &salida, Anadir, SinVaciar);
  png_set_IHDR(png, info, p.ancho, p.alto, p.bits, p.tipoColor,
               p.adam7 ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> paleta;
  for (auto& c : p.paleta) paleta.push_back(png_color{c[0], c[1], c[2]});
  if (!paleta.empty()) png_set_PLTE(png, info, paleta.data(), static_cast<int>(paleta.size()));
  // This list may be shorter than the palette; entries past its end count as opaque.
  if (!p.alfaPaleta.empty())
    png_set_tRNS(png, info, p.alfaPaleta.data(), static_cast<int>(p.alfaPaleta.size()), nullptr);
  // The transparent colour. Both the grey and the RGB fields are filled, and libpng takes those
  // that fit the colour type.
  if (p.clave) {
    png_color_16 c{};
    c.gray = (*p.clave)[0];
    c.red = (*p.clave)[0];
    c.green = (*p.clave)[1];
    c.blue = (*p.clave)[2];
    png_set_tRNS(png, info, nullptr, 0, &c);
  }
  // Writes the header chunks, so the palette and the transparency must be set by now.
  png_write_info(png, info);
  if (p.adam7) png_set_interlace_handling(png);
  png_write_image(png, punteros.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return salida;
}

size_t PosicionChunk(const std::vector<uint8_t>& png, const std::string& tipo) {
  // Chunks start after the 8-byte signature, and each takes 12 bytes besides its data: length,
  // type and CRC. An IHDR at 8 with 13 bytes of data puts the next chunk at 33. Position 0 lies in
  // the signature, so it can stand for "not found".
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    if (std::memcmp(&png[pos + 4], tipo.data(), 4) == 0) return pos;
    pos += 12 + size_t{LeerBE32(&png[pos])};
  }
  return 0;
}

std::vector<uint8_t> Chunk(const char* tipo, const std::vector<uint8_t>& datos) {
  std::vector<uint8_t> c(12 + datos.size());
  PonerBE32(c.data(), static_cast<uint32_t>(datos.size()));
  std::memcpy(c.data() + 4, tipo, 4);
  std::copy(datos.begin(), datos.end(), c.begin() + 8);
  // The CRC covers the type and the data but not the length, hence the start at 4.
  PonerBE32(c.data() + 8 + datos.size(),
            static_cast<uint32_t>(crc32(0, c.data() + 4, static_cast<uInt>(4 + datos.size()))));
  return c;
}

// `idat` goes in as given, so the caller supplies the zlib stream; it need not match `w` and `h`.
std::vector<uint8_t> Png(uint32_t w, uint32_t h, uint8_t tipo, const std::vector<uint8_t>& idat) {
  std::vector<uint8_t> b(kFirmaPng, kFirmaPng + sizeof kFirmaPng);
  std::vector<uint8_t> ihdr(8);
  PonerBE32(ihdr.data(), w);
  PonerBE32(ihdr.data() + 4, h);
  // Bit depth 8, the colour type, then compression, filter and interlace methods 0: with the two
  // sizes, IHDR's 13 bytes.
  ihdr.insert(ihdr.end(), {8, tipo, 0, 0, 0});
  for (const auto& c : {Chunk("IHDR", ihdr), Chunk("IDAT", idat), Chunk("IEND", {})}) b.insert(b.end(), c.begin(), c.end());
  return b;
}

std::vector<uint8_t> InsertarChunk(std::vector<uint8_t> png, const std::string& antesDe, const std::string& tipo,
                                   const std::vector<uint8_t>& datos) {
  const size_t pos = PosicionChunk(png, antesDe);
  if (!pos) throw std::invalid_argument("no chunk " + antesDe);
  // Chunk copies exactly four bytes of the type, so another length is refused here.
  if (tipo.size() != 4) throw std::invalid_argument("chunk type " + tipo);
  const std::vector<uint8_t> c = Chunk(tipo.c_str(), datos);
  png.insert(png.begin() + static_cast<long>(pos), c.begin(), c.end());
  return png;
}

namespace {

// The offset of the CRC of the first `tipo` chunk.
size_t PosicionCrc(const std::vector<uint8_t>& png, const std::string& tipo) {
  const size_t pos = PosicionChunk(png, tipo);
  if (!pos) throw std::invalid_argument("no chunk " + tipo);
  return pos + 8 + LeerBE32(&png[pos]);
}

}  // namespace

std::vector<uint8_t> RomperCrc(std::vector<uint8_t> png, const std::string& tipo) {
  // One flipped bit is enough for a mismatch, and a second call would restore the CRC.
  png[PosicionCrc(png, tipo)] ^= 0x01;
  return png;
}

std::vector<uint8_t> ArreglarCrc(std::vector<uint8_t> png, const std::string& tipo) {
  const size_t crc = PosicionCrc(png, tipo), pos = PosicionChunk(png, tipo);
  // From the type up to the CRC: for an IHDR at 8 the CRC is at 29, and 29 - 8 - 4 = 17 bytes, 4
  // of type and 13 of data.
  PonerBE32(&png[crc], static_cast<uint32_t>(crc32(0, &png[pos + 4], static_cast<uInt>(crc - pos - 4))));
  return png;
}

std::vector<uint8_t> CambiarTamanoPng(std::vector<uint8_t> png, uint32_t ancho, uint32_t alto) {
  const size_t ihdr = PosicionChunk(png, "IHDR");
  if (!ihdr) throw std::invalid_argument("no chunk IHDR");
  // A chunk's data begins 8 bytes in, and IHDR opens with the width and then the height. The pixel
  // data stays as it was.
  PonerBE32(&png[ihdr + 8], ancho);
  PonerBE32(&png[ihdr + 12], alto);
  return ArreglarCrc(std::move(png), "IHDR");
}

std::vector<uint8_t> PngQueDice(uint32_t w, uint32_t h) {
  // A picture whose header claims w × h while its pixel data remains that of the one PngDeColor
  // made.
  return CambiarTamanoPng(PngDeColor(Color{200, 10, 10, 255}), w, h);
}

size_t Marcador(const std::vector<uint8_t>& b, uint8_t codigo) {
  // Starts past the two-byte SOI and gives the offset of the 0xFF; a missing marker throws,
  // whereas InicioSof returns 0.
  for (size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == codigo) return i;
  throw std::runtime_error("no such marker");
}

size_t InicioSof(const std::vector<uint8_t>& b) {
  // The frame headers looked for are baseline (C0), extended sequential (C1) and progressive (C2).
  for (size_t i = 2; i + 1 < b.size(); ++i)
    if (b[i] == 0xFF && (b[i + 1] == 0xC0 || b[i + 1] == 0xC1 || b[i + 1] == 0xC2)) return i;
  return 0;
}

std::vector<uint8_t> ConMedidas(std::vector<uint8_t> b, uint16_t ancho, uint16_t alto) {
  const size_t sof = InicioSof(b);
  if (!sof || sof + 9 > b.size()) throw std::invalid_argument("no frame header");
  // After the marker (2 bytes), the length (2) and the precision (1) comes the height, before the
  // width.
  PonerBE16(&b[sof + 5], alto);
  PonerBE16(&b[sof + 7], ancho);
  return b;
}

std::vector<uint8_t> Repetir(const std::vector<uint8_t>& tupla, size_t n) {
  std::vector<uint8_t> v;
  v.reserve(tupla.size() * n);
  for (size_t i = 0; i < n; ++i) v.insert(v.end(), tupla.begin(), tupla.end());
  return v;
}

namespace {

// `pub` must stay the first member: libjpeg keeps a pointer to it, which AlErrorEscritura casts
// back to the whole struct to reach `salto`.
struct ErrorEscritura {
  jpeg_error_mgr pub;
  std::jmp_buf salto;
};

// libjpeg's own error_exit would end the process, and a replacement may not return, so this one
// jumps to the setjmp in HacerJpegPrueba.
[[noreturn]] void AlErrorEscritura(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorEscritura*>(c->err)->salto, 1); }
// The writer's warnings (coarse tables for a deliberately poor quality) are
// not wanted on the test's output.
void Callar(j_common_ptr) {}

// The Adobe APP14 segment: FF EE, length, "Adobe", version, two flag words,
// then the transform byte.
void PonerTransformada(std::vector<uint8_t>& jpeg, int valor) {
  // The transform byte is at 2 + 2 + 5 + 2 + 4 = 15 from the marker, so the bound of 16 keeps it
  // inside the file.
  for (size_t i = 2; i + 16 <= jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xEE && std::memcmp(&jpeg[i + 4], "Adobe", 5) == 0) {
      jpeg[i + 15] = static_cast<uint8_t>(valor);
      return;
    }
  }
  throw std::invalid_argument("no Adobe marker to patch");
}

}  // namespace

std::vector<uint8_t> HacerJpegPrueba(const JpegPrueba& j) {
  if (j.muestras.size() != static_cast<size_t>(j.ancho) * j.alto * j.componentes)
    throw std::invalid_argument("JpegPrueba: wrong number of samples");
  jpeg_compress_struct c;
  ErrorEscritura e;
  // Set before jpeg_create_compress, which may already report an error. The standard handlers are
  // filled in first and two are then replaced.
  c.err = jpeg_std_error(&e.pub);
  e.pub.error_exit = AlErrorEscritura;
  e.pub.output_message = Callar;
  unsigned char* destino = nullptr;  // libjpeg's output buffer, malloc'd
  unsigned long n = 0;
  // Declared out here because `c.scan_info` points into it until the compression ends.
  std::vector<jpeg_scan_info> guion;
  if (setjmp(e.salto)) {
    jpeg_destroy_compress(&c);
    std::free(destino);
    throw std::runtime_error("libjpeg could not write the test picture");
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &destino, &n);
  c.image_width = static_cast<JDIMENSION>(j.ancho);
  c.image_height = static_cast<JDIMENSION>(j.alto);
  c.input_components = j.componentes;
  c.in_color_space = static_cast<J_COLOR_SPACE>(j.entrada);
  // Needs the input colour space already set, and resets the other parameters. jpeg_set_colorspace
  // in turn resets the sampling factors, the component ids and the JFIF and Adobe flags, so the
  // settings below must follow both.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, static_cast<J_COLOR_SPACE>(j.guardado));
  jpeg_set_quality(&c, j.calidad, j.soloBaseline ? TRUE : FALSE);
  // The first component gets the chosen factors and the others 1: with three components, 2 and 2
  // store the chroma at half size each way.
  c.comp_info[0].h_samp_factor = j.hLuma;
  c.comp_info[0].v_samp_factor = j.vLuma;
  for (int i = 1; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  if (j.ids)
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].component_id = (*j.ids)[static_cast<size_t>(i)];
  if (j.jfif) c.write_JFIF_header = *j.jfif ? TRUE : FALSE;
  if (j.adobe) c.write_Adobe_marker = *j.adobe ? TRUE : FALSE;
  if (j.progresivo) jpeg_simple_progression(&c);
  c.arith_code = j.aritmetico ? TRUE : FALSE;
  if (j.optimizar) c.optimize_coding = TRUE;
  c.restart_interval = static_cast<unsigned>(j.reinicio);
  if (!j.guion.empty()) {
    for (auto& g : j.guion) {
      jpeg_scan_info si{};
      si.comps_in_scan = c.num_components;
      for (int i = 0; i < c.num_components; ++i) si.component_index[i] = i;
      // The first and last coefficient of the scan, then the high and low bit positions of
      // successive approximation.
      si.Ss = g[0];
      si.Se = g[1];
      si.Ah = g[2];
      si.Al = g[3];
      guion.push_back(si);
    }
    // Comes after jpeg_simple_progression, so a script given by the caller replaces the standard
    // one.
    c.scan_info = guion.data();
    c.num_scans = static_cast<int>(guion.size());
  }
  // Extra markers can be written only between this call and the first scan line.
  jpeg_start_compress(&c, TRUE);
  for (auto& [codigo, datos] : j.marcadores)
    jpeg_write_marker(&c, codigo, datos.data(), static_cast<unsigned>(datos.size()));
  const size_t paso = static_cast<size_t>(j.ancho) * j.componentes;
  while (c.next_scanline < c.image_height) {
    JSAMPROW fila = const_cast<JSAMPROW>(j.muestras.data() + c.next_scanline * paso);
    jpeg_write_scanlines(&c, &fila, 1);
  }
  jpeg_finish_compress(&c);
  // Copied after jpeg_finish_compress, which is when libjpeg sets the final buffer and its size.
  std::vector<uint8_t> salida(destino, destino + n);
  jpeg_destroy_compress(&c);
  std::free(destino);
  // Patched in the finished file, since libjpeg chooses this byte itself from the stored colour
  // space.
  if (j.transformada) PonerTransformada(salida, *j.transformada);
  return salida;
}

namespace {

uint32_t LargoChunk(const std::vector<uint8_t>& png, size_t o) {
  return uint32_t{png[o]} << 24 | uint32_t{png[o + 1]} << 16 | uint32_t{png[o + 2]} << 8 | png[o + 3];
}

}  // namespace

size_t FinDeChunk(const std::vector<uint8_t>& png, size_t o) { return o + 12 + LargoChunk(png, o); }

size_t UltimoChunk(const std::vector<uint8_t>& png, const std::string& tipo) {
  // The walk goes on to the end, so the last match wins, where PosicionChunk stops at the first; 0
  // again means none.
  size_t ultimo = 0;
  for (size_t o = 8; o + 8 <= png.size(); o += 12 + LargoChunk(png, o))
    if (std::memcmp(&png[o + 4], tipo.data(), 4) == 0) ultimo = o;
  return ultimo;
}

std::vector<uint8_t> PngAlta(bool adam7) {
  PngPrueba p;
  p.ancho = kAltaAncho;
  p.alto = kAltaAlto;
  p.tipoColor = 2;
  p.adam7 = adam7;
  // A fixed seed gives the same noise on each call, so the two interlacings hold equal pixels.
  uint32_t s = 5;
  for (size_t i = 0; i < size_t{kAltaAncho} * kAltaAlto * 3; ++i)
    p.muestras.push_back(static_cast<uint16_t>(Azar(s) & 255));
  return HacerPngPrueba(p);
}

std::vector<uint8_t> JpegAlta(bool progresivo) {
  JpegPrueba j;
  j.ancho = kAltaAncho;
  j.alto = kAltaAlto;
  j.calidad = 90;
  j.hLuma = j.vLuma = 2;
  j.progresivo = progresivo;
  uint32_t s = 9;
  for (size_t i = 0; i < size_t{kAltaAncho} * kAltaAlto * 3; ++i)
    j.muestras.push_back(static_cast<uint8_t>(Azar(s) & 255));
  return HacerJpegPrueba(j);
}

std::vector<uint8_t> ConOrientacion(const std::vector<uint8_t>& jpeg, int orientacion) {
  // "Exif\0\0", "II", 42, the first IFD at 8: one entry, tag 0x0112, SHORT, 1, the value; no next IFD.
  static constexpr uint8_t kExif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                      0x12, 0x01, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The value lies 24 bytes in: 6 of "Exif", 8 of TIFF header, 2 of entry count and 8 of tag, type
  // and count. The segment length counts its own two bytes, so 32 + 2 = 34.
  constexpr size_t kValor = 24, kLargo = sizeof kExif + 2;
  std::vector<uint8_t> r(jpeg.size() + 4 + sizeof kExif);
  // The SOI stays first and the new APP1 segment goes right behind it; the rest of the file moves
  // down 36 bytes.
  std::memcpy(r.data(), jpeg.data(), 2);
  r[2] = 0xFF, r[3] = 0xE1, r[4] = static_cast<uint8_t>(kLargo >> 8), r[5] = static_cast<uint8_t>(kLargo & 0xFF);
  std::memcpy(r.data() + 6, kExif, sizeof kExif);
  r[6 + kValor] = static_cast<uint8_t>(orientacion);
  std::memcpy(r.data() + 6 + sizeof kExif, jpeg.data() + 2, jpeg.size() - 2);
  return r;
}

std::vector<uint8_t> FotoParecida(int w, int h, bool jpeg, int fase) {
  std::vector<uint8_t> m(static_cast<size_t>(w) * h * 3);
  // `fase` reseeds the grain and also shifts the waves and boxes below, so two phases give
  // pictures that are alike but not equal.
  uint32_t semilla = 11u + static_cast<uint32_t>(fase);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      semilla = semilla * 1664525u + 1013904223u;
      // The top three bits give 0 to 7, so the grain runs from -4 to 3.
      const int grano = static_cast<int>(semilla >> 29) - 4;
      // Cells of 150 × 110 pixels, one in five along each row and column being a box of low blue.
      // In phase 0 the cell at the origin is one and its right neighbour, with 1 % 5, is not.
      const bool caja = ((x + 40 * fase) / 150 + y / 110) % 5 == 0;
      const double r = 128 + 100 * std::sin((x + 17.0 * fase) / 41.0 + y / 57.0),
                   g = 128 + 90 * std::sin(y / 31.0) * std::cos(x / 63.0 + fase),
                   b = caja ? 25 : 128 + 110 * std::sin((x + 2.0 * y) / 85.0);
      uint8_t* p = &m[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(std::clamp(static_cast<int>(r) + grano, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(static_cast<int>(g) + grano, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(static_cast<int>(b) + grano, 0, 255));
    }
  if (!jpeg) {
    std::vector<uint8_t> rgba;
    rgba.reserve(m.size() / 3 * 4);
    // HacerPng takes four samples a pixel, so an opaque alpha is added.
    for (size_t i = 0; i < m.size(); i += 3) rgba.insert(rgba.end(), {m[i], m[i + 1], m[i + 2], 255});
    return HacerPng(static_cast<uint32_t>(w), static_cast<uint32_t>(h), rgba, false);
  }
  JpegPrueba j;
  j.ancho = w, j.alto = h, j.muestras = std::move(m), j.calidad = 92, j.hLuma = 2, j.vLuma = 2;
  return HacerJpegPrueba(j);
}

// The peak signal-to-noise ratio in decibels between a w × h zone of `a` and one of `ref`. The
// zone must lie inside both pictures and not be empty, and each needs at least three channels; a
// fourth is ignored.
double PsnrZona(const Imagen& a, int x, int y, int w, int h, const Imagen& ref, int rx, int ry) {
  const int ca = CanalesDe(a.tipo), cr = CanalesDe(ref.tipo);
  double suma = 0;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i)
      for (int q = 0; q < 3; ++q) {
        const int d = a.fila(y + j)[(x + i) * ca + q] - ref.fila(ry + j)[(rx + i) * cr + q];
        suma += d * d;
      }
  const double mse = suma / (3.0 * w * h);
  // Equal zones give infinity, which passes any minimum and avoids dividing by zero. A difference
  // of 5 in each sample gives an error of 25 and about 34.15 dB.
  return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}
