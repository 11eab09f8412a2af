#include "portada/portada.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/errores.h"
#include "base/fichero.h"
#include "base/lineas.h"
#include "lienzo/contraste.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/imagen.h"
#include "lienzo/png_escritor.h"
#include "revisar/exif.h"
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"

Color ElegirColorTema(std::string_view inColor) {
  if (inColor == "N") return colorNegro;
  if (inColor == "R") return colorRojo;
  if (inColor == "V") return colorVerde;
  if (inColor == "A") return colorAzul;
  if (inColor == "M") return colorAmarillo;
  return colorAzul;
}

std::optional<Color> LeerColorCasa(std::string_view texto) {
  if (texto.size() != 7 || texto[0] != '#') return std::nullopt;
  uint8_t v[3];
  for (size_t i = 0; i < 3; ++i) {
    int byte = 0;
    for (char d : texto.substr(1 + 2 * i, 2)) {
      int n;
      if (d >= '0' && d <= '9') n = d - '0';
      else if (d >= 'a' && d <= 'f') n = d - 'a' + 10;
      else if (d >= 'A' && d <= 'F') n = d - 'A' + 10;
      else return std::nullopt;
      byte = byte * 16 + n;
    }
    v[i] = static_cast<uint8_t>(byte);
  }
  return Color{v[0], v[1], v[2], 255};
}

std::string TextoColorCasa(Color c) {
  static constexpr char kCifras[] = "0123456789ABCDEF";
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) s += kCifras[v >> 4], s += kCifras[v & 15];
  return s;
}

Color TemaDe(const Composicion& c, std::string_view inColor) {
  return c.colorCasa ? *c.colorCasa : ElegirColorTema(inColor);
}

// ---------------------------------------------------------------- the picture

namespace {

// Writes `texto` and one line feed on `fd`, whole. A failed write (a closed
// pipe, a full device) is ignored.
void Decir(int fd, std::string_view texto) { EscribirLinea(fd, texto); }

// Closes a folder stream (and its descriptor) when it goes.
struct Carpeta {
  DIR* d;
  ~Carpeta() {
    if (d) ::closedir(d);
  }
};

}  // namespace

Resultado<std::vector<std::string>> ListarImagenes(int carpeta) { return ListarImagenes(kCarpetaImagenes, carpeta); }

