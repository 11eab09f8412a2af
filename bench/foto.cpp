/*
 * Makes synthetic photographs row by row and carries them through libjpeg and libpng, to memory or
 * to a file. GeneradorFoto mixes a vertical colour gradient, layers of noise, soft ellipses and
 * grain; its random state and row counter advance with each Fila, so rows must be asked for in
 * order and one generator serves for one picture. The file writers hold a single row at a time,
 * while HacerFoto keeps the whole picture. EscribirFoto's 16-bit PNG skips the generator and
 * computes a plain gradient. The last function decodes a JPEG to packed RGB.
 */
#include "bench/foto.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <random>

namespace {

// Smooth value noise: a grid of random values, bilinear with a smoothstep.
class Ruido {
 public:
  // Two more points than cells on each side: one closes the last cell, the other keeps the i + 1
  // neighbour inside the grid if rounding takes x up to the cell count.
  Ruido(int celdas, std::mt19937& g) : n_(celdas + 2), v_(static_cast<size_t>(n_ * n_)) {
    std::normal_distribution<float> d(0, 1);
    for (auto& x : v_) x = d(g);
  }
  float En(float u, float w) const {  // u, w in [0, 1)
    const float x = u * static_cast<float>(n_ - 2), y = w * static_cast<float>(n_ - 2);
    const int i = static_cast<int>(x), j = static_cast<int>(y);
    float fx = x - static_cast<float>(i), fy = y - static_cast<float>(j);
    // The smoothstep has zero slope at 0 and 1, so the cell borders show no creases: 0.4 becomes
    // 0.16 * 2.2 = 0.352.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    const auto a = [&](int di, int dj) { return v_[static_cast<size_t>((j + dj) * n_ + i + di)]; };
    return (a(0, 0) * (1 - fx) + a(1, 0) * fx) * (1 - fy) + (a(0, 1) * (1 - fx) + a(1, 1) * fx) * fy;
  }

 private:
  // Must stay declared before v_, whose size is computed from it.
  int n_;
  std::vector<float> v_;
};

}  // namespace

struct GeneradorFoto::Estado {
  struct Mancha {
    float cx, cy, rx, ry, c[3];
  };
  // The fixed seed gives the same picture on every run. Grids, ellipses and grain draw from this
  // one engine, so one draw more or less anywhere changes all that follows.
  std::mt19937 g{20261231};
  std::vector<Ruido> octavas;
  std::vector<Mancha> manchas;
  std::normal_distribution<float> grano{0, 5};
};

GeneradorFoto::GeneradorFoto(int ancho, int alto) : ancho_(ancho), alto_(alto), e_(std::make_unique<Estado>()) {
  // Eight layers, from 4 cells a side to 512, each twice as fine as the one before.
  for (int k = 2; k <= 9; ++k) e_->octavas.emplace_back(1 << k, e_->g);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < 14; ++i)
    e_->manchas.push_back({u(e_->g), 0.35f + 0.65f * u(e_->g), 0.03f + 0.13f * u(e_->g), 0.03f + 0.18f * u(e_->g),
                           {20 + 120 * u(e_->g), 20 + 120 * u(e_->g), 20 + 120 * u(e_->g)}});
}

GeneradorFoto::~GeneradorFoto() = default;

void GeneradorFoto::Fila(uint8_t* rgb) {
  const float cielo[3] = {120, 160, 215}, horizonte[3] = {225, 215, 200}, suelo[3] = {95, 110, 60};
  // Each call moves on one row; y stays below 1 as long as no more than alto_ rows are asked for.
  const float y = static_cast<float>(j_++) / static_cast<float>(alto_);
  for (int i = 0; i < ancho_; ++i) {
    const float x = static_cast<float>(i) / static_cast<float>(ancho_);
    float textura = 0;
    float amp = 30;
    for (const Ruido& r : e_->octavas) {
      textura += amp * r.En(x, y);
      // Finer layers weigh less: 30, then about 22.6, then about 17.
      amp /= 1.33f;
    }
    float c[3];
    for (int k = 0; k < 3; ++k) {
      // Both branches meet at the horizon colour at y = 0.45, so there is no seam. Halfway up to
      // it, at 0.225, red is 120 + 105 * 0.5 = 172.5.
      float base = y < 0.45f ? cielo[k] + (horizonte[k] - cielo[k]) * (y / 0.45f)
                             : horizonte[k] + (suelo[k] - horizonte[k]) * std::sqrt((y - 0.45f) / 0.55f);
      c[k] = base + (y > 0.45f ? 1.3f : 0.5f) * textura;
    }
    for (const Estado::Mancha& m : e_->manchas) {
      const float dx = (x - m.cx) / m.rx, dy = (y - m.cy) / m.ry, d = dx * dx + dy * dy;
      if (d < 1) {
        // d is already a squared distance, so the ellipse stays nearly solid inside and fades to
        // nothing at its rim: d = 0.5 still gives t = 0.75.
        const float t = 1 - d * d;
        for (int k = 0; k < 3; ++k) c[k] = c[k] * (1 - t) + (m.c[k] + 0.6f * textura) * t;
      }
    }
    uint8_t* p = rgb + static_cast<size_t>(i) * 3;
    // The clamp comes before the cast because a float outside the range of uint8_t has no defined
    // conversion.
    for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(c[k] + e_->grano(e_->g), 0.0f, 255.0f));
  }
}

