/*
 * Answers questions about a PDF by walking a slash-separated path through qpdf's object tree. The
 * queries pass their path to Buscar and convert the object it returns: Escrito prints whatever is
 * there, the others give a fixed answer when the type does not fit. No result is kept, so each
 * call walks from its root again.
 */
#include "apoyo/pdf_leido.h"

#include <cstdlib>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <sstream>
#include <vector>

struct PdfLeido::Dentro {
  QPDF q;

  QPDFObjectHandle Buscar(const std::string& camino) {
    std::istringstream in(camino);
    std::string paso;
    std::getline(in, paso, '/');
    QPDFObjectHandle o = paso == "pagina" ? QPDFPageDocumentHelper(q).getAllPages().at(0).getObjectHandle()
                                          : q.getTrailer().getKey("/" + paso);
    while (std::getline(in, paso, '/')) {
      // Only a further step enters a stream's dictionary, so a path that ends at a stream returns
      // the stream itself, whose data Datos needs.
      if (o.isStream()) o = o.getDict();
      if (o.isArray()) {
        const int i = std::atoi(paso.c_str());
        // An index past the end gives null, and a step after null ends the walk with null too.
        o = i >= 0 && i < o.getArrayNItems() ? o.getArrayItem(i) : QPDFObjectHandle::newNull();
      } else if (o.isDictionary()) {
        o = o.getKey("/" + paso);
      } else {
        return QPDFObjectHandle::newNull();
      }
    }
    return o;
  }
};

PdfLeido::PdfLeido(const std::string& ruta) : d_(new Dentro) { d_->q.processFile(ruta.c_str()); }
PdfLeido::~PdfLeido() = default;

std::string PdfLeido::Escrito(const std::string& camino) const {
  QPDFObjectHandle o = d_->Buscar(camino);
  return o.isStream() ? o.getDict().unparse() : o.unparse();
}

std::string PdfLeido::Cadena(const std::string& camino) const {
  QPDFObjectHandle o = d_->Buscar(camino);
  return o.isString() ? o.getStringValue() : std::string();
}

std::string PdfLeido::Texto(const std::string& camino) const {
  QPDFObjectHandle o = d_->Buscar(camino);
  return o.isString() ? o.getUTF8Value() : std::string();
}

int PdfLeido::Elementos(const std::string& camino) const {
  QPDFObjectHandle o = d_->Buscar(camino);
  return o.isArray() ? o.getArrayNItems() : -1;
}

std::string PdfLeido::Datos(const std::string& camino) const {
  QPDFObjectHandle o = d_->Buscar(camino);
  if (!o.isStream()) return std::string();
  // This level undoes general filters such as Flate and LZW, not image codecs such as DCT.
  std::shared_ptr<Buffer> b = o.getStreamData(qpdf_dl_generalized);
  return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}
