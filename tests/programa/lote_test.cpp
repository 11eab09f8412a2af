// brenilla-lote run as a user runs it: catalogues in temporary folders, the
// covers compared byte for byte with what `brenilla` makes by hand.
//
// The tool finds `brenilla` and `brenilla-revisar` beside its own
// executable, so each test lays out a folder with a copy of the tool, a link
// to the built program and a stand-in review that flags every title holding
// "LARGO" (its findings are then known exactly).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sched.h>
#include <fstream>
#include <regex>
#include <set>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <pty.h>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"

namespace fs = std::filesystem;

namespace {

// The stand-in runs as the tool runs the review, with --con-portada: its
// report, and its status in revision.estado, then the cover by the program
// beside it.
constexpr const char* kRevisarFalso = R"(#!/bin/sh
IFS= read -r titulo
estado=0
case "$titulo" in
  *LARGO*)
    printf '%s\n' '[{"n":1,"clase":"titulo_fuera_banda","gravedad":"aviso","mensaje":"el título no cabe en la banda","resumen":"con el título fuera de la banda"}]' > revision.json
    estado=1 ;;
  *GAMA*)
    printf '%s\n' '[{"n":1,"clase":"color_fuera_gama","gravedad":"aviso","mensaje":"el rojo no se imprime así","resumen":"con colores fuera de la gama de la imprenta"}]' > revision.json
    estado=1 ;;
  *NOTA*)
    printf '%s\n' '[{"n":1,"clase":"sin_subtitulo","gravedad":"nota","mensaje":"no hay subtítulo","resumen":"sin subtítulo"}]' > revision.json ;;
  *) printf '[]\n' > revision.json ;;
esac
echo "$estado" > revision.estado
exec "$(dirname "$0")/brenilla" < respuestas.txt
)";

// A folder with the tool, the program and the stand-in review side by side,
// and a book's inputs: fuentes/, foto.png (a small picture), fotos/ (a
// folder of one picture), rotas/ (fonts of which one is not a font).
class Banco : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "bin");
    fs::copy_file(BRENILLA_LOTE_EXE, dir / "bin/brenilla-lote");
    fs::create_symlink(RutaPrograma(), dir / "bin/brenilla");
    EscribirFichero(dir / "bin/brenilla-revisar", kRevisarFalso);
    ::chmod((dir / "bin/brenilla-revisar").c_str(), 0755);
    PonerFuentes(dir.ruta());
    std::vector<uint8_t> pixeles(40 * 30 * 4);
    for (size_t i = 0; i < pixeles.size(); ++i) pixeles[i] = static_cast<uint8_t>(i * 7);
    for (size_t i = 3; i < pixeles.size(); i += 4) pixeles[i] = 255;
    foto = HacerPng(40, 30, pixeles);
    EscribirFichero(dir / "foto.png", foto);
    fs::create_directories(dir / "fotos");
    EscribirFichero(dir / "fotos/una.png", foto);
    fs::copy(dir / "fuentes", dir / "rotas");
    EscribirFichero(dir / "rotas/Roboto.ttf", std::string("esto no es una fuente"));
  }

  // Runs the tool in `dir` with `args`.
  Ejecucion Lote(const std::vector<std::string>& args) { return Correr(dir / "bin/brenilla-lote", args, dir.ruta()); }

  // With `cerrados`, the tool starts with those of descriptors 0, 1 and 2
  // closed (bit k for descriptor k); what it would print there is lost.
  static Ejecucion Correr(const std::string& programa, const std::vector<std::string>& args, const std::string& cwd,
                          int cerrados = 0) {
    OpcionesEjecucion op;
    op.programa = programa.c_str();
    op.argumentos = args;
    op.cerrados = cerrados;
    return Ejecutar(cwd, "", op);
  }

  // The cover `brenilla` makes by hand from these answers with the fonts of
  // `fuentes` and `imagen` as imagen.png; or its failure's last line.
  std::vector<uint8_t> AMano(const std::string& respuestas, const std::string& fuentes = "fuentes",
                             const std::string& imagen = "foto.png", std::string* fallo = nullptr) {
    CarpetaTemporal t;
    fs::create_directory_symlink(fs::absolute(dir / fuentes), t / "fuentes");
    fs::copy_file(dir / imagen, t / "imagen.png");
    Ejecucion e = Ejecutar(t.ruta(), respuestas);
    if (fallo) {
      *fallo = e.errores;
      while (!fallo->empty() && fallo->back() == '\n') fallo->pop_back();
    }
    return Existe(t / "brenilla.png") ? LeerBytes(t / "brenilla.png") : std::vector<uint8_t>{};
  }

  // The results file's lines, each with its digest replaced by "H" and
  // without how its child ended (the digests and the children's ends are
  // checked on their own: `finales` gets each line's
  // ',"salida":{...},"segundos":S', empty when no child ran).
  static std::vector<std::string> Lineas(const std::string& ruta, std::vector<std::string>* huellas = nullptr,
                                         std::vector<std::string>* finales = nullptr) {
    const std::vector<uint8_t> b = LeerBytes(ruta);
    std::string t(b.begin(), b.end());
    std::vector<std::string> r;
    for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) {
      std::string l = t.substr(i, nl - i);
      const size_t salida = l.find(",\"salida\":");
      if (finales) finales->push_back(salida == std::string::npos ? "" : l.substr(salida, l.size() - 1 - salida));
      if (salida != std::string::npos) l.erase(salida, l.size() - 1 - salida);
      const size_t h = l.find("\"huella\":\"");
      if (h != std::string::npos && l[h + 10] != '"') {
        const size_t fin = l.find('"', h + 10);
        if (huellas) huellas->push_back(l.substr(h + 10, fin - h - 10));
        l.replace(h + 10, fin - h - 10, "H");
      }
      r.push_back(l);
    }
    return r;
  }

  std::string Catalogo(const std::string& nombre, const std::string& texto) {
    EscribirFichero(dir / nombre, texto);
    return nombre;
  }

  // A catalogue of `n` rows of one book, each row's title holding its number.
  std::string CatalogoDe(int n, const std::string& nombre = "cat.csv") {
    std::string t = "titulo,subtitulo,autor,editorial,color,imagen\n";
    for (int i = 1; i <= n; ++i) t += "Libro " + std::to_string(i) + ",Una serie,Ana Gil,Ediciones,R,foto.png\n";
    return Catalogo(nombre, t);
  }

  CarpetaTemporal dir;
  std::vector<uint8_t> foto;
};

std::string Cuatro(int n) {
  std::string s = std::to_string(n);
  return std::string(4 - std::min<size_t>(4, s.size()), '0') + s;
}

// ---------------------------------------------------------------- the table

TEST_F(Banco, CatalogoDeCasosDaElResumenYLosResultadosExactos) {
  const std::string cat = Catalogo(
      "cat.csv",
      "titulo,subtitulo,autor,editorial,color,imagen,salida,fuentes\r\n"
      "\"Uno, dos\",\"línea uno\nlínea dos\",Ana Gil,\"Ed, S.A.\",N,foto.png,,\r\n"
      "Sin subtítulo,,Autor,Ed,R,foto.png,sin_sub,\r\n"
      "Un título LARGO,sub,Autor,Ed,V,fotos,,\r\n"
      "Amarillo LARGO,sub,Autor,Ed,M,foto.png,amarillo.png,\r\n"
      "Azul NOTA,sub,Autor,Ed,A,foto.png,,\r\n"
      "Falta,sub,Autor,Ed,A,nada.png,,\r\n"
      "Fuente rota,sub,Autor,Ed,A,foto.png,,rotas\r\n"
      "Extra,sub,Autor,Ed,A,foto.png,,,de más\r\n"
      "\"Comillas \"\"dobles\"\"\",\" con blancos \",Autor,Ed,x,foto.png,,\r\n");
  std::string falloFuente;
  AMano(LineasRespuestas("Fuente rota", "sub", "Autor", "Ed", "A"), "rotas", "foto.png", &falloFuente);
  ASSERT_FALSE(falloFuente.empty());
  // brenilla's text, with the font it could not load named.
  falloFuente = "rotas/Roboto.ttf: " + falloFuente;

  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "3"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  EXPECT_EQ(c.errores, "");  // no terminal: no progress line
  EXPECT_EQ(c.salida, "brenilla-lote: 9 filas: 6 hechas, 0 saltadas (ya hechas), 3 fallidas\n"
                      "fila 7: open nada.png: no such file or directory (no está: mire la ruta)\n"
                      "fila 8: " + falloFuente + " (no es TrueType (¿un .otf?): use la versión TrueType)\n"
                      "fila 9: 9 campos, la cabecera tiene 8\n"
                      "2 portadas con el título fuera de la banda\n"
                      "resultados: salida/lote.jsonl\n");

  const std::string aviso =
      R"([{"n":1,"clase":"titulo_fuera_banda","gravedad":"aviso","mensaje":"el título no cabe en la banda","resumen":"con el título fuera de la banda"}])";
  const std::string nota =
      R"([{"n":1,"clase":"sin_subtitulo","gravedad":"nota","mensaje":"no hay subtítulo","resumen":"sin subtítulo"}])";
  std::vector<std::string> huellas, finales;
  const std::vector<std::string> lineas = Lineas(dir / "salida/lote.jsonl", &huellas, &finales);
  const std::vector<std::string> esperadas = {
      R"({"fila":2,"fichero":"0001.png","estado":"hecha","fallo":null,"saltos":["subtitulo"],"revision":[],"huella":"H"})",
      R"({"fila":3,"fichero":"sin_sub.png","estado":"hecha","fallo":null,"saltos":[],"revision":[],"huella":"H"})",
      R"({"fila":4,"fichero":"0003.png","estado":"hecha","fallo":null,"saltos":[],"revision":)" + aviso +
          R"(,"huella":"H","imagen":"fotos/una.png"})",
      R"({"fila":5,"fichero":"amarillo.png","estado":"hecha","fallo":null,"saltos":[],"revision":)" + aviso + R"(,"huella":"H"})",
      R"({"fila":6,"fichero":"0005.png","estado":"hecha","fallo":null,"saltos":[],"revision":)" + nota + R"(,"huella":"H"})",
      R"({"fila":7,"fichero":"0006.png","estado":"fallida","fallo":"open nada.png: no such file or directory","saltos":[],"revision":[],"huella":""})",
      R"({"fila":8,"fichero":"0007.png","estado":"fallida","fallo":")" + falloFuente + R"(","saltos":[],"revision":[],"huella":"H"})",
      R"({"fila":9,"fichero":"0008.png","estado":"fallida","fallo":"9 campos, la cabecera tiene 8","saltos":[],"revision":[],"huella":""})",
      R"({"fila":10,"fichero":"0009.png","estado":"hecha","fallo":null,"saltos":[],"revision":[],"huella":"H"})",
  };
  EXPECT_EQ(lineas, esperadas);
  // How each row's child ended: a status and its seconds for every row that
  // ran one, nothing for those that failed before.
  ASSERT_EQ(finales.size(), 9u);
  for (size_t i = 0; i < finales.size(); ++i) {
    SCOPED_TRACE(i + 1);
    if (i == 5 || i == 7) {
      EXPECT_EQ(finales[i], "");
      continue;
    }
    const std::string estado = i == 6 ? R"(,"salida":{"estado":1},"segundos":)" : R"(,"salida":{"estado":0},"segundos":)";
    ASSERT_EQ(finales[i].rfind(estado, 0), 0u) << finales[i];
    const double segundos = std::stod(finales[i].substr(estado.size()));
    EXPECT_GT(segundos, 0);
    EXPECT_LT(segundos, 120);
  }
  // Every row that could be read has a digest of its own.
  std::set<std::string> distintas;
  for (const std::string& h : huellas) {
    if (h.empty()) continue;
    EXPECT_EQ(h.size(), 64u);
    EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos) << h;
    distintas.insert(h);
  }
  EXPECT_EQ(distintas.size(), 7u);

  // Each cover is what the program makes by hand from the same answers (a
  // line break in a field becomes a blank).
  const std::map<std::string, std::pair<std::string, std::string>> aMano = {
      {"0001.png", {LineasRespuestas("Uno, dos", "línea uno línea dos", "Ana Gil", "Ed, S.A.", "N"), "foto.png"}},
      {"sin_sub.png", {LineasRespuestas("Sin subtítulo", "", "Autor", "Ed", "R"), "foto.png"}},
      {"0003.png", {LineasRespuestas("Un título LARGO", "sub", "Autor", "Ed", "V"), "fotos/una.png"}},
      {"amarillo.png", {LineasRespuestas("Amarillo LARGO", "sub", "Autor", "Ed", "M"), "foto.png"}},
      {"0005.png", {LineasRespuestas("Azul NOTA", "sub", "Autor", "Ed", "A"), "foto.png"}},
      {"0009.png", {LineasRespuestas("Comillas \"dobles\"", " con blancos ", "Autor", "Ed", "x"), "foto.png"}},
  };
  for (const auto& [nombre, entrada] : aMano) {
    const std::vector<uint8_t> esperada = AMano(entrada.first, "fuentes", entrada.second);
    ASSERT_FALSE(esperada.empty()) << nombre;
    EXPECT_TRUE(LeerBytes(dir / ("salida/" + nombre)) == esperada) << nombre;
  }
  for (const char* nunca : {"0006.png", "0007.png", "0008.png"}) EXPECT_FALSE(Existe(dir / "salida/" + nunca));
  // Nothing is left of the working folders.
  EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo"));
}

