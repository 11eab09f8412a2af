// The press PDF's objects and their writing, with qpdf.
//
// Built as C++17 (see CMakeLists.txt): qpdf 11's headers do not compile
// under clang 14 as C++20. Only standard headers and the plain ones of
// geometria.h and metadatos.h come in here.
#include "imprenta/documento.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <string>
#include <unistd.h>
#include <vector>

#include "imprenta/geometria.h"
#include "imprenta/metadatos.h"

namespace {

using Objeto = QPDFObjectHandle;

// ---------------------------------------------------------------- the file

// qpdf's output, gathered into blocks and written to the file descriptor.
// The first write that fails is kept, and everything after it dropped: the
// writer carries on to its end (it also writes from destructors, which must
// not throw), and the failure is read once it has.
class SalidaFichero final : public Pipeline {
 public:
  explicit SalidaFichero(int fd) : Pipeline("pdf", nullptr), fd_(fd) { bloque_.reserve(kBloque); }
  void write(unsigned char const* datos, size_t n) override {
    if (error_ != 0) return;
    if (bloque_.size() + n > kBloque) Vaciar();
    if (n >= kBloque)
      Escribir(datos, n);
    else
      bloque_.insert(bloque_.end(), datos, datos + n);
  }
  void finish() override { Vaciar(); }
  int error() const { return error_; }

 private:
  static constexpr size_t kBloque = size_t{64} << 10;
  void Vaciar() {
    Escribir(bloque_.data(), bloque_.size());
    bloque_.clear();
  }
  void Escribir(const unsigned char* p, size_t n) {
    while (n > 0 && error_ == 0) {
      const ssize_t k = ::write(fd_, p, n);
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        error_ = k < 0 ? errno : EIO;
        return;
      }
      p += k;
      n -= static_cast<size_t>(k);
    }
  }
  int fd_;
  int error_ = 0;
  std::vector<unsigned char> bloque_;
};

// ---------------------------------------------------------------- objects

Objeto Nombre(const char* n) { return Objeto::newName(n); }
Objeto Numero(double v) { return Objeto::newReal(v, 5); }
Objeto Rectangulo(const Caja& c) {
  return Objeto::newArray(std::vector<Objeto>{Numero(c.x0), Numero(c.y0), Numero(c.x1), Numero(c.y1)});
}

// A stream of bytes compressed with zlib (an ICC profile), /FlateDecode.
Objeto FlujoComprimido(QPDF& q, const std::vector<uint8_t>& bytes) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(9);
  if (!c) throw std::bad_alloc();
  std::string z(libdeflate_zlib_compress_bound(c, bytes.size()), '\0');
  z.resize(libdeflate_zlib_compress(c, bytes.data(), bytes.size(), z.data(), z.size()));
  libdeflate_free_compressor(c);
  Objeto s = q.newStream();
  s.replaceStreamData(z, Nombre("/FlateDecode"), Objeto::newNull());
  return s;
}

// An ICC profile as a stream of `n` components.
Objeto FlujoIcc(QPDF& q, const std::vector<uint8_t>& perfil, int n) {
  Objeto s = FlujoComprimido(q, perfil);
  s.getDict().replaceKey("/N", Objeto::newInteger(n));
  s.getDict().replaceKey("/Alternate", Nombre(n == 4 ? "/DeviceCMYK" : "/DeviceRGB"));
  return s;
}

// One operation of a content stream: its operands and operator, each written
// by qpdf.
void Operar(std::string& contenido, const std::vector<Objeto>& operandos, const char* op) {
  for (const Objeto& o : operandos) {
    contenido += const_cast<Objeto&>(o).unparse();
    contenido += ' ';
  }
  contenido += Objeto::newOperator(op).unparse();
  contenido += '\n';
}

// The crop marks: at each corner of the trim, a hairline along each of its
// two edges, outside the bleed.
void PonerMarcas(std::string& c, const GeometriaPdf& g, bool cmyk) {
  Operar(c, {}, "q");
  Operar(c, {Numero(grosorMarcaPt)}, "w");
  if (cmyk)  // registration: every ink
    Operar(c, {Numero(1), Numero(1), Numero(1), Numero(1)}, "K");
  else
    Operar(c, {Numero(0)}, "G");
  const double d = PuntosDeMm(marcaDesdeMm), h = PuntosDeMm(marcaHastaMm);
  auto linea = [&](double x0, double y0, double x1, double y1) {
    Operar(c, {Numero(x0), Numero(y0)}, "m");
    Operar(c, {Numero(x1), Numero(y1)}, "l");
    Operar(c, {}, "S");
  };
  for (double x : {g.corte.x0, g.corte.x1}) {
    const double fuera = x == g.corte.x0 ? -1 : 1;
    for (double y : {g.corte.y0, g.corte.y1}) {
      const double abajo = y == g.corte.y0 ? -1 : 1;
      linea(x + fuera * d, y, x + fuera * h, y);  // along the horizontal edge, outward
      linea(x, y + abajo * d, x, y + abajo * h);  // along the vertical edge, outward
    }
  }
  Operar(c, {}, "Q");
}

// The page's content: the raster on its box, then the marks.
std::string Contenido(const GeometriaPdf& g, bool marcas, bool cmyk) {
  std::string c;
  Operar(c, {}, "q");
  const Caja& i = g.imagen;
  Operar(c, {Numero(i.x1 - i.x0), Numero(0), Numero(0), Numero(i.y1 - i.y0), Numero(i.x0), Numero(i.y0)}, "cm");
  Operar(c, {Nombre("/Im0")}, "Do");
  Operar(c, {}, "Q");
  if (marcas) PonerMarcas(c, g, cmyk);
  return c;
}

