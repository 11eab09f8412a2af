// brenilla-lote --imprenta run as a user runs it: NAME.pdf beside each
// NAME.png, made again when the profile changes or the PDF is gone, and the
// row failed with brenilla-imprenta's own text when the PDF cannot be made;
// both made from the one picture drawn for the row and from the bytes the
// row's digest read.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/pdf_leido.h"
#include "apoyo/perfil_cmyk.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"

namespace fs = std::filesystem;

namespace {

// A folder with the tool beside brenilla and brenilla-imprenta (no review:
// the tool says so on standard error), the fonts, a picture, and a
// catalogue of two rows.
class LoteImprenta : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir / "bin");
    fs::copy_file(BRENILLA_LOTE_EXE, dir / "bin/brenilla-lote");
    fs::create_symlink(RutaPrograma(), dir / "bin/brenilla");
    fs::create_symlink(BRENILLA_IMPRENTA_EXE, dir / "bin/brenilla-imprenta");
    PonerFuentes(dir.ruta());
    std::vector<uint8_t> pixeles(300 * 200 * 4, 255);
    for (size_t i = 0; i < pixeles.size(); i += 4) pixeles[i] = static_cast<uint8_t>(i / 4 % 256);
    EscribirFichero(dir / "foto.png", HacerPng(300, 200, pixeles));
    EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                                 "Uno,sub,Ana,Ed,R,foto.png,uno\n"
                                                 "Dos,sub,Ana,Ed,A,foto.png,\n"));
    EscribirFichero(dir / "prueba.icc", PerfilCmykDePrueba());
    EscribirFichero(dir / "srgb.icc", PerfilSrgbDePrueba());
  }

  Ejecucion Lote(std::vector<std::string> args) {
    OpcionesEjecucion op;
    op.programa = programa.c_str();
    op.argumentos = {"cat.csv", "salida", "--fuentes", "fuentes"};
    op.argumentos.insert(op.argumentos.end(), args.begin(), args.end());
    return Ejecutar(dir.ruta(), "", op);
  }

  static std::string Resumen(int hechas, int saltadas, int fallidas) {
    auto n = [](int k, const char* uno, const char* varios) { return std::to_string(k) + " " + (k == 1 ? uno : varios); };
    return "brenilla-lote: 2 filas: " + n(hechas, "hecha", "hechas") + ", " + n(saltadas, "saltada", "saltadas") +
           (saltadas == 1 ? " (ya hecha), " : " (ya hechas), ") + n(fallidas, "fallida", "fallidas") + "\n";
  }

  std::string Pdf(const std::string& nombre) {
    const std::vector<uint8_t> b = LeerBytes(dir / ("salida/" + nombre));
    return std::string(b.begin(), b.end());
  }

  // `programa` in bin/ as a shell script that runs `antes` and then the
  // real program with its arguments.
  void Envolver(const std::string& programa, const std::string& real, const std::string& antes) {
    fs::remove(dir / ("bin/" + programa));
    EscribirFichero(dir / ("bin/" + programa), "#!/bin/sh\n" + antes + "\nexec '" + real + "' \"$@\"\n");
    ::chmod((dir / ("bin/" + programa)).c_str(), 0755);
  }

  // The cover brenilla makes by hand from these answers with the fonts of
  // `fuentes` and the picture `imagen` (both in `dir`).
  std::vector<uint8_t> AMano(const std::string& respuestas, const std::string& imagen,
                             const std::string& fuentes = "fuentes") {
    CarpetaTemporal t;
    fs::copy(dir / fuentes, t / "fuentes");
    fs::copy_file(dir / imagen, t / "imagen.png");
    OpcionesEjecucion op;
    Ejecutar(t.ruta(), respuestas, op);
    return Existe(t / "brenilla.png") ? LeerBytes(t / "brenilla.png") : std::vector<uint8_t>{};
  }

  // The ebook's image brenilla-imprenta --ebook=ANCHO makes by hand from
  // these answers with the fonts and the picture of `dir`.
  std::vector<uint8_t> EbookAMano(const std::string& respuestas, int ancho) {
    CarpetaTemporal t;
    fs::copy(dir / "fuentes", t / "fuentes");
    fs::copy_file(dir / "foto.png", t / "imagen.png");
    OpcionesEjecucion op;
    op.programa = BRENILLA_IMPRENTA_EXE;
    op.argumentos = {"--ebook=" + std::to_string(ancho)};
    Ejecutar(t.ruta(), respuestas, op);
    return Existe(t / "brenilla-ebook.jpg") ? LeerBytes(t / "brenilla-ebook.jpg") : std::vector<uint8_t>{};
  }

  // The results file's records, by cover name.
  std::map<std::string, nlohmann::json> Registros() {
    std::map<std::string, nlohmann::json> r;
    const std::vector<uint8_t> b = LeerBytes(dir / "salida/lote.jsonl");
    const std::string t(b.begin(), b.end());
    for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) {
      nlohmann::json j = nlohmann::json::parse(t.substr(i, nl - i));
      r[j.at("fichero").get<std::string>()] = j;
    }
    return r;
  }

  CarpetaTemporal dir;
  const std::string programa = dir / "bin/brenilla-lote";
};