TEST_F(Banco, LasFilasSonLasQueMuestraUnaHojaDeCalculo) {
  // A byte-order mark, CR LF, titles with line breaks in quotes, blank
  // lines, and broken rows before, between and after them. Each book is
  // named by the row a spreadsheet shows it on (the header is row 1, a
  // quoted line break no row, a blank line one), its default cover name by
  // its place among the books.
  const std::string cat = Catalogo("cat.csv",
                                   "\xEF\xBB\xBFtitulo,subtitulo,autor,editorial,color,imagen,salida\r\n"
                                   "Rota antes,sub,Autor,Ed,N\r\n"
                                   "\"Uno\r\ncon dos líneas\",sub,Autor,Ed,N,foto.png,\r\n"
                                   "\r\n"
                                   "Falta,sub,Autor,Ed,N,nada.png,\r\n"
                                   "\"Tres\nlíneas\nde título\",sub,Autor,Ed,N,foto.png,tres\r\n"
                                   "\r\n"
                                   "Extra,\"sub\r\nmás\",Autor,Ed,N,foto.png,,de más\r\n"
                                   "Cuatro,sub,Autor,Ed,N,foto.png,cuatro\r\n"
                                   "Última,sub,Autor,Ed,N,nada.png,");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  EXPECT_EQ(c.salida, "brenilla-lote: 7 filas: 3 hechas, 0 saltadas (ya hechas), 4 fallidas\n"
                      "fila 2: 5 campos, la cabecera tiene 7\n"
                      "filas 5, 10: open nada.png: no such file or directory (no está: mire la ruta)\n"
                      "fila 8: 8 campos, la cabecera tiene 7\n"
                      "resultados: salida/lote.jsonl\n");
  struct Libro {
    int fila;
    const char *fichero, *estado;
  };
  const Libro libros[] = {{2, "0001.png", "fallida"}, {3, "0002.png", "hecha"},   {5, "0003.png", "fallida"},
                          {6, "tres.png", "hecha"},   {8, "0005.png", "fallida"}, {9, "cuatro.png", "hecha"},
                          {10, "0007.png", "fallida"}};
  const std::vector<std::string> lineas = Lineas(dir / "salida/lote.jsonl");
  ASSERT_EQ(lineas.size(), std::size(libros));
  const std::regex inicio(R"re(^\{"fila":(\d+),"fichero":"([^"]*)","estado":"([a-z_]+)")re");
  std::vector<int> filas;
  for (size_t i = 0; i < lineas.size(); ++i) {
    SCOPED_TRACE(lineas[i]);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(lineas[i], m, inicio));
    filas.push_back(std::stoi(m[1].str()));
    EXPECT_EQ(filas.back(), libros[i].fila);
    EXPECT_EQ(m[2].str(), libros[i].fichero);
    EXPECT_EQ(m[3].str(), libros[i].estado);
  }
  // The rows as Python's csv module counts them, one a spreadsheet row,
  // blank lines as empty ones: of each book after the header, its row.
  if (!Existe("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3 to count the rows with";
  const Ejecucion py = Correr("/usr/bin/python3",
                            {"-c",
                             "import csv, sys\n"
                             "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                             "    filas = [n for n, r in enumerate(csv.reader(f), 1) if r]\n"
                             "print(' '.join(str(n) for n in filas[1:]))\n",
                             cat},
                            dir.ruta());
  ASSERT_EQ(py.estado, 0) << py.errores;
  std::string contadas;
  for (int f : filas) contadas += (contadas.empty() ? "" : " ") + std::to_string(f);
  EXPECT_EQ(contadas + "\n", py.salida);
}

TEST_F(Banco, MilFilasDelMismoLibro) {
  // Under the sanitizers a twentieth of them, through --parte.
  const std::string cat = CatalogoDe(1000);
  std::vector<std::string> args = {cat, "salida", "--fuentes", "fuentes"};
  if (ConSanitizadores()) args.insert(args.end(), {"--parte", "0/20"});
  const Ejecucion c = Lote(args);
  const int n = ConSanitizadores() ? 50 : 1000;
  ASSERT_EQ(c.estado, 0) << c.salida << c.errores;
  const std::string resultados = ConSanitizadores() ? "salida/lote.parte-0-de-20.jsonl" : "salida/lote.jsonl";
  EXPECT_EQ(c.salida, "brenilla-lote: " + std::to_string(n) + " filas: " + std::to_string(n) +
                          " hechas, 0 saltadas (ya hechas), 0 fallidas\nresultados: " + resultados + "\n");
  const std::vector<std::string> lineas = Lineas(dir / resultados);
  ASSERT_EQ(lineas.size(), static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    // Book k is on row k + 1, under the header, and keeps its name.
    const int libro = ConSanitizadores() ? 20 * (k + 1) : k + 1;
    EXPECT_EQ(lineas[static_cast<size_t>(k)], R"({"fila":)" + std::to_string(libro + 1) + R"(,"fichero":")" +
                                                  Cuatro(libro) +
                                                  R"(.png","estado":"hecha","fallo":null,"saltos":[],"revision":[],"huella":"H"})");
  }
  // Two covers checked against the program by hand, both ends of the range.
  for (int fila : {ConSanitizadores() ? 20 : 1, 1000}) {
    EXPECT_TRUE(LeerBytes(dir / ("salida/" + Cuatro(fila) + ".png")) ==
                AMano(LineasRespuestas("Libro " + std::to_string(fila), "Una serie", "Ana Gil", "Ediciones", "R")))
        << fila;
  }
}

TEST_F(Banco, ConLaRevisionDeVerdad) {
#ifndef BRENILLA_REVISAR_EXE
  GTEST_SKIP() << "brenilla-revisar is not built";
#else
  fs::remove(dir / "bin/brenilla-revisar");
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  // A picture that is no postage stamp on the page, so that only the colours are told.
  EscribirFichero(dir / "grande.png", HacerPng(1200, 1100, std::vector<uint8_t>(size_t{1200} * 1100 * 4, 255)));
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen\n"
                                   "Uno,s,a,e,x,grande.png\n"
                                   "Dos,s,a,e,N,grande.png\n"
                                   "Tres,s,a,e,r,grande.png\n");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "--hoja", "hoja.png"});
  EXPECT_EQ(c.estado, 0) << c.errores;
  EXPECT_EQ(c.salida, "brenilla-lote: 3 filas: 3 hechas, 0 saltadas (ya hechas), 0 fallidas\n"
                      "2 portadas con un color que no es una de las cinco letras\n"
                      "resultados: salida/lote.jsonl\n"
                      "hoja: hoja.png\n");
  // The findings are the review's own, as it gives them for that folder.
  const std::vector<std::string> lineas = Lineas(dir / "salida/lote.jsonl");
  ASSERT_EQ(lineas.size(), 3u);
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(lineas[i].find("\"clase\":\"color_no_reconocido\"") != std::string::npos, i != 1) << lineas[i];
  const PngLeido hoja = LeerPngFichero(dir / "hoja.png");
  ASSERT_TRUE(hoja.valido);
  // A colour that is not one of the letters says how the answer was
  // written, not what the cover shows: no tile is framed.
  const Color fondo{235, 235, 235, 255};
  for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(hoja.En(20 + t * 183 + 1, 95 + 1), fondo) << t;
#endif
}

// This machine as the lock files name it: host name, then boot id.
std::string EstaMaquina() {
  char nombre[256] = {};
  gethostname(nombre, sizeof nombre - 1);
  std::ifstream f("/proc/sys/kernel/random/boot_id");
  std::string arranque;
  std::getline(f, arranque);
  return std::string(nombre) + (arranque.empty() ? "" : " " + arranque);
}

// CPUs as the kernel lists them: "0-6,9".
std::string ListaCpus(const std::vector<int>& cpus) {
  std::string s;
  for (size_t i = 0; i < cpus.size();) {
    size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    s += (s.empty() ? "" : ",") + std::to_string(cpus[i]) + (j > i ? "-" + std::to_string(cpus[j]) : "");
    i = j + 1;
  }
  return s;
}

TEST_F(Banco, LaHojaTomaLaMiniaturaQueDejaElHijoYEsLaMisma) {
#ifndef BRENILLA_REVISAR_EXE
  GTEST_SKIP() << "brenilla-revisar is not built";
#else
  fs::remove(dir / "bin/brenilla-revisar");
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  std::vector<uint8_t> pixeles(size_t{900} * 700 * 4);
  for (size_t i = 0; i < pixeles.size(); ++i) pixeles[i] = (i & 3) == 3 ? 255 : static_cast<uint8_t>(i * 31 / 7);
  EscribirFichero(dir / "grande.png", HacerPng(900, 700, pixeles));
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen\n"
                                   "Uno,s,a,e,N,grande.png\n"
                                   "Dos,s,a,e,R,grande.png\n"
                                   "Tres,s,a,e,M,foto.png\n");
  const auto miniaturas = [&] {
    size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(dir / "salida/.lote/miniaturas", ec), fin; !ec && it != fin; it.increment(ec)) ++n;
    return n;
  };
  const auto otraHoja = [&](std::vector<std::string> mas) {
    fs::remove(dir / "salida/.lote/hojas");
    fs::remove(dir / "hoja.png");
    std::vector<std::string> args = {cat, "salida", "--fuentes", "fuentes", "--hoja", "hoja.png"};
    args.insert(args.end(), mas.begin(), mas.end());
    const Ejecucion c = Lote(args);
    EXPECT_EQ(c.estado, 0) << c.errores;
    return LeerBytes(dir / "hoja.png");
  };
  // The review's child leaves each cover's thumbnail, which the sheet takes.
  const std::vector<uint8_t> conMiniaturas = otraHoja({});
  EXPECT_EQ(miniaturas(), 3u);
  EXPECT_FALSE(Existe(dir / "salida/.lote/trabajo/todo"));
  // The same sheet drawn from the covers themselves, once those are gone.
  fs::remove_all(dir / "salida/.lote/miniaturas");
  EXPECT_EQ(otraHoja({}), conMiniaturas);
  // Covers made again by brenilla alone leave none, and the older ones go;
  // the sheet decodes them (its frames differ: no review to frame them).
  EXPECT_EQ(otraHoja({"--rehacer"}), conMiniaturas);
  EXPECT_EQ(miniaturas(), 3u);
  fs::remove(dir / "bin/brenilla-revisar");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "--rehacer"});
  EXPECT_EQ(c.estado, 0) << c.errores;
  EXPECT_EQ(miniaturas(), 0u);
  const PngLeido antes = LeerPng(conMiniaturas), despues = LeerPng(otraHoja({}));
  ASSERT_TRUE(antes.valido && despues.valido);
  for (uint32_t t = 0; t < 3; ++t)
    for (uint32_t y = 95 + 4; y < 95 + 4 + 219; ++y)
      for (uint32_t x = 20 + t * 183 + 4; x < 20 + t * 183 + 4 + 155; ++x)
        ASSERT_EQ(despues.En(x, y), antes.En(x, y)) << t << " " << x << "," << y;
#endif
}

TEST_F(Banco, CadaHijoEnLasCpusDeSuParte) {
  // The program and the review, each behind a script that notes the CPUs it
  // may run on before it runs the real one.
  const std::string nota = dir / "afinidad.txt";
  fs::remove(dir / "bin/brenilla");
  fs::rename(dir / "bin/brenilla-revisar", dir / "bin/revisar-falso");
  for (const auto& [nombre, real] : std::map<std::string, std::string>{
           {"brenilla", RutaPrograma()}, {"brenilla-revisar", dir / "bin/revisar-falso"}}) {
    EscribirFichero(dir / ("bin/" + nombre), "#!/bin/sh\ngrep Cpus_allowed_list /proc/$$/status >> '" + nota +
                                                 "'\nexec '" + real + "' \"$@\"\n");
    ::chmod((dir / ("bin/" + nombre)).c_str(), 0755);
  }
  cpu_set_t mascara;
  ASSERT_EQ(sched_getaffinity(0, sizeof mascara, &mascara), 0);
  std::vector<int> todas;
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &mascara)) todas.push_back(c);
  const size_t mitad = std::max<size_t>(1, todas.size() / 2);
  const std::string lista = ListaCpus(todas), primeraMitad = ListaCpus({todas.begin(), todas.begin() + mitad});
  const auto notadas = [&] {
    const std::vector<uint8_t> b = LeerBytes(nota);
    fs::remove(nota);
    std::vector<std::string> cpus;
    const std::string t(b.begin(), b.end());
    for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) {
      const std::string linea = t.substr(i, nl - i);
      cpus.push_back(linea.substr(linea.find_first_not_of(" \t", linea.find(':') + 1)));
    }
    return cpus;
  };

  // Alone on the machine: every child may use every CPU the run may.
  Ejecucion c = Lote({CatalogoDe(6), "salida", "--fuentes", "fuentes", "-j", "3"});
  EXPECT_EQ(c.estado, 0) << c.salida << c.errores;
  EXPECT_EQ(notadas(), std::vector<std::string>(12, lista));  // six reviews, six covers

  // Part 0/2 while part 1/2 of the same run holds its lock on this machine:
  // the first half, and its lock says so; a lock of another machine, or one
  // no one holds any more, leaves it every CPU.
  fs::create_directories(dir / "partes/.lote");
  const std::string otra = dir / "partes/.lote/cerrojo-parte-1-de-2";
  for (const auto& [maquina, tomado, esperadas] :
       std::vector<std::tuple<std::string, bool, std::string>>{{EstaMaquina(), true, primeraMitad},
                                                               {"otra " + EstaMaquina(), true, lista},
                                                               {EstaMaquina(), false, lista}}) {
    SCOPED_TRACE(maquina + (tomado ? " held" : " free"));
    EscribirFichero(otra, "1\nmaquina " + maquina + "\ncpus " + lista + "\n");
    const int fd = open(otra.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    if (tomado) {
      ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    c = Lote({CatalogoDe(6), "partes", "--fuentes", "fuentes", "-j", "3", "--parte", "0/2", "--rehacer"});
    close(fd);
    EXPECT_EQ(c.estado, 0) << c.salida << c.errores;
    EXPECT_EQ(notadas(), std::vector<std::string>(6, esperadas));
    const std::vector<uint8_t> b = LeerBytes(dir / "partes/.lote/cerrojo-parte-0-de-2");
    EXPECT_NE(std::string(b.begin(), b.end()).find("\nmaquina " + EstaMaquina() + "\ncpus " + esperadas + "\n"),
              std::string::npos);
  }
}

TEST_F(Banco, SinRevisionORevisionRotaLaPortadaSeHaceIgual) {
  const std::string cat = CatalogoDe(2);
  // A review that ends before its status is noted, with a status, by a
  // signal, or as one that does not know --con-portada: the row says so in
  // a note of its own, and the cover is made by the program alone.
  const struct {
    const char* guion;
    int estado;
  } rotas[] = {{"#!/bin/sh\necho roto\nexit 70\n", 70},
               {"#!/bin/sh\nkill -SEGV $$\n", 128 + SIGSEGV},
               {"#!/bin/sh\necho 'brenilla-revisar: opción desconocida: --con-portada' >&2\nexit 64\n", 64}};
  for (const auto& rota : rotas) {
    SCOPED_TRACE(rota.guion);
    EscribirFichero(dir / "bin/brenilla-revisar", std::string(rota.guion));
    fs::remove_all(dir / "rota");
    Ejecucion c = Lote({cat, "rota", "--fuentes", "fuentes"});
    EXPECT_EQ(c.estado, 0) << c.errores;
    // The summary counts the covers that went unreviewed.
    EXPECT_EQ(c.salida, "brenilla-lote: 2 filas: 2 hechas, 0 saltadas (ya hechas), 0 fallidas\n"
                        "2 portadas sin revisión\nresultados: rota/lote.jsonl\n");
    for (const std::string& l : Lineas(dir / "rota/lote.jsonl"))
      EXPECT_NE(l.find(R"j("revision":[{"clase":"revision_fallida","gravedad":"nota","mensaje":"brenilla-revisar no dio su revisión (estado )j" +
                       std::to_string(rota.estado) + R"j()","resumen":"sin revisión"}])j"),
                std::string::npos)
          << l;
    EXPECT_TRUE(LeerPngFichero(dir / "rota/0001.png").valido);
  }
  // No review at all: said once, and the covers are made.
  fs::remove(dir / "bin/brenilla-revisar");
  const Ejecucion c = Lote({cat, "sin", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 0);
  EXPECT_EQ(c.errores, "brenilla-lote: no se encuentra brenilla-revisar: las portadas no se revisan\n");
  for (const std::string& l : Lineas(dir / "sin/lote.jsonl")) EXPECT_NE(l.find(R"("revision":[])"), std::string::npos) << l;
  EXPECT_TRUE(LeerBytes(dir / "sin/0001.png") == LeerBytes(dir / "rota/0001.png"));
}

// A row's fit, fitting and house colour: its child is brenilla-revisar
// asked for them (and only for them), a cell winning over the run's option;
// a bad cell fails its row naming its column; they count in the digest, so
// a change remakes the row; with no brenilla-revisar such a row fails and
// the rest are made.
TEST_F(Banco, ElEncajeElAjusteYElColorLleganAlHijo) {
  const std::string registro = dir / "argumentos.txt";
  EscribirFichero(dir / "bin/brenilla-revisar",
                  "#!/bin/sh\nIFS= read -r titulo\nprintf '%s:%s\\n' \"$titulo\" \"$*\" >> '" + registro +
                      "'\nprintf '[]\\n' > revision.json\necho 0 > revision.estado\n"
                      "exec \"$(dirname \"$0\")/brenilla\" < respuestas.txt\n");
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen,encaje,ajustar\n"
                                   "Llano,s,a,e,N,foto.png,,\n"
                                   "Cubre,s,a,e,N,foto.png,cubrir,no\n"
                                   "Ajusta,s,a,e,N,foto.png,No,sí\n"
                                   "Casa,s,a,e,#7a1f5c,foto.png,no,\n"
                                   "Mal encaje,s,a,e,N,foto.png,estirar,\n"
                                   "Mal ajuste,s,a,e,N,foto.png,,quizá\n");
  const auto Argumentos = [&] {
    std::vector<uint8_t> b = Existe(registro) ? LeerBytes(registro) : std::vector<uint8_t>{};
    fs::remove(registro);
    std::set<std::string> lineas;
    std::string t(b.begin(), b.end());
    for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) lineas.insert(t.substr(i, nl - i));
    return lineas;
  };
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "1"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  EXPECT_NE(c.salida.find("fila 6: columna encaje: «estirar» no vale: ponga no, cubrir o contener (o déjela vacía)\n"),
            std::string::npos)
      << c.salida;
  EXPECT_NE(c.salida.find("fila 7: columna ajustar: «quizá» no vale: ponga sí o no (o déjela vacía)\n"), std::string::npos)
      << c.salida;
  EXPECT_EQ(Argumentos(), (std::set<std::string>{"Llano:--con-portada", "Cubre:--con-portada --encaje cubrir",
                                                  "Ajusta:--con-portada --ajustar",
                                                  "Casa:--con-portada --color #7a1f5c"}));
  // The row without options is the plain program's cover.
  EXPECT_TRUE(LeerBytes(dir / "salida/0001.png") == AMano(LineasRespuestas("Llano", "s", "a", "e", "N")));

  // The run's options for the empty cells: only the rows they change are
  // made again.
  const Ejecucion d = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "1", "--encaje", "contener", "--ajustar"});
  EXPECT_EQ(d.estado, 1) << d.errores;
  EXPECT_EQ(Argumentos(), (std::set<std::string>{"Llano:--con-portada --encaje contener --ajustar",
                                                  "Casa:--con-portada --ajustar --color #7a1f5c"}));
  EXPECT_NE(d.salida.find("2 hechas, 2 saltadas (ya hechas), 2 fallidas"), std::string::npos) << d.salida;

  // Without brenilla-revisar: the rows that ask for more fail, saying why.
  fs::remove(dir / "bin/brenilla-revisar");
  const Ejecucion e = Lote({cat, "sin", "--fuentes", "fuentes"});
  EXPECT_EQ(e.estado, 1);
  const std::string porque =
      "esta fila pide encaje, ajustar o un color #RRGGBB, que hace brenilla-revisar, y no se encuentra brenilla-revisar";
  EXPECT_NE(e.salida.find("filas 3, 4, 5: " + porque + "\n"), std::string::npos) << e.salida;
  EXPECT_TRUE(Existe(dir / "sin/0001.png"));
  EXPECT_FALSE(Existe(dir / "sin/0002.png"));

  // A run option's bad value is bad use.
  const Ejecucion m = Lote({cat, "otra", "--fuentes", "fuentes", "--encaje", "estirar"});
  EXPECT_EQ(m.estado, 64);
  EXPECT_EQ(m.errores.rfind("brenilla-lote: --encaje necesita no, cubrir o contener: estirar\nuso: ", 0), 0u) << m.errores;
}

