#include "portada/portada.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/fichero.h"
#include "base/lineas.h"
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

Resultado<std::vector<std::string>> ListarImagenes() { return ListarImagenes(kCarpetaImagenes); }

// The names in `carpeta`, in the order the file system gives them, "."
// and ".." left out; each entry's own status (a link not followed) must be
// readable, though an entry that has vanished meanwhile is left out.
Resultado<std::vector<std::string>> ListarImagenes(const std::string& carpeta) {
  // open(2) and then fdopendir, so that a regular file opens and then fails
  // as a listing ("not a directory").
  const int fd = ::open(carpeta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FalloSistema("open", carpeta, errno);
  Carpeta c{::fdopendir(fd)};
  if (!c.d) {
    const int err = errno;
    ::close(fd);
    return FalloSistema("readdirent", carpeta, err);
  }
  std::vector<std::string> nombres;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(c.d);
    if (!e) {
      if (errno != 0) return FalloSistema("readdirent", carpeta, errno);
      break;
    }
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    const std::string ruta = carpeta + "/" + e->d_name;
    struct stat st;
    if (::lstat(ruta.c_str(), &st) != 0) {
      if (errno == ENOENT) continue;
      return FalloSistema("lstat", ruta, errno);
    }
    nombres.emplace_back(e->d_name);
  }
  if (nombres.empty()) return Fallo{"readdirent " + carpeta + ": empty folder"};
  return nombres;
}

bool HayImagenFija() {
  struct stat st;
  return ::stat(kImagenFija, &st) == 0;
}

Fallo FalloSinImagen(const Fallo& carpeta) {
  struct stat st;
  // A name whose status can be had (it would have been drawn) or that is not
  // there at all is not what failed.
  if (::lstat(kImagenFija, &st) != 0 || ::stat(kImagenFija, &st) == 0) return carpeta;
  const int err = errno;
  // A folder that is there, whatever its failure, is the one meant.
  if (::lstat(kCarpetaImagenes, &st) == 0 || errno != ENOENT) return carpeta;
  return FalloSistema("open", kImagenFija, err);
}

std::optional<std::string> ElegirImagen(int salida) {
  if (HayImagenFija()) return std::string(kImagenFija);

  Resultado<std::vector<std::string>> files = ListarImagenes();
  if (!files) {
    Decir(salida, FalloSinImagen(files.fallo()).texto);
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

int AltoHuecoEncaje(const Respuestas& r, int tamanoEditorial, int tamanoAutor) {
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
    if (l.texto.empty() || ::stat(l.fuente, &st) != 0 || !S_ISREG(st.st_mode) ||
        !CargarFuente(medida, l.fuente, l.tamano))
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
  e.alto = AltoHuecoEncaje(r, tamEditorial, tamAutor);
  // The tag is read from a regular file only: from a pipe it would take
  // bytes the picture's decoder is still to read.
  struct stat st;
  if (::stat(fichImagen.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    e.orientacion = OrientacionExifDe(fichImagen).value_or(1);
  e.masDerecha = c.encajeMasDerecha;
  return e;
}

Resultado<void> LeerIncluirImagen(Composicion& c, const std::string& fichImagen, int x, int y, InformeImagen* informe,
                                  const Encaje* encaje) {
  // Each row goes onto the page as it is decoded: a camera photo costs the
  // memory of a few of its rows, not of the whole picture. The report is
  // given only for a picture that loaded.
  InformeImagen dicho;
  if (Resultado<void> r = CargarDibujarImagen(c.pagina, fichImagen, x, y, 0, 0, informe ? &dicho : nullptr, encaje); !r)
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
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteTitulo, size); !r) return r;
  c.pagina.color = colorTextoTitulo;
  DibujarTextoAjustado(c.pagina, titulo, c.origen.x + pagAncho * 0.5, c.origen.y + centroTituloY, 0.5, 0.5,
                       static_cast<double>(pagAncho - 2 * margin), interlineado, kLineasGuardadas, informe);
  return {};
}

Resultado<void> PonerTextoResumen(Composicion& c, std::string_view resumen, int margin, int size, InformeBloque* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteTitulo, size); !r) return r;
  c.pagina.color = colorTextoResumen;
  DibujarTextoAjustado(c.pagina, resumen, c.origen.x + pagAncho * 0.5, c.origen.y + centroResumenY, 0.5,
                       0.5, static_cast<double>(pagAncho - 2 * margin), interlineado, kLineasGuardadas, informe);
  return {};
}

Resultado<void> PonerTextoEditorial(Composicion& c, std::string_view editorial, int size, InformeLinea* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteEditorial, size); !r) return r;
  c.pagina.color = c.tema;
  DibujarTextoAnclado(c.pagina, editorial, c.origen.x + editorialX, c.origen.y + basePie, 0, 0, informe);
  return {};
}

Resultado<void> PonerTextoAutor(Composicion& c, std::string_view autor, int size, InformeLinea* informe) {
  if (Resultado<void> r = CargarFuente(c.pagina, fuenteAutor, size); !r) return r;
  c.pagina.color = c.tema == colorAmarillo ? colorNegro : c.tema;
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
      return PonerTextoTitulo(c, respuestas.titulo, margenBloque, tamTitulo, informe ? &informe->titulo : nullptr);
    case Paso::resumen:
      return PonerTextoResumen(c, respuestas.subtitulo, margenBloque, tamResumen, informe ? &informe->resumen : nullptr);
    // The publisher and the author at the foot of the page.
    case Paso::editorial:
      return PonerTextoEditorial(c, respuestas.editorial, tamEditorial, informe ? &informe->editorial : nullptr);
    case Paso::autor:
      return PonerTextoAutor(c, respuestas.autor, tamAutor, informe ? &informe->autor : nullptr);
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
    return imagen_.Empezar(c.pagina, fichImagen, c.origen.x + imagenX, c.origen.y + imagenY, 0, 0, informe_);
  const Encaje e = EncajeDe(c, fichImagen, r);
  return imagen_.Empezar(c.pagina, fichImagen, e.x, e.y, 0, 0, informe_, &e);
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
  for (Paso paso : pasosPortada) {
    if (c.cancelar && c.cancelar->load(std::memory_order_relaxed)) return Fallo{kComposicionCancelada};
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
  const std::optional<std::string> fichImagen = ElegirImagen(c.salida);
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
  if (Resultado<void> r = GuardarPng(kFicheroPortada, c.pagina, 0, [&] { return imagen.Esperar(); }); !r)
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
  c.tema = ElegirColorTema(r.color);
  Decir(c.salida, kEspera);
  return r;
}

Resultado<Respuestas> Dialogar(Composicion& c, int ancho, int alto, const Respuestas* dadas) {
  Resultado<Lienzo> pagina = NuevoLienzo(ancho, alto);
  if (!pagina) return pagina.fallo();
  c.pagina = std::move(*pagina);
  return Dialogo(c, dadas);
}