TEST_F(LoteImprenta, CadaPortadaLlevaSuPdfYLaReanudacionMiraElPerfil) {
  Ejecucion r = Lote({"--imprenta"});
  ASSERT_EQ(r.estado, 0) << r.salida << r.errores;
  EXPECT_EQ(r.salida, Resumen(2, 0, 0) + "resultados: salida/lote.jsonl\n");
  for (const char* n : {"uno", "0002"}) {
    EXPECT_TRUE(Existe(dir / ("salida/" + std::string(n) + ".png"))) << n;
    const std::string pdf = Pdf(std::string(n) + ".pdf");
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u) << n;
    EXPECT_EQ(pdf.find("/DeviceCMYK"), std::string::npos) << n;  // the RGB page, tagged sRGB
  }

  EXPECT_EQ(Lote({"--imprenta"}).salida, Resumen(0, 2, 0) + "resultados: salida/lote.jsonl\n");
  // A profile is another PDF: made again, then skipped.
  EXPECT_EQ(Lote({"--imprenta", "--perfil", "prueba.icc"}).salida, Resumen(2, 0, 0) + "resultados: salida/lote.jsonl\n");
  EXPECT_NE(Pdf("uno.pdf").find("/DeviceCMYK"), std::string::npos);
  EXPECT_EQ(Lote({"--imprenta", "--perfil", "prueba.icc"}).salida, Resumen(0, 2, 0) + "resultados: salida/lote.jsonl\n");
  // The profile's bytes count, not its name.
  std::vector<uint8_t> otro = PerfilCmykDePrueba();
  otro[otro.size() - 1] ^= 1;
  EscribirFichero(dir / "prueba.icc", otro);
  EXPECT_EQ(Lote({"--imprenta", "--perfil", "prueba.icc"}).salida, Resumen(2, 0, 0) + "resultados: salida/lote.jsonl\n");
  // A PDF gone is made again; so are the rows once --imprenta is off.
  fs::remove(dir / "salida/uno.pdf");
  EXPECT_EQ(Lote({"--imprenta", "--perfil", "prueba.icc"}).salida, Resumen(1, 1, 0) + "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / "salida/uno.pdf"));
  EXPECT_EQ(Lote({}).salida, Resumen(2, 0, 0) + "resultados: salida/lote.jsonl\n");
}

TEST_F(LoteImprenta, LasOpcionesDelPdfLleganAlPdfYCuentanEnLaHuella) {
  // Each child's argument words, a line each.
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "echo \"$*\" >> '" + (dir / "argumentos.txt") + "'");
  const auto Argumentos = [&] {
    const std::vector<uint8_t> b = Existe(dir / "argumentos.txt") ? LeerBytes(dir / "argumentos.txt") : std::vector<uint8_t>{};
    fs::remove(dir / "argumentos.txt");
    return std::string(b.begin(), b.end());
  };
  const std::string resultados = "resultados: salida/lote.jsonl\n";
  const struct {
    std::vector<std::string> opciones;
    int hechas;            // of the two rows; the others skipped
    const char* palabras;  // brenilla-imprenta's, for each row made
  } pasos[] = {
      {{"--perfil", "prueba.icc"}, 2, "--perfil perfil.icc"},
      // The intent a profile has anyway is the same PDF.
      {{"--perfil", "prueba.icc", "--intento", "relativo"}, 0, ""},
      {{"--perfil", "prueba.icc", "--intento", "perceptual", "--marcas"}, 2, "--perfil perfil.icc --intento perceptual --marcas"},
      {{"--marcas", "--intento", "perceptual", "--perfil", "prueba.icc"}, 0, ""},
      {{"--perfil", "prueba.icc", "--marcas"}, 2, "--perfil perfil.icc --marcas"},
      {{"--perfil", "prueba.icc"}, 2, "--perfil perfil.icc"},
      {{"--marcas"}, 2, "--marcas"},
      {{}, 2, ""},
      {{"--marcas"}, 2, "--marcas"},
  };
  for (const auto& p : pasos) {
    std::vector<std::string> args = {"--imprenta"};
    args.insert(args.end(), p.opciones.begin(), p.opciones.end());
    const std::string nombre = ::testing::PrintToString(args);
    const Ejecucion r = Lote(args);
    ASSERT_EQ(r.estado, 0) << nombre << r.errores;
    EXPECT_EQ(r.salida, Resumen(p.hechas, 2 - p.hechas, 0) + resultados) << nombre;
    std::string palabras;
    for (int i = 0; i < p.hechas; ++i) palabras += p.palabras + std::string("\n");
    EXPECT_EQ(Argumentos(), palabras) << nombre;
  }
  // The crop marks are in the PDF: its media box is that of brenilla-imprenta --marcas.
  EXPECT_EQ(PdfLeido(dir / "salida/uno.pdf").Escrito("pagina/MediaBox"), "[ 0 0 668.97638 915.59055 ]");
}

