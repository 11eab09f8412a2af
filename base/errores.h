// Every fixed failure text and prefix, in one place. A failure's text is one
// of these, or a prefix followed by the detail (a library's words, a size):
// "png: invalid format: " + "IHDR: CRC error". The sites that fail and the
// fuzz targets' checks take them from here; the tests spell the texts out in
// full, as the user reads them, so that a change here shows there.
#pragma once

#include <string_view>

// Pictures.
inline constexpr std::string_view kPngInvalido = "png: invalid format: ";        // a malformed PNG
inline constexpr std::string_view kPngNoSoporta = "png: unsupported feature: ";  // well-formed, not read here
inline constexpr std::string_view kJpegInvalido = "invalid JPEG format: ";
inline constexpr std::string_view kJpegNoSoporta = "unsupported JPEG feature: ";
inline constexpr std::string_view kFinInesperado = "unexpected EOF";             // the content ends early
inline constexpr std::string_view kFormatoDesconocido = "image: unknown format";  // neither PNG nor JPEG

// Fonts: kPrefijoTrueType, one of the two classes, then a detail ("bad TTF
// version", "kern version: 1", "cmap format: 6", ...).
inline constexpr std::string_view kPrefijoTrueType = "truetype: ";
inline constexpr std::string_view kFormatoInvalido = "invalid TrueType format: ";  // a malformed file
inline constexpr std::string_view kNoSoportado = "unsupported TrueType feature: ";  // well-formed, not read here