// ---------------------------------------------------------------- children

// Replaces the program with a script.
void PonerPrograma(const std::string& ruta, const std::string& guion) {
  fs::remove(ruta);
  EscribirFichero(ruta, guion);
  ::chmod(ruta.c_str(), 0755);
}

TEST_F(Banco, ComoTerminoCadaHijoEsSuFallo) {
  struct Caso {
    const char* nombre;
    std::string guion, fallo, salida;
    std::string glosa = "";  // the summary's, after the failure
  };
  const std::string programa = dir / "bin/brenilla";
  const Caso casos[] = {
      {"ends by a signal", "#!/bin/sh\nkill -KILL $$\n", "brenilla terminó por la señal 9", R"({"senal":9})"},
      // A program that ends with 127 is no program that could not start.
      {"status 127, nothing said", "#!/bin/sh\nexit 127\n", "brenilla terminó con el estado 127", R"({"estado":127})"},
      {"says why", "#!/bin/sh\necho 'primera' >&2\necho 'la razón' >&2\nexit 1\n", "la razón", R"({"estado":1})"},
      {"cannot start", "#!/no/hay/interprete\n", "no se pudo ejecutar " + programa + ": no such file or directory",
       R"({"estado":127})"},
      {"no closing line", "#!/bin/sh\necho 'otra cosa'\n", "otra cosa", R"({"estado":0})"},
      // No picture to draw: the reason is the last line of standard output.
      {"no picture, status 1", "#!/bin/sh\necho 'Título:'\necho 'Generando.'\necho 'open ./imagenes: no such file or directory'\nexit 1\n",
       "open ./imagenes: no such file or directory", R"({"estado":1})", " (no está: mire la ruta)"},
      {"status 1, nothing said", "#!/bin/sh\nexit 1\n", "brenilla terminó con el estado 1", R"({"estado":1})"},
  };
  const std::string cat = CatalogoDe(1);
  // The program as the tool's own child: no review, which would start it.
  fs::remove(dir / "bin/brenilla-revisar");
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nombre);
    PonerPrograma(programa, k.guion);
    fs::remove_all(dir / "salida");
    const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
    EXPECT_EQ(c.estado, 1) << c.errores;
    EXPECT_EQ(c.salida, "brenilla-lote: 1 fila: 0 hechas, 0 saltadas (ya hechas), 1 fallida\nfila 2: " + k.fallo +
                            k.glosa + "\nresultados: salida/lote.jsonl\n");
    std::vector<std::string> finales;
    Lineas(dir / "salida/lote.jsonl", nullptr, &finales);
    ASSERT_EQ(finales.size(), 1u);
    EXPECT_EQ(finales[0].rfind(",\"salida\":" + k.salida + ",\"segundos\":", 0), 0u) << finales[0];
    EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo"));
  }
}

// Starts the tool in `dir` on its own, with SIGHUP ignored when `sinHup`.
Lanzado Arrancar(const std::string& dir, const std::vector<std::string>& args, bool sinHup = false) {
  const std::string exe = dir + "/bin/brenilla-lote";
  OpcionesEjecucion op;
  op.programa = exe.c_str();
  op.argumentos = args;
  op.sinHup = sinHup;
  return Lanzar(dir, "", op);
}

// How many of the working folders hold the file `marca`.
size_t Marcadas(const std::string& trabajo, const std::string& marca) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(trabajo, ec)) n += fs::exists(e.path() / marca);
  return n;
}

TEST_F(Banco, HaltTrasNFallosNoEmpiezaMasFilas) {
  // Book 1 (row 2) is slow and fails; book 2 (row 3) fails at once, then the
  // others too. Two at a time: book 2's failure comes while book 1 is still
  // running.
  PonerPrograma(dir / "bin/brenilla", "#!/bin/sh\nIFS= read -r t\ncase \"$t\" in\n"
                                      "  'Libro 1') sleep 2; echo lenta >&2 ;;\n"
                                      "  'Libro 2') echo mala >&2 ;;\n"
                                      "  *) echo otra >&2 ;;\nesac\nexit 1\n");
  const std::string cat = CatalogoDe(4);
  struct Caso {
    const char* halt;
    std::string fallos, estados;
  };
  const std::string inicio = "brenilla-lote: 4 filas: 0 hechas, 0 saltadas (ya hechas), ";
  const Caso casos[] = {
      // The running row is let end; no row is started after the failure.
      {"soon,fail=1",
       "2 fallidas\nfila 2: lenta\nfila 3: mala\ninterrumpido: 2 filas sin hacer\n"
       "detenido por --halt soon,fail=1: no se empezó ninguna fila más\n",
       "fallida fallida sin_hacer sin_hacer "},
      // Book 3 takes book 2's place and fails: the second failure.
      {"soon,fail=2",
       "3 fallidas\nfila 2: lenta\nfila 3: mala\nfila 4: otra\ninterrumpido: 1 fila sin hacer\n"
       "detenido por --halt soon,fail=2: no se empezó ninguna fila más\n",
       "fallida fallida fallida sin_hacer "},
      // The running row is stopped and left undone.
      {"now,fail=1",
       "1 fallida\nfila 3: mala\ninterrumpido: 3 filas sin hacer\n"
       "detenido por --halt now,fail=1: se pararon las filas en marcha y no se empezó ninguna más\n",
       "sin_hacer fallida sin_hacer sin_hacer "},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.halt);
    fs::remove_all(dir / "salida");
    const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "2", "--halt", k.halt});
    EXPECT_EQ(c.estado, 1) << c.errores;
    EXPECT_EQ(c.salida, inicio + k.fallos + "resultados: salida/lote.jsonl\n");
    std::string estados;
    for (const std::string& l : Lineas(dir / "salida/lote.jsonl")) {
      const size_t e = l.find("\"estado\":\"");
      estados += e == std::string::npos ? "?" : l.substr(e + 10, l.find('"', e + 10) - e - 10);
      estados += " ";
    }
    EXPECT_EQ(estados, k.estados);
  }
  // Without --halt every row is tried.
  fs::remove_all(dir / "salida");
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes", "-j", "2"}).salida,
            inicio + "4 fallidas\nfila 2: lenta\nfila 3: mala\nfilas 4, 5: otra\nresultados: salida/lote.jsonl\n");
}

// A publisher's catalogue in small, as it is really handled: saved again
// sorted, with a book added at the top, with ';', in Windows-1252; a picture
// that is a FIFO; a fonts folder that is not there.
TEST_F(Banco, UnCatalogoDeClasicosEnPequeno) {
  const std::string cabecera = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
  const std::string largo =
      "Historia de la vida del Buscón, llamado don Pablos, ejemplo de vagamundos y espejo de tacaños, "
      "con otras obras en prosa y verso del autor, añadidas de nuevo";
  ASSERT_EQ(largo.size() - 3, 156u);  // three letters of two bytes: 156 characters
  const std::vector<std::string> filas = {
      "Don Quijote de la Mancha,Primera parte,Miguel de Cervantes,Juan de la Cuesta,R,foto.png,quijote\n",
      "¿Qué es la vida? ¡Un frenesí!,La vida es sueño,Pedro Calderón de la Barca,Imprenta Real,A,foto.png,"
      "sueno\n",
      "\"" + largo + "\",Novela picaresca,Francisco de Quevedo,Pedro Verges,V,foto.png,buscon\n",
      "El sí de las niñas,Comedia,Leandro Fernández de Moratín,Villalpando,N,fotos,ninas\n",
  };
  std::string todo = cabecera;
  for (const std::string& f : filas) todo += f;
  std::string ordenado = cabecera + filas[3] + filas[0] + filas[1] + filas[2];
  const std::string nuevo = "La Celestina,Tragicomedia,Fernando de Rojas,Fadrique de Basilea,M,foto.png,celestina\n";
  std::string conPuntoYComa;
  for (char c : cabecera + filas[0] + filas[1]) conPuntoYComa += c == ',' ? ';' : c;
  // "Qué" and "niñas" as Windows-1252 writes them.
  const std::string ventanas = cabecera + "Qu\xe9" " hacer,Uno,Ana,Ed,R,foto.png,que\nNi\xf1" "as,Dos,Eva,Ed,R,foto.png,ninas2\n";
  ASSERT_EQ(mkfifo((dir / "tuberia.png").c_str(), 0644), 0);
  const std::string tuberia = cabecera + "Marianela,Novela,Benito Pérez Galdós,La Guirnalda,R,tuberia.png,marianela\n";

  struct Paso {
    const char* nombre;
    std::string catalogo, fuentes;
    int estado;
    std::string primera;  // the summary's first line, or the start of the error
    std::string tambien = "";  // a line the summary also has
  };
  const Paso pasos[] = {
      {"the catalogue", todo, "fuentes", 0, "4 filas: 4 hechas, 0 saltadas (ya hechas), 0 fallidas"},
      {"sorted", ordenado, "fuentes", 0, "4 filas: 0 hechas, 4 saltadas (ya hechas), 0 fallidas"},
      {"a book at the top", cabecera + nuevo + todo.substr(cabecera.size()), "fuentes", 0,
       "5 filas: 1 hecha, 4 saltadas (ya hechas), 0 fallidas"},
      {"with ';'", conPuntoYComa, "fuentes", 0, "2 filas: 0 hechas, 2 saltadas (ya hechas), 0 fallidas",
       "\ncatálogo con ';' como separador\n"},
      {"Windows-1252", ventanas, "fuentes", 2, "brenilla-lote: cat.csv: fila 2, columna titulo: no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252\n"},
      {"a FIFO as the picture", tuberia, "fuentes", 1, "1 fila: 0 hechas, 0 saltadas (ya hechas), 1 fallida",
       "\nfila 2: tuberia.png: es una FIFO, no un fichero\n"},
      {"no fonts folder", todo, "no_hay", 2, "brenilla-lote: --fuentes: "},
  };
  for (const Paso& p : pasos) {
    SCOPED_TRACE(p.nombre);
    const Ejecucion c = Lote({Catalogo("cat.csv", p.catalogo), "salida", "--fuentes", p.fuentes});
    EXPECT_EQ(c.estado, p.estado) << c.errores;
    if (p.estado == 2) EXPECT_EQ(c.errores.rfind(p.primera, 0), 0u) << c.errores;
    else EXPECT_EQ(c.salida.rfind("brenilla-lote: " + p.primera + "\n", 0), 0u) << c.salida;
    EXPECT_NE(c.salida.find(p.tambien), std::string::npos) << c.salida;
  }
  // Each cover is the one made by hand, the accents and the long title kept.
  EXPECT_EQ(LeerBytes(dir / "salida/buscon.png"),
            AMano(largo + "\nNovela picaresca\nFrancisco de Quevedo\nPedro Verges\nV\n"));
}

TEST_F(Banco, UnCtrlCBastaAunqueLosHijosNoQuieranParar) {
  // Children that ignore SIGTERM, as their whole group does: after the grace
  // period they are killed, without a second Ctrl-C.
  PonerPrograma(dir / "bin/brenilla", "#!/bin/sh\ntrap '' TERM\n: > empezada\nwhile :; do sleep 0.1; done\n");
  Lanzado lote = Arrancar(dir.ruta(), {CatalogoDe(5), "salida", "--fuentes", "fuentes", "-j", "2"});
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Marcadas(dir / "salida/.lote/trabajo/todo", "empezada") < 2 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(Marcadas(dir / "salida/.lote/trabajo/todo", "empezada"), 2u);
  const auto antes = std::chrono::steady_clock::now();
  kill(lote.pid, SIGINT);
  const Ejecucion e = Recoger(lote, std::chrono::seconds(30));
  ASSERT_FALSE(e.agotado) << "still running 30 s after one SIGINT";
  const double segundos = std::chrono::duration<double>(std::chrono::steady_clock::now() - antes).count();
  EXPECT_GE(segundos, 1.5);  // the grace period first
  EXPECT_LT(segundos, 15);
  ASSERT_EQ(e.senal, 0);
  EXPECT_EQ(e.estado, 1);
  EXPECT_EQ(e.salida, "brenilla-lote: 5 filas: 0 hechas, 0 saltadas (ya hechas), 0 fallidas\n"
                    "interrumpido: 5 filas sin hacer\nresultados: salida/lote.jsonl\n");
  // The killed rows say so.
  std::vector<std::string> finales;
  Lineas(dir / "salida/lote.jsonl", nullptr, &finales);
  ASSERT_EQ(finales.size(), 5u);
  EXPECT_EQ(std::count_if(finales.begin(), finales.end(),
                          [](const std::string& f) { return f.rfind(R"(,"salida":{"senal":9})", 0) == 0; }),
            2);
  EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo"));
}

std::map<std::string, std::pair<ino_t, int64_t>> Portadas(const std::string& carpeta);

TEST_F(Banco, ConNohupSighupNoLoPara) {
  // Each child notes its ignored signals and takes a while, so that SIGHUP
  // comes in the middle of the run.
  const std::string nota = dir / "ignoradas.txt";
  PonerPrograma(dir / "bin/brenilla", "#!/bin/sh\ngrep SigIgn /proc/$$/status >> '" + nota +
                                          "'\n: > empezada\nsleep 0.5\nexec '" + RutaPrograma() + "' \"$@\"\n");
  Lanzado lote = Arrancar(dir.ruta(), {CatalogoDe(4), "salida", "--fuentes", "fuentes", "-j", "1"}, true);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Marcadas(dir / "salida/.lote/trabajo/todo", "empezada") < 1 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  kill(lote.pid, SIGHUP);
  const Ejecucion e = Recoger(lote, std::chrono::seconds(120));
  ASSERT_FALSE(e.agotado);
  ASSERT_EQ(e.senal, 0) << "ended by signal " << e.senal;
  EXPECT_EQ(e.estado, 0);
  EXPECT_EQ(Portadas(dir / "salida").size(), 4u);
  // Ignored it stays, for the children too.
  const std::vector<uint8_t> b = LeerBytes(nota);
  const std::string t(b.begin(), b.end());
  size_t lineas = 0;
  for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1, ++lineas) {
    const unsigned long mascara = std::stoul(t.substr(i + t.substr(i).find(':') + 1, nl), nullptr, 16);
    EXPECT_TRUE(mascara & 1) << t.substr(i, nl - i);  // bit 0: SIGHUP
  }
  EXPECT_EQ(lineas, 4u);
}

TEST_F(Banco, SinEntradaNiSalidaEstandarLasPortadasSonLasMismas) {
  // Started with descriptors closed, the files the tool opens take their
  // numbers: each child must still read its own answers.
  const std::string cat = CatalogoDe(2);
  for (int cerradas : {1, 7}) {
    SCOPED_TRACE(cerradas);
    fs::remove_all(dir / "salida");
    const Ejecucion c = Correr(dir / "bin/brenilla-lote", {cat, "salida", "--fuentes", "fuentes"}, dir.ruta(), cerradas);
    EXPECT_EQ(c.estado, 0);
    for (int fila : {1, 2})
      EXPECT_TRUE(LeerBytes(dir / ("salida/" + Cuatro(fila) + ".png")) ==
                  AMano(LineasRespuestas("Libro " + std::to_string(fila), "Una serie", "Ana Gil", "Ediciones", "R")))
          << fila;
  }
}

