// What brenilla-lote makes of a row's review, how its summary counts the
// rows and its progress line, in process.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "lote/desenlace.h"
#include "lote/hoja.h"
#include "lote/progreso.h"
#include "lote/registro.h"
#include "lote/resumen.h"

namespace {

using nlohmann::ordered_json;

RegistroFila Fila(int n, std::string_view estado, std::string fallo = "") {
  RegistroFila r;
  r.fila = n;
  r.fichero = std::to_string(n) + ".png";
  r.estado = std::string(estado);
  r.fallo = std::move(fallo);
  r.revision = ordered_json::array({{{"clase", "fuente_ilegible"},
                                     {"gravedad", "error"},
                                     {"mensaje", "no se carga"},
                                     {"resumen", "con una fuente que no se carga"}}});
  return r;
}

TEST(Resumen, UnaFilaFallidaSeCuentaUnaVez) {
  // Every row's review found the same; the summary counts it for the covers
  // there are: the failed row is told by its failure, the undone one by the
  // interruption, neither again among the findings.
  const std::vector<RegistroFila> filas = {Fila(1, kHecha), Fila(2, kSaltada),
                                           Fila(3, kFallida, "open fuentes/Roboto.ttf: no es una fuente"),
                                           Fila(4, kSinHacer)};
  EXPECT_EQ(Resumen(filas, "s/lote.jsonl"),
            "brenilla-lote: 4 filas: 1 hecha, 1 saltada (ya hecha), 1 fallida\n"
            "fila 3: open fuentes/Roboto.ttf: no es una fuente\n"
            "2 portadas con una fuente que no se carga\n"
            "interrumpido: 1 fila sin hacer\n"
            "resultados: s/lote.jsonl\n");
}

TEST(Resumen, LosFallosIgualesVanEnUnaLineaConSusFilas) {
  std::vector<RegistroFila> filas;
  // Rows 2, 5 and 9 alike, row 3 on its own, 20 more alike from row 10.
  for (int n = 1; n <= 29; ++n) {
    const std::string fallo = n == 2 || n == 5 || n == 9 ? "fotos/x.png: image: unknown format"
                              : n == 3                   ? "open nada.png: no such file or directory"
                              : n >= 10                  ? "readdirent fotos/vacia: empty folder"
                                                         : "";
    filas.push_back(Fila(n, fallo.empty() ? kHecha : kFallida, fallo));
  }
  const std::string s = Resumen(filas, "s/lote.jsonl");
  EXPECT_EQ(s.substr(0, s.find("portadas con")),
            "brenilla-lote: 29 filas: 5 hechas, 0 saltadas (ya hechas), 24 fallidas\n"
            "filas 2, 5, 9: fotos/x.png: image: unknown format (no es PNG ni JPEG: conviértala)\n"
            "fila 3: open nada.png: no such file or directory (no está: mire la ruta)\n"
            "filas 10, 11, 12, 13, 14, 15, 16, 17, 18, 19 y 10 más: readdirent fotos/vacia: empty folder "
            "(carpeta vacía: ponga alguna imagen)\n"
            "5 ");
}

TEST(Resumen, CadaFalloDeBrenillaLlevaSuGlosa) {
  // Each kind of failure brenilla gives, as a row's failure names the files;
  // the more particular kinds before the ones they fall under.
  const std::pair<const char*, const char*> casos[] = {
      {"fotos/x.png: unexpected EOF", "el fichero está cortado: cópielo otra vez entero"},
      {"fotos/x.png: image: unknown format", "no es PNG ni JPEG: conviértala"},
      {"fotos/x.png: png: unsupported feature: picture too large (40000 × 10)", "demasiado grande: redúzcala a 2280 × 2188"},
      {"fotos/x.png: png: invalid format: IHDR: CRC error", "PNG dañado: expórtelo otra vez"},
      {"fotos/x.jpg: invalid JPEG format: bad Huffman table", "JPEG dañado: guárdelo otra vez"},
      {"fotos/x.jpg: unsupported JPEG feature: 12-bit samples", "un JPEG que brenilla no lee: guárdelo como JPEG básico"},
      {"fuentes/Bebas.ttf: truetype: invalid TrueType format: bad TTF version",
       "no es TrueType (¿un .otf?): use la versión TrueType"},
      {"fuentes/Roboto.ttf: truetype: invalid TrueType format: glyf: out of bounds", "fuente dañada: consígala otra vez"},
      {"fuentes/Roboto.ttf: truetype: unsupported TrueType feature: kern version: 1",
       "una fuente que brenilla no lee: use otra versión"},
      {"readdirent fotos/serie: empty folder", "carpeta vacía: ponga alguna imagen"},
      {"readdirent fotos/serie: not a directory", "no es una carpeta"},
      {"open fotos/faro.jpg: no such file or directory", "no está: mire la ruta"},
      {"open fotos/serie: permission denied", "sin permiso: mire los permisos"},
      {"lstat fotos/serie/a.png: permission denied", "sin permiso: mire los permisos"},
      {"read fotos/x.png: file too large", "pasa de 256 MiB o no acaba: use el fichero de verdad"},
      {"write brenilla.png: file too large", "lo impide ulimit -f: súbalo"},
      {"read fuentes/Sketch.ttf: is a directory", "es una carpeta, no un fichero"},
      {"open brenilla.png: read-only file system", "disco de solo lectura"},
      {"write brenilla.png: no space left on device", "disco lleno: libere espacio"},
      {"read fotos/x.png: cannot allocate memory", "faltó memoria: baje -j"},
      {"page: cannot allocate 34799360 bytes", "faltó memoria: baje -j"},
      // The tool's own texts are Spanish already.
      {"fotos/x.png: es una imagen WebP, no PNG ni JPEG", ""},
      {"5 campos, la cabecera tiene 6", ""},
      {"brenilla terminó por la señal 9", ""},
      {"icc /datos/srgb.icc: not a CMYK output profile (class 'mntr', colour space 'RGB ')", ""},
  };
  for (const auto& [fallo, glosa] : casos) EXPECT_EQ(GlosaDeFallo(fallo), glosa) << fallo;
}

TEST(Resumen, LasGlosasSonLasDelReadme) {
  // Every row of the README's table of glosses: a failure that holds the
  // first column ("..." some detail) is glossed with the first text of the
  // second.
  std::ifstream readme(std::string(BRENILLA_FUENTES_PRUEBA) + "/../README.md");
  ASSERT_TRUE(readme.good());
  const std::regex fila(R"(^\| `([^`]+)`.* \| `([^`]+)`.*\|$)");
  bool enTabla = false;
  int filas = 0;
  for (std::string l; std::getline(readme, l);) {
    if (l == "| The failure holds | The summary adds |") enTabla = true;
    else if (enTabla && l.empty()) break;
    std::smatch m;
    if (!enTabla || !std::regex_match(l, m, fila)) continue;
    std::string fallo = m[1].str();
    for (size_t i; (i = fallo.find("...")) != std::string::npos;) fallo.replace(i, 3, "fotos/x.png");
    EXPECT_EQ(GlosaDeFallo(fallo), m[2].str()) << l;
    ++filas;
  }
  EXPECT_EQ(filas, 20);
}

TEST(Revision, UnaRevisionDemasiadoGrandeSeDice) {
  // A review over 16 MB (valid JSON: blanks and an empty list) is not read,
  // and the row's findings say so; one just under is read.
  for (const size_t blancos : {size_t{16} << 20, (size_t{16} << 20) - 3}) {
    SCOPED_TRACE(blancos);
    CarpetaTemporal t;
    EscribirFichero(t / kEstadoRevision, std::string("0\n"));
    EscribirFichero(t / kSalidaRevision, std::string(blancos, ' ') + "[]");
    RegistroFila r;
    LeerRevision(t.ruta(), false, r);
    r.fila = 2;
    r.estado = std::string(kHecha);
    const std::string resumen = Resumen({r}, "s/lote.jsonl");
    if (blancos + 2 > (size_t{16} << 20)) {
      ASSERT_EQ(r.revision.size(), 1u);
      EXPECT_EQ(r.revision[0]["clase"], "revision_fallida");
      EXPECT_EQ(r.revision[0]["mensaje"],
                "la revisión de brenilla-revisar pasa de 16 MB (" + std::to_string(blancos + 2) + " bytes) y no se lee");
      // The summary counts the cover that went unreviewed, though the
      // finding is only a note.
      EXPECT_EQ(resumen, "brenilla-lote: 1 fila: 1 hecha, 0 saltadas (ya hechas), 0 fallidas\n"
                         "1 portada sin revisión\nresultados: s/lote.jsonl\n");
    } else {
      EXPECT_EQ(r.revision, ordered_json::array());
      EXPECT_EQ(resumen, "brenilla-lote: 1 fila: 1 hecha, 0 saltadas (ya hechas), 0 fallidas\nresultados: s/lote.jsonl\n");
    }
  }
}

// Columns a line takes on a terminal (each character here is narrow).
size_t Ancho(const std::string& s) {
  size_t n = 0;
  for (const char c : s) n += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return n;
}

TEST(Progreso, LaLineaCabeEnElTerminal) {
  // One column is left free; what does not fit goes, the rate first, then
  // the time left, then the failures; the count is cut only when alone it
  // does not fit.
  struct Caso {
    size_t columnas;
    std::string linea;
  };
  const Caso casos[] = {
      {80, "12/40 (30 %) · 2,0 portadas/s · quedan 0:14 · 1 fallida"},
      {56, "12/40 (30 %) · 2,0 portadas/s · quedan 0:14 · 1 fallida"},
      {55, "12/40 (30 %) · quedan 0:14 · 1 fallida"},
      {39, "12/40 (30 %) · quedan 0:14 · 1 fallida"},
      {38, "12/40 (30 %) · 1 fallida"},
      {25, "12/40 (30 %) · 1 fallida"},
      {24, "12/40 (30 %)"},
      {13, "12/40 (30 %)"},
      {8, "12/40 ("},
      {0, "1"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.columnas);
    const std::string l = LineaDeProgreso(12, 40, 1, 2.0, k.columnas);
    EXPECT_EQ(l, k.linea);
    EXPECT_LT(Ancho(l), std::max<size_t>(k.columnas, 2));
  }
  EXPECT_EQ(LineaDeProgreso(0, 6, 0, 0, 80), "0/6 (0 %) · 0,0 portadas/s · quedan --:-- · 0 fallidas");
  EXPECT_EQ(LineaDeProgreso(6, 6, 0, 3.0, 80), "6/6 (100 %) · 3,0 portadas/s · quedan 0:00 · 0 fallidas");
  EXPECT_EQ(LineaDeProgreso(0, 0, 0, 0, 80), "0/0 (100 %) · 0,0 portadas/s · quedan --:-- · 0 fallidas");
}

}  // namespace

