// Pictures of the kinds the program does not read, told by their first
// bytes, so that whoever made the file can be told what it is and what to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <string_view>

// The most of a file's start FormatoAjeno looks at.
inline constexpr size_t kCabeceraFormato = 64;

// The format `bytes` begin with, among those a picture is often saved as
// that are neither PNG nor JPEG: "WebP", "HEIC", "AVIF", "HEIF" (an image
// file of that family that says no more), "GIF", "TIFF" or "BMP"; empty for
// anything else, and always for bytes that begin as a PNG or a JPEG.
std::string_view FormatoAjeno(const uint8_t* bytes, size_t n);

// FormatoAjeno of the regular file at `ruta` (a link followed; a relative
// one taken from the folder open as `carpeta`, AT_FDCWD the working
// directory); empty when it is not one or cannot be read. Never waits:
// anything but a regular file is left unread.
std::string_view FormatoAjenoDe(const std::string& ruta, int carpeta = AT_FDCWD);

// "es una imagen WebP, no PNG ni JPEG".
std::string NoEsPngNiJpeg(std::string_view formato);