TEST_F(Banco, DosEjecucionsDeLaMismaParteNoSePisan) {
  // Row 2's child holds on until told (10 s at most), so that a second run
  // comes while the first one is in the middle of it.
  PonerPrograma(dir / "bin/brenilla", "#!/bin/sh\ncase \"$PWD\" in */0002)\n  : > empezada; n=0\n"
                                      "  while [ ! -e '" + (dir / "seguir") + "' ] && [ $n -lt 200 ]; do sleep 0.05; "
                                      "n=$((n+1)); done;;\nesac\nexec '" + RutaPrograma() + "' \"$@\"\n");
  const std::string cat = CatalogoDe(4);
  Lanzado primera = Arrancar(dir.ruta(), {cat, "salida", "--fuentes", "fuentes", "--parte", "0/2"});
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Marcadas(dir / "salida/.lote/trabajo/parte-0-de-2", "empezada") < 1 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(Marcadas(dir / "salida/.lote/trabajo/parte-0-de-2", "empezada"), 1u);

  // The same part again is refused before it touches anything; another part
  // runs beside it.
  const Ejecucion otra = Lote({cat, "salida", "--fuentes", "fuentes", "--parte", "0/2"});
  EXPECT_EQ(otra.estado, 2);
  EXPECT_EQ(otra.errores, "brenilla-lote: otra ejecución (proceso " + std::to_string(primera.pid) +
                              ") trabaja ya en la parte 0/2 de salida\n");
  EXPECT_EQ(otra.salida, "");
  const Ejecucion vecina = Lote({cat, "salida", "--fuentes", "fuentes", "--parte", "1/2"});
  EXPECT_EQ(vecina.estado, 0) << vecina.errores;

  EscribirFichero(dir / "seguir", std::string());
  const Ejecucion e = Recoger(primera, std::chrono::seconds(120));
  ASSERT_FALSE(e.agotado);
  EXPECT_EQ(e.estado, 0) << e.errores;
  for (int fila : {1, 2, 3, 4})
    EXPECT_TRUE(LeerBytes(dir / ("salida/" + Cuatro(fila) + ".png")) ==
                AMano(LineasRespuestas("Libro " + std::to_string(fila), "Una serie", "Ana Gil", "Ediciones", "R")))
        << fila;
  std::vector<std::string> lineas = Lineas(dir / "salida/lote.parte-0-de-2.jsonl");
  ASSERT_EQ(lineas.size(), 2u);
  for (const std::string& l : lineas) EXPECT_NE(l.find(R"("estado":"hecha")"), std::string::npos) << l;
  // Once it has ended, the part is free again.
  const Ejecucion despues = Lote({cat, "salida", "--fuentes", "fuentes", "--parte", "0/2"});
  EXPECT_EQ(despues.estado, 0) << despues.errores;
  EXPECT_EQ(despues.salida.rfind("brenilla-lote: 2 filas: 0 hechas, 2 saltadas", 0), 0u) << despues.salida;
}

// ---------------------------------------------------------------- refusals

struct CasoCabecera {
  const char* nombre;
  const char* catalogo;
  const char* error;
};

TEST_F(Banco, CatalogoIlegibleNoHaceNingunaPortada) {
  const CasoCabecera casos[] = {
      {"columna desconocida", "titulo,subtitulo,autor,editorial,color,imagen,portada\nA,B,C,D,N,foto.png,x\n",
       "brenilla-lote: cat.csv: columna desconocida en la cabecera: portada\n"},
      {"columna que falta", "titulo,subtitulo,autor,editorial,imagen\nA,B,C,D,foto.png\n",
       "brenilla-lote: cat.csv: falta la columna color en la cabecera\n"},
      {"columna repetida", "titulo,subtitulo,autor,editorial,color,imagen,titulo\n",
       "brenilla-lote: cat.csv: columna repetida en la cabecera: titulo\n"},
      {"mayúsculas", "Titulo,subtitulo,autor,editorial,color,imagen\n",
       "brenilla-lote: cat.csv: columna desconocida en la cabecera: Titulo\n"},
      {"vacío", "", "brenilla-lote: cat.csv: el catálogo no tiene cabecera\n"},
      {"comillas sin cerrar", "titulo,subtitulo,autor,editorial,color,imagen\nA,\"B,C,D,N,foto.png\n",
       "brenilla-lote: cat.csv: CSV no válido en la fila 2: error parsing data while strict checking enabled\n"},
      {"comilla suelta", "titulo,subtitulo,autor,editorial,color,imagen\nA,B\"x,C,D,N,foto.png\n",
       "brenilla-lote: cat.csv: CSV no válido en la fila 2: error parsing data while strict checking enabled\n"},
      // Saved as Windows-1252, as a spreadsheet's plain CSV is on a Spanish system.
      {"Windows-1252", "titulo,subtitulo,autor,editorial,color,imagen\nA,B,C,D,N,foto.png\nA,B,C,Ediciones La Pe\xf1""a,N,foto.png\n",
       "brenilla-lote: cat.csv: fila 3, columna editorial: no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252\n"},
      {"Windows-1252 con ;", "titulo;subtitulo;autor;editorial;color;imagen\n\xbf""Qui\xe9n?;B;C;D;N;foto.png\n",
       "brenilla-lote: cat.csv: fila 2, columna titulo: no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252\n"},
      {"cabecera Windows-1252", "t\xedtulo,subtitulo,autor,editorial,color,imagen\n",
       "brenilla-lote: cat.csv: la cabecera no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252\n"},
      {"; con una columna de menos", "titulo;subtitulo;autor;editorial;imagen\n",
       "brenilla-lote: cat.csv: falta la columna color en la cabecera\n"},
      {"columna sin nombre", "titulo;subtitulo;autor;editorial;color;imagen;\r\nA;B;C;D;N;foto.png;\r\n",
       "brenilla-lote: cat.csv: columna sin nombre en la cabecera: la número 7 (la G de la hoja de cálculo)\n"},
  };
  for (const CasoCabecera& k : casos) {
    SCOPED_TRACE(k.nombre);
    Catalogo("cat.csv", k.catalogo);
    const Ejecucion c = Lote({"cat.csv", "salida", "--fuentes", "fuentes"});
    EXPECT_EQ(c.estado, 2);
    EXPECT_EQ(c.errores, k.error);
    EXPECT_EQ(c.salida, "");
    EXPECT_FALSE(Existe(dir / "salida"));
  }
  const Ejecucion c = Lote({"no_esta.csv", "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 2);
  EXPECT_EQ(c.errores, "brenilla-lote: open no_esta.csv: no such file or directory\n");
}

TEST_F(Banco, UnCatalogoConPuntoYComaSeLeeConPuntoYComa) {
  // As a spreadsheet set for Spanish saves it: ';' between fields, commas
  // inside them.
  const std::string cat = Catalogo("cat.csv", "titulo;subtitulo;autor;editorial;color;imagen\n"
                                              "Don Quijote, primera parte;Una serie;Ana Gil;Juan de la Cuesta, 1605;R;foto.png\n"
                                              "\"Dos; o tres\";Una serie;Ana Gil;Ediciones;R;foto.png\n");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 0) << c.errores;
  EXPECT_EQ(c.salida, "brenilla-lote: 2 filas: 2 hechas, 0 saltadas (ya hechas), 0 fallidas\n"
                      "catálogo con ';' como separador\nresultados: salida/lote.jsonl\n");
  EXPECT_TRUE(LeerBytes(dir / "salida/0001.png") ==
              AMano(LineasRespuestas("Don Quijote, primera parte", "Una serie", "Ana Gil", "Juan de la Cuesta, 1605", "R")));
  EXPECT_TRUE(LeerBytes(dir / "salida/0002.png") ==
              AMano(LineasRespuestas("Dos; o tres", "Una serie", "Ana Gil", "Ediciones", "R")));
}

TEST_F(Banco, UnCatalogoEnWindows1252SeLeeConSuOpcion) {
  // A spreadsheet's plain "CSV" on a Spanish Windows: Windows-1252, ';',
  // CR LF, a blank row saved as separators alone; the picture's name is
  // read in that encoding too.
  EscribirFichero(dir / "niño.png", foto);
  const std::string cat = Catalogo("cat.csv", "titulo;subtitulo;autor;editorial;color;imagen\r\n;;;;;\r\n"
                                              "El a\xf1o del \x80;\xbfQui\xe9n?;Ana Gil;Pe\xf1""a;R;ni\xf1o.png\r\n"
                                              ";;;;;\r\nOtro;B;C;D;N;fotos\xff.png\r\n");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "--codificacion", "windows-1252"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  EXPECT_EQ(c.salida, "brenilla-lote: 2 filas: 1 hecha, 0 saltadas (ya hechas), 1 fallida\n"
                      "fila 5: open fotosÿ.png: no such file or directory (no está: mire la ruta)\n"
                      "catálogo con ';' como separador\nresultados: salida/lote.jsonl\n");
  EXPECT_TRUE(LeerBytes(dir / "salida/0001.png") ==
              AMano(LineasRespuestas("El año del €", "¿Quién?", "Ana Gil", "Peña", "R"), "fuentes", "niño.png"));
  // The same file without the option: refused, and told what to give.
  fs::remove_all(dir / "salida");
  const Ejecucion sin = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(sin.estado, 2);
  EXPECT_EQ(sin.errores, "brenilla-lote: cat.csv: fila 3, columna titulo: no es UTF-8: guarde el catálogo como "
                         "\"CSV UTF-8\" o dé --codificacion windows-1252\n");
  EXPECT_FALSE(Existe(dir / "salida"));
}

TEST_F(Banco, UsoIncorrecto) {
  const std::string cat = CatalogoDe(2);
  const std::vector<std::vector<std::string>> casos = {
      {},
      {cat},
      {cat, "salida", "de_mas", "--fuentes", "fuentes"},
      {cat, "salida", "--fuentes"},
      {cat, "salida", "--fuentes", "fuentes", "-j", "0"},
      {cat, "salida", "--fuentes", "fuentes", "-j", "dos"},
      {cat, "salida", "--fuentes", "fuentes", "--parte", "3/3"},
      {cat, "salida", "--fuentes", "fuentes", "--parte", "1"},
      {cat, "salida", "--fuentes", "fuentes", "--otra"},
      {cat, "salida", "--fuen", "fuentes"},  // whole names only
      {cat, "salida"},  // no fuentes column and no --fuentes
      {"--unir"},
      {"--unir", "salida", "--rehacer"},
      {cat, "salida", "--fuentes", "fuentes", "--halt", "later,fail=1"},
      {cat, "salida", "--fuentes", "fuentes", "--halt", "soon,fail=0"},
      {cat, "salida", "--fuentes", "fuentes", "--halt", "now"},
      {"--unir", "salida", "--halt", "soon,fail=1"},
      {cat, "salida", "--fuentes", "fuentes", "--codificacion", "latin-9"},
      {cat, "salida", "--fuentes", "fuentes", "--codificacion"},
      {"--unir", "salida", "--codificacion", "windows-1252"},
  };
  for (const auto& args : casos) {
    std::string v;
    for (const auto& a : args) v += a + " ";
    SCOPED_TRACE(v);
    const Ejecucion c = Lote(args);
    EXPECT_EQ(c.estado, 64);
    EXPECT_EQ(c.errores.rfind("brenilla-lote: ", 0), 0u) << c.errores;
    EXPECT_NE(c.errores.find("\nuso: brenilla-lote CATALOGO.csv SALIDA"), std::string::npos) << c.errores;
    EXPECT_FALSE(Existe(dir / "salida"));
  }
  const Ejecucion ayuda = Lote({"--help"});
  EXPECT_EQ(ayuda.estado, 0);
  EXPECT_EQ(ayuda.salida.rfind("uso: brenilla-lote CATALOGO.csv SALIDA", 0), 0u);
  EXPECT_EQ(ayuda.errores, "");
  // Every option of the manual page explained, on a line of its own, and
  // every exit status.
  std::ifstream pagina(std::string(BRENILLA_FUENTES_PRUEBA) + "/../docs/brenilla-lote.1.in");
  ASSERT_TRUE(pagina.good());
  std::set<std::string> opciones;
  const std::regex opcion(R"(^\.B[IR]? (\\-(\\-)?[a-z]+))");
  bool enOpciones = false;
  for (std::string l; std::getline(pagina, l);) {
    if (l.rfind(".SH", 0) == 0) enOpciones = l == ".SH OPTIONS";
    std::smatch m;
    if (enOpciones && std::regex_search(l, m, opcion))
      opciones.insert(std::regex_replace(m[1].str(), std::regex(R"(\\)"), ""));
  }
  EXPECT_GE(opciones.size(), 8u);
  for (const std::string& o : opciones)
    EXPECT_NE(ayuda.salida.find("\n  " + o + " "), std::string::npos) << o << "\n" << ayuda.salida;
  EXPECT_NE(ayuda.salida.find("\nEstado: 0 todas hechas o saltadas, 1 alguna fallida"), std::string::npos);
  for (const char* estado : {"\n2 no se hizo ninguna", " 64 mal uso."})
    EXPECT_NE(ayuda.salida.find(estado), std::string::npos) << estado;
}

TEST_F(Banco, SalidasNoValidasFallanSoloEsaFila) {
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                   "A,B,C,D,N,foto.png,libro\n"
                                   "A,B,C,D,N,foto.png,../fuera\n"
                                   "A,B,C,D,N,foto.png,.oculta\n");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1);
  EXPECT_EQ(c.salida, "brenilla-lote: 3 filas: 1 hecha, 0 saltadas (ya hechas), 2 fallidas\n"
                      "fila 3: salida no válida: ../fuera\n"
                      "fila 4: salida no válida: .oculta\n"
                      "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / "salida/libro.png"));
  EXPECT_FALSE(Existe(dir / "fuera.png"));
}

// Rows whose files would be one file (the `salida` columns of rows 2, 3,
// ...; row 4 is book 3, 0003.png when unnamed), in any part: the run stops
// before any cover, every set of rows named.
TEST_F(Banco, UnaSalidaRepetidaDetieneElCatalogoAntesDeEmpezar) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> salidas;
    std::string errores;
  };
  const std::string nfc = "canci\xC3\xB3n", nfd = "cancio\xCC\x81n";
  const Caso casos[] = {
      {"con .png", {"libro", "libro.png", "otro"},
       "salida repetida: la portada de la fila 2 (libro.png), la portada de la fila 3 (libro.png)"},
      {"por su número", {"0003", "", ""},
       "salida repetida: la portada de la fila 2 (0003.png), la portada de la fila 4 (0003.png)"},
      {"mayúsculas", {"Libro", "uno", "LIBRO.png"},
       "salida repetida: la portada de la fila 2 (Libro.png), la portada de la fila 4 (LIBRO.png)"},
      {"normalización", {nfc, "\xC3\x81rbol", "a" + std::string("\xCC\x81") + "rbol"},
       "salida repetida: la portada de la fila 3 (\xC3\x81rbol.png), la portada de la fila 4 (a\xCC\x81rbol.png)"},
      {"compañeras", {"libro", "libro-cubierta", "x"},
       "salida repetida: la cubierta de la fila 2 (libro-cubierta.pdf), el PDF de la fila 3 (libro-cubierta.pdf)"},
      {"dos grupos", {nfd, "x", "Canci\xC3\x93n", "X"},
       "salida repetida: la portada de la fila 2 (" + nfd + ".png), la portada de la fila 4 (Canci\xC3\x93n.png)\n"
       "brenilla-lote: cat.csv: salida repetida: la portada de la fila 3 (x.png), la portada de la fila 5 (X.png)"},
      {"tres filas", {"a", "A", "a.png"},
       "salida repetida: la portada de la fila 2 (a.png), la portada de la fila 3 (A.png), la portada de la fila 4 "
       "(a.png)"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.nombre);
    std::string t = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
    for (const std::string& n : k.salidas) t += "Libro,s,a,e,N,foto.png," + n + "\n";
    const std::string cat = Catalogo("cat.csv", t);
    for (const char* parte : {"0/1", "1/3"}) {
      const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "--parte", parte});
      EXPECT_EQ(c.estado, 2) << parte;
      EXPECT_EQ(c.errores, "brenilla-lote: cat.csv: " + k.errores + "\n") << parte;
      EXPECT_EQ(c.salida, "");
      EXPECT_FALSE(Existe(dir / "salida"));
    }
  }
}

