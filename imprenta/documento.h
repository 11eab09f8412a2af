// The press PDF's objects, written by hand: the page's boxes and content
// (geometria.h), the one image XObject, the output intent, the information
// dictionary and the XMP metadata (metadatos.h), the cross-reference table
// and the trailer with its /ID. Ten fixed objects, PDF 1.6, nothing read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "base/fallo.h"
#include "imprenta/flujo.h"

struct HojaPdf {
  int colores = 3;                               // 3: ICC-based sRGB; 4: DeviceCMYK, identified as PDF/X-4
  const std::vector<uint8_t>* perfil = nullptr;  // the output intent's ICC profile (sRGB's for 3)
  std::string condicion;                         // the output condition's name
  std::string titulo;                            // the title answer as bytes (shown as TextoValido gives it)
  std::time_t fecha = 0;                         // creation and modification
  bool marcas = false;                           // crop marks, the media box grown for them
};

// The file's bytes, gathered into blocks and written to a file descriptor.
// The first write that fails is kept, and everything after it dropped.
class SalidaPdf {
 public:
  explicit SalidaPdf(int fd);
  ~SalidaPdf() = default;
  SalidaPdf(const SalidaPdf&) = delete;
  SalidaPdf& operator=(const SalidaPdf&) = delete;

  // False once a write has failed.
  bool Poner(const void* datos, size_t n);
  bool Poner(const std::string& s) { return Poner(s.data(), s.size()); }
  // Writes what is gathered.
  bool Vaciar();
  size_t posicion() const { return posicion_; }  // bytes put so far
  int error() const { return error_; }           // errno of the first failed write, 0 when none

 private:
  void Escribir(const uint8_t* p, size_t n);
  int fd_;
  int error_ = 0;
  size_t posicion_ = 0;
  std::vector<uint8_t> bloque_;
};

// Writes the whole document to `salida`. The image stream's data comes from
// `imagen`, called once with the sink that puts each piece on the file as it
// comes; it gives the number of bytes it handed on. The profile h.perfil
// points at is read only once `imagen` has returned. Gives `imagen`'s failure,
// or, for a failed write, an empty Fallo with salida.error() set.
using ImagenPdf = std::function<Resultado<size_t>(const VertedorFlujo&)>;
Resultado<void> EscribirPdf(const HojaPdf& h, SalidaPdf& salida, const ImagenPdf& imagen);

// A text string as the PDF writes it: a literal string "(...)" for printable
// ASCII, with "\", "(" and ")" escaped; otherwise, and always with
// `utf16`, UTF-16BE with its byte-order mark, in hexadecimal. `utf8` must be
// valid UTF-8 (TextoValido).
std::string CadenaPdf(const std::string& utf8, bool utf16 = false);
// A number as the PDF writes it: at most five decimals, no trailing zeros.
std::string NumeroPdf(double v);
