#include "lote/fila.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <string_view>
#include <tuple>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/errores.h"
#include "lote/ficheros.h"
#include "lote/imprenta.h"
#include "portada/portada.h"
#include "revisar/texto_es.h"

namespace fs = std::filesystem;

namespace {

// The longest cover name: its record is NAME.json, written whole through a
// temporary .NAME.json.XXXXXX, and a file name has 255 bytes at most.
constexpr size_t kNombreMaximo = 255 - 13;

}  // namespace

PreparadorFilas::PreparadorFilas(const Catalogo& cat, Carpetas carpetas, bool rehacer)
    : c_(std::move(carpetas)), rehacer_(rehacer), filas_(cat.filas.size()) {}

// By the book's place among the books, not its row: blank lines and the
// header do not move it, so resumes and earlier output folders keep it.
std::string PreparadorFilas::NombrePorDefecto(int numero) const {
  const size_t ancho = std::max<size_t>(4, std::to_string(filas_).size());
  std::string n = std::to_string(numero);
  return std::string(ancho > n.size() ? ancho - n.size() : 0, '0') + n + ".png";
}

Resultado<std::string> PreparadorFilas::Nombre(const FilaCatalogo& f) const {
  const std::string& s = f.pedido.salida;
  if (s.empty()) return NombrePorDefecto(f.numero);
  std::string n = s;
  if (n.size() < 4 || n.compare(n.size() - 4, 4, ".png") != 0) n += ".png";
  if (n.find('/') != std::string::npos || n[0] == '.' || n.find('\0') != std::string::npos ||
      n.find('\n') != std::string::npos)
    return Fallo{kSalidaInvalida + s};
  // Its record, NAME.json, must fit in a file name too.
  if (n.size() > kNombreMaximo)
    return Fallo{kSalidaLarga + std::to_string(n.size()) + kConPng + std::to_string(kNombreMaximo) + ")"};
  return n;
}

std::string PreparadorFilas::Fichero(const FilaCatalogo& f) const {
  if (f.fallo) return NombrePorDefecto(f.numero);
  Resultado<std::string> n = Nombre(f);
  return n ? *n : NombrePorDefecto(f.numero);
}

std::optional<RegistroFila> PreparadorFilas::Previo(const RegistroFila& r) const {
  if (rehacer_ || !PortadaEntera(c_.salida + "/" + r.fichero)) return std::nullopt;
  if (pdf_ && !PdfEntero(c_.salida + "/" + NombrePdf(r.fichero))) return std::nullopt;
  if (cubierta_ && !PdfEntero(c_.salida + "/" + NombreCubierta(r.fichero))) return std::nullopt;
  if (ebook() && !JpegEntero(c_.salida + "/" + NombreEbook(r.fichero))) return std::nullopt;
  Resultado<RegistroFila> previo = DeLinea(LeerTexto(c_.filas + "/" + r.fichero + ".json"));
  // By name and digest alone: a row moved in the catalogue is the same cover.
  if (!previo || previo->huella != r.huella) return std::nullopt;
  return std::move(*previo);
}

namespace {

// The row's answers as the program takes them, noting in `r` the fields
// whose line breaks became blanks.
Respuestas RespuestasDeFila(const FilaCatalogo& f, RegistroFila& r) {
  Respuestas a;
  for (const PreguntaRespuesta& p : kPreguntas) {
    bool cambiado = false;
    a.*p.campo = ComoRespuesta(f.pedido.respuestas.*p.campo, &cambiado);
    if (cambiado) r.saltos.emplace_back(p.clave);
  }
  return a;
}

// Why the row's picture and fonts cannot be looked for, if they cannot.
std::optional<std::string> SinEntradas(const FilaCatalogo& f, const std::string& fuentes) {
  if (fuentes.empty()) return "sin carpeta de fuentes (columna fuentes vacía y sin --fuentes)";
  if (f.pedido.imagen.empty()) return "sin imagen (columna imagen vacía)";
  // A path stops at its first zero byte: what follows would be lost unseen.
  for (const ColumnaCatalogo& c : kColumnas)
    if ((c.huella == EnHuella::imagen || c.huella == EnHuella::fuentes) && c.De(f.pedido).find('\0') != std::string::npos)
      return "la columna " + std::string(c.nombre) + " tiene un byte nulo";
  return std::nullopt;
}

}  // namespace