// --ebook: NAME-ebook.jpg beside each NAME.png, the very image brenilla-
// imprenta --ebook makes by hand from the row's inputs; skipped when made at
// the same width, made again at another or when gone, with the PDF or
// without; one that no longer goes with its cover is moved aside.
TEST_F(LoteImprenta, CadaPortadaLlevaSuImagenDeEbook) {
  const std::string hechas = Resumen(2, 0, 0) + "resultados: salida/lote.jsonl\n";
  const std::string saltadas = Resumen(0, 2, 0) + "resultados: salida/lote.jsonl\n";
  const std::string uno = "Uno\nsub\nAna\nEd\nR\n", dos = "Dos\nsub\nAna\nEd\nA\n";
  const Ejecucion r = Lote({"--ebook=800"});
  ASSERT_EQ(r.estado, 0) << r.salida << r.errores;
  EXPECT_EQ(r.salida, hechas);
  const std::vector<uint8_t> uno800 = EbookAMano(uno, 800);
  ASSERT_FALSE(uno800.empty());
  EXPECT_EQ(LeerBytes(dir / "salida/uno-ebook.jpg"), uno800);
  EXPECT_EQ(LeerBytes(dir / "salida/0002-ebook.jpg"), EbookAMano(dos, 800));
  EXPECT_FALSE(Existe(dir / "salida/uno.pdf"));
  EXPECT_EQ(Lote({"--ebook=800"}).salida, saltadas);

  EXPECT_EQ(Lote({"--ebook"}).salida, hechas);
  EXPECT_EQ(LeerBytes(dir / "salida/uno-ebook.jpg"), EbookAMano(uno, 1600));
  fs::remove(dir / "salida/0002-ebook.jpg");
  EXPECT_EQ(Lote({"--ebook"}).salida, Resumen(1, 1, 0) + "resultados: salida/lote.jsonl\n");
  EXPECT_EQ(LeerBytes(dir / "salida/0002-ebook.jpg"), EbookAMano(dos, 1600));

  EXPECT_EQ(Lote({"--imprenta", "--ebook"}).salida, hechas);
  EXPECT_EQ(Pdf("uno.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_EQ(Lote({"--imprenta", "--ebook"}).salida, saltadas);

  // Row one's cover made again from another title: its image, of the old
  // title, is set aside; row two's still goes with its cover and stays.
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Otro,sub,Ana,Ed,R,foto.png,uno\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,\n"));
  EXPECT_EQ(Lote({}).estado, 0);
  EXPECT_FALSE(Existe(dir / "salida/uno-ebook.jpg"));
  EXPECT_TRUE(Existe(dir / "salida/.lote/anteriores/uno-ebook.jpg"));
  EXPECT_TRUE(Existe(dir / "salida/0002-ebook.jpg"));
}

// The TrimBox of the PDF at `ruta`, its width in millimetres.
double AnchoCorteMm(const std::string& ruta) {
  const std::vector<uint8_t> b = LeerBytes(ruta);
  const std::string t(b.begin(), b.end());
  const size_t i = t.find("/TrimBox [");
  if (i == std::string::npos) return 0;
  std::istringstream in(t.substr(i + 10, 100));
  double x0 = 0, y0 = 0, x1 = 0;
  in >> x0 >> y0 >> x1;
  return (x1 - x0) * 25.4 / 72;
}

// --cubierta: NAME-cubierta.pdf beside each NAME.png, made by brenilla-
// imprenta --cubierta from the row's columns, its back text (line breaks
// and all) in the working folder's contracubierta.txt; a row whose columns
// give no spine fails before any child; the wrap's fields in the digest.
TEST_F(LoteImprenta, CadaPortadaLlevaSuCubierta) {
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE,
           "echo \"$*\" >> '" + (dir / "argumentos.txt") + "'\n"
           "{ cat contracubierta.txt; echo '|'; } >> '" + (dir / "contras.txt") + "'");
  const std::string cabecera = "titulo,subtitulo,autor,editorial,color,imagen,salida,paginas,papel,lomo,isbn,contracubierta\n";
  const std::string filas = "Dos,sub,Ana,Ed,A,foto.png,dos,,,\"9,5\",,\n"
                            "Tres,sub,Ana,Ed,A,foto.png,tres,,,,978-84-376-0494-7,Sin lomo.\n"
                            "Cuatro,sub,Ana,Ed,A,foto.png,cuatro,100,,,,\n"
                            "Cinco,sub,Ana,Ed,A,foto.png,cinco,100,azul,,,\n";
  const std::string uno = "Uno,sub,Ana,Ed,R,foto.png,uno,320,crema,,978-84-376-0494-7,\"Primer párrafo\nde la contracubierta.\n\nSegundo.\"\n";
  EscribirFichero(dir / "cat.csv", cabecera + uno + filas);
  const std::string fallos = "fila 4: sin lomo para la cubierta: la fila necesita paginas (con papel o grosor) o lomo\n"
                             "fila 5: cubierta: --paginas necesita --papel blanco|crema o --grosor MICRAS\n"
                             "fila 6: columna papel: papel desconocido: azul (blanco o crema)\n"
                             "resultados: salida/lote.jsonl\n";
  Ejecucion r = Lote({"--cubierta", "-j", "1"});
  EXPECT_EQ(r.estado, 1) << r.errores;
  EXPECT_EQ(r.salida, "brenilla-lote: 5 filas: 2 hechas, 0 saltadas (ya hechas), 3 fallidas\n" + fallos);
  EXPECT_NEAR(AnchoCorteMm(dir / "salida/uno-cubierta.pdf"), 420 + 320 * 0.0635, 0.01);
  EXPECT_NEAR(AnchoCorteMm(dir / "salida/dos-cubierta.pdf"), 429.5, 0.01);
  EXPECT_TRUE(Existe(dir / "salida/uno.png"));
  EXPECT_FALSE(Existe(dir / "salida/tres.png"));
  EXPECT_FALSE(Existe(dir / "salida/uno.pdf"));
  const std::vector<uint8_t> a = LeerBytes(dir / "argumentos.txt"), c = LeerBytes(dir / "contras.txt");
  EXPECT_EQ(std::string(a.begin(), a.end()), "--cubierta --paginas 320 --papel crema --isbn 978-84-376-0494-7\n"
                                              "--cubierta --lomo 9,5\n");
  EXPECT_EQ(std::string(c.begin(), c.end()), "Primer párrafo\nde la contracubierta.\n\nSegundo.|\n|\n");

  r = Lote({"--cubierta"});
  EXPECT_EQ(r.salida, "brenilla-lote: 5 filas: 0 hechas, 2 saltadas (ya hechas), 3 fallidas\n" + fallos);
  // Another back text is another wrap (and cover); the other row is skipped.
  const std::string otro = "Uno,sub,Ana,Ed,R,foto.png,uno,320,crema,,978-84-376-0494-7,Otro texto.\n";
  EscribirFichero(dir / "cat.csv", cabecera + otro + filas);
  r = Lote({"--cubierta"});
  EXPECT_EQ(r.salida, "brenilla-lote: 5 filas: 1 hecha, 1 saltada (ya hecha), 3 fallidas\n" + fallos);
  // With the PDF, the wrap takes its options.
  fs::remove(dir / "argumentos.txt");
  r = Lote({"--cubierta", "--imprenta", "--marcas", "-j", "1"});
  EXPECT_EQ(r.salida, "brenilla-lote: 5 filas: 2 hechas, 0 saltadas (ya hechas), 3 fallidas\n" + fallos);
  const std::vector<uint8_t> m = LeerBytes(dir / "argumentos.txt");
  EXPECT_EQ(std::string(m.begin(), m.end()), "--marcas\n--cubierta --paginas 320 --papel crema --isbn 978-84-376-0494-7 --marcas\n"
                                              "--marcas\n--cubierta --lomo 9,5 --marcas\n");
}

// A failed ebook's image fails its row with brenilla-imprenta's own text; a
// torn one is not taken.
TEST_F(LoteImprenta, UnaImagenDeEbookQueFallaFallaLaFila) {
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "echo 'brenilla-imprenta: algo salió mal' >&2\nexit 1");
  Ejecucion r = Lote({"--ebook"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.salida, Resumen(0, 0, 2) + "filas 2, 3: brenilla-imprenta: algo salió mal\n" +
                          "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / "salida/uno.png"));
  EXPECT_FALSE(Existe(dir / "salida/uno-ebook.jpg"));
  EXPECT_FALSE(Existe(dir / "salida/.lote/filas/uno.png.json"));
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "printf '\\377\\330\\377' > brenilla-ebook.jpg\nexit 0");
  r = Lote({"--ebook"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(r.salida, Resumen(0, 0, 2) + "filas 2, 3: brenilla-imprenta no dejó un brenilla-ebook.jpg entero\n" +
                          "resultados: salida/lote.jsonl\n");
  EXPECT_FALSE(Existe(dir / "salida/uno-ebook.jpg"));
}

TEST_F(LoteImprenta, LasOpcionesDelPdfMalDadas) {
  const struct {
    std::vector<std::string> args;
    const char* texto;
  } casos[] = {
      {{"--marcas"}, "--marcas es para el PDF: hace falta --imprenta"},
      {{"--intento", "perceptual"}, "--intento es para el PDF: hace falta --imprenta"},
      {{"--imprenta", "--intento", "perceptual"}, "--intento es para la conversión a CMYK: hace falta --perfil"},
      {{"--imprenta", "--perfil", "prueba.icc", "--intento", "otro"}, "intento desconocido: otro"},
      {{"--imprenta", "--perfil", "prueba.icc", "--intento"}, "a --intento le falta su valor"},
      {{"--ebook=599"}, "--ebook: «599» no es un ancho en píxeles (de 600 a 2480)"},
      {{"--ebook=ancho"}, "--ebook: «ancho» no es un ancho en píxeles (de 600 a 2480)"},
  };
  for (const auto& c : casos) {
    const Ejecucion r = Lote(c.args);
    EXPECT_EQ(r.estado, 64) << c.texto;
    EXPECT_EQ(r.errores.rfind("brenilla-lote: " + std::string(c.texto) + "\nuso: ", 0), 0u) << r.errores;
    EXPECT_FALSE(Existe(dir / "salida")) << c.texto;
  }
  OpcionesEjecucion op;
  op.programa = programa.c_str();
  op.argumentos = {"--unir", "salida", "--marcas"};
  const Ejecucion u = Ejecutar(dir.ruta(), "", op);
  EXPECT_EQ(u.estado, 64);
  EXPECT_EQ(u.errores.rfind("brenilla-lote: --unir solo admite --hoja, --hoja-avisos y -j\nuso: ", 0), 0u) << u.errores;
}

TEST_F(LoteImprenta, UnPdfQueFallaFallaLaFilaConElTextoDeBrenillaImprenta) {
  // Its last line, the profile it was given named as the catalogue's run gave it.
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE,
           "echo 'brenilla-imprenta: otra cosa' >&2\n"
           "echo 'icc perfil.icc: no transform from sRGB to this profile' >&2\nexit 1");
  const Ejecucion r = Lote({"--imprenta", "--perfil", "prueba.icc"});
  EXPECT_EQ(r.estado, 1) << r.errores;
  // Both rows failed alike: one line names them.
  EXPECT_EQ(r.salida, Resumen(0, 0, 2) +
                          "filas 2, 3: icc prueba.icc: no transform from sRGB to this profile\n"
                          "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / "salida/uno.png"));
  EXPECT_FALSE(Existe(dir / "salida/uno.pdf"));
  EXPECT_FALSE(Existe(dir / "salida/.lote/filas/uno.png.json"));  // not skipped next time
}

// The record of each row written as an earlier version wrote it: without
// its list of files.
void QuitarSalidas(const std::string& filas) {
  for (const auto& e : fs::directory_iterator(filas)) {
    const std::vector<uint8_t> b = LeerBytes(e.path());
    std::string t(b.begin(), b.end());
    const size_t i = t.find(",\"salidas\":");
    ASSERT_NE(i, std::string::npos) << t;
    t.erase(i, t.size() - 1 - i - 1);  // up to the closing brace and line feed
    EscribirFichero(e.path(), t);
  }
}

TEST_F(LoteImprenta, UnPdfQueYaNoVaConSuPortadaSeAparta) {
  const std::string apartado = "resultados: salida/lote.jsonl\n";
  auto apartados = [](int n) {
    std::string s = std::to_string(n);
    s += n == 1 ? " fichero hecho con otras entradas, apartado en salida/.lote/anteriores\n"
                : " ficheros hechos con otras entradas, apartados en salida/.lote/anteriores\n";
    return s;
  };
  ASSERT_EQ(Lote({"--imprenta"}).estado, 0);
  const std::string uno = Pdf("uno.pdf"), dos = Pdf("0002.pdf");

  // Row 2's answers change, a profile is given and the PDF cannot be made:
  // the new covers stand alone, both PDFs (of other answers, of another
  // profile) moved aside.
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Otro,sub,Ana,Ed,R,foto.png,uno\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,\n"));
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "echo 'icc perfil.icc: no transform from sRGB to this profile' >&2\nexit 1");
  Ejecucion r = Lote({"--imprenta", "--perfil", "prueba.icc"});
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "");
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.salida.find(apartados(2) + apartado), std::string::npos) << r.salida;
  EXPECT_FALSE(Existe(dir / "salida/uno.pdf"));
  EXPECT_FALSE(Existe(dir / "salida/0002.pdf"));
  EXPECT_TRUE(Pdf(".lote/anteriores/uno.pdf") == uno) << ".lote/anteriores/uno.pdf";
  EXPECT_TRUE(Pdf(".lote/anteriores/0002.pdf") == dos) << ".lote/anteriores/0002.pdf";

  // Without --imprenta a PDF still made from the cover's inputs stays (and
  // stays recorded), one from other answers goes.
  ASSERT_EQ(Lote({"--imprenta"}).estado, 0);
  const std::string otro = Pdf("uno.pdf"), dosOtra = Pdf("0002.pdf");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,\n"));
  r = Lote({});
  EXPECT_EQ(r.salida, Resumen(2, 0, 0) + apartados(1) + apartado);
  EXPECT_FALSE(Existe(dir / "salida/uno.pdf"));
  EXPECT_TRUE(Pdf(".lote/anteriores/uno.pdf") == otro) << ".lote/anteriores/uno.pdf";  // the last one moved under its name
  EXPECT_TRUE(Pdf("0002.pdf") == dosOtra) << "0002.pdf";
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno\n"
                                               "Tres,sub,Ana,Ed,A,foto.png,\n"));
  EXPECT_EQ(Lote({}).salida, Resumen(1, 1, 0) + apartados(1) + apartado);
  EXPECT_FALSE(Existe(dir / "salida/0002.pdf"));
}

