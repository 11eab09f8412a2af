#include "portada/portada.h"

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
#include "tipografia/ajuste.h"
#include "tipografia/texto.h"

Lienzo brenilla;
Color colorTema = colorAzul;
OrigenPortada origenPortada;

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

std::optional<std::string> ElegirImagen() {
  if (HayImagenFija()) return std::string(kImagenFija);

  Resultado<std::vector<std::string>> files = ListarImagenes();
  if (!files) {
    Decir(STDOUT_FILENO, FalloSinImagen(files.fallo()).texto);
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

Resultado<void> LeerIncluirImagen(const std::string& fichImagen, int x, int y, InformeImagen* informe) {
  // Each row goes onto the page as it is decoded: a camera photo costs the
  // memory of a few of its rows, not of the whole picture. The report is
  // given only for a picture that loaded.
  InformeImagen dicho;
  if (Resultado<void> r = CargarDibujarImagen(brenilla, fichImagen, x, y, 0, 0, informe ? &dicho : nullptr); !r)
    return r;
  if (informe) *informe = dicho;
  return {};
}

// ---------------------------------------------------------------- composition

void DibujaRectanguloColor(Color c, int x, int y, int w, int h) {
  RellenarRectangulo(brenilla, c, x, y, w, h);
}

// The wrapped blocks: left-aligned, centred on their anchor, baselines 1.5
// line heights apart. The width is worked out on whole pixels.
Resultado<void> PonerTextoTitulo(std::string_view titulo, int margin, int size, InformeBloque* informe) {
  if (Resultado<void> r = CargarFuente(brenilla, fuenteTitulo, size); !r) return r;
  brenilla.color = colorTextoTitulo;
  DibujarTextoAjustado(brenilla, titulo, origenPortada.x + pagAncho * 0.5, origenPortada.y + centroTituloY, 0.5, 0.5,
                       static_cast<double>(pagAncho - 2 * margin), interlineado, kLineasGuardadas, informe);
  return {};
}

Resultado<void> PonerTextoResumen(std::string_view resumen, int margin, int size, InformeBloque* informe) {
  if (Resultado<void> r = CargarFuente(brenilla, fuenteTitulo, size); !r) return r;
  brenilla.color = colorTextoResumen;
  DibujarTextoAjustado(brenilla, resumen, origenPortada.x + pagAncho * 0.5, origenPortada.y + centroResumenY, 0.5,
                       0.5, static_cast<double>(pagAncho - 2 * margin), interlineado, kLineasGuardadas, informe);
  return {};
}

Resultado<void> PonerTextoEditorial(std::string_view editorial, int size, InformeLinea* informe) {
  if (Resultado<void> r = CargarFuente(brenilla, fuenteEditorial, size); !r) return r;
  brenilla.color = colorTema;
  DibujarTextoAnclado(brenilla, editorial, origenPortada.x + editorialX, origenPortada.y + basePie, 0, 0, informe);
  return {};
}

Resultado<void> PonerTextoAutor(std::string_view autor, int size, InformeLinea* informe) {
  if (Resultado<void> r = CargarFuente(brenilla, fuenteAutor, size); !r) return r;
  brenilla.color = colorTema == colorAmarillo ? colorNegro : colorTema;
  DibujarTextoAnclado(brenilla, autor, origenPortada.x + autorX, origenPortada.y + basePie, 0, 0, informe);
  return {};
}

void PintarFondo() {
  DibujaRectanguloColor(colorBlanco, 0, 0, brenilla.ancho, brenilla.alto);
  DibujaRectanguloColor(colorTema, 0, origenPortada.y + arribaBanda, brenilla.ancho, AltoAreaTitulo);
}

Resultado<void> DarPaso(Paso paso, const std::string& fichImagen, const Respuestas& respuestas,
                        InformePortada* informe) {
  switch (paso) {
    case Paso::imagen:
      // The picture, with its top-left corner at (200, AltoAreaTitulo + 400).
      return LeerIncluirImagen(fichImagen, origenPortada.x + imagenX, origenPortada.y + imagenY,
                               informe ? &informe->imagen : nullptr);
    // The title in the band and the subtitle above it.
    case Paso::titulo:
      return PonerTextoTitulo(respuestas.titulo, margenBloque, tamTitulo, informe ? &informe->titulo : nullptr);
    case Paso::resumen:
      return PonerTextoResumen(respuestas.subtitulo, margenBloque, tamResumen, informe ? &informe->resumen : nullptr);
    // The publisher and the author at the foot of the page.
    case Paso::editorial:
      return PonerTextoEditorial(respuestas.editorial, tamEditorial, informe ? &informe->editorial : nullptr);
    case Paso::autor:
      return PonerTextoAutor(respuestas.autor, tamAutor, informe ? &informe->autor : nullptr);
    case Paso::barras:
      DibujaRectanguloColor(colorTema, origenPortada.x + margenBarra, origenPortada.y, pagAncho - 2 * margenBarra,
                            altoBarra);
      DibujaRectanguloColor(colorTema, origenPortada.x + margenBarra, origenPortada.y + pagAlto - altoBarra,
                            pagAncho - 2 * margenBarra, altoBarra);
      return {};
  }
  return {};
}

Resultado<bool> ComponerPagina(std::string inTitulo, std::string inSubtitulo, std::string inAutor,
                               std::string inEditorial) {
  // 1-2. The white page and the title band.
  PintarFondo();

  // 3. The picture. Without a path (the folder failure is already on
  // standard output) the cover is not made.
  const std::optional<std::string> fichImagen = ElegirImagen();
  if (!fichImagen) return false;

  // 3-9. The picture, the title and subtitle, the publisher and author, the
  // edge bars.
  Respuestas respuestas;
  respuestas.titulo = std::move(inTitulo);
  respuestas.subtitulo = std::move(inSubtitulo);
  respuestas.autor = std::move(inAutor);
  respuestas.editorial = std::move(inEditorial);
  // The picture is drawn on a thread of its own: once the part of it the
  // page shows is drawn the other steps go on, while the rest of its file is
  // still read and checked. A picture that fails anywhere still ends the run
  // with its own failure, before any later step's, and with no cover made.
  ImagenEnCurso imagen;
  for (Paso paso : pasosPortada) {
    if (paso == Paso::imagen) {
      if (Resultado<void> r = imagen.Empezar(brenilla, *fichImagen, origenPortada.x + imagenX,
                                             origenPortada.y + imagenY, 0, 0);
          !r)
        return r.fallo();
      continue;
    }
    if (Resultado<void> r = DarPaso(paso, *fichImagen, respuestas); !r) {
      if (Resultado<void> ri = imagen.Esperar(); !ri) return ri.fallo();
      return r.fallo();
    }
  }

  // 10. The file, kept only once the whole picture has loaded.
  if (Resultado<void> r = GuardarPng(kFicheroPortada, brenilla, 0, [&] { return imagen.Esperar(); }); !r)
    return r.fallo();
  return true;
}

Respuestas Dialogo(const Respuestas* dadas) {
  Decir(STDOUT_FILENO, kCabecera);
  Respuestas r;
  if (dadas) {
    for (const PreguntaRespuesta& p : kPreguntas) Decir(STDOUT_FILENO, p.pregunta);
    r = *dadas;
  } else {
    LectorLineas leer(STDIN_FILENO);
    r = LeerRespuestas(leer, STDOUT_FILENO);
  }
  colorTema = ElegirColorTema(r.color);
  Decir(STDOUT_FILENO, kEspera);
  return r;
}

Resultado<Respuestas> Dialogar(int ancho, int alto, const Respuestas* dadas) {
  Resultado<Lienzo> pagina = NuevoLienzo(ancho, alto);
  if (!pagina) return pagina.fallo();
  brenilla = std::move(*pagina);
  return Dialogo(dadas);
}