std::optional<Encargo> PreparadorFilas::Preparar(const FilaCatalogo& f, RegistroFila& r) {
  r.fila = f.fila;
  r.estado = std::string(kFallida);
  r.fichero = Fichero(f);
  r.titulo = f.pedido.respuestas.titulo;
  if (f.fallo) {
    r.fallo = *f.fallo;
    return std::nullopt;
  }
  if (Resultado<std::string> nombre = Nombre(f); !nombre) {
    r.fallo = nombre.fallo().texto;
    return std::nullopt;
  }

  Encargo e;
  e.pedido = f.pedido;
  e.pedido.respuestas = RespuestasDeFila(f, r);
  e.pedido.salida = r.fichero;
  // The composition's cells, as the child is asked for them; an empty one
  // takes the run's option.
  bool bien = true;
  const std::optional<std::string> encaje = LeerEncaje(f.pedido.encaje, &bien);
  if (!bien) {
    r.fallo = "columna encaje: " + Cita(f.pedido.encaje) + " no vale: ponga no, cubrir o contener (o déjela vacía)";
    return std::nullopt;
  }
  const std::optional<std::string> ajustar = LeerAjustar(f.pedido.ajustar, &bien);
  if (!bien) {
    r.fallo = "columna ajustar: " + Cita(f.pedido.ajustar) + " no vale: ponga sí o no (o déjela vacía)";
    return std::nullopt;
  }
  e.pedido.encaje = encaje ? *encaje : encaje_;
  e.pedido.ajustar = ajustar ? *ajustar : ajustar_ ? "si" : "";
  const std::string fuentes = !f.pedido.fuentes.empty() ? Unir(c_.catalogo, f.pedido.fuentes) : c_.fuentes;
  if (std::optional<std::string> falta = SinEntradas(f, fuentes)) {
    r.fallo = std::move(*falta);
    return std::nullopt;
  }
  if (cubierta_)
    if (std::optional<std::string> sin = FalloCubierta(f.pedido)) {
      r.fallo = std::move(*sin);
      return std::nullopt;
    }
  e.conCubierta = cubierta_;
  std::string imagen = Unir(c_.catalogo, f.pedido.imagen);
  struct stat st;
  std::string entrada;  // the entry drawn, for a folder
  if (::stat(imagen.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    // The fonts first, as when every entry was read.
    for (const char* nombre : kFuentes)
      if (Resultado<std::string> fuente = cache_.De(fuentes + "/" + nombre); !fuente) {
        r.fallo = fuente.fallo().texto;
        return std::nullopt;
      }
    Resultado<std::string> elegida = Sortear(r, imagen);
    if (!elegida) {
      r.fallo = elegida.fallo().texto;
      return std::nullopt;
    }
    entrada = std::move(*elegida);
  }
  std::vector<Leido> leidos;
  e.pedido.fuentes = fuentes;
  e.pedido.imagen = imagen;
  Resultado<std::string> huella = HuellaFila(e.pedido, cache_, entrada, &leidos);
  if (!huella) {
    r.fallo = huella.fallo().texto;
    return std::nullopt;
  }
  r.huella = pdf_ ? HuellaConImprenta(*huella, opcionesPdf_) : *huella;
  if (cubierta_) r.huella = HuellaConCubierta(r.huella, opcionesCubierta());
  if (ebook()) r.huella = HuellaConEbook(r.huella, opcionesEbook_);
  if (!entrada.empty()) {
    imagen = EntradaDe(imagen, entrada);
    r.imagen = imagen;
  }
  if (std::optional<RegistroFila> previo = Previo(r)) {
    r = std::move(*previo);
    r.fila = f.fila;
    r.titulo = f.pedido.respuestas.titulo;
    r.estado = std::string(kSaltada);
    r.fallo.clear();
    r.estadoHijo.reset();  // no child ran for it in this run
    r.senalHijo.reset();
    r.segundos.reset();
    return std::nullopt;
  }
  // Made again: the old record goes first, so that a cover left by an
  // interrupted run is never taken for this one; the files it gives are
  // looked at once the new cover is made.
  const std::string guardado = c_.filas + "/" + r.fichero + ".json";
  if (Resultado<RegistroFila> antes = DeLinea(LeerTexto(guardado)); antes && antes->fichero == r.fichero)
    e.previas = std::move(antes->salidas);
  ::unlink(guardado.c_str());
  e.huellaPortada = *huella;

  // The three fonts in their order, then the picture when it was read.
  for (size_t i = 0; i < leidos.size(); ++i) {
    std::string nombre = i < kFuentes.size() ? std::string(NombreEnRuta(kCarpetaFuentes)) + "/" + kFuentes[i]
                                             : std::string(NombreEnRuta(kImagenFija));
    e.entregas.push_back({std::move(leidos[i]), std::move(nombre)});
  }
  if (copiaPerfil_) e.entregas.push_back({*copiaPerfil_, kPerfilEnTrabajo});
  std::error_code ec;
  e.imagen = fs::absolute(imagen, ec).string();
  e.fuentesDadas = fuentes;
  e.imagenDada = imagen;
  e.salida = c_.salida;
  e.trabajo = c_.trabajo + "/" + r.fichero.substr(0, r.fichero.size() - 4);
  r.estado.clear();
  e.registro = r;
  return e;
}

Resultado<std::string> PreparadorFilas::Sortear(const RegistroFila& r, const std::string& imagen) const {
  Resultado<std::vector<std::string>> entradas = ListarImagenes(imagen);
  if (!entradas) return entradas.fallo();
  // A FIFO, socket or device could hold a child for ever: the row fails
  // whichever entry is drawn.
  for (const std::string& n : *entradas)
    if (std::optional<Fallo> no = NoEsFichero(EntradaDe(imagen, n))) return *no;
  if (!rehacer_) {
    Resultado<RegistroFila> previo = DeLinea(LeerTexto(c_.filas + "/" + r.fichero + ".json"));
    const std::string prefijo = EntradaDe(imagen, "");
    if (previo && previo->imagen.compare(0, prefijo.size(), prefijo) == 0) {
      const std::string nombre = previo->imagen.substr(prefijo.size());
      if (std::find(entradas->begin(), entradas->end(), nombre) != entradas->end()) return nombre;
    }
  }
  return (*entradas)[SortearImagen(entradas->size())];
}

namespace {

// Copies the open file `de`, checked against `clave` before and after, into
// the new file `nombre` of the folder `carpeta` (`destino` by its path).
Resultado<void> Copiar(int de, const std::string& origen, const ClaveFichero& clave, int carpeta,
                       const std::string& nombre, const std::string& destino) {
  const Fallo cambiado{origen + ": cambió después de leerse"};
  struct stat st;
  if (::fstat(de, &st) != 0 || ClaveDe(st) != clave) return cambiado;
  Descriptor a{::openat(carpeta, nombre.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (a.fd < 0) return FalloSistema("open", destino, errno);
  if (::ioctl(a.fd, FICLONE, de) != 0) {
    std::vector<uint8_t> bloque(size_t{1} << 20);
    for (;;) {
      bool fin = false;
      int error = 0;
      const size_t n = LeerHasta(de, bloque.data(), bloque.size(), &fin, &error);
      if (error) return FalloSistema("read", origen, error);
      if (!EscribirEntero(a.fd, std::string_view(reinterpret_cast<const char*>(bloque.data()), n)))
        return FalloSistema("write", destino, errno);
      if (fin) break;
    }
  }
  if (::fstat(de, &st) != 0 || ClaveDe(st) != clave) return cambiado;
  return {};
}

// The run's copy of a file, by what it was when digested.
std::string NombreCopia(const ClaveFichero& c) {
  return std::to_string(std::get<0>(c)) + "-" + std::to_string(std::get<1>(c)) + "-" + std::to_string(std::get<2>(c)) +
         "-" + std::to_string(std::get<3>(c)) + "-" + std::to_string(std::get<4>(c));
}

// The file `en.leido` as `en.nombre` in the row's folder `carpeta`: a hard
// link, else a link to the run's copy of it (made now when there is none),
// else a copy of its own; either way the bytes digested, or the failure.
Resultado<void> Entregar(int carpeta, Encargo& e, const Entrega& en) {
  const std::string& origen = en.leido.ruta;
  const Fallo cambiado{origen + ": cambió después de leerse"};
  struct stat st;
  if (::linkat(AT_FDCWD, origen.c_str(), carpeta, en.nombre.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    if (::fstatat(carpeta, en.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || ClaveDe(st) != en.leido.clave)
      return cambiado;
    return {};
  }
  // Another file system, or one that links no file of another owner.
  const std::string parte = e.trabajo.substr(0, e.trabajo.find_last_of('/'));
  const std::string copias = parte + "/.copias";
  const std::string copia = copias + "/" + NombreCopia(en.leido.clave);
  if (::mkdir(copias.c_str(), 0755) != 0 && errno != EEXIST) return FalloSistema("mkdir", copias, errno);
  Descriptor de{::open(origen.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (de.fd < 0) return FalloSistema("open", origen, errno);
  if (::access(copia.c_str(), F_OK) != 0) {
    // Whole or not at all: made aside, then renamed.
    const std::string nueva = NombreCopia(en.leido.clave) + ".nueva";
    Descriptor dentro{::open(copias.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
    if (dentro.fd < 0) return FalloSistema("open", copias, errno);
    ::unlinkat(dentro.fd, nueva.c_str(), 0);
    Resultado<void> c = Copiar(de.fd, origen, en.leido.clave, dentro.fd, nueva, copias + "/" + nueva);
    if (c && ::renameat(dentro.fd, nueva.c_str(), dentro.fd, NombreCopia(en.leido.clave).c_str()) != 0)
      c = FalloSistema("rename", copia, errno);
    if (!c) {
      ::unlinkat(dentro.fd, nueva.c_str(), 0);
      return c;
    }
  }
  if (::linkat(AT_FDCWD, copia.c_str(), carpeta, en.nombre.c_str(), 0) == 0) {
    e.copias.push_back(copia);
    return {};
  }
  // The copy linked as often as its file system allows: one of its own.
  if (::lseek(de.fd, 0, SEEK_SET) != 0) return FalloSistema("read", origen, errno);
  return Copiar(de.fd, origen, en.leido.clave, carpeta, en.nombre, e.trabajo + "/" + en.nombre);
}

}  // namespace

Resultado<void> Montar(Encargo& e) {
  if (std::optional<Fallo> f = SinEnlaces(e.salida, e.trabajo)) return *f;
  Desmontar(e);
  if (::mkdir(e.trabajo.c_str(), 0755) != 0) return FalloSistema("mkdir", e.trabajo, errno);
  const int fd = ::open(e.trabajo.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return FalloSistema("open", e.trabajo, errno);
  e.carpeta.reset(new Descriptor{fd});
  // The folder as /proc names the descriptor, when it does.
  const std::string porDescriptor = "/proc/self/fd/" + std::to_string(fd);
  struct stat a, b;
  const bool proc = ::fstat(fd, &a) == 0 && ::stat(porDescriptor.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                    a.st_ino == b.st_ino;
  e.dentro = proc ? porDescriptor : e.trabajo;
  const char* fuentes = NombreEnRuta(kCarpetaFuentes);
  if (::mkdirat(fd, fuentes, 0755) != 0) return FalloSistema("mkdir", e.trabajo + "/" + fuentes, errno);
  bool conImagen = false;
  for (Entrega& en : e.entregas) {
    if (Resultado<void> r = Entregar(fd, e, en); !r) return r;
    struct stat st;
    if (::fstatat(fd, en.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      return FalloSistema("stat", e.trabajo + "/" + en.nombre, errno);
    en.dada = ClaveDe(st);
    conImagen = conImagen || en.nombre == NombreEnRuta(kImagenFija);
  }
  const char* imagen = NombreEnRuta(kImagenFija);
  if (!conImagen && ::symlinkat(e.imagen.c_str(), fd, imagen) != 0)
    return FalloSistema("symlink", e.trabajo + "/" + imagen, errno);
  if (e.conCubierta)
    if (Resultado<void> c = EscribirBorrador(e.dentro + "/" + kContracubiertaEnTrabajo, e.pedido.contracubierta); !c)
      return c;
  return EscribirBorrador(e.dentro + "/" + kFicheroRespuestas, TextoRespuestas(e.pedido.respuestas));
}

std::optional<Fallo> EntregasCambiadas(const Encargo& e) {
  if (!e.carpeta) return std::nullopt;
  for (const Entrega& en : e.entregas) {
    struct stat st;
    if (::fstatat(e.carpeta->fd, en.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || ClaveDe(st) != en.dada)
      return Fallo{en.leido.ruta + kCambio};
  }
  return std::nullopt;
}

void Desmontar(const Encargo& e) {
  if (SinEnlaces(e.salida, e.trabajo)) return;
  std::error_code ec;
  fs::remove_all(e.trabajo, ec);
  // A run's copy that no row's folder links any more.
  for (const std::string& c : e.copias) {
    struct stat st;
    if (::lstat(c.c_str(), &st) == 0 && st.st_nlink == 1) ::unlink(c.c_str());
  }
}

std::vector<std::string> OpcionesComposicion(const Pedido& p) {
  std::vector<std::string> o;
  if (!p.encaje.empty()) o.insert(o.end(), {"--encaje", p.encaje});
  if (!p.ajustar.empty()) o.push_back("--ajustar");
  if (LeerColorCasa(p.respuestas.color)) o.insert(o.end(), {"--color", p.respuestas.color});
  return o;
}