TEST_F(LoteImprenta, LosRegistrosSinListaDeFicherosSeReanudanYSusPdfSeMiran) {
  ASSERT_EQ(Lote({"--imprenta"}).estado, 0);
  QuitarSalidas(dir / "salida/.lote/filas");
  // Resumed as before: the same inputs, skipped.
  EXPECT_EQ(Lote({"--imprenta"}).salida, Resumen(0, 2, 0) + "resultados: salida/lote.jsonl\n");
  // Made again, a PDF that no record vouches for is moved aside.
  const Ejecucion r = Lote({});
  EXPECT_EQ(r.salida, Resumen(2, 0, 0) + "2 ficheros hechos con otras entradas, apartados en salida/.lote/anteriores\n"
                                         "resultados: salida/lote.jsonl\n");
  EXPECT_TRUE(Existe(dir / "salida/.lote/anteriores/uno.pdf"));
}

TEST_F(LoteImprenta, LosFicherosDeFilasQueYaNoEstanSeDicenYSeQuedan) {
  ASSERT_EQ(Lote({"--imprenta"}).estado, 0);
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,dos\n"));
  // Book 2 was 0002 by its number: its files are a row gone too.
  const std::string nota = "4 ficheros de filas que ya no están en el catálogo: 0002.pdf, 0002.png, uno.pdf, uno.png\n";
  const Ejecucion r = Lote({"--imprenta"});
  EXPECT_EQ(r.salida, "brenilla-lote: 1 fila: 1 hecha, 0 saltadas (ya hechas), 0 fallidas\n" + nota +
                          "resultados: salida/lote.jsonl\n");
  for (const char* f : {"uno.png", "uno.pdf", "0002.png", "0002.pdf", "dos.png", "dos.pdf"})
    EXPECT_TRUE(Existe(dir / ("salida/" + std::string(f)))) << f;
  // The merge of the parts tells them too.
  ASSERT_EQ(Lote({"--imprenta", "--parte", "0/1"}).estado, 0);
  OpcionesEjecucion op;
  op.programa = programa.c_str();
  op.argumentos = {"--unir", "salida"};
  const Ejecucion u = Ejecutar(dir.ruta(), "", op);
  EXPECT_EQ(u.salida, "brenilla-lote: 1 fila: 0 hechas, 1 saltada (ya hecha), 0 fallidas\n" + nota +
                          "resultados: salida/lote.jsonl\n");
}

