/*
 * Serialises a one-page press PDF by hand, from boxes, content and images to cross-reference table
 * and trailer. EscribirHojaPdf numbers the images first, since the page names them before they are
 * written, then puts each object through Documento, which notes its offset in the file. All bytes
 * go through SalidaPdf, whose position supplies those offsets and whose first error sticks, so
 * that most calls ignore the result and the end checks it. Documento's Cerrar must follow the last
 * object, and Vaciar must follow Cerrar, or the tail stays in memory.
 */
#include "imprenta/documento.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <libdeflate.h>
#include <new>
#include <utility>
#include <unistd.h>

#include "base/fichero_entero.h"
#include "imprenta/geometria.h"
#include "imprenta/metadatos.h"
#include "tipografia/utf8.h"

namespace {

constexpr size_t kBloque = size_t{64} << 10;

// The objects by number, each written in this order but the profile, which
// comes last, after the images' lengths (known once their streams are). The
// images follow the content: one object each, and one more for the length
// of a streamed one.
enum Numero : int {
  kCatalogo = 1,
  kInfo,
  kXmp,
  kIntento,
  kPaginas,
  kIcc,
  kPagina,
  kContenido,
  kPrimeraImagen
};

std::string Ref(int n) { return std::to_string(n) + " 0 R"; }

// A PDF rectangle lists the lower left corner, then the upper right, in points with y growing
// upwards.
std::string Rectangulo(const CajaPdf& c) {
  return "[ " + NumeroPdf(c.x0) + " " + NumeroPdf(c.y0) + " " + NumeroPdf(c.x1) + " " + NumeroPdf(c.y1) + " ]";
}

// Bytes compressed with zlib (an ICC profile), for /FlateDecode.
std::string Comprimido(const std::vector<uint8_t>& bytes) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(9);
  if (!c) throw std::bad_alloc();
  // The buffer starts at the worst-case size, so the compression always fits, and is then cut to
  // the bytes really produced.
  std::string z(libdeflate_zlib_compress_bound(c, bytes.size()), '\0');
  z.resize(libdeflate_zlib_compress(c, bytes.data(), bytes.size(), z.data(), z.size()));
  libdeflate_free_compressor(c);
  return z;
}

// The registry of the output condition's names.
constexpr const char* kRegistroCondiciones = "http://www.color.org";

// The file identifier: the document's UUID ("uuid:" and 32 hex digits, with
// dashes), both halves the same for a new file.
std::string Identificador(const std::string& uuid) {
  std::string hex;
  // Skips the five characters of the prefix; a shorter string would make substr throw.
  for (char c : uuid.substr(5))
    if (c != '-') hex.push_back(c);
  return "[ <" + hex + "> <" + hex + "> ]";
}

// Frames numbered objects and remembers where each began. It borrows the SalidaPdf, which must
// outlive it, and is built with the count of numbers including the unused 0: with one streamed
// image, objects 1 to 10 give 11, which is also the trailer's /Size.
class Documento {
 public:
  Documento(SalidaPdf& s, int objetos) : s_(s), desplazamientos_(static_cast<size_t>(objetos)) {}

  void Objeto(int n, const std::string& cuerpo) {
    Empezar(n);
    s_.Poner(cuerpo + "\nendobj\n");
  }
  void Flujo(int n, const std::string& diccionario, const void* datos, size_t largo) {
    Empezar(n);
    // /Length counts the data alone: the line break put before endstream is outside it.
    s_.Poner(Dict(diccionario + " /Length " + std::to_string(largo)) + "\nstream\n");
    s_.Poner(datos, largo);
    s_.Poner("\nendstream\nendobj\n");
  }
  void Flujo(int n, const std::string& diccionario, const std::string& datos) {
    Flujo(n, diccionario, datos.data(), datos.size());
  }
  void Empezar(int n) {
    // The offset is taken before the header goes out, as the cross-reference table must point at
    // the object's number itself. A number never begun would keep offset 0 in the table.
    desplazamientos_[static_cast<size_t>(n)] = s_.posicion();
    s_.Poner(std::to_string(n) + " 0 obj\n");
  }
  static std::string Dict(const std::string& claves) { return "<<" + claves + " >>"; }