// The names in the folder at `ruta`, in the order the file system gives
// them, "." and ".." left out; each entry's own status (a link not followed)
// must be readable, though an entry that has vanished meanwhile is left out.
Resultado<std::vector<std::string>> ListarImagenes(const std::string& ruta, int carpeta) {
  // open(2) and then fdopendir, so that a regular file opens and then fails
  // as a listing ("not a directory").
  const int fd = ::openat(carpeta, ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FalloSistema("open", ruta, errno);
  Carpeta c{::fdopendir(fd)};
  if (!c.d) {
    const int err = errno;
    ::close(fd);
    return FalloSistema("readdirent", ruta, err);
  }
  std::vector<std::string> nombres;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(c.d);
    if (!e) {
      if (errno != 0) return FalloSistema("readdirent", ruta, errno);
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    // The entry's status through the listed folder itself, as it was opened.
    if (::fstatat(::dirfd(c.d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return FalloSistema("lstat", ruta + "/" + e->d_name, errno);
    }
    nombres.emplace_back(e->d_name);
  }
  if (nombres.empty()) return Fallo{"readdirent " + ruta + kCarpetaVacia};
  return nombres;
}

bool HayImagenFija(int carpeta) {
  struct stat st;
  return ::fstatat(carpeta, kImagenFija, &st, 0) == 0;
}

Fallo FalloSinImagen(const Fallo& listado, int carpeta) {
  struct stat st;
  // A name whose status can be had (it would have been drawn) or that is not
  // there at all is not what failed.
  if (::fstatat(carpeta, kImagenFija, &st, AT_SYMLINK_NOFOLLOW) != 0 || ::fstatat(carpeta, kImagenFija, &st, 0) == 0)
    return listado;
  const int err = errno;
  // A folder that is there, whatever its failure, is the one meant.
  if (::fstatat(carpeta, kCarpetaImagenes, &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return listado;
  return FalloSistema("open", kImagenFija, err);
}

std::optional<std::string> ElegirImagen(int salida, int carpeta) {
  if (HayImagenFija(carpeta)) return std::string(kImagenFija);

  Resultado<std::vector<std::string>> files = ListarImagenes(carpeta);
  if (!files) {
    Decir(salida, FalloSinImagen(files.fallo(), carpeta).texto);
    return std::nullopt;
  }
  return std::string(kCarpetaImagenes) + "/" + (*files)[SortearImagen(files->size())];
}

size_t SortearImagen(size_t entradas) {
  // One uniform draw from min to max, seeded with the wall clock in
  // nanoseconds since 1970.
  timespec ahora;
  ::clock_gettime(CLOCK_REALTIME, &ahora);
  std::mt19937_64 generador(static_cast<uint64_t>(ahora.tv_sec) * 1000000000u + static_cast<uint64_t>(ahora.tv_nsec));
  const size_t min = 0, max = entradas - 1;
  return std::uniform_int_distribution<size_t>(min, max)(generador);
}

std::optional<ModoEncaje> EncajeDeNombre(std::string_view nombre) {
  if (nombre == "cubrir") return ModoEncaje::cubrir;
  if (nombre == "contener") return ModoEncaje::contener;
  return std::nullopt;
}

bool TomarOpcionPortada(std::string_view opcion, const std::string& valor, OpcionesPortada& o,
                        std::optional<std::string>& fallo) {
  if (opcion == "ajustar") {
    o.ajustar = true;
  } else if (opcion == "encaje") {
    const std::optional<ModoEncaje> m = EncajeDeNombre(valor);
    if (m) o.encaje = *m;
    else fallo = "encaje desconocido: " + valor + " (cubrir o contener)";
  } else if (opcion == "color") {
    o.colorCasa = LeerColorCasa(valor);
    if (!o.colorCasa) fallo = "--color no es un color #RRGGBB: " + valor;
  } else {
    return false;
  }
  return true;
}

void AplicarOpciones(const OpcionesPortada& o, Composicion& c) {
  c.colorCasa = o.colorCasa;
  c.ajustar = o.ajustar;
  c.encaje = o.encaje;
}

int AltoHuecoEncaje(const Respuestas& r, int tamanoEditorial, int tamanoAutor, int carpeta) {
  constexpr int kSinBarra = pagAlto - altoBarra - imagenY;
  int alto = kSinBarra;
  Lienzo medida = LienzoSinPixeles(pagAncho, pagAlto);
  const struct {
    const char* fuente;
    const std::string& texto;
    int tamano, x;
  } lineas[] = {{fuenteEditorial, r.editorial, tamanoEditorial, editorialX}, {fuenteAutor, r.autor, tamanoAutor, autorX}};
  for (const auto& l : lineas) {
    // Only a regular file is read here: a FIFO would wait for a writer (its
    // own step meets it as brenilla does).
    struct stat st;
    if (l.texto.empty() || ::fstatat(carpeta, l.fuente, &st, 0) != 0 || !S_ISREG(st.st_mode) ||
        !CargarFuente(medida, l.fuente, l.tamano, carpeta))
      continue;
    InformeLinea linea;
    DibujarTextoAnclado(medida, l.texto, l.x, basePie, 0, 0, &linea);
    if (linea.hayTinta) alto = std::min(alto, linea.y0 - imagenY);
  }
  return std::max(alto, 1);
}

Encaje EncajeDe(const Composicion& c, const std::string& fichImagen, const Respuestas& r) {
  Encaje e;
  e.modo = c.encaje;
  e.x = c.origen.x + imagenX;
  e.y = c.origen.y + imagenY;
  e.ancho = anchoHuecoImagen;
  // The foot's sizes as settled (AjustarTamanos runs before the first step).
  const TamanosTextos tam = c.ajustar ? c.ajuste.tam : TamanosTextos{};
  e.alto = AltoHuecoEncaje(r, tam.editorial, tam.autor, c.carpeta);
  // The tag is read from a regular file only: from a pipe it would take
  // bytes the picture's decoder is still to read.
  struct stat st;
  if (::fstatat(c.carpeta, fichImagen.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
    e.orientacion = OrientacionExifDe(fichImagen, c.carpeta).value_or(1);
  e.masDerecha = c.encajeMasDerecha;
  return e;
}

Resultado<void> LeerIncluirImagen(Composicion& c, const std::string& fichImagen, int x, int y, InformeImagen* informe,
                                  const Encaje* encaje) {
  // Each row goes onto the page as it is decoded: a camera photo costs the
  // memory of a few of its rows, not of the whole picture. The report is
  // given only for a picture that loaded.
  InformeImagen dicho;
  if (Resultado<void> r = CargarDibujarImagen(c.pagina, fichImagen, x, y, 0, 0, informe ? &dicho : nullptr, c.carpeta, encaje); !r)
    return r;
  if (informe) *informe = dicho;
  return {};
}

// ---------------------------------------------------------------- composition

void DibujaRectanguloColor(Composicion& comp, Color c, int x, int y, int w, int h) {
  RellenarRectangulo(comp.pagina, c, x, y, w, h);
}

// The wrapped blocks: left-aligned, centred on their anchor, baselines 1.5
// line heights apart. The width is worked out on whole pixels.
Resultado<void> PonerTextoTitulo(Composicion& c, std::string_view titulo, int margin, int size, InformeBloque* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteTitulo, size, c.carpeta); !r) return r;
  c.pagina.color = c.ajuste.colorTitulo.value_or(colorTextoTitulo);
  DibujarTextoAjustado(c.pagina, titulo, c.origen.x + pagAncho * 0.5, c.origen.y + centroTituloY, 0.5, 0.5,
                       static_cast<double>(pagAncho - 2 * margin), interlineado, kLineasGuardadas, informe);
  return {};
}

Resultado<void> PonerTextoResumen(Composicion& c, std::string_view resumen, int margin, int size, InformeBloque* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteTitulo, size, c.carpeta); !r) return r;
  c.pagina.color = c.ajuste.colorResumen.value_or(colorTextoResumen);
  DibujarTextoAjustado(c.pagina, resumen, c.origen.x + pagAncho * 0.5, c.origen.y + centroResumenY, 0.5,
                       0.5, static_cast<double>(pagAncho - 2 * margin), interlineado, kLineasGuardadas, informe);
  return {};
}

Resultado<void> PonerTextoEditorial(Composicion& c, std::string_view editorial, int size, InformeLinea* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteEditorial, size, c.carpeta); !r) return r;
  c.pagina.color = c.ajuste.colorEditorial.value_or(c.tema);
  DibujarTextoAnclado(c.pagina, editorial, c.origen.x + editorialX, c.origen.y + basePie, 0, 0, informe);
  return {};
}

Resultado<void> PonerTextoAutor(Composicion& c, std::string_view autor, int size, InformeLinea* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteAutor, size, c.carpeta); !r) return r;
  c.pagina.color = c.ajuste.colorAutor.value_or(c.tema == colorAmarillo ? colorNegro : c.tema);
  DibujarTextoAnclado(c.pagina, autor, c.origen.x + autorX, c.origen.y + basePie, 0, 0, informe);
  return {};
}