TEST_F(LoteImprenta, ElPerfilSeComprueba) {
  const Ejecucion sinImprenta = Lote({"--perfil", "prueba.icc"});
  EXPECT_EQ(sinImprenta.estado, 64);
  EXPECT_EQ(sinImprenta.errores.rfind("brenilla-lote: --perfil es para el PDF: hace falta --imprenta\nuso: ", 0), 0u)
      << sinImprenta.errores;
  // A profile that is missing, not a file, or not a printer's stops the
  // run before any row, as a font of --fuentes does.
  fs::create_directories(dir / "carpeta.icc");
  EscribirFichero(dir / "nada.icc", std::string("no es un perfil"));
  const struct {
    const char* perfil;
    std::string texto;
  } casos[] = {
      {"no-esta.icc", "open no-esta.icc: no such file or directory"},
      {"carpeta.icc", "read carpeta.icc: is a directory"},
      {"nada.icc", "icc nada.icc: not an ICC profile: Read from memory error. Got 15 bytes, block should be of 128 bytes"},
      {"srgb.icc", "icc srgb.icc: not a CMYK output profile (class 'mntr', colour space 'RGB ')"},
  };
  for (const auto& c : casos) {
    const Ejecucion r = Lote({"--imprenta", "--perfil", c.perfil});
    EXPECT_EQ(r.estado, 2) << c.perfil;
    EXPECT_EQ(r.salida, "") << c.perfil;
    EXPECT_NE(r.errores.find("brenilla-lote: " + c.texto + "\n"), std::string::npos) << r.errores;
    EXPECT_FALSE(Existe(dir / "salida/uno.png")) << c.perfil;
    EXPECT_FALSE(Existe(dir / "salida/lote.jsonl")) << c.perfil;
  }
  EXPECT_TRUE(fs::is_empty(dir / "salida/.lote/trabajo/todo")) << "nothing of the runs is left";
}

