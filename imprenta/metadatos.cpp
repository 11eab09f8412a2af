/*
 * Prepares the texts a PDF carries about itself: cleaned strings, dates, a random identifier and
 * the XMP packet. TextoValido decodes its input and encodes it again through PonerUtf8, replacing
 * what is not allowed. PaqueteXmp escapes markup but does not clean characters, so the title has
 * to go through TextoValido before it gets there.
 */
#include "imprenta/metadatos.h"

#include <cstdint>
#include <cstdio>
#include <sys/random.h>

#include "tipografia/utf8.h"

namespace {

// Appends c in one to four bytes, without checking that it is a valid code point; TextoValido sees
// to that. Shifts bind tighter than & and |, so U+00E9 gives C3 (C0 | 3) and A9 (80 | 29).
void PonerUtf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    s.push_back(static_cast<char>(0xC0 | c >> 6));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | c >> 12));
    s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | c >> 18));
    s.push_back(static_cast<char>(0x80 | (c >> 12 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c >> 6 & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// `s` with the five characters XML gives meaning to written as entities.
std::string Xml(std::string_view s) {
  std::string t;
  // Going byte by byte is enough, since every byte of a multibyte UTF-8 sequence is 0x80 or more
  // and matches no case. A single pass also keeps the & of an entity just written from being
  // escaped again.
  for (char c : s) {
    switch (c) {
      case '&': t += "&amp;"; break;
      case '<': t += "&lt;"; break;
      case '>': t += "&gt;"; break;
      case '"': t += "&quot;"; break;
      case '\'': t += "&apos;"; break;
      default: t.push_back(c);
    }
  }
  return t;
}

// The format must take exactly six ints, from year to second, and its result is cut at 95
// characters. gmtime_r gives UTC whatever the machine's zone, which the zero offset written in
// both formats relies on.
std::string Fecha(std::time_t t, const char* formato) {
  std::tm u{};
  gmtime_r(&t, &u);
  char texto[96];
  std::snprintf(texto, sizeof texto, formato, u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min,
                u.tm_sec);
  return texto;
}

}  // namespace

// The result can be longer than the input: a single bad byte becomes the three bytes of U+FFFD.
std::string TextoValido(std::string_view s) {
  std::string t;
  t.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const PuntoCodigo p = LeerPunto(s, i);
    // Surrogates and code points past U+10FFFF are no valid UTF-8, and come
    // as U+FFFD already; of the rest, XML takes neither U+FFFE nor U+FFFF.
    const bool fuera = p.valor < 0x20 || (p.valor >= 0x7F && p.valor <= 0x9F) || p.valor == 0xFFFE || p.valor == 0xFFFF;
    // Tabs and line breaks are below 0x20 too, so they are replaced although XML would take them.
    PonerUtf8(t, fuera ? char32_t{0xFFFD} : p.valor);
    i += p.largo;
  }
  return t;
}

std::string UuidNuevo() {
  uint8_t b[16] = {};
  size_t hecho = 0;
  while (hecho < sizeof b) {
    // getrandom may give fewer bytes than asked, so the loop goes on from where the last call
    // stopped.
    const ssize_t n = getrandom(b + hecho, sizeof b - hecho, 0);
    if (n <= 0) break;  // a system without it: what was drawn, the rest zeros
    hecho += static_cast<size_t>(n);
  }
  // The mask keeps the four random low bits: AB becomes 4B. For the variant, two bits are fixed
  // and six kept: FF becomes BF.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  char texto[64];
  std::snprintf(texto, sizeof texto,
                "uuid:%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3],
                b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return texto;
}

std::string FechaPdf(std::time_t t) { return Fecha(t, "D:%04d%02d%02d%02d%02d%02d+00'00'"); }
std::string FechaXmp(std::time_t t) { return Fecha(t, "%04d-%02d-%02dT%02d:%02d:%02d+00:00"); }

// The two identifiers go in unescaped, so they must hold no XML markup, as UuidNuevo's hex digits
// and hyphens do not.
std::string PaqueteXmp(const Metadatos& m) {
  // Formatted once, so the three dates of the packet cannot differ.
  const std::string fecha = FechaXmp(m.fecha);
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      "    xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      "    xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"\n"
      "    xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">\n"
      "   <dc:format>application/pdf</dc:format>\n"
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + Xml(m.titulo) + "</rdf:li></rdf:Alt></dc:title>\n"
      "   <xmp:CreateDate>" + fecha + "</xmp:CreateDate>\n"
      "   <xmp:ModifyDate>" + fecha + "</xmp:ModifyDate>\n"
      "   <xmp:MetadataDate>" + fecha + "</xmp:MetadataDate>\n"
      "   <xmp:CreatorTool>" + Xml(m.creador) + "</xmp:CreatorTool>\n"
      "   <pdf:Producer>" + Xml(m.productor) + "</pdf:Producer>\n"
      "   <pdf:Trapped>False</pdf:Trapped>\n"
      "   <xmpMM:DocumentID>" + m.idDocumento + "</xmpMM:DocumentID>\n"
      "   <xmpMM:InstanceID>" + m.idInstancia + "</xmpMM:InstanceID>\n"
      "   <xmpMM:VersionID>1</xmpMM:VersionID>\n"
      "   <xmpMM:RenditionClass>default</xmpMM:RenditionClass>\n";
  if (m.pdfx) x += "   <pdfxid:GTS_PDFXVersion>PDF/X-4</pdfxid:GTS_PDFXVersion>\n";
  x += "  </rdf:Description>\n </rdf:RDF>\n</x:xmpmeta>\n";
  // Room for an editor to grow the packet in place, as XMP writers leave.
  for (int i = 0; i < 20; ++i) x += std::string(99, ' ') + "\n";
  // The "w" marks the packet as writable in place, which is what the 2000 bytes of padding above
  // serve.
  x += "<?xpacket end=\"w\"?>";
  return x;
}
