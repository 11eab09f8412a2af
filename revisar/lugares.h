// The places of the page the checks measure against, and the four texts of
// the cover with the ids of the findings each one can have. Every number
// comes from the cover's layout (portada/portada.h).
#pragma once

#include <optional>
#include <string_view>

#include "portada/portada.h"
#include "revisar/hallazgo.h"

inline constexpr Caja kPagina{0, 0, pagAncho, pagAlto};
inline constexpr Caja kBanda{0, arribaBanda, pagAncho, abajoBanda};
inline constexpr Caja kBarraArriba{margenBarra, 0, pagAncho - margenBarra, altoBarra};
inline constexpr Caja kBarraAbajo{margenBarra, pagAlto - altoBarra, pagAncho - margenBarra, pagAlto};
inline constexpr Caja kHuecoImagen{imagenX, imagenY, pagAncho, pagAlto};
// The printer's trim: 3 mm, in whole pixels at the page's resolution.
inline constexpr int kMmCorte = 3;
inline constexpr int kMargenCorte = kMmCorte * pppPagina * 10 / 254;

// "filas 200–1119" for a box's rows, "columnas 60–2419" for its columns.
std::string FilasDe(const Caja& c);
std::string ColumnasDe(const Caja& c);

// One of the four texts of the cover.
struct Texto {
  const char* clave;   // "titulo": the answer's key
  const char* nombre;  // "el título"
  const char* del;     // "del título"
  const char* fuente;
  double minimo;       // the contrast it needs: large text 3, the subtitle 4.5
  // The kinds of its findings (none where the text cannot have that kind).
  std::optional<IdHallazgo> vacio, lineas, lineaAncha, lineaVacia, contrasteBajo, fueraPagina;
};
inline constexpr Texto kTitulo{"titulo", "el título", "del título", fuenteTitulo, 3.0,
                               IdHallazgo("titulo_vacio"), IdHallazgo("titulo_lineas"),
                               IdHallazgo("titulo_linea_ancha"), IdHallazgo("titulo_linea_vacia"),
                               IdHallazgo("titulo_contraste_bajo"), {}};
inline constexpr Texto kSubtitulo{"subtitulo", "el subtítulo", "del subtítulo", fuenteTitulo, 4.5,
                                  IdHallazgo("subtitulo_vacio"), IdHallazgo("subtitulo_lineas"),
                                  IdHallazgo("subtitulo_linea_ancha"), IdHallazgo("subtitulo_linea_vacia"),
                                  IdHallazgo("subtitulo_contraste_bajo"), IdHallazgo("subtitulo_fuera_pagina")};
inline constexpr Texto kEditorial{"editorial", "la editorial", "de la editorial", fuenteEditorial, 3.0, {}, {}, {}, {},
                                  IdHallazgo("editorial_contraste_bajo"), IdHallazgo("editorial_fuera_pagina")};
inline constexpr Texto kAutor{"autor", "el autor", "del autor", fuenteAutor, 3.0, {}, {}, {}, {},
                              IdHallazgo("autor_contraste_bajo"), IdHallazgo("autor_fuera_pagina")};