// Solid pictures of five colours in one folder: each row draws one of them
// once, and its cover and its PDF both show that one; the results name it,
// and a later run keeps it.
TEST_F(LoteImprenta, UnaCarpetaSeSorteaUnaVezParaLaPortadaYElPdf) {
  const std::vector<std::array<uint8_t, 3>> colores = {
      // None another's rotation, so that no run of one is found in another's.
      {{220, 20, 20}}, {{20, 180, 60}}, {{40, 60, 210}}, {{230, 210, 20}}, {{150, 20, 170}}};
  fs::create_directories(dir / "serie");
  for (size_t k = 0; k < colores.size(); ++k) {
    std::vector<uint8_t> p(size_t{120} * 80 * 4, 255);
    for (size_t i = 0; i < p.size(); i += 4) std::copy(colores[k].begin(), colores[k].end(), p.begin() + i);
    EscribirFichero(dir / ("serie/f" + std::to_string(k) + ".png"), HacerPng(120, 80, p));
  }
  const int filas = 8;
  std::string cat = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
  // Named with a slash at the end or without: the entry is "serie/fK.png" either way.
  for (int i = 1; i <= filas; ++i)
    cat += "Libro " + std::to_string(i) + ",s,Ana,Ed,N," + (i % 2 ? "serie" : "serie/") + ",l" + std::to_string(i) +
           "\n";
  EscribirFichero(dir / "cat.csv", cat);
  // How many pixels of each colour in a row the PDF's page holds.
  const auto enPdf = [&](const std::string& nombre) {
    const std::string datos = PdfLeido(dir / ("salida/" + nombre)).Datos("pagina/Resources/XObject/Im0");
    std::set<size_t> hallados;
    for (size_t k = 0; k < colores.size(); ++k) {
      std::string tira;
      for (int i = 0; i < 100; ++i) tira.append(reinterpret_cast<const char*>(colores[k].data()), 3);
      if (datos.find(tira) != std::string::npos) hallados.insert(k);
    }
    return hallados;
  };
  const auto comprobar = [&](std::map<std::string, std::string>* elegidas) {
    const std::map<std::string, nlohmann::json> reg = Registros();
    for (int i = 1; i <= filas; ++i) {
      const std::string n = std::string("l").append(std::to_string(i));
      SCOPED_TRACE(n);
      ASSERT_TRUE(reg.count(n + ".png"));
      const std::string imagen = reg.at(n + ".png").value("imagen", "");
      ASSERT_EQ(imagen.rfind("serie/f", 0), 0u) << reg.at(n + ".png");
      const size_t k = static_cast<size_t>(imagen[7] - '0');
      EXPECT_EQ(LeerBytes(dir / ("salida/" + n + ".png")),
                AMano(LineasRespuestas("Libro " + std::to_string(i), "s", "Ana", "Ed", "N"), imagen));
      EXPECT_EQ(enPdf(n + ".pdf"), std::set<size_t>{k});
      if (elegidas) (*elegidas)[n] = imagen;
    }
  };
  const Ejecucion r = Lote({"--imprenta", "-j", "4"});
  ASSERT_EQ(r.estado, 0) << r.salida << r.errores;
  std::map<std::string, std::string> elegidas;
  comprobar(&elegidas);

  // Resumed, every row is skipped with its draw; a row made again for its
  // missing PDF keeps its picture, so its new PDF matches its cover.
  for (int i = 3; i <= filas; ++i) fs::remove(dir / ("salida/l" + std::to_string(i) + ".pdf"));
  const Ejecucion otra = Lote({"--imprenta", "-j", "4"});
  EXPECT_NE(otra.salida.find(": 6 hechas, 2 saltadas"), std::string::npos) << otra.salida;
  std::map<std::string, std::string> luego;
  comprobar(&luego);
  EXPECT_EQ(luego, elegidas);
}

// The children get the very bytes the row's digest read: a picture, a font
// and the profile replaced while the first row runs change nothing of it.
TEST_F(LoteImprenta, CadaHijoRecibeLosBytesQueSeLeyeron) {
  std::vector<uint8_t> pixeles(300 * 200 * 4, 255);
  for (size_t i = 0; i < pixeles.size(); i += 4) pixeles[i + 1] = static_cast<uint8_t>(i / 4 % 256);
  EscribirFichero(dir / "nueva.png", HacerPng(300, 200, pixeles));
  fs::copy_file(dir / "fuentes/Roboto.ttf", dir / "Roboto.original");
  fs::copy_file(dir / "fuentes/Bebas.ttf", dir / "Roboto.nueva");
  std::vector<uint8_t> otro = PerfilCmykDePrueba();
  otro[otro.size() - 1] ^= 1;
  EscribirFichero(dir / "otro.icc", otro);
  const std::string d = dir.ruta();
  // Swapped as an editor or a sync tool replaces a file: by a rename over it.
  Envolver("brenilla", RutaPrograma(),
           "[ -e '" + d + "/hecho' ] || { cp '" + d + "/foto.png' '" + d + "/foto.original'; " +
               "mv '" + d + "/nueva.png' '" + d + "/foto.png'; " +
               "mv '" + d + "/Roboto.nueva' '" + d + "/fuentes/Roboto.ttf'; " +
               "mv '" + d + "/otro.icc' '" + d + "/prueba.icc'; touch '" + d + "/hecho'; }");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno\n"));
  const std::vector<uint8_t> perfil = PerfilCmykDePrueba();
  const Ejecucion r = Lote({"--imprenta", "--perfil", "prueba.icc", "-j", "1"});
  ASSERT_EQ(r.estado, 0) << r.salida << r.errores;
  ASSERT_TRUE(Existe(dir / "hecho"));
  fs::create_directories(dir / "antes");
  fs::copy_file(dir / "Roboto.original", dir / "antes/Roboto.ttf");
  fs::copy_file(dir / "fuentes/Sketch.ttf", dir / "antes/Sketch.ttf");
  fs::copy_file(dir / "fuentes/Bebas.ttf", dir / "antes/Bebas.ttf");
  const std::string respuestas = LineasRespuestas("Uno", "sub", "Ana", "Ed", "R");
  EXPECT_EQ(LeerBytes(dir / "salida/uno.png"), AMano(respuestas, "foto.original", "antes"));
  EXPECT_NE(LeerBytes(dir / "salida/uno.png"), AMano(respuestas, "foto.png"));
  const PdfLeido pdf(dir / "salida/uno.pdf");
  EXPECT_EQ(pdf.Datos("Root/OutputIntents/0/DestOutputProfile"), std::string(perfil.begin(), perfil.end()));
  // The next run sees what is there now, and makes the row again.
  Envolver("brenilla", RutaPrograma(), "");
  EXPECT_EQ(Lote({"--imprenta", "--perfil", "prueba.icc"}).salida.rfind("brenilla-lote: 1 fila: 1 hecha, 0 saltadas", 0), 0u);
  EXPECT_EQ(PdfLeido(dir / "salida/uno.pdf").Datos("Root/OutputIntents/0/DestOutputProfile"),
            std::string(otro.begin(), otro.end()));
}

