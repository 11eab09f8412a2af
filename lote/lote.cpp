// brenilla-lote: a cover for every row of a catalogue, on every CPU.
//
// Each cover is made as the program itself, `brenilla`, makes it, in a
// working folder of its own under SALIDA/.lote/trabajo/ (the fonts and the
// picture linked in, the five answers on standard input): by
// `brenilla-revisar --con-portada`, which reviews the row first, when it is
// there, else by `brenilla`; it is moved to SALIDA/NAME.png by a rename once
// whole. SALIDA/.lote/filas/ keeps each made row's record with
// the digest of its inputs, which lets a later run skip it.
//
// The parts: lote/opciones (the command line), lote/catalogo (reading the
// catalogue), lote/fila (preparing a row), lote/tanda and lote/hijos
// (running the children), lote/desenlace (what a child's end means),
// lote/resultados (the results file and the merge of parts), lote/resumen
// (the summary), lote/hoja (the contact sheets).
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/cpu.h"
#include "base/errores.h"
#include "base/fallo.h"
#include "base/fichero.h"
#include "base/linea_ordenes.h"
#include "imprenta/color.h"
#include "imprenta/opciones_pdf.h"
#include "lote/aviso.h"
#include "lote/catalogo.h"
#include "lote/cerrojo.h"
#include "lote/ficheros.h"
#include "lote/fila.h"
#include "lote/hijos.h"
#include "lote/hoja.h"
#include "lote/huella.h"
#include "lote/opciones.h"
#include "lote/protegidos.h"
#include "lote/resultados.h"
#include "lote/salidas.h"
#include "lote/tanda.h"
#include "portada/contrato.h"

namespace fs = std::filesystem;