TEST_F(Banco, NombresLargosYBytesNulosEnLasRutas) {
  // 242 bytes with .png: the temporary of its record, .NAME.json.XXXXXX, has 255.
  const std::string largo(238, 'a');
  std::string t = "titulo,subtitulo,autor,editorial,color,imagen,salida,fuentes\n";
  t += "A,B,C,D,N,foto.png," + largo + ",\n";
  t += "A,B,C,D,N,foto.png," + largo + "b,\n";
  t += std::string("A,B,C,D,N,\"foto.png\0nada.png\",x,\n", 33);
  t += std::string("A,B,C,D,N,foto.png,y,\"fuentes\0rotas\"\n", 37);
  const std::string cat = Catalogo("cat.csv", t);
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1);
  const std::string fallos = "fila 3: salida demasiado larga: 243 bytes con .png (a lo más 242)\n"
                             "fila 4: la columna imagen tiene un byte nulo\n"
                             "fila 5: la columna fuentes tiene un byte nulo\n";
  EXPECT_EQ(c.salida, "brenilla-lote: 4 filas: 1 hecha, 0 saltadas (ya hechas), 3 fallidas\n" + fallos +
                          "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / ("salida/" + largo + ".png")));
  // The longest name keeps its record: the next run skips it.
  const Ejecucion otra = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(otra.salida, "brenilla-lote: 4 filas: 0 hechas, 1 saltada (ya hecha), 3 fallidas\n" + fallos +
                             "resultados: salida/lote.jsonl\n");
}

// ---------------------------------------------------------------- resuming

// The covers of SALIDA with their inode and modification time.
std::map<std::string, std::pair<ino_t, int64_t>> Portadas(const std::string& carpeta) {
  std::map<std::string, std::pair<ino_t, int64_t>> r;
  for (const auto& e : fs::directory_iterator(carpeta)) {
    if (e.path().extension() != ".png") continue;
    struct stat st;
    stat(e.path().c_str(), &st);
    r[e.path().filename().string()] = {st.st_ino, st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return r;
}

size_t Registros(const std::string& carpeta) {
  size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(carpeta, ec)) n += e.path().extension() == ".json";
  return n;
}

TEST_F(Banco, ReanudaTrasMatarloAMitadSinRehacerNada) {
  const std::string cat = CatalogoDe(40);
  // The reference: the same catalogue in one uninterrupted run.
  ASSERT_EQ(Lote({cat, "entera", "--fuentes", "fuentes", "-j", "4"}).estado, 0);

  // Started in a process group of its own, killed with every child once a
  // quarter of the covers are there.
  const std::string exe = dir / "bin/brenilla-lote";
  OpcionesEjecucion op;
  op.programa = exe.c_str();
  op.argumentos = {cat, "salida", "--fuentes", "fuentes", "-j", "2"};
  op.grupoPropio = true;
  Lanzado lote = Lanzar(dir.ruta(), "", op);
  ASSERT_GT(lote.pid, 0);
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Registros(dir / "salida/.lote/filas") < 10 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(-lote.pid, SIGKILL);
  ASSERT_EQ(Recoger(lote).senal, SIGKILL) << "the run ended before it could be killed";

  const size_t conRegistro = Registros(dir / "salida/.lote/filas");
  const auto antes = Portadas(dir / "salida");
  ASSERT_GE(conRegistro, 10u);
  ASSERT_LT(conRegistro, 40u);
  // Every cover there is whole: at most the two in the making lack their
  // record.
  EXPECT_LE(antes.size(), conRegistro + 2);
  for (const auto& [nombre, _] : antes) EXPECT_TRUE(LeerPngFichero(dir / ("salida/" + nombre)).valido) << nombre;

  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "4"});
  ASSERT_EQ(c.estado, 0) << c.salida;
  EXPECT_EQ(c.salida, "brenilla-lote: 40 filas: " + std::to_string(40 - conRegistro) + " hechas, " +
                          std::to_string(conRegistro) + " saltadas (ya hechas), 0 fallidas\n"
                          "resultados: salida/lote.jsonl\n");
  // Nothing made twice: the covers with a record are the very same files.
  const auto despues = Portadas(dir / "salida");
  size_t intactas = 0;
  for (const auto& [nombre, id] : antes) intactas += despues.at(nombre) == id;
  EXPECT_GE(intactas, conRegistro);
  ASSERT_EQ(despues.size(), 40u);
  for (const auto& [nombre, _] : despues)
    EXPECT_TRUE(LeerBytes(dir / ("salida/" + nombre)) == LeerBytes(dir / ("entera/" + nombre))) << nombre;
  EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo"));
  // The results are those of the uninterrupted run, but for the skipped rows.
  std::vector<std::string> a = Lineas(dir / "salida/lote.jsonl"), b = Lineas(dir / "entera/lote.jsonl");
  ASSERT_EQ(a.size(), b.size());
  size_t saltadas = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t p = a[i].find("\"saltada\"");
    if (p != std::string::npos) {
      a[i].replace(p, 9, "\"hecha\"");
      ++saltadas;
    }
    EXPECT_EQ(a[i], b[i]);
  }
  EXPECT_EQ(saltadas, conRegistro);

  // A third run skips everything; a changed input or --rehacer makes it again.
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes"}).salida,
            "brenilla-lote: 40 filas: 0 hechas, 40 saltadas (ya hechas), 0 fallidas\nresultados: salida/lote.jsonl\n");
  std::string catalogo = "titulo,subtitulo,autor,editorial,color,imagen\n";
  for (int i = 1; i <= 40; ++i)
    catalogo += "Libro " + std::to_string(i) + ",Una serie,Ana Gil,Ediciones," + (i == 7 ? "V" : "R") + ",foto.png\n";
  Catalogo(cat, catalogo);
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes"}).salida,
            "brenilla-lote: 40 filas: 1 hecha, 39 saltadas (ya hechas), 0 fallidas\nresultados: salida/lote.jsonl\n");
  std::vector<uint8_t> fuente = LeerBytes(dir / "fuentes/Bebas.ttf");
  fs::remove(dir / "fuentes/Bebas.ttf");  // a new file, same size, one byte changed
  fuente[fuente.size() - 1] ^= 1;
  EscribirFichero(dir / "fuentes/Bebas.ttf", fuente);
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes", "--parte", "0/10"}).salida,
            "brenilla-lote: 4 filas: 4 hechas, 0 saltadas (ya hechas), 0 fallidas\n"
            "resultados: salida/lote.parte-0-de-10.jsonl\n");
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes", "--parte", "0/10", "--rehacer"}).salida,
            "brenilla-lote: 4 filas: 4 hechas, 0 saltadas (ya hechas), 0 fallidas\n"
            "resultados: salida/lote.parte-0-de-10.jsonl\n");
}

// Whether `pid` is a process that has not ended (a zombie has).
bool Vivo(pid_t pid) {
  const std::vector<uint8_t> b = LeerBytes("/proc/" + std::to_string(pid) + "/stat");
  const std::string t(b.begin(), b.end());
  const size_t p = t.rfind(')');
  return p != std::string::npos && p + 2 < t.size() && t[p + 2] != 'Z';
}

TEST_F(Banco, MuertoElLoteSusHijosNoSiguen) {
  // Killed outright on its own, the tool takes its children with it (each is
  // in a group of its own), whether the review or the cover was running; and
  // the next run leaves nothing of the killed one's working folders.
  const std::string dormir = "#!/bin/sh\necho $$ > pid\nexec sleep 1000\n";
  for (const char* programa : {"bin/brenilla-revisar", "bin/brenilla"}) {
    SCOPED_TRACE(programa);
    fs::remove_all(dir / "salida");
    PonerPrograma(dir / programa, dormir);
    Lanzado lote = Arrancar(dir.ruta(), {CatalogoDe(2), "salida", "--fuentes", "fuentes", "-j", "2"});
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (Marcadas(dir / "salida/.lote/trabajo/todo", "pid") < 2 && std::chrono::steady_clock::now() < limite)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::vector<pid_t> hijos;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir / "salida/.lote/trabajo/todo", ec)) {
      const std::vector<uint8_t> b = LeerBytes(e.path() / "pid");
      hijos.push_back(std::atoi(std::string(b.begin(), b.end()).c_str()));
    }
    kill(lote.pid, SIGKILL);
    EXPECT_EQ(Recoger(lote).senal, SIGKILL);
    ASSERT_EQ(hijos.size(), 2u);
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while ((Vivo(hijos[0]) || Vivo(hijos[1])) && std::chrono::steady_clock::now() < fin)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (pid_t h : hijos) {
      EXPECT_FALSE(Vivo(h)) << "child " << h << " lives on";
      if (h > 0) kill(h, SIGKILL);
    }
    // The killed run's folders, of rows this run does not make, go too.
    fs::remove(dir / "bin/brenilla");
    fs::create_symlink(RutaPrograma(), dir / "bin/brenilla");
    PonerPrograma(dir / "bin/brenilla-revisar", kRevisarFalso);
    const std::string otro =
        Catalogo("otro.csv", "titulo,subtitulo,autor,editorial,color,imagen\nOtro libro,,Ana Gil,Ediciones,R,foto.png\n");
    const Ejecucion c = Lote({otro, "salida", "--fuentes", "fuentes"});
    EXPECT_EQ(c.estado, 0) << c.salida << c.errores;
    EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo"));
  }
}

TEST_F(Banco, CtrlCDetieneLosHijosYDaElResumen) {
  const std::string cat = CatalogoDe(60);
  Lanzado lote = Arrancar(dir.ruta(), {cat, "salida", "--fuentes", "fuentes", "-j", "2"});
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (Registros(dir / "salida/.lote/filas") < 4 && std::chrono::steady_clock::now() < limite)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(lote.pid, SIGINT);
  const Ejecucion e = Recoger(lote);
  ASSERT_EQ(e.senal, 0);
  EXPECT_EQ(e.estado, 1);
  const std::string& salida = e.salida;

  const auto hechas = Portadas(dir / "salida");
  ASSERT_LT(hechas.size(), 60u);
  const size_t n = hechas.size();
  EXPECT_EQ(salida, "brenilla-lote: 60 filas: " + std::to_string(n) + (n == 1 ? " hecha" : " hechas") +
                        ", 0 saltadas (ya hechas), 0 fallidas\ninterrumpido: " + std::to_string(60 - n) +
                        " filas sin hacer\nresultados: salida/lote.jsonl\n");
  for (const auto& [nombre, _] : hechas) EXPECT_TRUE(LeerPngFichero(dir / ("salida/" + nombre)).valido) << nombre;
  EXPECT_EQ(Registros(dir / "salida/.lote/filas"), n);
  // No child is left running in the working folders.
  EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo"));
  const std::vector<std::string> lineas = Lineas(dir / "salida/lote.jsonl");
  ASSERT_EQ(lineas.size(), 60u);
  size_t sinHacer = 0;
  for (const std::string& l : lineas) sinHacer += l.find("\"estado\":\"sin_hacer\"") != std::string::npos;
  EXPECT_EQ(sinHacer, 60 - n);
}

// ---------------------------------------------------------------- progress

// Runs the tool on `cat` on a terminal `columnas` wide (0: one that does
// not say); what the terminal got.
std::string EnTerminal(const std::string& dir, const std::string& cat, unsigned short columnas, int* estado) {
  const std::string exe = dir + "/bin/brenilla-lote";
  OpcionesEjecucion op;
  op.programa = exe.c_str();
  op.argumentos = {cat, "salida", "--fuentes", "fuentes", "-j", "2", "--rehacer"};
  op.terminal = true;
  op.columnas = columnas;
  op.sinVariables = {"COLUMNS"};
  Lanzado l = Lanzar(dir, "", op);
  const Ejecucion e = Recoger(l, std::chrono::seconds(120));
  *estado = e.agotado ? -1 : e.estado;
  return e.salida;
}