  void Cerrar(const std::string& id) {
    // Taken before the table is put, because startxref must give the offset of the word xref.
    const size_t xref = s_.posicion();
    const std::string objetos = std::to_string(desplazamientos_.size());
    std::string t = "xref\n0 " + objetos + "\n0000000000 65535 f \n";
    char linea[32];
    for (size_t n = 1; n < desplazamientos_.size(); ++n) {
      // Each entry is exactly 20 bytes, the blank before the line break included, since readers
      // find entry n by multiplication. An object at offset 15 gives "0000000015 00000 n ".
      std::snprintf(linea, sizeof linea, "%010zu 00000 n \n", desplazamientos_[n]);
      t += linea;
    }
    t += "trailer\n" +
         Dict(" /Size " + objetos + " /Root " + Ref(kCatalogo) + " /Info " + Ref(kInfo) + " /ID " + id) +
         "\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    s_.Poner(t);
  }

 private:
  SalidaPdf& s_;
  std::vector<size_t> desplazamientos_;  // by object number, 0 unused
};

}  // namespace

// The destructor writes nothing, so whoever fills the block must call Vaciar before letting go of
// it.
SalidaPdf::SalidaPdf(int fd) : fd_(fd) { bloque_.reserve(kBloque); }

bool SalidaPdf::Poner(const void* datos, size_t n) {
  if (error_ != 0) return false;
  const uint8_t* p = static_cast<const uint8_t*>(datos);
  // Counts bytes when they are put, not when they are written, so posicion() is right while data
  // still waits in the block. It equals the file offset only if the descriptor started at the
  // beginning of an empty file.
  posicion_ += n;
  // Flushing first keeps the order. With 60000 bytes gathered, 6000 more would pass 65536, so the
  // 60000 are written and the 6000 start a new block. A piece of 65536 or more goes straight out,
  // copied nowhere; by then the block is empty.
  if (bloque_.size() + n > kBloque) Vaciar();
  if (n >= kBloque)
    Escribir(p, n);
  else
    bloque_.insert(bloque_.end(), p, p + n);
  return error_ == 0;
}

bool SalidaPdf::Vaciar() {
  Escribir(bloque_.data(), bloque_.size());
  bloque_.clear();
  return error_ == 0;
}

