// brenilla-lote's command line.
#pragma once

#include <string>

#include "base/fallo.h"
#include "base/linea_ordenes.h"
#include "imprenta/opciones_pdf.h"
#include "lote/catalogo.h"

inline constexpr const char* kUso =
    "uso: brenilla-lote CATALOGO.csv SALIDA [--fuentes CARPETA] [-j N] [--parte K/N] [--rehacer] "
    "[--hoja FICHERO.png] [--hoja-avisos FICHERO.png] [--imprenta [--perfil FICHERO.icc [--intento INTENTO]] [--marcas]] [--cubierta] [--ebook[=ANCHO]] "
    "[--halt soon|now,fail=N] "
    "[--codificacion windows-1252] [--encaje no|cubrir|contener] [--ajustar]\n"
    "     brenilla-lote --unir SALIDA [--hoja FICHERO.png] [--hoja-avisos FICHERO.png] [-j N]\n";

enum class Accion { correr, unir };

struct Opciones {
  Accion accion = Accion::correr;
  std::string catalogo, salida, fuentes, hoja;
  std::string hojaAvisos;  // --hoja-avisos: the sheets of the rows to act on alone
  int hilos = 0;  // 0: one for each CPU the process may use
  int parteK = 0, parteN = 1;
  bool hayParte = false, rehacer = false;
  bool imprenta = false;  // NAME.pdf beside each NAME.png
  OpcionesPdf pdf;        // the PDF's: --perfil (never empty when given), --intento, --marcas
  bool cubierta = false;  // NAME-cubierta.pdf beside each NAME.png
  int ebook = 0;          // NAME-ebook.jpg beside each NAME.png, this wide (0: none)
  // --halt: after this many failed rows no row is started (0: never); with
  // `pararYa` the rows running then are stopped too.
  int pararTras = 0;
  bool pararYa = false;
  Codificacion codificacion = Codificacion::utf8;  // the catalogue's
  // --encaje ("cubrir", "contener"; "" for none or "no") and --ajustar: for
  // every row whose cell of that column is empty.
  std::string encaje;
  bool ajustar = false;
};

// brenilla-lote, as its messages name it, with its usage and its options.
extern const Programa kLote;

// The options, or the reason they are not usable ("a --fuentes le falta su
// valor", "opción desconocida: --otra", ...), or --help (-h) or --version
// asked for. Trailing slashes are taken off the folders ("portadas/" and
// "portadas" are one folder).
LineaLeida<Opciones> LeerOpciones(int argc, const char* const* argv);