namespace {

ordered_json Hallazgo(const char* clase, const char* gravedad, const char* mensaje) {
  return {{"clase", clase}, {"gravedad", gravedad}, {"mensaje", mensaje}, {"resumen", "con algo"}};
}

// A row's record in resumen.csv: the worst finding the review made (an
// error before any warning, the first of its rank; notes never), the
// failure of a failed row, and each field quoted only where a spreadsheet
// would misread it.
TEST(ResumenCsv, CadaFilaConLoPeorYSusCamposCitados) {
  struct Caso {
    const char* nombre;
    RegistroFila fila;
    std::string linea;
  };
  RegistroFila notas = Fila(2, kHecha);
  notas.revision = ordered_json::array({Hallazgo("contraste", "nota", "4,5:1")});
  notas.titulo = "Sin nada";
  RegistroFila avisoYError = Fila(3, kSaltada);
  avisoYError.revision = ordered_json::array({Hallazgo("contraste", "nota", "x"), Hallazgo("imagen_cortada", "aviso", "cortada"),
                                              Hallazgo("autor_fuera_pagina", "aviso", "otro"),
                                              Hallazgo("imagen_no_carga", "error", "no carga; \"rota\"")});
  avisoYError.titulo = "Uno; \"dos\"\ntres";
  RegistroFila sinRevision = Fila(4, kHecha);
  sinRevision.revision = ordered_json::array({Hallazgo("revision_fallida", "nota", "sin estado"),
                                              Hallazgo("color_fuera_gama", "aviso", "fuera de gama")});
  sinRevision.titulo = " blancos ";
  RegistroFila fallida = Fila(5, kFallida, "open fotos/a b.png: no such file or directory");
  fallida.titulo = std::string("mal \xff byte");
  RegistroFila sinHacer = Fila(6, kSinHacer);
  const std::vector<Caso> casos = {
      {"SoloNotas", notas, "2;Sin nada;2.png;;\r\n"},
      {"ElErrorAntesQueLosAvisos", avisoYError,
       "3;\"Uno; \"\"dos\"\"\ntres\";3.png;imagen_no_carga;\"no carga; \"\"rota\"\"\"\r\n"},
      {"UnAvisoAntesQueLaRevisionFallida", sinRevision, "4;\" blancos \";4.png;color_fuera_gama;fuera de gama\r\n"},
      {"FallidaConSuFallo", fallida,
       "5;mal \xef\xbf\xbd byte;5.png;fallida;open fotos/a b.png: no such file or directory\r\n"},
      {"SinHacer", sinHacer, "6;;6.png;sin_hacer;\r\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_EQ(LineaResumenCsv(HechosDe(c.fila)), c.linea);
  }
  // A part's table read back: each record whole, with its row, quoted line
  // breaks and separators inside it.
  std::string tabla(kCabeceraResumenCsv);
  for (const Caso& c : casos) tabla += c.linea;
  Resultado<std::vector<std::pair<int, std::string>>> leidos = LeerResumenCsv(tabla);
  ASSERT_TRUE(leidos) << leidos.fallo().texto;
  ASSERT_EQ(leidos->size(), casos.size());
  for (size_t i = 0; i < casos.size(); ++i) {
    EXPECT_EQ((*leidos)[i].first, casos[i].fila.fila);
    EXPECT_EQ((*leidos)[i].second, casos[i].linea);
  }
}

TEST(ResumenCsv, UnaTablaQueNoEsLaSuyaSeRechaza) {
  const std::string cabecera(kCabeceraResumenCsv);
  for (const std::string& malo : {std::string("fila;titulo;portada;hallazgo;mensaje\r\n"),  // no byte-order mark
                                  cabecera + "2;a;b;c;d\n",                                 // LF alone
                                  cabecera + "2;a;b;c;d",                                    // no end
                                  cabecera + "x;a;b;c;d\r\n",                               // no row
                                  cabecera + ";a;b;c;d\r\n",
                                  cabecera + "2;a;b;c\r\n",                                 // four fields
                                  cabecera + "2;a;b;c;d;e\r\n",                             // six
                                  cabecera + "2;\"a\r\n;b;c;d\r\n",                          // a quote left open
                                  cabecera + "1234567890;a;b;c;d\r\n"}) {                   // no such row
    SCOPED_TRACE(malo);
    Resultado<std::vector<std::pair<int, std::string>>> r = LeerResumenCsv(malo);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.fallo().texto, "no es un resumen de brenilla-lote");
  }
  Resultado<std::vector<std::pair<int, std::string>>> vacia = LeerResumenCsv(cabecera);
  ASSERT_TRUE(vacia);
  EXPECT_TRUE(vacia->empty());
}

}  // namespace
