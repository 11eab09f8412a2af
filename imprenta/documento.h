// The press PDF as qpdf builds and writes it: the page's boxes and content
// (geometria.h), the one image XObject, the output intent, the information
// dictionary and the XMP metadata (metadatos.h). Plain C++17 and standard
// types only, for documento.cpp (see there). It is built as a module of its
// own, loaded only to write the file (see pdf.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

struct HojaPdf {
  std::vector<uint8_t>* imagen = nullptr;  // the image stream: PNG-predicted zlib data (flujo.h), not copied
  int colores = 3;                               // 3: ICC-based sRGB; 4: DeviceCMYK, identified as PDF/X-4
  const std::vector<uint8_t>* perfil = nullptr;  // the output intent's ICC profile (sRGB's for 3)
  std::string condicion;                         // the output condition's name
  std::string titulo;                            // the title answer as bytes (shown as TextoValido gives it)
  std::time_t fecha = 0;                         // creation and modification
  bool marcas = false;                           // crop marks, the media box grown for them
};

// Builds the document and writes it on `fd`. Gives the errno of the first
// write that failed, 0 when all went; throws std::bad_alloc when memory runs
// out and qpdf's own exceptions (std::exception).
int EscribirPdf(const HojaPdf& h, int fd);

// The same, as the writer's module gives it (see pdf.cpp): the errno of the
// first failed write (ENOMEM when memory ran out), 0 when all went, or -1
// with qpdf's message in `mensaje` (`n` bytes, ended by a zero). Nothing is
// thrown.
extern "C" int brenilla_escribir_pdf(const HojaPdf* h, int fd, char* mensaje, size_t n);
using EscritorPdf = int (*)(const HojaPdf*, int, char*, size_t);
inline constexpr const char* kSimboloEscritor = "brenilla_escribir_pdf";