TEST_F(Banco, LineaDeProgresoEnUnTerminal) {
  int amo = -1, esclavo = -1;
  if (openpty(&amo, &esclavo, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "no pseudo-terminal to be had here (openpty: " << std::strerror(errno) << ")";
  ::close(amo);
  ::close(esclavo);
  const std::string cat = CatalogoDe(6);
  int estado = -1;
  const std::string pantalla = EnTerminal(dir.ruta(), cat, 0, &estado);
  EXPECT_EQ(estado, 0);

// Redrawn in place: every state starts with a carriage return; the first
  // has no rate yet, the last is the whole count and ends the line.
  EXPECT_EQ(pantalla.rfind("\r0/6 (0 %) · 0,0 portadas/s · quedan --:-- · 0 fallidas", 0), 0u) << pantalla;
  const size_t ultima = pantalla.rfind("\r6/6 (100 %) · ");
  ASSERT_NE(ultima, std::string::npos) << pantalla;
  const size_t fin = pantalla.find("\r\n", ultima);  // the terminal turns the line feed into CR LF
  ASSERT_NE(fin, std::string::npos);
  EXPECT_NE(pantalla.substr(ultima, fin - ultima).find(" portadas/s · quedan 0:00 · 0 fallidas"), std::string::npos)
      << pantalla.substr(ultima, fin - ultima);
  // Every redraw is one count, never going back (two rows ending at once
  // may skip one).
  std::vector<int> cuentas;
  for (size_t i = 0; (i = pantalla.find('\r', i)) != std::string::npos; ++i)
    if (pantalla.compare(i + 1, 1, "\n") != 0 && pantalla.find("/6 (", i) == i + 2)
      cuentas.push_back(pantalla[i + 1] - '0');
  ASSERT_GE(cuentas.size(), 3u) << pantalla;
  EXPECT_EQ(cuentas.front(), 0);
  EXPECT_EQ(cuentas.back(), 6);
  EXPECT_TRUE(std::is_sorted(cuentas.begin(), cuentas.end())) << pantalla;
  EXPECT_GT(std::count_if(cuentas.begin(), cuentas.end(), [](int n) { return n > 0 && n < 6; }), 0) << pantalla;
  EXPECT_NE(pantalla.find("brenilla-lote: 6 filas: 6 hechas, 0 saltadas (ya hechas), 0 fallidas\r\n"),
            std::string::npos);

  // In a pane 30 columns wide every redraw fits in 29, so none wraps.
  const std::string estrecha = EnTerminal(dir.ruta(), cat, 30, &estado);
  EXPECT_EQ(estado, 0);
  const std::string progreso = estrecha.substr(0, estrecha.find("\r\n"));
  size_t redibujos = 0;
  for (size_t i = 0; (i = progreso.find('\r', i)) != std::string::npos; ++i, ++redibujos) {
    const size_t fin = std::min(progreso.find('\r', i + 1), progreso.size());
    size_t ancho = 0;
    for (size_t k = i + 1; k < fin; ++k) ancho += (static_cast<unsigned char>(progreso[k]) & 0xc0) != 0x80;
    EXPECT_LE(ancho, 29u) << progreso.substr(i + 1, fin - i - 1);
  }
  EXPECT_GE(redibujos, 2u) << estrecha;
  EXPECT_NE(progreso.rfind("\r6/6 (100 %) · 0 fallidas"), std::string::npos) << estrecha;
}

// ---------------------------------------------------------------- parts

TEST_F(Banco, TresPartesUnidasSonUnaEjecucionEntera) {
  std::string t = "titulo,subtitulo,autor,editorial,color,imagen\n";
  for (int i = 1; i <= 10; ++i)
    t += "Libro " + std::to_string(i) + (i % 4 == 0 ? " LARGO" : "") + ",s,a,e,V," + (i == 5 ? "nada.png" : "foto.png") + "\n";
  const std::string cat = Catalogo("cat.csv", t);
  const Ejecucion entera = Lote({cat, "entera", "--fuentes", "fuentes", "--hoja", "entera.png"});
  EXPECT_EQ(entera.estado, 1);
  std::string unidas;
  for (int k = 0; k < 3; ++k) {
    const Ejecucion p = Lote({cat, "partes", "--fuentes", "fuentes", "--parte", std::to_string(k) + "/3"});
    EXPECT_EQ(p.estado, k == 2 ? 1 : 0) << k;  // book 5, on row 6, is in part 2
  }
  // Until every part is there the merge says which is missing, and writes
  // nothing.
  fs::rename(dir / "partes/lote.parte-1-de-3.jsonl", dir / "aparte.jsonl");
  const Ejecucion incompleta = Lote({"--unir", "partes", "--hoja", "partes.png"});
  EXPECT_EQ(incompleta.estado, 1);
  EXPECT_EQ(incompleta.errores, "brenilla-lote: falta la parte 1 de 3\n"
                                "brenilla-lote: no se une nada hasta que estén todas: partes/lote.jsonl queda como estaba\n");
  EXPECT_EQ(incompleta.salida, "");
  EXPECT_FALSE(Existe(dir / "partes/lote.jsonl"));
  EXPECT_FALSE(Existe(dir / "partes.png"));
  fs::rename(dir / "aparte.jsonl", dir / "partes/lote.parte-1-de-3.jsonl");

  const Ejecucion u = Lote({"--unir", "partes", "--hoja", "partes.png"});
  EXPECT_EQ(u.estado, 1);
  EXPECT_EQ(u.errores, "");
  const std::string resumen = "brenilla-lote: 10 filas: 9 hechas, 0 saltadas (ya hechas), 1 fallida\n"
                              "fila 6: open nada.png: no such file or directory (no está: mire la ruta)\n"
                              "2 portadas con el título fuera de la banda\n";
  EXPECT_EQ(entera.salida, resumen + "resultados: entera/lote.jsonl\nhoja: entera.png\n");
  EXPECT_EQ(u.salida, resumen + "resultados: partes/lote.jsonl\nhoja: partes.png\n");
  EXPECT_EQ(Lineas(dir / "partes/lote.jsonl"), Lineas(dir / "entera/lote.jsonl"));
  for (const auto& [nombre, _] : Portadas(dir / "entera"))
    EXPECT_TRUE(LeerBytes(dir / ("partes/" + nombre)) == LeerBytes(dir / ("entera/" + nombre))) << nombre;
  EXPECT_EQ(Portadas(dir / "partes").size(), 9u);
  // The same sheet but its title, the sheet's name.
  const PngLeido hp = LeerPngFichero(dir / "partes.png"), he = LeerPngFichero(dir / "entera.png");
  ASSERT_TRUE(hp.valido && he.valido);
  ASSERT_EQ(hp.ancho, he.ancho);
  ASSERT_EQ(hp.alto, he.alto);
  const size_t titulo = size_t{20 + 20 + 6} * hp.ancho * 4;
  EXPECT_TRUE(std::equal(hp.rgba.begin() + static_cast<std::ptrdiff_t>(titulo), hp.rgba.end(),
                         he.rgba.begin() + static_cast<std::ptrdiff_t>(titulo)));
  EXPECT_FALSE(std::equal(hp.rgba.begin(), hp.rgba.end(), he.rgba.begin()));
  // A part lost after a whole merge leaves that merge as it was.
  const std::vector<uint8_t> unido = LeerBytes(dir / "partes/lote.jsonl");
  fs::remove(dir / "partes/lote.parte-2-de-3.jsonl");
  EXPECT_EQ(Lote({"--unir", "partes"}).estado, 1);
  EXPECT_TRUE(LeerBytes(dir / "partes/lote.jsonl") == unido);
}

// ---------------------------------------------------------------- the sheet

// resumen.csv beside the results: every row, its title as the catalogue
// has it, its cover and the worst finding with its message, with the
// picture named as the catalogue names it; a link planted there is
// replaced, not written through; the parts' tables join into it.
TEST_F(Banco, ElResumenCsvTieneCadaFilaConLoPeorQueSeHallo) {
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                   "\"Uno; \"\"dos\"\"\ntres\",s,a,e,N,foto.png,uno\n"
                                   "Un LARGO,s,a,e,N,fotos,\n"
                                   "Azul NOTA,s,a,e,A,foto.png,\n"
                                   "Falta,s,a,e,A,nada.png,\n"
                                   "Extra,s,a,e,A,foto.png,,de más\n");
  fs::create_directories(dir / "salida");
  EscribirFichero(dir / "otro.csv", std::string("de otro"));
  fs::create_symlink(fs::absolute(dir / "otro.csv"), dir / "salida/resumen.csv");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  const std::vector<uint8_t> b = LeerBytes(dir / "salida/resumen.csv");
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "\xEF\xBB\xBF" "fila;titulo;portada;hallazgo;mensaje\r\n"
            "2;\"Uno; \"\"dos\"\"\ntres\";uno.png;;\r\n"
            "3;Un LARGO;0002.png;titulo_fuera_banda;el título no cabe en la banda\r\n"
            "4;Azul NOTA;0003.png;;\r\n"
            "5;Falta;0004.png;fallida;open nada.png: no such file or directory\r\n"
            // A row that could not be read gives no title.
            "6;;0005.png;fallida;8 campos, la cabecera tiene 7\r\n");
  EXPECT_FALSE(fs::is_symlink(dir / "salida/resumen.csv"));
  const std::vector<uint8_t> otro = LeerBytes(dir / "otro.csv");
  EXPECT_EQ(std::string(otro.begin(), otro.end()), "de otro");
  // Run again: every cover skipped, the table the same bytes.
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes"}).estado, 1);
  EXPECT_TRUE(LeerBytes(dir / "salida/resumen.csv") == b);
  // Each part writes a table of its own rows beside its results; once
  // joined they are the whole run's table, byte for byte. With a part's
  // table missing (an earlier version's part), none is joined.
  EXPECT_EQ(Lote({cat, "parte", "--fuentes", "fuentes", "--parte", "1/2"}).estado, 1);
  EXPECT_TRUE(Existe(dir / "parte/lote.parte-1-de-2.jsonl"));
  EXPECT_FALSE(Existe(dir / "parte/resumen.csv"));
  const std::vector<uint8_t> p1 = LeerBytes(dir / "parte/resumen.parte-1-de-2.csv");
  EXPECT_EQ(std::string(p1.begin(), p1.end()),
            "\xEF\xBB\xBF" "fila;titulo;portada;hallazgo;mensaje\r\n"
            "2;\"Uno; \"\"dos\"\"\ntres\";uno.png;;\r\n"
            "4;Azul NOTA;0003.png;;\r\n"
            "6;;0005.png;fallida;8 campos, la cabecera tiene 7\r\n");
  EXPECT_EQ(Lote({cat, "parte", "--fuentes", "fuentes", "--parte", "0/2"}).estado, 1);
  fs::rename(dir / "parte/resumen.parte-0-de-2.csv", dir / "aparte.csv");
  const Ejecucion sinTabla = Lote({"--unir", "parte"});
  EXPECT_EQ(sinTabla.estado, 1);  // its rows failed
  EXPECT_EQ(sinTabla.errores, "");
  EXPECT_FALSE(Existe(dir / "parte/resumen.csv"));
  fs::rename(dir / "aparte.csv", dir / "parte/resumen.parte-0-de-2.csv");
  EXPECT_EQ(Lote({"--unir", "parte"}).estado, 1);
  EXPECT_TRUE(LeerBytes(dir / "parte/resumen.csv") == b);
  // A part's table that is not one stops its joining, said, status 1.
  EscribirFichero(dir / "parte/resumen.parte-0-de-2.csv", std::string("fila;otra cosa\n"));
  const Ejecucion u = Lote({"--unir", "parte"});
  EXPECT_EQ(u.estado, 1);
  EXPECT_NE(u.errores.find("brenilla-lote: parte/resumen.parte-0-de-2.csv: no es un resumen de brenilla-lote\n"),
            std::string::npos)
      << u.errores;
  EXPECT_TRUE(LeerBytes(dir / "parte/resumen.csv") == b);
  // The sheet may not replace it.
  const Ejecucion h = Lote({cat, "salida", "--fuentes", "fuentes", "--hoja", "salida/resumen.csv"});
  EXPECT_EQ(h.estado, 2);
  EXPECT_EQ(h.errores, "brenilla-lote: --hoja: salida/resumen.csv es un fichero de resultados de brenilla-lote\n");
}

// --hoja-avisos: a sheet of the rows there is something to do about alone
// (a failed row, a framed tile), in row order, beside the sheet of every
// row; a warning that frames nothing (a colour out of gamut) keeps its row
// off it. Neither is drawn again when nothing changed, and it may not be
// one of the files the run owns, nor a sheet of --hoja.
TEST_F(Banco, LaHojaDeAvisosTieneSoloLasFilasQuePidenAlgo) {
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen\n"
                                   "Bien,s,a,e,N,foto.png\n"
                                   "Un LARGO,s,a,e,N,foto.png\n"
                                   "Rojo GAMA,s,a,e,R,foto.png\n"
                                   "Falta,s,a,e,A,nada.png\n"
                                   "Otro bien,s,a,e,N,foto.png\n");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "--hoja", "todas.png", "--hoja-avisos", "avisos.png"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  EXPECT_NE(c.salida.find("\nhoja: todas.png\nhoja de avisos: avisos.png\n"), std::string::npos) << c.salida;
  const PngLeido todas = LeerPngFichero(dir / "todas.png"), avisos = LeerPngFichero(dir / "avisos.png");
  ASSERT_TRUE(todas.valido && avisos.valido);
  const Color rojo{220, 0, 0, 255}, ambar{240, 150, 0, 255}, fondo{235, 235, 235, 255}, rosa{250, 215, 215, 255};
  const auto Marco = [](const PngLeido& p, int t) { return p.En(20 + static_cast<uint32_t>(t) * 183 + 1, 95 + 1); };
  const auto Dentro = [](const PngLeido& p, int t) { return p.En(20 + static_cast<uint32_t>(t) * 183 + 14, 95 + 14); };
  EXPECT_EQ(Marco(todas, 0), fondo);
  EXPECT_EQ(Marco(todas, 1), ambar);
  EXPECT_EQ(Marco(todas, 2), fondo);  // out of gamut: told by the review, not framed
  EXPECT_EQ(Marco(todas, 3), rojo);
  EXPECT_EQ(Marco(todas, 4), fondo);
  // The sheet of warnings: row 3's tile, then row 5's, and nothing more.
  EXPECT_EQ(avisos.ancho, todas.ancho);
  EXPECT_EQ(Marco(avisos, 0), ambar);
  EXPECT_EQ(Marco(avisos, 1), rojo);
  EXPECT_EQ(Dentro(avisos, 1), rosa);
  EXPECT_EQ(Marco(avisos, 2), fondo);
  EXPECT_EQ(Dentro(avisos, 2), fondo);
  // Its first tile is row 3's thumbnail, as the full sheet shows it.
  for (uint32_t y = 99; y < 99 + 219; y += 17)
    for (uint32_t x = 24; x < 24 + 155; x += 13) EXPECT_EQ(avisos.En(x, y), todas.En(x + 183, y)) << x << "," << y;

  // Nothing changed: neither sheet is drawn again.
  const auto Inodo = [&](const char* n) {
    struct stat st {};
    return ::stat((dir / n).c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const ino_t it = Inodo("todas.png"), ia = Inodo("avisos.png");
  EXPECT_EQ(Lote({cat, "salida", "--fuentes", "fuentes", "--hoja", "todas.png", "--hoja-avisos", "avisos.png"}).estado, 1);
  EXPECT_EQ(Inodo("todas.png"), it);
  EXPECT_EQ(Inodo("avisos.png"), ia);

  // Refused before any cover, status 2.
  const ino_t portada = Inodo("salida/0001.png");
  ASSERT_NE(portada, 0u);
  const std::vector<std::pair<std::vector<std::string>, std::string>> malas = {
      {{"--hoja-avisos", "salida/lote.jsonl"}, "--hoja-avisos: salida/lote.jsonl es un fichero de resultados de brenilla-lote"},
      {{"--hoja-avisos", "salida/0002.png"}, "--hoja-avisos: salida/0002.png es el nombre de la portada de la fila 3"},
      {{"--hoja", "h.png", "--hoja-avisos", "h.png"}, "--hoja-avisos: h.png es una hoja de --hoja"},
  };
  for (const auto& [args, mensaje] : malas) {
    std::vector<std::string> a = {cat, "salida", "--fuentes", "fuentes", "--rehacer"};
    a.insert(a.end(), args.begin(), args.end());
    const Ejecucion m = Lote(a);
    EXPECT_EQ(m.estado, 2) << mensaje;
    EXPECT_EQ(m.errores, "brenilla-lote: " + mensaje + "\n");
    EXPECT_EQ(m.salida, "") << mensaje;  // no row was made
    EXPECT_EQ(Inodo("salida/0001.png"), portada) << mensaje;  // --rehacer made nothing again
  }
}

TEST_F(Banco, HojaDeContactosConMarcoPorLoPeorQueImporta) {
  std::string t = "titulo,subtitulo,autor,editorial,color,imagen\n";
  for (int i = 1; i <= 85; ++i)
    t += "Libro " + std::to_string(i) + (i == 2 ? " LARGO" : "") + ",s,a,e,N," + (i == 3 ? "nada.png" : "foto.png") + "\n";
  const std::string cat = Catalogo("cat.csv", t);
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "--hoja", "hoja.png"});
  EXPECT_EQ(c.estado, 1);
  // 85 rows: two sheets, 80 and 5 tiles.
  EXPECT_NE(c.salida.find("\nhoja: hoja-1.png\nhoja: hoja-2.png\n"), std::string::npos) << c.salida;
  const PngLeido a = LeerPngFichero(dir / "hoja-1.png"), b = LeerPngFichero(dir / "hoja-2.png");
  ASSERT_TRUE(a.valido && b.valido);
  // Tiles of 155 × 219 thumbnails with a 4-pixel frame, 183 × 289 apart
  // below the title and the legend (75 pixels) and a 20-pixel margin: 10
  // across, 8 down; a sheet always as wide as 10.
  EXPECT_EQ(a.ancho, 20u + 10 * 183);
  EXPECT_EQ(a.alto, 95u + 8 * 289);
  EXPECT_EQ(b.ancho, 20u + 10 * 183);
  EXPECT_EQ(b.alto, 95u + 289);
  const Color rojo{220, 0, 0, 255}, ambar{240, 150, 0, 255}, fondo{235, 235, 235, 255}, rosa{250, 215, 215, 255};
  // Tile 1 unframed, tile 2 (a warning about its title) framed in amber,
  // tile 3 (failed: no picture) pink framed in red.
  EXPECT_EQ(a.En(20 + 1, 95 + 1), fondo);
  EXPECT_EQ(a.En(20 + 183 + 1, 95 + 1), ambar);
  EXPECT_EQ(a.En(20 + 2 * 183 + 1, 95 + 1), rojo);
  EXPECT_EQ(a.En(20 + 2 * 183 + 4 + 10, 95 + 4 + 10), rosa);
  // A thumbnail is the cover shrunk 16 times: its black top bar (rows 0-19
  // of the cover, x from 60) is the first thumbnail row; the white page
  // below it.
  const PngLeido portada = LeerPngFichero(dir / "salida/0001.png");
  ASSERT_TRUE(portada.valido);
  const uint32_t x0 = 20 + 4, y0 = 95 + 4;
  auto Media = [&](uint32_t tx, uint32_t ty) {
    uint32_t s[3] = {0, 0, 0};
    for (uint32_t y = ty * 16; y < ty * 16 + 16; ++y)
      for (uint32_t x = tx * 16; x < tx * 16 + 16; ++x) {
        const Color c = portada.En(x, y);
        s[0] += c.r, s[1] += c.g, s[2] += c.b;
      }
    return Color{static_cast<uint8_t>((s[0] + 128) / 256), static_cast<uint8_t>((s[1] + 128) / 256),
                 static_cast<uint8_t>((s[2] + 128) / 256), 255};
  };
  for (uint32_t ty : {0u, 1u, 5u, 20u, 100u, 218u})
    for (uint32_t tx : {0u, 3u, 4u, 77u, 154u}) EXPECT_EQ(a.En(x0 + tx, y0 + ty), Media(tx, ty)) << tx << "," << ty;
}

}  // namespace

