// A PDF's objects read with qpdf, each named by a path of keys and array
// indices from the trailer ("Root/OutputIntents/0/S", "Info/Title"), or from
// the first page's dictionary ("pagina/TrimBox"). Plain C++17: the file that
// includes qpdf's headers is built as C++17 (they do not compile under
// clang 14 as C++20).
#pragma once

#include <memory>
#include <string>

class PdfLeido {
 public:
  // Throws qpdf's exception (a std::exception) for a file it cannot read.
  explicit PdfLeido(const std::string& ruta);
  ~PdfLeido();
  PdfLeido(const PdfLeido&) = delete;
  PdfLeido& operator=(const PdfLeido&) = delete;

  // The object as qpdf writes it ("[ 0 0 612.28346 858.89764 ]", "/False"),
  // "null" where the path leads nowhere; a stream as its dictionary.
  std::string Escrito(const std::string& camino) const;
  // A string object's bytes as they stand; empty for anything else.
  std::string Cadena(const std::string& camino) const;
  // A string object read as a text string (UTF-16BE with its byte-order
  // mark, or PDFDocEncoding), in UTF-8; empty for anything else.
  std::string Texto(const std::string& camino) const;
  // An array's number of items; -1 for anything else.
  int Elementos(const std::string& camino) const;
  // A stream's data with every filter undone; empty for anything else.
  std::string Datos(const std::string& camino) const;

 private:
  struct Dentro;
  std::unique_ptr<Dentro> d_;
};
