// A deterministic photo-like picture for the benchmarks: a sky-to-ground
// gradient, value noise over several octaves, soft blobs and per-pixel grain,
// written as a JPEG (quality 90, 4:2:0) or an RGB PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// lado × lado RGB pixels, 3 bytes each.
std::vector<uint8_t> HacerFoto(int lado);

std::vector<uint8_t> FotoJpeg(const std::vector<uint8_t>& rgb, int lado, int calidad = 90);
std::vector<uint8_t> FotoPng(const std::vector<uint8_t>& rgb, int lado);

// libjpeg-turbo on its own, the floor of a picture step: decodes `jpeg` from
// memory into `rgb` (resized to fit) as RGB rows, with the library's default
// chroma upsampling or, when `replicar`, chroma repeated over its block.
void DecodificarJpegSuelo(const std::vector<uint8_t>& jpeg, std::vector<uint8_t>& rgb, bool replicar);