TEST_F(Banco, LosFallosNombranElFicheroDelCatalogoYLosIgualesVanJuntos) {
  // A picture that is none, a folder with one such among good ones, an
  // empty folder, and a font set with a broken font.
  EscribirFichero(dir / "mala.png", std::string("no es una imagen"));
  fs::create_directories(dir / "serie/buenas");
  fs::create_directories(dir / "serie/vacia");
  fs::copy_file(dir / "foto.png", dir / "serie/buenas/a.png");
  EscribirFichero(dir / "serie/buenas/b.png", std::string("tampoco"));
  fs::create_directories(dir / "otras");
  for (const std::string f : {"Roboto.ttf", "Sketch.ttf", "Bebas.ttf"})
    fs::copy_file(dir / ("fuentes/" + f), dir / ("otras/" + f));
  EscribirFichero(dir / "otras/Sketch.ttf", std::string("no es una fuente"));
  const std::string cat = Catalogo("cat.csv",
                                   "titulo,subtitulo,autor,editorial,color,imagen,fuentes\n"
                                   "Uno,s,a,e,N,mala.png,\n"
                                   "Dos,s,a,e,N,foto.png,\n"
                                   "Tres,s,a,e,N,mala.png,\n"
                                   "Cuatro,s,a,e,N,serie/vacia,\n"
                                   "Cinco,s,a,e,N,foto.png,otras\n"
                                   "Seis,s,a,e,N,mala.png,\n");
  const std::string bien = "brenilla-lote: 6 filas: 1 hecha, 0 saltadas (ya hechas), 5 fallidas\n";
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1);
  const std::string fuente = c.salida.substr(c.salida.find("fila 6: "));
  EXPECT_EQ(c.salida.substr(0, c.salida.find("fila 6: ")), bien +
            "filas 2, 4, 7: mala.png: image: unknown format (no es PNG ni JPEG: conviértala)\n"
            "fila 5: readdirent serie/vacia: empty folder (carpeta vacía: ponga alguna imagen)\n");
  EXPECT_EQ(fuente.substr(0, fuente.find('\n')).rfind("fila 6: otras/Sketch.ttf: truetype: ", 0), 0u) << fuente;
  EXPECT_EQ(c.errores, "");

  // From a folder, the entry that fails so is named.
  const std::string otro = Catalogo("otro.csv", "titulo,subtitulo,autor,editorial,color,imagen\n"
                                                "Uno,s,a,e,N,serie/buenas\n");
  fs::remove(dir / "serie/buenas/a.png");
  const Ejecucion d = Lote({otro, "salida2", "--fuentes", "fuentes"});
  EXPECT_NE(d.salida.find("\nfila 2: serie/buenas/b.png: image: unknown format (no es PNG ni JPEG: conviértala)\n"),
            std::string::npos)
      << d.salida;

  // A picture of a format often met is named by it, in the summary and the
  // results; one that is none of them keeps brenilla's text.
  const std::pair<const char*, std::string> formatos[] = {
      {"WebP", std::string("RIFF\x24\0\0\0WEBPVP8 ", 16) + std::string(20, '\0')},
      {"HEIC", std::string("\0\0\0\x18" "ftypheic\0\0\0\0mif1heic", 24) + std::string(8, '\0')},
      {"AVIF", std::string("\0\0\0\x1c" "ftypavif\0\0\0\0avifmif1miaf", 28) + std::string(8, '\0')},
      {"GIF", "GIF89a\x01\0\x01\0\0\0\0;"},
      {"TIFF", std::string("II*\0\x08\0\0\0\0\0", 10)},
      {"BMP", std::string("BM\x3a\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\x01\0\0\0", 22) + std::string(32, '\0')},
  };
  std::string filas = "titulo,subtitulo,autor,editorial,color,imagen\n";
  std::string esperado;
  int fila = 1;
  for (const auto& [formato, bytes] : formatos) {
    EscribirFichero(dir / ("fotos/" + std::string(formato) + ".png"), bytes);
    filas += std::string(formato) + ",s,a,e,N,fotos/" + formato + ".png\n";
    esperado += "fila " + std::to_string(++fila) + ": fotos/" + formato + ".png: es una imagen " + formato +
                ", no PNG ni JPEG\n";
  }
  EscribirFichero(dir / "fotos/BM.png", std::string("BM, a text that begins so"));
  filas += "BM,s,a,e,N,fotos/BM.png\n";
  esperado += "fila " + std::to_string(++fila) + ": fotos/BM.png: image: unknown format (no es PNG ni JPEG: conviértala)\n";
  const Ejecucion f = Lote({Catalogo("formatos.csv", filas), "salida3", "--fuentes", "fuentes"});
  EXPECT_EQ(f.estado, 1);
  EXPECT_EQ(f.salida, "brenilla-lote: 7 filas: 0 hechas, 0 saltadas (ya hechas), 7 fallidas\n" + esperado +
                          "resultados: salida3/lote.jsonl\n");
  const std::vector<std::string> lineas = Lineas(dir / "salida3/lote.jsonl");
  ASSERT_EQ(lineas.size(), 7u);
  EXPECT_NE(lineas[0].find(R"("fallo":"fotos/WebP.png: es una imagen WebP, no PNG ni JPEG")"), std::string::npos)
      << lineas[0];
}

TEST_F(Banco, LasFuentesSeMiranAntesDeLaPrimeraFila) {
  const std::string cat = Catalogo("cat.csv", "titulo,subtitulo,autor,editorial,color,imagen\nUno,s,a,e,N,foto.png\n");
  fs::create_directories(dir / "pocas");
  fs::copy_file(dir / "fuentes/Roboto.ttf", dir / "pocas/Roboto.ttf");
  fs::create_directories(dir / "pocas/Bebas.ttf");
  ASSERT_EQ(::mkfifo((dir / "pocas/Sketch.ttf").c_str(), 0644), 0);
  struct Caso {
    std::string fuentes, errores;
  } casos[] = {
      {"no_hay", "brenilla-lote: --fuentes: open no_hay/Roboto.ttf: no such file or directory\n"
                 "brenilla-lote: --fuentes: open no_hay/Sketch.ttf: no such file or directory\n"
                 "brenilla-lote: --fuentes: open no_hay/Bebas.ttf: no such file or directory\n"},
      {"pocas", "brenilla-lote: --fuentes: pocas/Sketch.ttf: es una FIFO, no un fichero\n"
                "brenilla-lote: --fuentes: pocas/Bebas.ttf: no es un fichero\n"},
  };
  for (const Caso& c : casos) {
    const Ejecucion r = Lote({cat, "salida", "--fuentes", c.fuentes});
    EXPECT_EQ(r.estado, 2) << c.fuentes;
    EXPECT_EQ(r.errores, c.errores);
    EXPECT_EQ(r.salida, "");
    EXPECT_FALSE(Existe(dir / "salida/0001.png"));
    EXPECT_FALSE(Existe(dir / "salida/lote.jsonl"));
  }
  // A catalogue whose every row names its own fonts does not need them.
  const std::string propias = Catalogo("propias.csv", "titulo,subtitulo,autor,editorial,color,imagen,fuentes\nUno,s,a,e,N,foto.png,fuentes\n");
  EXPECT_EQ(Lote({propias, "salida", "--fuentes", "no_hay"}).estado, 0);
}

// Every file under `carpeta` with its bytes.
std::map<std::string, std::vector<uint8_t>> Contenido(const fs::path& carpeta) {
  std::map<std::string, std::vector<uint8_t>> r;
  for (const auto& e : fs::recursive_directory_iterator(carpeta))
    r[e.path().string()] = e.is_regular_file() ? LeerBytes(e.path()) : std::vector<uint8_t>{};
  return r;
}

// A catalogue of two sheets whose rows end out of order (-j 4): made,
// warned, noted, failed alike past ten rows, failed on their own. The results file (digests and children's ends aside),
// the summary and the sheets' pixels are those of tests/doradas/lote_dos_hojas.*,
// made by the build that still held every record in memory until the end
// (BRENILLA_REHACER_DORADAS=1 writes them again).
TEST_F(Banco, DosHojasDeFilasDesordenadasDanLoMismoQueSiempre) {
  std::string t = "titulo,subtitulo,autor,editorial,color,imagen\n";
  for (int i = 1; i <= 95; ++i) {
    const std::string imagen = i == 50 ? "otra.png" : i % 7 == 0 ? "nada.png" : "foto.png";
    const std::string titulo = "Libro " + std::to_string(i) + (i % 5 == 0 ? " LARGO" : i % 11 == 0 ? " NOTA" : "");
    t += titulo + ",s,a,e," + "NRVAM"[i % 5] + "," + imagen + "\n";
  }
  const std::string cat = Catalogo("cat.csv", t);
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "4", "--hoja", "hoja.png"});
  EXPECT_EQ(c.estado, 1) << c.errores;
  std::string lineas;
  for (const std::string& l : Lineas(dir / "salida/lote.jsonl")) lineas += l + "\n";
  // Each sheet's size and its pixels' FNV-1a digest.
  std::string hojas;
  for (int k = 1; k <= 2; ++k) {
    const PngLeido p = LeerPngFichero(dir / ("hoja-" + std::to_string(k) + ".png"));
    ASSERT_TRUE(p.valido) << k << ": " << p.error;
    uint64_t h = 14695981039346656037ull;
    for (const uint8_t b : p.rgba) h = (h ^ b) * 1099511628211ull;
    hojas += std::to_string(p.ancho) + " " + std::to_string(p.alto) + " " + std::to_string(h) + "\n";
  }
  const std::string base = std::string(BRENILLA_FUENTES_PRUEBA) + "/doradas/lote_dos_hojas";
  const std::pair<const char*, const std::string*> partes[] = {{".jsonl", &lineas}, {".txt", &c.salida}, {".hojas", &hojas}};
  for (const auto& [ext, texto] : partes) {
    if (std::getenv("BRENILLA_REHACER_DORADAS")) {
      EscribirFichero(base + ext, *texto);
      continue;
    }
    const std::vector<uint8_t> b = LeerBytes(base + ext);
    EXPECT_EQ(*texto, std::string(b.begin(), b.end())) << ext;
  }
}

TEST_F(Banco, UnaHojaSobreUnFicheroQueLaEjecucionLeeOTieneSeRechazaAntesDeEmpezar) {
  // Books 1 and 2 named, the rest by their number (book 7, on row 8, is
  // 0007.png); 85 books make two sheets; book 3 takes the picture folder.
  std::string t = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
  for (int i = 1; i <= 85; ++i)
    t += "Libro " + std::to_string(i) + ",s,a,e,N," + (i == 3 ? "fotos" : "foto.png") + "," +
         (i == 1 ? "hoja" : i == 2 ? "hoja-2.png" : "") + "\n";
  const std::string cat = Catalogo("cat.csv", t);
  fs::create_directories(dir / "salida/.lote/filas");
  EscribirFichero(dir / "salida/lote.jsonl", std::string("{}\n"));
  EscribirFichero(dir / "salida/lote.parte-0-de-2.jsonl", std::string("{}\n"));
  ASSERT_EQ(link((dir / "salida/lote.jsonl").c_str(), (dir / "otra.png").c_str()), 0);
  fs::create_directory_symlink("salida", dir / "enlace");
  fs::create_symlink("fuentes/Roboto.ttf", dir / "fuente.png");
  const auto antes = Contenido(dir / "salida");
  struct Caso {
    std::vector<std::string> args;
    std::string error;
  };
  const Caso casos[] = {
      {{"--hoja", "salida/hoja.png"}, "salida/hoja-2.png es el nombre de la portada de la fila 3"},
      {{"--hoja", "./salida//0007.png", "--parte", "1/9"}, "./salida//0007.png es el nombre de la portada de la fila 8"},
      {{"--hoja", "enlace/0012.png", "--parte", "0/12"}, "enlace/0012.png es el nombre de la portada de la fila 13"},
      {{"--hoja", "salida/0007.pdf", "--parte", "0/2"}, "salida/0007.pdf es el nombre del PDF de la fila 8"},
      {{"--hoja", "salida/HOJA-cubierta.PDF", "--parte", "0/2"},
       "salida/HOJA-cubierta.PDF es el nombre de la cubierta de la fila 2"},
      {{"--hoja", "salida/lote.jsonl", "--parte", "0/2"}, "salida/lote.jsonl es un fichero de resultados de brenilla-lote"},
      {{"--hoja", "enlace/lote.parte-1-de-2.jsonl", "--parte", "0/2"},
       "enlace/lote.parte-1-de-2.jsonl es un fichero de resultados de brenilla-lote"},
      {{"--hoja", "salida/.lote/filas/0004.png.json", "--parte", "0/2"},
       "salida/.lote/filas/0004.png.json está en salida/.lote, la carpeta propia de brenilla-lote"},
      {{"--hoja", "cat.csv", "--parte", "0/2"}, "cat.csv es el catálogo"},
      {{"--hoja", "./foto.png", "--parte", "0/2"}, "./foto.png es la imagen de la fila 2"},
      {{"--hoja", "fuentes/Bebas.ttf", "--parte", "0/2"}, "fuentes/Bebas.ttf es una fuente de --fuentes"},
      {{"--hoja", "fuente.png", "--parte", "0/2"}, "fuente.png es una fuente de --fuentes"},
      {{"--hoja", "fotos/nueva.png", "--parte", "0/2"}, "fotos/nueva.png está en la carpeta de imágenes de la fila 4"},
      {{"--hoja", "otra.png", "--parte", "0/2"},
       "otra.png es un fichero de resultados de brenilla-lote (salida/lote.jsonl)"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.args[1]);
    std::vector<std::string> args{cat, "salida", "--fuentes", "fuentes", "-j", "4"};
    args.insert(args.end(), k.args.begin(), k.args.end());
    const Ejecucion c = Lote(args);
    EXPECT_EQ(c.estado, 2);
    EXPECT_EQ(c.errores, "brenilla-lote: --hoja: " + k.error + "\n");
    EXPECT_EQ(c.salida, "");
    EXPECT_TRUE(Contenido(dir / "salida") == antes);
  }
  EXPECT_TRUE(LeerBytes(dir / "foto.png") == foto);
}

TEST_F(Banco, AlUnirUnaParteDeMuchosMegasEntraEntera) {
  // A part of over 16 MiB (a row's findings can be 16 KB), the other of two
  // rows that go between its first ones.
  const std::string revision = "[" + std::string(R"({"clase":"contraste","gravedad":"nota","mensaje":")") +
                               std::string(16000, 'x') + "\"}]";
  const auto linea = [&](int fila) {
    return R"({"fila":)" + std::to_string(fila) + R"(,"fichero":")" + std::to_string(fila) +
           R"(.png","estado":"fallida","fallo":"sin foto","saltos":[],"revision":)" + revision + R"(,"huella":""})" + "\n";
  };
  fs::create_directories(dir / "partes");
  std::string grande, pequena, unidas;
  for (int fila = 2; fila < 2202; fila += 2) grande += linea(fila);
  for (int fila : {3, 5}) pequena += linea(fila);
  for (int fila = 2; fila < 2202; ++fila) unidas += fila % 2 == 0 || fila <= 5 ? linea(fila) : "";
  ASSERT_GT(grande.size(), size_t{16} << 20);
  EscribirFichero(dir / "partes/lote.parte-0-de-2.jsonl", grande);
  EscribirFichero(dir / "partes/lote.parte-1-de-2.jsonl", pequena);
  const Ejecucion u = Lote({"--unir", "partes"});
  EXPECT_EQ(u.estado, 1) << u.errores;
  EXPECT_EQ(u.errores, "");
  EXPECT_EQ(u.salida, "brenilla-lote: 1102 filas: 0 hechas, 0 saltadas (ya hechas), 1102 fallidas\n"
                      "filas 2, 3, 4, 5, 6, 8, 10, 12, 14, 16 y 1092 más: sin foto\n"
                      "resultados: partes/lote.jsonl\n");
  const std::vector<uint8_t> b = LeerBytes(dir / "partes/lote.jsonl");
  EXPECT_TRUE(std::string(b.begin(), b.end()) == unidas) << b.size() << " bytes, not " << unidas.size();
  // A part that cannot be read stops the merge; the merged file stays as it
  // was.
  fs::remove(dir / "partes/lote.parte-1-de-2.jsonl");
  fs::create_directory(dir / "partes/lote.parte-1-de-2.jsonl");
  const Ejecucion d = Lote({"--unir", "partes"});
  EXPECT_EQ(d.estado, 2);
  EXPECT_EQ(d.errores, "brenilla-lote: read partes/lote.parte-1-de-2.jsonl: is a directory\n");
  EXPECT_EQ(d.salida, "");
  EXPECT_TRUE(LeerBytes(dir / "partes/lote.jsonl") == b);
}