void PintarFondo(Composicion& c) {
  DibujaRectanguloColor(c, colorBlanco, 0, 0, c.pagina.ancho, c.pagina.alto);
  DibujaRectanguloColor(c, c.tema, 0, c.origen.y + arribaBanda, c.pagina.ancho, AltoAreaTitulo);
}

Resultado<void> DarPaso(Composicion& c, Paso paso, const std::string& fichImagen, const Respuestas& respuestas,
                        InformePortada* informe) {
  switch (paso) {
    case Paso::imagen: {
      // The picture, with its top-left corner at (200, AltoAreaTitulo + 400),
      // or fitted to its room.
      if (c.encaje == ModoEncaje::no)
        return LeerIncluirImagen(c, fichImagen, c.origen.x + imagenX, c.origen.y + imagenY,
                                 informe ? &informe->imagen : nullptr);
      const Encaje e = EncajeDe(c, fichImagen, respuestas);
      return LeerIncluirImagen(c, fichImagen, e.x, e.y, informe ? &informe->imagen : nullptr, &e);
    }
    // The title in the band and the subtitle above it.
    case Paso::titulo:
      return PonerTextoTitulo(c, respuestas.titulo, margenBloque, c.ajuste.tam.titulo,
                              informe ? &informe->titulo : nullptr);
    case Paso::resumen:
      return PonerTextoResumen(c, respuestas.subtitulo, margenBloque, c.ajuste.tam.resumen,
                               informe ? &informe->resumen : nullptr);
    // The publisher and the author at the foot of the page.
    case Paso::editorial:
      return PonerTextoEditorial(c, respuestas.editorial, c.ajuste.tam.editorial,
                                 informe ? &informe->editorial : nullptr);
    case Paso::autor:
      return PonerTextoAutor(c, respuestas.autor, c.ajuste.tam.autor, informe ? &informe->autor : nullptr);
    case Paso::barras:
      DibujaRectanguloColor(c, c.tema, c.origen.x + margenBarra, c.origen.y, pagAncho - 2 * margenBarra,
                            altoBarra);
      DibujaRectanguloColor(c, c.tema, c.origen.x + margenBarra, c.origen.y + pagAlto - altoBarra,
                            pagAncho - 2 * margenBarra, altoBarra);
      return {};
  }
  return {};
}