// The image XObject; its data `datos`, written as it stands.
Objeto Imagen(QPDF& q, std::vector<uint8_t>& datos, int colores, int ancho, int alto, const Objeto& espacio) {
  Objeto img = q.newStream();
  // qpdf's buffer over the stream's own bytes, not a copy: they outlive the
  // document.
  img.replaceStreamData(std::make_shared<Buffer>(datos.data(), datos.size()),
      Nombre("/FlateDecode"),
      Objeto::newDictionary({{"/Predictor", Objeto::newInteger(15)},
                             {"/Colors", Objeto::newInteger(colores)},
                             {"/BitsPerComponent", Objeto::newInteger(8)},
                             {"/Columns", Objeto::newInteger(ancho)}}));
  Objeto d = img.getDict();
  d.replaceKey("/Type", Nombre("/XObject"));
  d.replaceKey("/Subtype", Nombre("/Image"));
  d.replaceKey("/Width", Objeto::newInteger(ancho));
  d.replaceKey("/Height", Objeto::newInteger(alto));
  d.replaceKey("/BitsPerComponent", Objeto::newInteger(8));
  d.replaceKey("/ColorSpace", espacio);
  return img;
}

// The registry of the output condition's names.
constexpr const char* kRegistroCondiciones = "http://www.color.org";

// The output intent: the printing condition the page is made for.
Objeto IntentoSalida(QPDF& q, const Objeto& perfil, const std::string& condicion) {
  return q.makeIndirectObject(Objeto::newDictionary({
      {"/Type", Nombre("/OutputIntent")},
      {"/S", Nombre("/GTS_PDFX")},
      {"/OutputConditionIdentifier", Objeto::newUnicodeString(condicion)},
      {"/Info", Objeto::newUnicodeString(condicion)},
      {"/RegistryName", Objeto::newString(kRegistroCondiciones)},
      {"/DestOutputProfile", perfil},
  }));
}

// The document information dictionary and the XMP stream that repeats it.
void PonerMetadatos(QPDF& q, const Metadatos& m) {
  Objeto info = q.makeIndirectObject(Objeto::newDictionary({
      {"/Title", Objeto::newUnicodeString(m.titulo)},
      {"/Creator", Objeto::newUnicodeString(m.creador)},
      {"/Producer", Objeto::newUnicodeString(m.productor)},
      {"/CreationDate", Objeto::newString(FechaPdf(m.fecha))},
      {"/ModDate", Objeto::newString(FechaPdf(m.fecha))},
      {"/Trapped", Nombre("/False")},
  }));
  if (m.pdfx) info.replaceKey("/GTS_PDFXVersion", Objeto::newString("PDF/X-4"));
  q.getTrailer().replaceKey("/Info", info);
  Objeto xmp = q.newStream(PaqueteXmp(m));
  xmp.getDict().replaceKey("/Type", Nombre("/Metadata"));
  xmp.getDict().replaceKey("/Subtype", Nombre("/XML"));
  q.getRoot().replaceKey("/Metadata", xmp);
}

// The whole document.
void Armar(QPDF& q, const HojaPdf& h) {
  q.emptyPDF();
  const bool cmyk = h.colores == 4;
  const GeometriaPdf g = Geometria(h.marcas);
  Objeto perfil = FlujoIcc(q, *h.perfil, h.colores);
  Objeto espacio = cmyk ? Nombre("/DeviceCMYK") : Objeto::newArray(std::vector<Objeto>{Nombre("/ICCBased"), perfil});
  Objeto img = Imagen(q, *h.imagen, h.colores, anchoRaster, altoRaster, espacio);

  Objeto pagina = q.makeIndirectObject(Objeto::newDictionary({
      {"/Type", Nombre("/Page")},
      {"/MediaBox", Rectangulo(g.media)},
      {"/BleedBox", Rectangulo(g.sangrado)},
      {"/TrimBox", Rectangulo(g.corte)},
      {"/Resources", Objeto::newDictionary({{"/XObject", Objeto::newDictionary({{"/Im0", img}})}})},
      {"/Contents", q.newStream(Contenido(g, h.marcas, cmyk))},
  }));
  QPDFPageDocumentHelper(q).addPage(QPDFPageObjectHelper(pagina), false);
  q.getRoot().replaceKey("/OutputIntents",
                         Objeto::newArray(std::vector<Objeto>{IntentoSalida(q, perfil, h.condicion)}));

  const std::string version = BRENILLA_VERSION;
  Metadatos m{TextoValido(h.titulo), "brenilla-imprenta " + version,
              "brenilla-imprenta " + version + " (qpdf " + QPDF::QPDFVersion() + ")", h.fecha, UuidNuevo(),
              UuidNuevo(), cmyk};
  PonerMetadatos(q, m);
}

}  // namespace

// qpdf's objects as they are, no stream filtered
// again (the image's data is already compressed), PDF 1.6.
int EscribirPdf(const HojaPdf& h, int fd) {
  QPDF q;
  q.setSuppressWarnings(true);
  Armar(q, h);
  SalidaFichero salida(fd);
  QPDFWriter w(q);
  w.setOutputPipeline(&salida);
  w.setCompressStreams(false);
  w.setDecodeLevel(qpdf_dl_none);
  w.setObjectStreamMode(qpdf_o_disable);
  w.setMinimumPDFVersion("1.6");
  w.write();
  return salida.error();
}

int brenilla_escribir_pdf(const HojaPdf* h, int fd, char* mensaje, size_t n) {
  try {
    return EscribirPdf(*h, fd);
  } catch (const std::bad_alloc&) {
    return ENOMEM;
  } catch (const std::exception& e) {
    if (n > 0) std::snprintf(mensaje, n, "%s", e.what());
    return -1;
  }
}

