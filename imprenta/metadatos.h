// What the PDF says about itself: the document information dictionary's
// texts and the XMP packet that repeats them, as PDF/X-4 wants both.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

struct Metadatos {
  std::string titulo;       // valid UTF-8 (see TextoValido)
  std::string creador;      // the program and its version
  std::string productor;    // the program and the PDF library
  std::time_t fecha = 0;    // creation and modification, seconds since 1970 (UTC)
  std::string idDocumento;  // "uuid:..." (see UuidNuevo)
  std::string idInstancia;
  bool pdfx = false;        // identified as PDF/X-4
};

// `s` as valid UTF-8 of characters XML 1.0 takes, without control
// characters: every byte that begins no valid sequence, every code point
// below U+0020 or from U+007F to U+009F, and U+FFFE and U+FFFF (which XML
// forbids), becomes U+FFFD.
std::string TextoValido(std::string_view s);

// A version 4 UUID drawn at random, "uuid:xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
std::string UuidNuevo();

// The date as the information dictionary writes it, "D:20250102030405+00'00'",
// and as XMP does, "2025-01-02T03:04:05+00:00": the same instant, in UTC.
std::string FechaPdf(std::time_t t);
std::string FechaXmp(std::time_t t);

// The XMP packet (UTF-8, with its xpacket wrapper and padding): dc:title,
// dc:format, xmp:CreateDate, ModifyDate, MetadataDate, CreatorTool,
// pdf:Producer, pdf:Trapped False, xmpMM:DocumentID, InstanceID, VersionID,
// RenditionClass, and with `pdfx` pdfxid:GTS_PDFXVersion "PDF/X-4".
std::string PaqueteXmp(const Metadatos& m);
