// Reading PNG files in tests with libpng, independently of the program's own
// code: chunk layout, header fields and the pixels as 8-bit RGBA.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lienzo/lienzo.h"

struct PngLeido {
  bool valido = false;
  std::string error;                // libpng's message when not valido
  uint32_t ancho = 0, alto = 0;
  int profundidad = 0, tipoColor = 0, entrelazado = 0;
  std::vector<std::string> chunks;  // chunk types in file order
  std::vector<uint8_t> rgba;        // ancho × alto × 4, 8-bit samples
  Color En(uint32_t x, uint32_t y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * ancho + x) * 4];
    return Color{p[0], p[1], p[2], p[3]};
  }
};

// Decodes with every checksum checked (CRCs and Adler-32).
PngLeido LeerPng(const std::vector<uint8_t>& bytes);
PngLeido LeerPngFichero(const std::string& ruta);

// Writes 8-bit RGBA (or RGB when `alfa` is false) pixels as a PNG with libpng.
std::vector<uint8_t> HacerPng(uint32_t ancho, uint32_t alto, const std::vector<uint8_t>& rgba, bool alfa = true);
// A w × h picture of one colour, as a PNG.
std::vector<uint8_t> PngDeColor(Color c, uint32_t w = 2, uint32_t h = 2);