// A picture written in place while the row's child runs (a link shares its
// bytes): the cover is not taken, and the row fails saying why.
TEST_F(LoteImprenta, UnaImagenEscritaMientrasSeHaceLaFilaLaHaceFallar) {
  Envolver("brenilla", RutaPrograma(), "printf x >> '" + dir / "foto.png" + "'");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno\n"));
  const Ejecucion r = Lote({});
  EXPECT_EQ(r.estado, 1) << r.errores;
  EXPECT_EQ(r.salida, "brenilla-lote: 1 fila: 0 hechas, 0 saltadas (ya hechas), 1 fallida\n"
                      "fila 2: foto.png: cambió mientras se hacía la fila\nresultados: salida/lote.jsonl\n");
  EXPECT_FALSE(Existe(dir / "salida/uno.png"));
  EXPECT_FALSE(Existe(dir / "salida/.lote/filas/uno.png.json"));
  // Left alone, it is made from what it is now.
  Envolver("brenilla", RutaPrograma(), "");
  EXPECT_EQ(Lote({}).estado, 0);
  EXPECT_EQ(LeerBytes(dir / "salida/uno.png"), AMano(LineasRespuestas("Uno", "sub", "Ana", "Ed", "R"), "foto.png"));
}

// A picture on another file system than the output (/dev/shm, where it is
// one): the rows that share it link the run's one copy, and the copy goes
// with them.
TEST_F(LoteImprenta, UnaImagenDeOtroSistemaDeFicherosSeCopiaUnaVez) {
  char plantilla[] = "/dev/shm/brenilla-prueba-XXXXXX";
  ASSERT_NE(::mkdtemp(plantilla), nullptr);
  const std::string fuera = plantilla;
  struct Quitar {
    std::string ruta;
    ~Quitar() { fs::remove_all(ruta); }
  } quitar{fuera};
  fs::copy_file(dir / "foto.png", fuera + "/foto.png");
  std::string cat = "titulo,subtitulo,autor,editorial,color,imagen,salida\n";
  for (const char* n : {"uno", "dos", "tres"}) cat += std::string(n) + ",sub,Ana,Ed,R," + fuera + "/foto.png," + n + "\n";
  EscribirFichero(dir / "cat.csv", cat);
  const Ejecucion r = Lote({"--imprenta", "-j", "3"});
  EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
  for (const char* n : {"uno", "dos", "tres"}) {
    EXPECT_EQ(LeerBytes(dir / ("salida/" + std::string(n) + ".png")),
              AMano(LineasRespuestas(n, "sub", "Ana", "Ed", "R"), "foto.png"))
        << n;
    EXPECT_EQ(Pdf(std::string(n) + ".pdf").rfind("%PDF-", 0), 0u) << n;
  }
  EXPECT_FALSE(Existe(dir / "salida/.lote/trabajo/todo"));
}

// A row's working folder swapped for a link while its child runs: the
// cover and the child's files are still taken from the folder the child
// ran in, and nothing reaches the link's target.
TEST_F(LoteImprenta, UnaCarpetaDeTrabajoCambiadaPorUnEnlaceNoSeSigue) {
  fs::create_directories(dir / "senuelo");
  Envolver("brenilla", RutaPrograma(),
           "aqui=$(pwd -P)\nmv \"$aqui\" \"$aqui.fuera\"\nln -s '" + dir / "senuelo" + "' \"$aqui\"");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno\n"));
  const Ejecucion r = Lote({"--imprenta"});
  EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
  EXPECT_EQ(LeerBytes(dir / "salida/uno.png"), AMano(LineasRespuestas("Uno", "sub", "Ana", "Ed", "R"), "foto.png"));
  EXPECT_EQ(Pdf("uno.pdf").rfind("%PDF-", 0), 0u);
  EXPECT_TRUE(fs::is_empty(dir / "senuelo"));
}

// With --perfil the review measures the colours against it too, and its
// findings name the row's own picture and profile, not the working
// folder's.
TEST_F(LoteImprenta, LaRevisionMideConElPerfilYNombraLoDelCatalogo) {
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno\n"));
  const Ejecucion r = Lote({"--imprenta", "--perfil", "prueba.icc"});
  EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
  const nlohmann::json revision = Registros().at("uno.png").at("revision");
  bool gama = false, imagen = false;
  for (const nlohmann::json& h : revision) {
    const std::string m = h.at("mensaje").get<std::string>();
    EXPECT_EQ(m.find("./imagen.png"), std::string::npos) << m;
    EXPECT_EQ(m.find("perfil.icc"), std::string::npos) << m;
    if (h.at("clase") == "color_fuera_gama") {
      gama = true;
      EXPECT_EQ(h.at("perfil"), "prueba.icc");
      EXPECT_NE(m.find("«prueba.icc»"), std::string::npos) << m;
    }
    if (h.at("clase") == "imagen") {
      imagen = true;
      EXPECT_NE(m.find("«foto.png»"), std::string::npos) << m;
    }
  }
  EXPECT_TRUE(gama) << revision;
  EXPECT_TRUE(imagen) << revision;
}