void SalidaPdf::Escribir(const uint8_t* p, size_t n) {
  while (n > 0 && error_ == 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped, and a call
    // interrupted by a signal is repeated. A result of 0 becomes EIO, as errno says nothing then
    // and the loop would not end.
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

std::string NumeroPdf(double v) {
  char texto[64];
  // Fixed notation, because PDF numbers allow no exponent. 12.5 prints as "12.50000" and ends as
  // "12.5"; 3 loses its zeros and then the point; -0.000001 rounds to "-0.00000", is cut to "-0"
  // and comes out as "0".
  std::snprintf(texto, sizeof texto, "%.5f", v);
  std::string t = texto;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t == "-0" ? "0" : t;
}

std::string CadenaPdf(const std::string& utf8, bool utf16) {
  bool ascii = !utf16;
  // Control characters and DEL fail this test as well as bytes above 127, so a title with a line
  // break goes out as UTF-16. The lower bound also rejects negative values where char is signed.
  for (char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7F;
  if (ascii) {
    std::string t = "(";
    for (char c : utf8) {
      if (c == '\\' || c == '(' || c == ')') t.push_back('\\');
      t.push_back(c);
    }
    return t + ")";
  }
  std::string t = "<FEFF";
  char hex[8];
  auto unidad = [&](unsigned u) {
    std::snprintf(hex, sizeof hex, "%04X", u);
    t += hex;
  };
  for (size_t i = 0; i < utf8.size();) {
    const PuntoCodigo p = LeerPunto(utf8, i);
    i += p.largo;
    if (p.valor < 0x10000) {
      unidad(p.valor);
    } else {
      // Above U+FFFF a code point takes a surrogate pair, ten bits in each half. U+1F600 leaves v
      // = 0xF600, whose high bits 0x3D give D83D and low bits 0x200 give DE00.
      const unsigned v = p.valor - 0x10000;
      unidad(0xD800 + (v >> 10));
      unidad(0xDC00 + (v & 0x3FF));
    }
  }
  return t + ">";
}

std::string DibujoPdf(const CajaPdf& i, const char* nombre) {
  // An image XObject fills the unit square, so the matrix scales it to the box's width and height
  // and moves it to the lower left corner: a box from (10, 20) to (110, 220) gives "100 0 0 200 10
  // 20 cm". The q and Q pair keeps that matrix from what follows.
  return "q\n" + NumeroPdf(i.x1 - i.x0) + " 0 0 " + NumeroPdf(i.y1 - i.y0) + " " + NumeroPdf(i.x0) + " " +
         NumeroPdf(i.y0) + " cm\n/" + nombre + " Do\nQ\n";
}

void PonerMarcasPdf(std::string& c, const CajaPdf& corte, bool cmyk, std::initializer_list<double> pliegues) {
  c += "q\n" + NumeroPdf(grosorMarcaPt) + " w\n";
  c += cmyk ? "1 1 1 1 K\n" : "0 G\n";  // registration: every ink
  const double d = PuntosDeMm(marcaDesdeMm), h = PuntosDeMm(marcaHastaMm);
  auto linea = [&](double x0, double y0, double x1, double y1) {
    c += NumeroPdf(x0) + " " + NumeroPdf(y0) + " m\n" + NumeroPdf(x1) + " " + NumeroPdf(y1) + " l\nS\n";
  };
  for (double x : {corte.x0, corte.x1}) {
    // The exact comparison is sound because x is a copy of one of the two edges. The sign points
    // away from the trim: with x0 = 100, d = 5 and h = 20 the mark runs from 95 to 80.
    const double fuera = x == corte.x0 ? -1 : 1;
    for (double y : {corte.y0, corte.y1}) {
      const double abajo = y == corte.y0 ? -1 : 1;
      linea(x + fuera * d, y, x + fuera * h, y);  // along the horizontal edge, outward
      linea(x, y + abajo * d, x, y + abajo * h);  // along the vertical edge, outward
    }
  }
  for (double x : pliegues) {
    linea(x, corte.y1 + d, x, corte.y1 + h);
    linea(x, corte.y0 - d, x, corte.y0 - h);
  }
  c += "Q\n";
}

PaginaPdf PaginaUnica(const HojaPdf& h, ImagenPdf imagen) {
  const GeometriaPdf g = Geometria(h.marcas);
  PaginaPdf p{g.media, g.sangrado, g.corte, DibujoPdf(g.imagen, "Im0"), {}};
  if (h.marcas) PonerMarcasPdf(p.contenido, g.corte, h.colores == 4);
  // The raster is given as a producer with no data pointer, which makes EscribirHojaPdf stream it.
  p.imagenes.push_back(ImagenHoja{anchoRaster, nullptr, std::move(imagen)});
  return p;
}

Resultado<void> EscribirPdf(const HojaPdf& h, SalidaPdf& s, const ImagenPdf& imagen) {
  return EscribirHojaPdf(h, PaginaUnica(h, imagen), s);
}

Resultado<void> GuardarHojaPdf(const std::string& ruta, const HojaPdf& h, const PaginaPdf& p, int carpeta) {
  Resultado<FicheroEntero> f = FicheroEntero::AbrirSinRomper(ruta, carpeta);
  if (!f) return f.fallo();
  SalidaPdf s(f->fd());
  const Resultado<void> escrito = EscribirHojaPdf(h, p, s);
  // Asked before the result, since a failed write comes back as an empty Fallo; here it gets the
  // path and the errno. Every return before Terminar leaves the older file in place.
  if (s.error() != 0) return FalloSistema("write", ruta, s.error());
  if (!escrito) return escrito;
  return f->Terminar();
}

Resultado<void> EscribirHojaPdf(const HojaPdf& h, const PaginaPdf& p, SalidaPdf& s) {
  const bool cmyk = h.colores == 4;
  const std::string version = BRENILLA_VERSION;
  // The program alone, creator and producer both.
  const Metadatos m{TextoValido(h.titulo), "brenilla-imprenta " + version, "brenilla-imprenta " + version, h.fecha,
                    UuidNuevo(), UuidNuevo(), cmyk};
  const std::string fecha = CadenaPdf(FechaPdf(m.fecha));
  const std::string condicion = CadenaPdf(TextoValido(h.condicion));
  std::vector<int> numeros;  // each image's object
  int siguiente = kPrimeraImagen;
  std::string recursos;
  // Numbers are dealt out before anything is written. With a streamed image and then a whole one,
  // the first takes 9 and its length 10, and the second takes 11: /Im0 is 9 0 R and /Im1 is 11 0
  // R.
  for (const ImagenHoja& i : p.imagenes) {
    recursos += " /Im" + std::to_string(numeros.size()) + " " + Ref(siguiente);
    numeros.push_back(siguiente);
    siguiente += i.verter ? 2 : 1;
  }
  using D = Documento;
  D d(s, siguiente);

  // "%PDF-1.6" and a comment of bytes above 127, that the file is binary.
  s.Poner("%PDF-1.6\n%\xBF\xF7\xA2\xFE\n");
  d.Objeto(kCatalogo, D::Dict(" /Type /Catalog /Pages " + Ref(kPaginas) + " /Metadata " + Ref(kXmp) +
                              " /OutputIntents [ " + Ref(kIntento) + " ]"));
  d.Objeto(kInfo, D::Dict(" /Title " + CadenaPdf(m.titulo, true) + " /Creator " + CadenaPdf(m.creador) +
                          " /Producer " + CadenaPdf(m.productor) + " /CreationDate " + fecha + " /ModDate " + fecha +
                          " /Trapped /False" + (m.pdfx ? " /GTS_PDFXVersion (PDF/X-4)" : "")));
  d.Flujo(kXmp, " /Type /Metadata /Subtype /XML", PaqueteXmp(m));
  d.Objeto(kIntento, D::Dict(" /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier " + condicion +
                             " /Info " + condicion + " /RegistryName " + CadenaPdf(kRegistroCondiciones) +
                             " /DestOutputProfile " + Ref(kIcc)));
  d.Objeto(kPaginas, D::Dict(" /Type /Pages /Kids [ " + Ref(kPagina) + " ] /Count 1"));
  d.Objeto(kPagina, D::Dict(" /Type /Page /Parent " + Ref(kPaginas) + " /MediaBox " + Rectangulo(p.media) +
                            " /BleedBox " + Rectangulo(p.sangrado) + " /TrimBox " + Rectangulo(p.corte) +
                            " /Resources << /XObject <<" + recursos + " >> >> /Contents " + Ref(kContenido)));
  d.Flujo(kContenido, "", p.contenido);

  const std::string colores = std::to_string(h.colores);
  for (size_t k = 0; k < p.imagenes.size(); ++k) {
    const ImagenHoja& i = p.imagenes[k];
    const int n = numeros[k];
    // The /DecodeParms must describe the rows as they were filtered: one filter byte and then
    // Columns × Colors samples. A wrong count would shift every row after the first.
    const std::string diccionario =
        " /Type /XObject /Subtype /Image /Width " + std::to_string(i.ancho) + " /Height " +
        std::to_string(altoRaster) + " /BitsPerComponent 8 /ColorSpace " +
        (cmyk ? std::string("/DeviceCMYK") : "[ /ICCBased " + Ref(kIcc) + " ]") +
        " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " + colores +
        " /BitsPerComponent 8 /Columns " + std::to_string(i.ancho) + " >>";
    if (!i.verter) {
      d.Flujo(n, diccionario, i.datos->data(), i.datos->size());
      continue;
    }
    // The data as it is made; its length an object of its own.
    d.Empezar(n);
    s.Poner(D::Dict(diccionario + " /Length " + Ref(n + 1)) + "\nstream\n");
    // Stops before the costly compression when the output has already failed.
    if (s.error() != 0) return Fallo{};
    // The length is unknown until the producer returns, so the dictionary above refers to object n
    // + 1, written right after the stream. A false from the sink ends the producer early.
    Resultado<size_t> largo = i.verter([&](const uint8_t* q, size_t largoPieza) { return s.Poner(q, largoPieza); });
    if (!largo) return largo.fallo();
    s.Poner("\nendstream\nendobj\n");
    d.Objeto(n + 1, std::to_string(*largo));
  }
  // The profile last: its compressor (level 9, the largest) is not taken
  // while a raster is whole.
  d.Flujo(kIcc, std::string(" /N ") + (cmyk ? "4 /Alternate /DeviceCMYK" : "3 /Alternate /DeviceRGB") +
                    " /Filter /FlateDecode", Comprimido(*h.perfil));
  d.Cerrar(Identificador(m.idDocumento));
  // The table and trailer may still be in the block; this writes them and also reports any earlier
  // failed write.
  if (!s.Vaciar()) return Fallo{};
  return {};
}