namespace {

// The catalogue's folder, which its paths are relative to ("" for the
// working directory).
std::string CarpetaDelCatalogo(const Opciones& op) {
  const size_t barra = op.catalogo.find_last_of('/');
  return barra == std::string::npos ? "" : op.catalogo.substr(0, barra == 0 ? 1 : barra);
}

// The part's name in the tool's folders: "parte-K-de-N", or "todo".
std::string NombreParte(const Opciones& op) {
  return op.hayParte ? "parte-" + std::to_string(op.parteK) + "-de-" + std::to_string(op.parteN) : "todo";
}

// The folders of a run, made when missing.
Resultado<Carpetas> Disponer(const Opciones& op) {
  Carpetas c;
  c.catalogo = CarpetaDelCatalogo(op);
  c.salida = op.salida;
  c.fuentes = op.fuentes;
  c.filas = op.salida + "/.lote/filas";
  // Each part works in a folder of its own: parts that share SALIDA never
  // remove each other's.
  const std::string parte = NombreParte(op);
  c.trabajo = op.salida + "/.lote/trabajo/" + parte;
  std::error_code ec;
  fs::create_directories(c.salida, ec);
  if (ec) return Fallo{"mkdir " + c.salida + ": " + RazonSistema(ec.value())};
  // The tool's own folders inside it, never through a link.
  for (const std::string& d : {c.filas, c.trabajo})
    if (std::optional<Fallo> f = CrearSinEnlaces(c.salida, d)) return *f;
  // Held until the process ends: a second run of this part is refused at
  // once instead of waiting.
  const std::string donde =
      op.hayParte ? "la parte " + std::to_string(op.parteK) + "/" + std::to_string(op.parteN) + " de " + op.salida
                  : op.salida;
  if (Resultado<int> cerrojo = TomarCerrojo(op.salida + "/.lote/cerrojo-" + parte, donde); !cerrojo)
    return cerrojo.fallo();
  // With the lock held, what is left in this part's working folder is a
  // killed run's: nothing of it is kept.
  std::vector<fs::path> viejas;
  for (fs::directory_iterator it(c.trabajo, ec), fin; !ec && it != fin; it.increment(ec)) viejas.push_back(it->path());
  for (const fs::path& v : viejas) fs::remove_all(v, ec);
  return c;
}

// The programs each row runs: brenilla, required; brenilla-revisar, if found;
// brenilla-imprenta, required with --imprenta.
Resultado<Programas> BuscarProgramas(const Opciones& op) {
  Programas p{BuscarPrograma("brenilla"), BuscarPrograma("brenilla-revisar"), {}, {}, {}, {}, 0};
  if (p.brenilla.empty()) return Fallo{kSinBrenilla};
  if (op.imprenta) {
    p.imprenta = BuscarPrograma("brenilla-imprenta");
    if (p.imprenta.empty()) return Fallo{kSinImprenta};
    p.pdf = op.pdf;
  }
  if (op.cubierta) {
    p.cubierta = BuscarPrograma("brenilla-imprenta");
    if (p.cubierta.empty()) return Fallo{kSinImprenta};
  }
  if (op.ebook) {
    p.ebook = BuscarPrograma("brenilla-imprenta");
    if (p.ebook.empty()) return Fallo{kSinImprenta};
    p.anchoEbook = op.ebook;
  }
  if (p.revisar.empty()) Avisar("no se encuentra brenilla-revisar: las portadas no se revisan");
  return p;
}

// The file where a run keeps the printer's profile as it was read, in its
// part's working folder (no row's folder starts with a dot).
std::string CopiaPerfil(const Carpetas& c) { return c.trabajo + "/.perfil.icc"; }

// With --imprenta, every row's digest covers the profile's bytes: read here
// once and checked ("open F.icc: ...", "icc F.icc: not a CMYK output profile
// ..." stop the run before any row), and kept in the part's working folder,
// from where each row's children are given those very bytes.
Resultado<void> PedirPdf(const Opciones& op, const Carpetas& c, PreparadorFilas& preparador) {
  if (!op.imprenta) return {};
  if (!op.pdf.perfil) {
    preparador.PedirPdf(HuellaOpcionesPdf(op.pdf, ""));
    return {};
  }
  const std::string& perfil = *op.pdf.perfil;
  if (std::optional<Fallo> f = NoEsFichero(perfil)) return *f;
  Descriptor d{::open(perfil.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (d.fd < 0) return FalloSistema("open", perfil, errno);
  struct stat st;
  if (std::optional<Fallo> no = NoEsRegular(d.fd, perfil, st)) return *no;
  std::vector<uint8_t> bytes;
  if (Resultado<void> r = LeerResto(d.fd, perfil, bytes); !r) return r;
  if (Resultado<PerfilCmyk> p = ComprobarPerfilCmyk(bytes, perfil); !p) return p.fallo();
  const std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  const std::string huella = HuellaDeBytes(texto);
  const std::string copia = CopiaPerfil(c);
  if (Resultado<void> w = EscribirBorrador(copia, texto); !w) return w;
  if (::stat(copia.c_str(), &st) != 0) return FalloSistema("stat", copia, errno);
  preparador.PedirPdf(HuellaOpcionesPdf(op.pdf, huella), Leido{copia, ClaveDe(st)});
  return {};
}

// Children at a time: one for each CPU the process may use unless -j says;
// never more than four a CPU (each runs on one: more only wait their turn)
// nor than half the processes the user may have (each row's child starts
// two), and the cap said.
int Hilos(const Opciones& op, size_t cpus) {
  if (op.hilos <= 0) return static_cast<int>(cpus);
  long long tope = 4 * static_cast<long long>(std::max<size_t>(cpus, 1));
  struct rlimit procesos;
  if (::getrlimit(RLIMIT_NPROC, &procesos) == 0 && procesos.rlim_cur != RLIM_INFINITY)
    tope = std::min<long long>(tope, std::max<long long>(1, static_cast<long long>(procesos.rlim_cur / 2)));
  if (op.hilos <= tope) return op.hilos;
  Avisar("-j " + std::to_string(op.hilos) + ": más de lo que esta máquina puede correr a la vez; se usan " +
         std::to_string(tope));
  return static_cast<int>(tope);
}

int Correr(const Opciones& op, const Catalogo& cat) {
  Resultado<Programas> programas = BuscarProgramas(op);
  Resultado<Carpetas> carpetas = programas ? Disponer(op) : Resultado<Carpetas>(programas.fallo());
  if (!carpetas) {
    Avisar(carpetas.fallo().texto);
    return kLoteNoEmpieza;
  }
  PreparadorFilas preparador(cat, *carpetas, op.rehacer);
  if (op.ebook) preparador.PedirEbook(op.ebook);
  if (op.cubierta) preparador.PedirCubierta();
  preparador.Componer(op.encaje, op.ajustar);
  if (Resultado<void> pdf = PedirPdf(op, *carpetas, preparador); !pdf) {
    Avisar(pdf.fallo().texto);
    ::unlink(CopiaPerfil(*carpetas).c_str());
    return kLoteNoEmpieza;
  }
  std::vector<const FilaCatalogo*> filas;
  for (const FilaCatalogo& f : cat.filas)
    if (f.numero % op.parteN == op.parteK) filas.push_back(&f);
  std::vector<int> cpus = CpusPermitidas();
  const int hilos = Hilos(op, cpus.size());
  // The runs that share this output folder on this machine split its CPUs.
  ElectorCpu elector(std::move(cpus), op.salida + "/.lote", "cerrojo-" + NombreParte(op));
  Tanda tanda(preparador, std::move(*programas), std::move(filas), hilos, std::move(elector));
  tanda.PararTras(op.pararTras, op.pararYa);
  Apuntes registros(carpetas->trabajo);
  tanda.Correr(registros);
  std::string nota = cat.separador == ';' ? "catálogo con ';' como separador" : "";
  if (tanda.Detenida())
    nota += (nota.empty() ? "" : "\n") + std::string("detenido por --halt ") + (op.pararYa ? "now" : "soon") +
            ",fail=" + std::to_string(op.pararTras) + ": " +
            (op.pararYa ? "se pararon las filas en marcha y no se empezó ninguna más"
                        : "no se empezó ninguna fila más");
  std::vector<std::string> enCatalogo;
  for (const FilaCatalogo& f : cat.filas) enCatalogo.push_back(preparador.Fichero(f));
  const std::string salidas =
      NotaSalidas(op.salida, tanda.Apartadas(), FicherosHuerfanos(op.salida, carpetas->filas, enCatalogo));
  if (!salidas.empty()) nota += (nota.empty() ? "" : "\n") + salidas;
  const int estado =
      Concluir(registros, RutaResultados(op), RutaResumen(op), op.salida,
               tanda.Interrumpida() ? "" : op.hoja, tanda.Interrumpida() ? "" : op.hojaAvisos, hilos, nota);
  ::unlink(CopiaPerfil(*carpetas).c_str());
  std::error_code ec;
  fs::remove_all(carpetas->trabajo + "/.copias", ec);  // what a row that could not be removed left linked
  fs::remove(carpetas->trabajo, ec);  // only when empty
  return estado;
}

Resultado<Catalogo> AbrirCatalogo(const std::string& ruta, Codificacion codificacion) {
  Resultado<std::vector<uint8_t>> bytes = LeerFichero(ruta);
  if (!bytes) return bytes.fallo();
  Resultado<Catalogo> cat =
      LeerCatalogo(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), codificacion);
  if (!cat) return Fallo{ruta + ": " + cat.fallo().texto};
  return cat;
}

// Refuses, before any cover, a sheet that would replace a file the run
// reads or owns (Protegidos).
bool HojaAparte(const Opciones& op, const Catalogo& cat) {
  if (op.hoja.empty() && op.hojaAvisos.empty()) return true;
  const PreparadorFilas nombres(cat, Carpetas{}, false);
  const std::string carpeta = CarpetaDelCatalogo(op);
  Protegidos protegidos(op.salida);
  protegidos.Fichero(op.catalogo, "el catálogo");
  std::set<std::string> fuentes;
  const auto conFuentes = [&](const std::string& donde, const std::string& de) {
    if (donde.empty() || !fuentes.insert(donde).second) return;
    for (const char* nombre : kFuentes) protegidos.Fichero(donde + "/" + nombre, "una fuente de " + de);
  };
  conFuentes(op.fuentes, "--fuentes");
  size_t filas = 0;
  for (const FilaCatalogo& f : cat.filas) {
    filas += f.numero % op.parteN == op.parteK;
    const std::string fila = "la fila " + std::to_string(f.fila);
    protegidos.Portada(nombres.Fichero(f), f.fila);
    if (f.fallo) continue;
    if (!f.pedido.fuentes.empty()) conFuentes(Unir(carpeta, f.pedido.fuentes), fila);
    if (f.pedido.imagen.empty()) continue;
    const std::string imagen = Unir(carpeta, f.pedido.imagen);
    struct stat st;
    if (::stat(imagen.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) protegidos.Carpeta(imagen, "la carpeta de imágenes de " + fila);
    else protegidos.Fichero(imagen, "la imagen de " + fila);
  }
  if (const std::optional<Fallo> f = HojasAparte(protegidos, op.hoja, op.hojaAvisos, filas)) {
    Avisar(f->texto);
    return false;
  }
  return true;
}

// Refuses, before any cover, a catalogue where rows share a file: every
// set of them named, as a header problem is.
bool NombresUnicos(const Opciones& op, const Catalogo& cat) {
  const std::vector<std::string> repetidas = SalidasRepetidas(cat, PreparadorFilas(cat, Carpetas{}, false));
  for (const std::string& r : repetidas) Avisar(op.catalogo + ": " + r);
  return repetidas.empty();
}

// With --fuentes used by some row, each of the three fonts there must be a
// file that opens, or no row is started: "--fuentes: open RUTA: reason" for
// each one that is not.
bool FuentesPresentes(const Opciones& op, const Catalogo& cat) {
  if (op.fuentes.empty()) return true;
  if (cat.hayFuentes && std::none_of(cat.filas.begin(), cat.filas.end(),
                                     [](const FilaCatalogo& f) { return f.pedido.fuentes.empty(); }))
    return true;
  bool todas = true;
  for (const char* nombre : kFuentes) {
    const std::string ruta = op.fuentes + "/" + nombre;
    std::optional<Fallo> f = NoEsFichero(ruta);
    if (!f) {
      Descriptor d{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
      struct stat st;
      if (d.fd < 0) f = FalloSistema("open", ruta, errno);
      else if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode)) f = Fallo{ruta + kNoEsFichero};
    }
    if (f) Avisar("--fuentes: " + f->texto);
    todas = todas && !f;
  }
  return todas;
}

// --help: the usage, what the tool does, each option and the exit statuses.
std::string Ayuda() {
  return std::string(kUso) +
         "\n"
         "Hace con brenilla la portada de cada libro de CATALOGO.csv, como SALIDA/NOMBRE.png, y deja\n"
         "lo que pasó con cada fila en SALIDA/lote.jsonl. Una portada ya hecha con las mismas\n"
         "entradas no se vuelve a hacer; Ctrl-C guarda lo hecho. Las filas se cuentan como las\n"
         "muestra una hoja de cálculo: la cabecera es la fila 1 y el primer libro la 2.\n"
         "\n"
         "  --fuentes CARPETA   Roboto.ttf, Sketch.ttf y Bebas.ttf para las filas que no dan las\n"
         "                      suyas; se miran antes de la primera fila\n"
         "  -j N                N portadas a la vez (si no se da, una por CPU)\n"
         "  --parte K/N         solo los libros cuyo número de orden (1 el primero, 2 el segundo...)\n"
         "                      da resto K al dividirlo por N (0 <= K < N), con los resultados en\n"
         "                      SALIDA/lote.parte-K-de-N.jsonl\n"
         "  --rehacer           rehace todas las portadas, también las ya hechas\n"
         "  --hoja FICHERO.png  hojas de contactos: 80 miniaturas por hoja con su fila y su nombre,\n"
         "                      marco rojo si hay errores, ámbar si hay un texto cortado, textos\n"
         "                      que chocan, un texto poco legible o la imagen cortada;\n"
         "                      FICHERO-1.png, FICHERO-2.png... si no caben en una\n"
         "  --hoja-avisos FICHERO.png  hojas como las de --hoja con solo las filas fallidas o con\n"
         "                      marco: las que piden algo\n"
         "  --unir SALIDA       junta los resultados de las partes en SALIDA/lote.jsonl y da el\n"
         "                      resumen del catálogo entero (y las hojas con --hoja y\n"
         "                      --hoja-avisos)\n"
         "  --imprenta          también el PDF de imprenta de cada portada, SALIDA/NOMBRE.pdf, con\n"
         "                      brenilla-imprenta: en RGB con el perfil sRGB si no se da --perfil\n"
         "  --perfil FICHERO.icc  con --imprenta, el perfil CMYK de la imprenta; se lee y se\n"
         "                      comprueba antes de la primera fila, y la revisión mide con él\n"
         "                      los colores\n"
         "  --intento INTENTO   con --perfil, el intento de la conversión a CMYK, como el de\n"
         "                      brenilla-imprenta: perceptual, relativo (el de omisión),\n"
         "                      saturacion o absoluto\n"
         "  --marcas            con --imprenta, marcas de corte fuera del sangrado\n"
         "  --cubierta          también la cubierta entera de cada portada, SALIDA/NOMBRE-cubierta.pdf,\n"
         "                      con brenilla-imprenta --cubierta: el lomo de las columnas paginas\n"
         "                      (con papel o grosor) o lomo, el ISBN de isbn, el texto de\n"
         "                      contracubierta; con --imprenta, con las opciones del PDF\n"
         "  --ebook             también la imagen para las tiendas de libros electrónicos de cada\n"
         "                      portada, SALIDA/NOMBRE-ebook.jpg, con brenilla-imprenta --ebook:\n"
         "                      1600 píxeles de ancho, o ANCHO con --ebook=ANCHO (de 600 a 2480)\n"
         "  --halt soon,fail=N  tras N filas fallidas no empieza ninguna más y deja acabar las que\n"
         "                      están en marcha; --halt now,fail=N las para también (como Ctrl-C)\n"
         "                      y quedan sin hacer\n"
         "  --codificacion windows-1252  lee un catálogo guardado como \"CSV\" sin más en un Windows en\n"
         "                      español; si no se da, el catálogo es UTF-8 (\"CSV UTF-8\")\n"
         "  --encaje cubrir|contener  la foto encajada en su sitio en las filas con la columna\n"
         "                      encaje vacía (la columna manda); no, como si no se diera\n"
         "  --ajustar           los textos ajustados para que quepan y se lean en las filas con la\n"
         "                      columna ajustar vacía (la columna manda)\n"
         "Una fila con encaje, ajustar o un color #RRGGBB la hace brenilla-revisar (y su PDF\n"
         "brenilla-imprenta) con esas opciones; sin brenilla-revisar, esa fila falla.\n"
         "  --help              esta ayuda\n"
         "  --version           la versión\n"
         "\n"
         "Estado: " + std::to_string(kLoteHecho) + " todas hechas o saltadas, " + std::to_string(kLoteConFallos) +
         " alguna fallida o la ejecución interrumpida,\n" + std::to_string(kLoteNoEmpieza) +
         " no se hizo ninguna (el catálogo, la carpeta de salida, las fuentes, la hoja o el\n"
         "perfil no sirven, u otra ejecución trabaja ya en esa parte), " + std::to_string(kLoteMalUso) +
         " mal uso. Más en brenilla-lote(1).\n";
}

// Descriptors 0, 1 and 2 open, on /dev/null where they were closed: the
// files the run opens must never take their numbers.
void AbrirLosTres() {
  for (int fd = 0; fd < 3; ++fd)
    if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ::open("/dev/null", O_RDWR) < 0) return;
}

}  // namespace

int main(int argc, char** argv) {
  AbrirLosTres();
  LineaLeida<Opciones> op = LeerOpciones(argc, argv);
  if (std::optional<int> fin = Atender(kLote, op, Ayuda)) return *fin;
  if (op.opciones.accion == Accion::unir) return UnirPartes(op.opciones);
  Resultado<Catalogo> cat = AbrirCatalogo(op.opciones.catalogo, op.opciones.codificacion);
  if (!cat) {
    Avisar(cat.fallo().texto);
    return kLoteNoEmpieza;
  }
  if (!cat->hayFuentes && op.opciones.fuentes.empty())
    return MalUso(kLote, "el catálogo no tiene columna fuentes: hace falta --fuentes CARPETA");
  if (!NombresUnicos(op.opciones, *cat) || !FuentesPresentes(op.opciones, *cat) || !HojaAparte(op.opciones, *cat))
    return kLoteNoEmpieza;
  return Correr(op.opciones, *cat);
}
