// Every fixed failure text and prefix of the libraries, in one place, by
// area. A failure's text is one of these, or pieces of them around what
// varies (a path, a size, a library's words): "png: invalid format: " +
// "IHDR: CRC error", "RUTA" + ": no es un fichero". The words a format's
// reader gives for the spot that is wrong ("IHDR: CRC error", "bad TTF
// version") stay with the reader that checks it, after its prefix here; a
// failure of the system is FalloSistema's (base/fallo.h), "open RUTA: " and
// the C library's reason. The programs' usage messages are their own. The
// sites that fail and the fuzz targets' checks take the texts from here; the
// tests spell them out in full, as the user reads them, so that a change
// here shows there. The pieces joined to a path with + are char arrays.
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

// Files: "RUTA" + one of these.
inline constexpr char kNoEsFichero[] = ": no es un fichero";
inline constexpr char kEsFifo[] = ": es una FIFO, no un fichero";
inline constexpr char kEsSocket[] = ": es un socket, no un fichero";
inline constexpr char kEsDispositivo[] = ": es un dispositivo, no un fichero";
// The same three as the batch words them: kEs + "una FIFO" + kNoUnFichero.
inline constexpr char kEs[] = ": es ";
inline constexpr char kUnaFifo[] = "una FIFO";
inline constexpr char kUnSocket[] = "un socket";
inline constexpr char kUnDispositivo[] = "un dispositivo";
inline constexpr char kNoUnFichero[] = ", no un fichero";
inline constexpr char kNoEsCarpeta[] = ": no es una carpeta";
inline constexpr char kEsEnlace[] = ": es un enlace simbólico y no se sigue";
inline constexpr char kFueraDe[] = ": fuera de ";      // + the folder it must stay in
inline constexpr char kCarpetaVacia[] = ": empty folder";  // after "readdirent CARPETA"
// A file that is written through in place instead of replaced refuses it:
// "RUTA" + kEsFicheroDe + "2" + kEnlacesNoSeReemplaza.
inline constexpr char kEsFicheroDe[] = ": es un fichero de ";
inline constexpr char kEnlacesNoSeReemplaza[] = " enlaces: no se reemplaza, y queda como estaba";
inline constexpr char kDeOtroUsuario[] = ": es de otro usuario: no se reemplaza, y queda como estaba";

// Surfaces: kImagenTamano + "0 x 5", kImagenSinMemoria + "123" + kBytes.
inline constexpr char kImagenTamano[] = "image: invalid size ";
inline constexpr char kImagenSinMemoria[] = "image: cannot allocate ";
inline constexpr char kPaginaTamano[] = "page: invalid size ";
inline constexpr char kPaginaSinMemoria[] = "page: cannot allocate ";
inline constexpr char kBytes[] = " bytes";
// After a picture's kPngNoSoporta or kJpegNoSoporta: "picture too large
// (W × H)", "not enough memory for a W × H picture".
inline constexpr char kDemasiadoGrande[] = "picture too large (";
inline constexpr char kSinMemoriaPara[] = "not enough memory for a ";
inline constexpr char kImagenDe[] = " picture";
// After kJpegNoSoporta: "more than 100 scans", "4 color components".
inline constexpr char kMasDe[] = "more than ";
inline constexpr char kEscaneos[] = " scans";
inline constexpr char kComponentes[] = " color components";
// The PNG writer.
inline constexpr char kPngSinMemoria[] = "png: out of memory";
inline constexpr char kPngSinCompresion[] = "png: compression failed";

// The failure of a composition cancelled between two steps.
inline constexpr const char* kComposicionCancelada = "composition: cancelled";
// What begins a failure that is the review's own shortage of memory, which
// tells nothing of brenilla's run; the reason follows.
inline constexpr const char* kSinMemoriaRevision = "sin memoria para la revisión: ";

// Printer's profiles: kPrefijoIcc + "RUTA: " + one of these, then ": " and
// LittleCMS's own reason where it gave one.
inline constexpr char kPrefijoIcc[] = "icc ";
inline constexpr char kNoEsPerfil[] = "not an ICC profile";
inline constexpr char kIccNoEsCmyk[] = "not a CMYK output profile (class '";  // + class
inline constexpr char kIccEspacio[] = "', colour space '";                        // + colour space
inline constexpr char kIccCierre[] = "')";
inline constexpr char kIccSinMemoria[] = "cannot allocate memory";
inline constexpr char kSinTransformacion[] = "no transform from sRGB to this profile";
inline constexpr char kSinTransformacionLab[] = "no transform from this profile to Lab";