// With --imprenta the review counts the PDF's bleed as the picture's room:
// a picture as wide as room and bleed is not cut, one wider is; without
// --imprenta the bleed's columns are cut.
TEST_F(LoteImprenta, LaRevisionCuentaElSangradoSiHayPdf) {
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  const struct {
    uint32_t ancho;
    bool imprenta, cortada;
  } casos[] = {{2316, true, false}, {2317, true, true}, {2316, false, true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(std::to_string(c.ancho) + (c.imprenta ? " con PDF" : " sin PDF"));
    EscribirFichero(dir / "ancha.png", HacerPng(c.ancho, 100, std::vector<uint8_t>(size_t{c.ancho} * 100 * 4, 128)));
    EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                                 "Uno,sub,Ana,Ed,R,ancha.png,uno\n"));
    const Ejecucion r = Lote(c.imprenta ? std::vector<std::string>{"--imprenta", "--rehacer"}
                                        : std::vector<std::string>{"--rehacer"});
    EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
    const nlohmann::json revision = Registros().at("uno.png").at("revision");
    bool cortada = false;
    for (const nlohmann::json& h : revision)
      if (h.at("clase") == "imagen_cortada") cortada = true;
    EXPECT_EQ(cortada, c.cortada) << revision;
  }
}

// With --cubierta the review child takes the row's wrap (its spine, ISBN
// and back text): lote.jsonl carries the wrap's findings; without it, none.
TEST_F(LoteImprenta, LaRevisionLlevaLaCubiertaDeLaFila) {
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida,lomo,contracubierta\n"
                                               "Uno,sub,Ana,Ed,R,foto.png,uno,90,Breve.\n"));
  for (const bool cubierta : {true, false}) {
    SCOPED_TRACE(cubierta ? "--cubierta" : "sin --cubierta");
    const Ejecucion r = Lote(cubierta ? std::vector<std::string>{"--cubierta", "--rehacer"}
                                      : std::vector<std::string>{"--rehacer"});
    EXPECT_EQ(r.estado, 0) << r.salida << r.errores;
    std::vector<std::string> clases;
    const nlohmann::json revision = Registros().at("uno.png").at("revision");
    for (const nlohmann::json& h : revision) {
      const std::string c = h.at("clase").get<std::string>();
      if (c == "lomo_grueso" || c == "cubierta_sin_isbn" || c == "cubierta") clases.push_back(c);
      if (c == "cubierta") {
        EXPECT_EQ(h.at("tam_contracubierta"), 72) << h;
      }
    }
    const std::vector<std::string> esperadas =
        cubierta ? std::vector<std::string>{"lomo_grueso", "cubierta_sin_isbn", "cubierta"} : std::vector<std::string>{};
    EXPECT_EQ(clases, esperadas) << revision;
  }
}

// A row's house colour and fitting go to both children: the review that
// makes the cover and brenilla-imprenta that makes its PDF; a row without
// them gets neither.
TEST_F(LoteImprenta, ElColorYElAjusteLleganTambienAlPdf) {
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "IFS= read -r t < respuestas.txt; echo \"$t:$*\" >> '" + (dir / "pdf.txt") + "'");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida,ajustar\n"
                                               "Uno,sub,Ana,Ed,#7A1F5C,foto.png,uno,sí\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,,\n"));
  const Ejecucion r = Lote({"--imprenta", "-j", "1"});
  EXPECT_EQ(r.estado, 0) << r.errores << r.salida;
  const std::vector<uint8_t> b = LeerBytes(dir / "pdf.txt");
  std::string t(b.begin(), b.end());
  std::vector<std::string> lineas;
  for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) lineas.push_back(t.substr(i, nl - i));
  std::sort(lineas.begin(), lineas.end());
  EXPECT_EQ(lineas, (std::vector<std::string>{"Dos:", "Uno:--ajustar --color #7A1F5C"}));
  EXPECT_TRUE(Existe(dir / "salida/uno.pdf"));
  // The cover has the house colour: its band is not the red of the letter R
  // nor the blue any other letter gives.
  const PngLeido portada = LeerPngFichero(dir / "salida/uno.png");
  ASSERT_TRUE(portada.valido);
  EXPECT_EQ(portada.En(1200, 350), (Color{0x7A, 0x1F, 0x5C, 255}));
}

// The wrap's front and the ebook's image are the row's cover too: their
// children get the same fit, fitting and colour as the PDF's.
TEST_F(LoteImprenta, LaCubiertaYElEbookTomanLasOpcionesDeLaPortada) {
  fs::create_symlink(BRENILLA_REVISAR_EXE, dir / "bin/brenilla-revisar");
  Envolver("brenilla-imprenta", BRENILLA_IMPRENTA_EXE, "IFS= read -r t < respuestas.txt; echo \"$t:$*\" >> '" + (dir / "pdf.txt") + "'");
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida,ajustar,lomo\n"
                                               "Uno,sub,Ana,Ed,#7A1F5C,foto.png,uno,sí,12\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,dos,,12\n"));
  const Ejecucion r = Lote({"--imprenta", "--cubierta", "--ebook=600", "-j", "1"});
  EXPECT_EQ(r.estado, 0) << r.errores << r.salida;
  const std::vector<uint8_t> b = LeerBytes(dir / "pdf.txt");
  const std::string t(b.begin(), b.end());
  int uno = 0, dos = 0;
  for (size_t i = 0, nl; (nl = t.find('\n', i)) != std::string::npos; i = nl + 1) {
    const std::string linea = t.substr(i, nl - i);
    if (linea.rfind("Uno:", 0) == 0) {
      ++uno;
      EXPECT_NE(linea.find("--ajustar --color #7A1F5C"), std::string::npos) << linea;
    } else {
      ++dos;
      EXPECT_EQ(linea.find("--color"), std::string::npos) << linea;
      EXPECT_EQ(linea.find("--ajustar"), std::string::npos) << linea;
    }
  }
  EXPECT_EQ(uno, 3) << t;  // the PDF, the wrap and the image
  EXPECT_EQ(dos, 3) << t;
  EXPECT_TRUE(Existe(dir / "salida/uno-cubierta.pdf"));
  EXPECT_TRUE(Existe(dir / "salida/uno-ebook.jpg"));
}

}  // namespace
