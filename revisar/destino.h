// Where the preview may not go: over what brenilla reads or writes in the
// working folder.
#pragma once

#include <optional>
#include <string>

// What writing the preview at `vista` (an absolute path) would put it over,
// from the current folder: "el brenilla.png", "la imagen ./imagen.png", "la
// imagen ./imagenes/NAME", "la fuente ./fuentes/Roboto.ttf" (the same file,
// through any link, symbolic or hard), or "la carpeta ./imagenes" (a new
// entry there would join the draw). None when the preview goes elsewhere.
std::optional<std::string> VistaEncima(const std::string& vista);