TEST_F(Banco, AlUnirHallazgosConClavesDeOtraClaseCuentanComoSinEllas) {
  // A part's file may hold anything that reads as a line: a finding whose
  // gravedad or clase is no text is counted as one without them.
  fs::create_directories(dir / "partes");
  EscribirFichero(dir / "partes/lote.parte-0-de-1.jsonl",
                  std::string(R"({"fila":2,"fichero":"0001.png","estado":"hecha","fallo":null,"saltos":[],)") +
                      R"("revision":[{"gravedad":1},{"clase":7,"gravedad":"aviso"},"nota",)" +
                      R"({"clase":"a","gravedad":"error","resumen":"con a"}],"huella":""})" + "\n");
  const Ejecucion u = Lote({"--unir", "partes"});
  EXPECT_EQ(u.estado, 0) << u.errores;
  EXPECT_EQ(u.salida, "brenilla-lote: 1 fila: 1 hecha, 0 saltadas (ya hechas), 0 fallidas\n"
                      "1 portada \n"
                      "1 portada con a\n"
                      "resultados: partes/lote.jsonl\n");
}

TEST_F(Banco, AlUnirUnaHojaSobreUnFicheroDeLaEjecucionSeRechaza) {
  const std::string cat = Catalogo("cat.csv", "titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,s,a,e,N,foto.png,hoja\nDos,s,a,e,N,foto.png,\n");
  ASSERT_EQ(Lote({cat, "salida", "--fuentes", "fuentes", "--parte", "0/1"}).estado, 0);
  const auto antes = Contenido(dir / "salida");
  const std::pair<const char*, const char*> casos[] = {
      {"salida/hoja.png", "salida/hoja.png es el nombre de la portada de la fila 2"},
      {"salida/0002.pdf", "salida/0002.pdf es el nombre del PDF de la fila 3"},
      {"salida/lote.parte-0-de-1.jsonl", "salida/lote.parte-0-de-1.jsonl es un fichero de resultados de brenilla-lote"},
      {"salida/.lote/hojas", "salida/.lote/hojas está en salida/.lote, la carpeta propia de brenilla-lote"},
  };
  for (const auto& [hoja, error] : casos) {
    const Ejecucion u = Lote({"--unir", "salida", "--hoja", hoja});
    EXPECT_EQ(u.estado, 2);
    EXPECT_EQ(u.errores, "brenilla-lote: --hoja: " + std::string(error) + "\n");
    EXPECT_TRUE(Contenido(dir / "salida") == antes) << hoja;
    // The sheet of warnings alike, by its own option's name.
    const Ejecucion a = Lote({"--unir", "salida", "--hoja-avisos", hoja});
    EXPECT_EQ(a.estado, 2);
    EXPECT_EQ(a.errores, "brenilla-lote: --hoja-avisos: " + std::string(error) + "\n");
    EXPECT_TRUE(Contenido(dir / "salida") == antes) << hoja;
  }
  EXPECT_FALSE(Existe(dir / "salida/lote.jsonl"));
  // Once the parts are joined, it has their failed and framed rows: none here.
  const Ejecucion u = Lote({"--unir", "salida", "--hoja-avisos", "avisos.png"});
  EXPECT_EQ(u.estado, 0) << u.errores;
  EXPECT_NE(u.salida.find("\nhoja de avisos: avisos.png\n"), std::string::npos) << u.salida;
  const PngLeido p = LeerPngFichero(dir / "avisos.png");
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(p.En(20 + 14, 95 + 14), (Color{235, 235, 235, 255}));  // no tile
}

TEST_F(Banco, UnaFifoUnSocketOUnDispositivoFallanSuFilaSinEsperar) {
  // None of these has a writer: opening any to read it would wait for ever.
  ASSERT_EQ(mkfifo((dir / "tubo.png").c_str(), 0644), 0);
  fs::create_directories(dir / "con_tubo");
  EscribirFichero(dir / "con_tubo/una.png", foto);
  ASSERT_EQ(mkfifo((dir / "con_tubo/otra.png").c_str(), 0644), 0);
  fs::copy(dir / "fuentes", dir / "fuentes_tubo");
  fs::remove(dir / "fuentes_tubo/Roboto.ttf");
  ASSERT_EQ(mkfifo((dir / "fuentes_tubo/Roboto.ttf").c_str(), 0644), 0);
  const std::string enchufe = dir / "enchufe.png";
  sockaddr_un direccion{};
  direccion.sun_family = AF_UNIX;
  ASSERT_LT(enchufe.size(), sizeof direccion.sun_path);
  std::memcpy(direccion.sun_path, enchufe.c_str(), enchufe.size() + 1);
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&direccion), sizeof direccion), 0);
  const std::string cat = Catalogo("cat.csv", "titulo,subtitulo,autor,editorial,color,imagen,fuentes\n"
                                              "Uno,s,a,e,N,foto.png,\n"
                                              "Dos,s,a,e,N,tubo.png,\n"
                                              "Tres,s,a,e,N,con_tubo,\n"
                                              "Cuatro,s,a,e,N,foto.png,fuentes_tubo\n"
                                              "Cinco,s,a,e,N,/dev/null,\n"
                                              "Seis,s,a,e,N,enchufe.png,\n");
  Lanzado lote = Arrancar(dir.ruta(), {cat, "salida", "--fuentes", "fuentes"});
  const Ejecucion e = Recoger(lote, std::chrono::seconds(60));
  close(s);
  ASSERT_FALSE(e.agotado) << "still running after 60 s";
  ASSERT_EQ(e.senal, 0);
  EXPECT_EQ(e.estado, 1);
  EXPECT_EQ(e.salida, "brenilla-lote: 6 filas: 1 hecha, 0 saltadas (ya hechas), 5 fallidas\n"
                    "fila 3: tubo.png: es una FIFO, no un fichero\n"
                    "fila 4: con_tubo/otra.png: es una FIFO, no un fichero\n"
                    "fila 5: fuentes_tubo/Roboto.ttf: es una FIFO, no un fichero\n"
                    "fila 6: /dev/null: es un dispositivo, no un fichero\n"
                    "fila 7: enchufe.png: es un socket, no un fichero\n"
                    "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / "salida/0001.png"));
}

TEST_F(Banco, ReanudarSigueAlNombreYALaHuellaNoALaPosicion) {
  const std::string cabecera = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
  const std::string a = "Niebla,s,Unamuno,e,R,foto.png,niebla\n", b = "Marianela,s,Galdós,e,V,foto.png,marianela\n",
                    c = "La Regenta,s,Clarín,e,N,foto.png,regenta\n", d = "Fortunata,s,Galdós,e,R,foto.png,\n";
  ASSERT_EQ(Lote({Catalogo("cat.csv", cabecera + a + b + c), "salida", "--fuentes", "fuentes"}).estado, 0);
  const std::map<std::string, std::pair<ino_t, int64_t>> antes = Portadas(dir / "salida");
  ASSERT_EQ(antes.size(), 3u);
  // Sorted by title, with a book added at the top.
  const Ejecucion r = Lote({Catalogo("cat.csv", cabecera + d + c + b + a), "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(r.estado, 0);
  EXPECT_EQ(r.salida, "brenilla-lote: 4 filas: 1 hecha, 3 saltadas (ya hechas), 0 fallidas\n"
                      "resultados: salida/lote.jsonl\n");
  const std::map<std::string, std::pair<ino_t, int64_t>> despues = Portadas(dir / "salida");
  for (const auto& [nombre, marca] : antes) EXPECT_EQ(despues.at(nombre), marca) << nombre;  // untouched
  // Each line carries the row the book is on now.
  const std::vector<std::string> l = Lineas(dir / "salida/lote.jsonl");
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(l[0].rfind(R"({"fila":2,"fichero":"0001.png","estado":"hecha")", 0), 0u) << l[0];
  EXPECT_EQ(l[1].rfind(R"({"fila":3,"fichero":"regenta.png","estado":"saltada")", 0), 0u) << l[1];
  EXPECT_EQ(l[3].rfind(R"({"fila":5,"fichero":"niebla.png","estado":"saltada")", 0), 0u) << l[3];
  // A name that moves to another book is that book's cover.
  const Ejecucion cambio = Lote({Catalogo("cat.csv", cabecera + "Niebla,s,Unamuno,e,V,foto.png,niebla\n"), "salida",
                               "--fuentes", "fuentes"});
  EXPECT_EQ(cambio.salida.rfind("brenilla-lote: 1 fila: 1 hecha, 0 saltadas", 0), 0u) << cambio.salida;
  EXPECT_TRUE(LeerBytes(dir / "salida/niebla.png") == AMano(LineasRespuestas("Niebla", "s", "Unamuno", "e", "V")));
}

TEST_F(Banco, LosEnlacesPlantadosEnLaSalidaNoSeSiguen) {
  // A folder outside that a link inside the output folder points at.
  fs::create_directories(dir / "fuera/uno");
  fs::create_directories(dir / "fuera/dos");
  EscribirFichero(dir / "fuera/uno/dato.txt", std::string("no se toca"));
  const std::string cat = CatalogoDe(2);
  struct Caso {
    const char* enlace;
    const char* error;
  };
  const Caso casos[] = {
      {"salida/.lote", "salida/.lote: es un enlace simbólico y no se sigue"},
      {"salida/.lote/trabajo", "salida/.lote/trabajo: es un enlace simbólico y no se sigue"},
      {"salida/.lote/trabajo/todo", "salida/.lote/trabajo/todo: es un enlace simbólico y no se sigue"},
      {"salida/.lote/filas", "salida/.lote/filas: es un enlace simbólico y no se sigue"},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(k.enlace);
    fs::remove_all(dir / "salida");
    fs::create_directories(fs::path(dir / k.enlace).parent_path());
    fs::create_directory_symlink(dir / "fuera", dir / k.enlace);
    const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
    EXPECT_EQ(c.estado, 2);
    EXPECT_EQ(c.errores, "brenilla-lote: " + std::string(k.error) + "\n");
    EXPECT_TRUE(Portadas(dir / "salida").empty());
    EXPECT_TRUE(fs::is_directory(dir / "fuera/dos"));
    EXPECT_EQ(LeerBytes(dir / "fuera/uno/dato.txt").size(), 10u);
    std::set<std::string> dentro;
    for (const auto& e : fs::directory_iterator(dir / "fuera")) dentro.insert(e.path().filename().string());
    EXPECT_EQ(dentro, (std::set<std::string>{"uno", "dos"}));
  }

  // Links at the files it writes are replaced, never written through, and a
  // cover that is a link is no cover made.
  fs::remove_all(dir / "salida");
  ASSERT_EQ(Lote({cat, "salida", "--fuentes", "fuentes"}).estado, 0);
  EscribirFichero(dir / "victima.txt", std::string("mía"));
  fs::remove(dir / "salida/lote.jsonl");
  fs::create_symlink(dir / "victima.txt", dir / "salida/lote.jsonl");
  fs::rename(dir / "salida/0001.png", dir / "otra.png");
  fs::create_symlink(dir / "otra.png", dir / "salida/0001.png");
  const std::vector<uint8_t> otra = LeerBytes(dir / "otra.png");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 0);
  EXPECT_EQ(c.salida, "brenilla-lote: 2 filas: 1 hecha, 1 saltada (ya hecha), 0 fallidas\nresultados: salida/lote.jsonl\n");
  EXPECT_EQ(LeerBytes(dir / "victima.txt").size(), std::string("mía").size());
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "salida/lote.jsonl")));
  EXPECT_EQ(Lineas(dir / "salida/lote.jsonl").size(), 2u);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "salida/0001.png")));
  EXPECT_TRUE(LeerBytes(dir / "otra.png") == otra);
}

TEST_F(Banco, UnJMayorQueLaMaquinaSeRecorta) {
  const std::string cat = CatalogoDe(3);
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes", "-j", "999999", "--hoja", "hoja.png"});
  EXPECT_EQ(c.estado, 0);
  const std::string antes = "brenilla-lote: -j 999999: más de lo que esta máquina puede correr a la vez; se usan ";
  ASSERT_EQ(c.errores.rfind(antes, 0), 0u) << c.errores;
  ASSERT_EQ(c.errores.back(), '\n');
  const int usadas = std::stoi(c.errores.substr(antes.size()));
  cpu_set_t propias;
  ASSERT_EQ(sched_getaffinity(0, sizeof propias, &propias), 0);
  EXPECT_GE(usadas, 1);
  EXPECT_LE(usadas, 4 * CPU_COUNT(&propias));
  EXPECT_EQ(Portadas(dir / "salida").size(), 3u);
  EXPECT_TRUE(Existe(dir / "hoja.png"));
  // Within it, nothing is said.
  EXPECT_EQ(Lote({cat, "otra", "--fuentes", "fuentes", "-j", "1"}).errores, "");
}

TEST_F(Banco, SiLosResultadosNoSeEscribenElResumenNoSenalaLosDeAntes) {
  const std::string cat = CatalogoDe(8);
  ASSERT_EQ(Lote({cat, "salida", "--fuentes", "fuentes"}).estado, 0);
  const std::vector<uint8_t> antes = LeerBytes(dir / "salida/lote.jsonl");
  ASSERT_GT(antes.size(), 512u);
  // Again, every row skipped (no child writes a thing), under a file-size
  // limit the results pass: their write fails, SIGXFSZ ignored.
  const std::string exe = dir / "bin/brenilla-lote";
  auto Limitado = [&](const std::vector<std::string>& args) {
    std::vector<std::string> a = {"-c", "ulimit -f 1; trap '' XFSZ; exec \"$0\" \"$@\"", exe};
    a.insert(a.end(), args.begin(), args.end());
    return Correr("/bin/sh", a, dir.ruta());
  };
  const Ejecucion c = Limitado({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1);
  EXPECT_EQ(c.errores, "brenilla-lote: write salida/lote.jsonl: file too large\n");
  EXPECT_EQ(c.salida, "brenilla-lote: 8 filas: 0 hechas, 8 saltadas (ya hechas), 0 fallidas\n"
                      "resultados: no se pudieron escribir: write salida/lote.jsonl: file too large (el "
                      "salida/lote.jsonl que hay es de una ejecución anterior)\n");
  EXPECT_EQ(LeerBytes(dir / "salida/lote.jsonl"), antes);
  // With none there before, nothing is said of one.
  fs::remove(dir / "salida/lote.jsonl");
  const Ejecucion d = Limitado({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(d.estado, 1);
  EXPECT_EQ(d.salida, "brenilla-lote: 8 filas: 0 hechas, 8 saltadas (ya hechas), 0 fallidas\n"
                      "resultados: no se pudieron escribir: write salida/lote.jsonl: file too large\n");
  EXPECT_FALSE(Existe(dir / "salida/lote.jsonl"));
}

TEST_F(Banco, UnaSalidaEstandarLlenaSeDiceYDaEstado1) {
  const std::string cat = CatalogoDe(1);
  const std::string exe = dir / "bin/brenilla-lote";
  OpcionesEjecucion op;
  op.programa = exe.c_str();
  op.argumentos = {cat, "salida", "--fuentes", "fuentes", "--hoja", "hoja.png"};
  op.salidaHacia = "/dev/full";
  const Ejecucion e = Ejecutar(dir.ruta(), "", op);
  ASSERT_EQ(e.senal, 0);
  EXPECT_EQ(e.estado, 1);
  // Said once, though the sheet's line failed too; the work itself is done.
  EXPECT_EQ(e.errores, "brenilla-lote: no se pudo escribir en la salida estándar: no space left on device\n");
  EXPECT_TRUE(Existe(dir / "salida/0001.png"));
  EXPECT_TRUE(Existe(dir / "hoja.png"));
}

TEST_F(Banco, ElResumenNoEscribeBytesDeControl) {
  // A path with a terminal's escape in it: the summary shows it, the results
  // keep it as it is.
  const std::string cat = Catalogo("cat.csv", "titulo,subtitulo,autor,editorial,color,imagen\n"
                                              "A,B,C,D,N,\"ca\x1b[2Jpa\x7f.png\"\n");
  const Ejecucion c = Lote({cat, "salida", "--fuentes", "fuentes"});
  EXPECT_EQ(c.estado, 1);
  EXPECT_EQ(c.salida, "brenilla-lote: 1 fila: 0 hechas, 0 saltadas (ya hechas), 1 fallida\n"
                      "fila 2: open ca\\x1b[2Jpa\\x7f.png: no such file or directory (no está: mire la ruta)\n"
                      "resultados: salida/lote.jsonl\n");
  const std::vector<std::string> l = Lineas(dir / "salida/lote.jsonl");
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NE(l[0].find("\"fallo\":\"open ca\\u001b[2Jpa\x7f.png: no such file or directory\""), std::string::npos) << l[0];
}