Resultado<void> GanchosPortada::Dar(Composicion& c, Paso paso, const std::string& fichImagen, const Respuestas& r) {
  if (paso != Paso::imagen) return DarPaso(c, paso, fichImagen, r);
  // The picture is drawn on a thread of its own: once the part of it the
  // page shows is drawn the other steps go on, while the rest of its file is
  // still read and checked.
  if (c.encaje == ModoEncaje::no)
    return imagen_.Empezar(c.pagina, fichImagen, c.origen.x + imagenX, c.origen.y + imagenY, 0, 0, informe_,
                           c.carpeta);
  const Encaje e = EncajeDe(c, fichImagen, r);
  return imagen_.Empezar(c.pagina, fichImagen, e.x, e.y, 0, 0, informe_, c.carpeta, &e);
}

Resultado<void> GanchosPortada::Despues(Composicion&, Paso paso, const Resultado<void>* hecho) {
  // A picture that fails anywhere still ends the run with its own failure,
  // before any later step's.
  if (hecho && !*hecho && paso != Paso::imagen)
    if (Resultado<void> ri = imagen_.Esperar(); !ri) return ri;
  return hecho ? *hecho : Resultado<void>{};
}

Resultado<void> PintarPasos(Composicion& c, const std::string& fichImagen, const Respuestas& r,
                            GanchosPasos& ganchos) {
  if (c.ajustar) c.ajuste = AjustarTamanos(c, r);
  for (Paso paso : pasosPortada) {
    if (c.cancelar && c.cancelar->load(std::memory_order_relaxed)) return Fallo{kComposicionCancelada};
    if (c.ajustar && paso == Paso::titulo) AjustarColores(c, r, ganchos.Suelo(c));
    Resultado<void> hecho;
    const bool tomado = ganchos.Antes(c, paso);
    if (tomado) hecho = ganchos.Dar(c, paso, fichImagen, r);
    if (Resultado<void> d = ganchos.Despues(c, paso, tomado ? &hecho : nullptr); !d) return d;
  }
  return {};
}

Resultado<bool> ComponerPagina(Composicion& c, std::string inTitulo, std::string inSubtitulo,
                               std::string inAutor, std::string inEditorial) {
  // 1-2. The white page and the title band.
  PintarFondo(c);

  // 3. The picture. Without a path (the folder failure is already on
  // standard output) the cover is not made.
  const std::optional<std::string> fichImagen = ElegirImagen(c.salida, c.carpeta);
  if (!fichImagen) return false;

  // 3-9. The picture, the title and subtitle, the publisher and author, the
  // edge bars.
  Respuestas respuestas;
  respuestas.titulo = std::move(inTitulo);
  respuestas.subtitulo = std::move(inSubtitulo);
  respuestas.autor = std::move(inAutor);
  respuestas.editorial = std::move(inEditorial);
  ImagenEnCurso imagen;
  GanchosPortada ganchos(imagen);
  if (Resultado<void> r = PintarPasos(c, *fichImagen, respuestas, ganchos); !r) {
    // A later step's failure (or a cancel) still waits for the picture first.
    if (Resultado<void> ri = imagen.Esperar(); !ri) return ri.fallo();
    return r.fallo();
  }

  // 10. The file, kept only once the whole picture has loaded.
  if (Resultado<void> r = GuardarPng(kFicheroPortada, c.pagina, 0, [&] { return imagen.Esperar(); }, c.carpeta); !r)
    return r.fallo();
  return true;
}

Respuestas Dialogo(Composicion& c, const Respuestas* dadas) {
  Decir(c.salida, kCabecera);
  Respuestas r;
  if (dadas) {
    for (const PreguntaRespuesta& p : kPreguntas) Decir(c.salida, p.pregunta);
    r = *dadas;
  } else {
    LectorLineas leer(STDIN_FILENO);
    r = LeerRespuestas(leer, c.salida);
  }
  c.tema = TemaDe(c, r.color);
  Decir(c.salida, kEspera);
  return r;
}

