// A deterministic photo-like picture for the benchmarks: a sky-to-ground
// gradient, value noise over several octaves, soft blobs and per-pixel grain,
// written as a JPEG (quality 90, 4:2:0, baseline or progressive) or a PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The picture made row by row, from the top, so that a camera-sized one never
// needs to be held whole. Normalised coordinates run over the width and the
// height, so a square picture is the one HacerFoto(lado) gives.
class GeneradorFoto {
 public:
  GeneradorFoto(int ancho, int alto);
  ~GeneradorFoto();
  // The next row: ancho RGB pixels, 3 bytes each.
  void Fila(uint8_t* rgb);
  int ancho() const { return ancho_; }
  int alto() const { return alto_; }

 private:
  struct Estado;
  int ancho_, alto_, j_ = 0;
  std::unique_ptr<Estado> e_;
};

// lado × lado RGB pixels, 3 bytes each.
std::vector<uint8_t> HacerFoto(int lado);

std::vector<uint8_t> FotoJpeg(const std::vector<uint8_t>& rgb, int lado, int calidad = 90);
std::vector<uint8_t> FotoPng(const std::vector<uint8_t>& rgb, int lado);

// What EscribirFoto writes.
enum class FormatoFoto {
  jpeg,            // quality 90, 4:2:0, baseline
  jpegProgresivo,  // the same, progressive (libjpeg's default script)
  pngRgb8,         // RGB, 8 bits, libpng's default filters and level
  pngRgba16,       // RGBA, 16 bits, opaque: a smooth gradient (no grain) with the Sub filter
};

// Writes the top-left visto_ancho × visto_alto part of an ancho × alto
// picture (the same pixels the whole one has there) at `ruta`, row by row.
// False when the file cannot be written.
bool EscribirFoto(const std::string& ruta, FormatoFoto formato, int ancho, int alto, int vistoAncho, int vistoAlto);

// libjpeg-turbo on its own, the floor of a picture step: decodes `jpeg` from
// memory into `rgb` (resized to fit) as RGB rows, with the library's default
// chroma upsampling or, when `replicar`, chroma repeated over its block.
void DecodificarJpegSuelo(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& rgb, bool replicar);