std::vector<uint8_t> HacerFoto(int lado) {
  GeneradorFoto f(lado, lado);
  std::vector<uint8_t> rgb(static_cast<size_t>(lado) * lado * 3);
  for (int j = 0; j < lado; ++j) f.Fila(&rgb[static_cast<size_t>(j) * lado * 3]);
  return rgb;
}

std::vector<uint8_t> FotoJpeg(const std::vector<uint8_t>& rgb, int lado, int calidad) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  unsigned char* salida = nullptr;
  unsigned long n = 0;
  // Given a null buffer, libjpeg allocates the output itself and leaves it to the caller, hence
  // the free after the copy.
  jpeg_mem_dest(&c, &salida, &n);
  c.image_width = static_cast<JDIMENSION>(lado);
  c.image_height = static_cast<JDIMENSION>(lado);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  // Reads in_color_space, so it must follow the fields above; it also resets the quality, which is
  // therefore set after it.
  jpeg_set_defaults(&c);  // 4:2:0, baseline
  jpeg_set_quality(&c, calidad, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW fila = const_cast<JSAMPROW>(&rgb[static_cast<size_t>(c.next_scanline) * lado * 3]);
    jpeg_write_scanlines(&c, &fila, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> r(salida, salida + n);
  std::free(salida);
  return r;
}

std::vector<uint8_t> FotoPng(const std::vector<uint8_t>& rgb, int lado) {
  png_image im;
  std::memset(&im, 0, sizeof im);
  im.version = PNG_IMAGE_VERSION;
  im.width = static_cast<png_uint_32>(lado);
  im.height = static_cast<png_uint_32>(lado);
  im.format = PNG_FORMAT_RGB;
  png_alloc_size_t n = 0;
  // With no buffer this only finds the encoded size, by compressing the picture once; the call
  // below compresses it again into r. The row stride of 0 means rows packed without padding.
  png_image_write_get_memory_size(im, n, 0, rgb.data(), 0, nullptr);
  std::vector<uint8_t> r(n);
  png_image_write_to_memory(&im, r.data(), &n, 0, rgb.data(), 0, nullptr);
  r.resize(n);
  return r;
}

namespace {

bool EscribirJpeg(std::FILE* f, GeneradorFoto& g, bool progresivo, int vistoAncho, int vistoAlto) {
  jpeg_compress_struct c;
  jpeg_error_mgr e;
  c.err = jpeg_std_error(&e);
  jpeg_create_compress(&c);
  jpeg_stdio_dest(&c, f);
  c.image_width = static_cast<JDIMENSION>(vistoAncho);
  c.image_height = static_cast<JDIMENSION>(vistoAlto);
  c.input_components = 3;
  c.in_color_space = JCS_RGB;
  jpeg_set_defaults(&c);  // 4:2:0
  jpeg_set_quality(&c, 90, TRUE);
  // Replaces the scan script chosen by the defaults, so it belongs between them and the start of
  // compression.
  if (progresivo) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // Sized by the generator's width, since Fila fills all of it; the file takes the first
  // vistoAncho pixels, so vistoAncho must not exceed that width.
  std::vector<uint8_t> fila(static_cast<size_t>(g.ancho()) * 3);
  while (c.next_scanline < c.image_height) {
    g.Fila(fila.data());
    JSAMPROW p = fila.data();
    jpeg_write_scanlines(&c, &p, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  return true;
}

// libpng's errors end the program: a benchmark fixture that cannot be written
// is of no use.
[[noreturn]] void ErrorPng(png_structp, png_const_charp m) {
  std::fprintf(stderr, "png: %s\n", m);
  std::exit(1);
}

bool EscribirPng(std::FILE* f, FormatoFoto formato, GeneradorFoto& g, int ancho, int alto, int vistoAncho,
                 int vistoAlto) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorPng, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, f);
  const bool b16 = formato == FormatoFoto::pngRgba16;
  png_set_IHDR(png, info, static_cast<png_uint_32>(vistoAncho), static_cast<png_uint_32>(vistoAlto), b16 ? 16 : 8,
               b16 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // Storing differences from the pixel to the left suits this gradient, whose steps across are
  // nearly constant.
  if (b16) png_set_filter(png, 0, PNG_FILTER_SUB);
  png_write_info(png, info);
  std::vector<uint8_t> fila(static_cast<size_t>(ancho) * (b16 ? 8 : 3));
  for (int j = 0; j < vistoAlto; ++j) {
    if (b16) {
      // Big-endian samples: red across, green down, blue across the other
      // way, opaque.
      for (int i = 0; i < vistoAncho; ++i) {
        // The slope follows the full ancho and alto, so a smaller visible size is a crop of the
        // top left corner. With ancho 101, i = 50 gives red 32767 and blue 65535 - 16383 = 49152.
        // The 64-bit product cannot overflow, and max avoids dividing by zero for a side of 1.
        const uint16_t v[4] = {static_cast<uint16_t>(uint64_t{65535} * static_cast<uint64_t>(i) / static_cast<uint64_t>(std::max(1, ancho - 1))),
                               static_cast<uint16_t>(uint64_t{65535} * static_cast<uint64_t>(j) / static_cast<uint64_t>(std::max(1, alto - 1))),
                               static_cast<uint16_t>(65535 - uint64_t{32767} * static_cast<uint64_t>(i) / static_cast<uint64_t>(std::max(1, ancho - 1))),
                               65535};
        for (int k = 0; k < 4; ++k) {
          fila[static_cast<size_t>(i) * 8 + 2 * static_cast<size_t>(k)] = static_cast<uint8_t>(v[k] >> 8);
          fila[static_cast<size_t>(i) * 8 + 2 * static_cast<size_t>(k) + 1] = static_cast<uint8_t>(v[k]);
        }
      }
    } else {
      g.Fila(fila.data());
    }
    png_write_row(png, fila.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool EscribirFoto(const std::string& ruta, FormatoFoto formato, int ancho, int alto, int vistoAncho, int vistoAlto) {
  std::FILE* f = std::fopen(ruta.c_str(), "wb");
  if (!f) return false;
  // The 16-bit gradient needs no generator: made with a 1 × 1 one.
  GeneradorFoto g(formato == FormatoFoto::pngRgba16 ? 1 : ancho, formato == FormatoFoto::pngRgba16 ? 1 : alto);
  bool ok = formato == FormatoFoto::jpeg || formato == FormatoFoto::jpegProgresivo
                ? EscribirJpeg(f, g, formato == FormatoFoto::jpegProgresivo, vistoAncho, vistoAlto)
                : EscribirPng(f, formato, g, ancho, alto, vistoAncho, vistoAlto);
  // fclose stands first so that it runs even after a failure; it also reports what could not be
  // flushed.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

void DecodificarJpegSuelo(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& rgb, bool replicar) {
  jpeg_decompress_struct d;
  jpeg_error_mgr e;
  d.err = jpeg_std_error(&e);
  jpeg_create_decompress(&d);
  // The bytes are not copied: `jpeg` must stay unchanged until decoding ends.
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  // Repeats each chroma sample instead of interpolating. Like the colour space, it must be set
  // after the header is read, which fills in defaults, and before decoding starts.
  if (replicar) d.do_fancy_upsampling = FALSE;
  jpeg_start_decompress(&d);
  const size_t fila = static_cast<size_t>(d.output_width) * 3;
  rgb.resize(fila * d.output_height);
  while (d.output_scanline < d.output_height) {
    JSAMPROW filas[16];
    // Up to 16 rows are offered, never past the end of rgb. libjpeg may deliver fewer, so the loop
    // goes by output_scanline rather than by k.
    const JDIMENSION k = std::min<JDIMENSION>(16, d.output_height - d.output_scanline);
    for (JDIMENSION i = 0; i < k; ++i) filas[i] = &rgb[(d.output_scanline + i) * fila];
    jpeg_read_scanlines(&d, filas, k);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
}