Resultado<Respuestas> Dialogar(Composicion& c, int ancho, int alto, const Respuestas* dadas) {
  Resultado<Lienzo> pagina = NuevoLienzo(ancho, alto);
  if (!pagina) return pagina.fallo();
  c.pagina = std::move(*pagina);
  return Dialogo(c, dadas);
}

// ---------------------------------------------------------------- the texts set to fit and to be read

namespace {

// A font that can be opened without waiting: a FIFO or a folder is left to
// the step, which reports it.
bool FuenteRegular(const char* ruta, int carpeta) {
  struct stat st;
  return ::fstatat(carpeta, ruta, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The smallest whole-pixel size `ajustar` may give a text of size `tam`.
int TamMinimo(int tam) { return (tam * kAjusteMinimoPorCiento + 99) / 100; }

// A composition laid out as `c` (its page's size, origin, colour and folder) on a
// surface that keeps no pixel: the steps' reports, nothing drawn.
Composicion Borrador(const Composicion& c) {
  Composicion b;
  b.pagina = LienzoSinPixeles(c.pagina.ancho > 0 ? c.pagina.ancho : pagAncho,
                              c.pagina.alto > 0 ? c.pagina.alto : pagAlto);
  b.origen = c.origen;
  b.tema = c.tema;
  b.carpeta = c.carpeta;
  return b;
}

// The size a foot line of `tam` pixels is set at to measure no more than
// `sitio` pixels: its own when it fits; else the largest whole-pixel size
// down to TamMinimo that does, or, when none does, its own, with the largest
// size that would fit in `necesita` (0 when not even 1 pixel does).
int TamPie(Lienzo& l, int carpeta, const char* fuente, std::string_view texto, double sitio, int tam, int& necesita) {
  necesita = 0;
  if (texto.empty() || !FuenteRegular(fuente, carpeta) || !CargarFuente(l, fuente, tam, carpeta)) return tam;
  const double propio = MedirTexto(l, texto);
  if (propio <= sitio) return tam;
  // The advance grows about as the size: start a little above where it
  // would just fit, go down to the first size that does, then make sure the
  // next one up does not.
  const auto cabe = [&](int s) { return CargarFuente(l, fuente, s, carpeta).ok() && MedirTexto(l, texto) <= sitio; };
  const int estimado = static_cast<int>(std::floor(tam * sitio / propio)) + 2;
  int s = std::min(tam - 1, estimado);
  while (s >= 1 && !cabe(s)) --s;
  if (s < 1) return tam;
  while (s + 1 < tam && cabe(s + 1)) ++s;
  if (s >= TamMinimo(tam)) return s;
  necesita = s;
  return tam;
}

// The title's block inside the band: its first slot's top on row 200 or
// below, its last baseline on row 1120 or above.
bool TituloEnBanda(Composicion& b, std::string_view titulo, int tam) {
  InformeBloque i;
  if (!PonerTextoTitulo(b, titulo, margenBloque, tam, &i)) return false;
  if (i.n == 0) return true;
  const double arriba = std::floor(i.arriba) - b.origen.y;
  return arriba >= arribaBanda && i.ultima.base - b.origen.y <= abajoBanda;
}

// The subtitle's ink above the band, below the page's top edge and clear of
// the top bar.
bool ResumenEnSuSitio(Composicion& b, std::string_view resumen, int tam) {
  InformeBloque i;
  if (!PonerTextoResumen(b, resumen, margenBloque, tam, &i)) return false;
  for (const InformeLinea& l : i.lineas) {
    if (!l.hayTinta) continue;
    const int x0 = l.x0 - b.origen.x, x1 = l.x1 - b.origen.x, y0 = l.y0 - b.origen.y, y1 = l.y1 - b.origen.y;
    if (y0 < 0 || y1 > arribaBanda) return false;
    if (y0 < altoBarra && x0 < pagAncho - margenBarra && x1 > margenBarra) return false;
  }
  return true;
}

// A block's size: its own when `vale` holds there; else the largest size
// down to TamMinimo at which it holds, or its own when it holds at none.
template <class Vale>
int TamBloque(int carpeta, std::string_view texto, int tam, Vale&& vale) {
  if (texto.empty() || !FuenteRegular(fuenteTitulo, carpeta) || vale(tam) || !vale(TamMinimo(tam))) return tam;
  for (int s = tam - 1; s > TamMinimo(tam); --s)
    if (vale(s)) return s;
  return TamMinimo(tam);
}

// The worst contrast of `lineas` drawn in `color` on `suelo`, each line's ink
// within the cover's page; 21 when none has ink there.
double PeorContraste(const std::vector<const InformeLinea*>& lineas, Color color, const Lienzo& suelo,
                     const OrigenPortada& o) {
  double peor = 21;
  for (const InformeLinea* l : lineas) {
    if (!l->hayTinta) continue;
    const long long x0 = std::max({0, o.x, l->x0}), y0 = std::max({0, o.y, l->y0});
    const long long x1 = std::min({suelo.ancho, o.x + pagAncho, l->x1});
    const long long y1 = std::min({suelo.alto, o.y + pagAlto, l->y1});
    if (x0 >= x1 || y0 >= y1) continue;
    peor = std::min(peor, ContrastePeorDecil(suelo, color, x0, y0, x1, y1));
  }
  return peor;
}

// Opaque black or white, whichever reads better, for lines that read under
// `minimo` in their own colour; nothing when they read well enough.
std::optional<Color> Legible(const std::vector<const InformeLinea*>& lineas, const Lienzo& suelo,
                             const OrigenPortada& o, double minimo) {
  if (lineas.empty() || PeorContraste(lineas, lineas[0]->color, suelo, o) >= minimo) return std::nullopt;
  const double negro = PeorContraste(lineas, colorNegro, suelo, o), blanco = PeorContraste(lineas, colorBlanco, suelo, o);
  return negro >= blanco ? colorNegro : colorBlanco;
}

std::vector<const InformeLinea*> Lineas(const InformeBloque& b) {
  std::vector<const InformeLinea*> v;
  for (const InformeLinea& l : b.lineas) v.push_back(&l);
  return v;
}

}  // namespace

AjusteTextos AjustarTamanos(const Composicion& c, const Respuestas& r) {
  AjusteTextos a;
  Composicion b = Borrador(c);
  // The publisher runs to where the author starts, when there is one.
  const double sitioEditorial = (r.autor.empty() ? pagAncho : autorX) - editorialX;
  a.tam.editorial = TamPie(b.pagina, b.carpeta, fuenteEditorial, r.editorial, sitioEditorial, tamEditorial, a.necesitaEditorial);
  a.tam.autor = TamPie(b.pagina, b.carpeta, fuenteAutor, r.autor, pagAncho - autorX, tamAutor, a.necesitaAutor);
  a.tam.titulo = TamBloque(b.carpeta, r.titulo, tamTitulo, [&](int s) { return TituloEnBanda(b, r.titulo, s); });
  a.tam.resumen = TamBloque(b.carpeta, r.subtitulo, tamResumen, [&](int s) { return ResumenEnSuSitio(b, r.subtitulo, s); });
  return a;
}

void AjustarColores(Composicion& c, const Respuestas& r, const Lienzo& suelo) {
  if (!suelo.pixeles.datos()) return;
  Composicion b = Borrador(c);
  b.ajuste.tam = c.ajuste.tam;
  InformeBloque titulo, resumen;
  InformeLinea editorial, autor;
  const TamanosTextos& t = c.ajuste.tam;
  // A text whose font does not load is not drawn: nothing to read.
  if (FuenteRegular(fuenteTitulo, c.carpeta) && PonerTextoTitulo(b, r.titulo, margenBloque, t.titulo, &titulo))
    c.ajuste.colorTitulo = Legible(Lineas(titulo), suelo, c.origen, kContrasteTitulo);
  if (FuenteRegular(fuenteTitulo, c.carpeta) && PonerTextoResumen(b, r.subtitulo, margenBloque, t.resumen, &resumen))
    c.ajuste.colorResumen = Legible(Lineas(resumen), suelo, c.origen, kContrasteTexto);
  if (FuenteRegular(fuenteEditorial, c.carpeta) && PonerTextoEditorial(b, r.editorial, t.editorial, &editorial))
    c.ajuste.colorEditorial = Legible({&editorial}, suelo, c.origen, kContrasteTexto);
  if (FuenteRegular(fuenteAutor, c.carpeta) && PonerTextoAutor(b, r.autor, t.autor, &autor))
    c.ajuste.colorAutor = Legible({&autor}, suelo, c.origen, kContrasteTexto);
}