// The batch's catalogue.
inline constexpr char kCsvInvalido[] = "CSV no válido en la fila ";  // + row ": " + the parser's words
inline constexpr char kCsvSinMemoria[] = "CSV no válido en la fila 1: out of memory";
inline constexpr char kColumnaSinNombre[] = "columna sin nombre en la cabecera: la número ";  // + n
inline constexpr char kColumnaSinNombreLa[] = " (la ";                                      // + letter
inline constexpr char kColumnaSinNombreHoja[] = " de la hoja de cálculo)";
inline constexpr char kColumnaDesconocida[] = "columna desconocida en la cabecera: ";
inline constexpr char kColumnaRepetida[] = "columna repetida en la cabecera: ";
inline constexpr char kFaltaColumna[] = "falta la columna ";  // + name + kEnLaCabecera
inline constexpr char kEnLaCabecera[] = " en la cabecera";
inline constexpr char kNoEsUtf8[] =
    " no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252";
inline constexpr char kIconvWindows1252[] = "iconv_open windows-1252: ";
inline constexpr char kElByte[] = ": el byte 0x";  // + two hex digits + kNoEsWindows1252
inline constexpr char kNoEsWindows1252[] =
    " no es un carácter de windows-1252: guarde el catálogo como \"CSV UTF-8\"";
inline constexpr char kConMarcaUtf8[] =
    "el catálogo es \"CSV UTF-8\" (empieza con su marca): quite --codificacion windows-1252";
inline constexpr char kSinCabecera[] = "el catálogo no tiene cabecera";
inline constexpr char kCampos[] = " campos, la cabecera tiene ";  // "3" + this + "5"
// The batch's rows.
inline constexpr char kSalidaInvalida[] = "salida no válida: ";
inline constexpr char kSalidaLarga[] = "salida demasiado larga: ";  // + n + kConPng + maximum + ")"
inline constexpr char kConPng[] = " bytes con .png (a lo más ";
inline constexpr char kCambio[] = ": cambió mientras se hacía la fila";
// The batch's run, results and lock.
inline constexpr char kSinBrenilla[] = "no se encuentra el programa brenilla";
inline constexpr char kSinImprenta[] = "no se encuentra el programa brenilla-imprenta";
inline constexpr char kNoEsResultado[] = "no es una línea de resultados";
inline constexpr char kSinPartes[] = "no hay partes que unir en ";
inline constexpr char kPartesDistintas[] = "partes de repartos distintos en ";
inline constexpr char kOtraEjecucion[] = "otra ejecución";  // + kProceso + pid + ")" + kTrabajaEn + folder
inline constexpr char kProceso[] = " (proceso ";
inline constexpr char kTrabajaEn[] = " trabaja ya en ";
inline constexpr char kFaltaTrabajo[] = "falta la carpeta de trabajo ";
inline constexpr char kLaCarpetaDeTrabajo[] = "la carpeta de trabajo ";  // + folder + kNoEsUnaCarpeta
inline constexpr char kNoEsUnaCarpeta[] = " no es una carpeta";
// Names that meet: kSalidaRepetida + "la portada de la fila 2 (a.png), ...".
inline constexpr char kSalidaRepetida[] = "salida repetida: ";
inline constexpr char kDeLaFila[] = " de la fila ";
// A sheet (--hoja) that would take the place of the batch's own files:
// kHoja + the path + " " + one of these.
inline constexpr char kHoja[] = "--hoja: ";
inline constexpr char kHojaEnLote[] = "/.lote, la carpeta propia de brenilla-lote";  // after kHojaEstaEn + folder
inline constexpr char kHojaEstaEn[] = "está en ";
inline constexpr char kHojaEsResultados[] = "es un fichero de resultados de brenilla-lote";
inline constexpr char kHojaEsElNombre[] = "es el nombre ";
inline constexpr char kHojaEs[] = "es ";
