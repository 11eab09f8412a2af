// brenilla-lote --imprenta run as a user runs it: NAME.pdf beside each
// NAME.png, made again when the profile changes or the PDF is gone, and the
// row failed with brenilla-imprenta's own text when the PDF cannot be made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "apoyo/carpeta.h"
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

TEST_F(LoteImprenta, UnPdfQueFallaFallaLaFilaConElTextoDeBrenillaImprenta) {
  const Ejecucion r = Lote({"--imprenta", "--perfil", "srgb.icc"});
  EXPECT_EQ(r.estado, 1) << r.errores;
  const std::string texto =
      "icc " + dir / "srgb.icc" + ": not a CMYK output profile (class 'mntr', colour space 'RGB ')";
  // Both rows failed alike: one line names them.
  EXPECT_EQ(r.salida, Resumen(0, 0, 2) + "filas 2, 3: " + texto + "\nresultados: salida/lote.jsonl\n");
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

  // Row 2's answers change and the PDF cannot be made (a profile of the
  // wrong kind): the new covers stand alone, both PDFs (of other answers,
  // of another profile) moved aside.
  EscribirFichero(dir / "cat.csv", std::string("titulo,subtitulo,autor,editorial,color,imagen,salida\n"
                                               "Otro,sub,Ana,Ed,R,foto.png,uno\n"
                                               "Dos,sub,Ana,Ed,A,foto.png,\n"));
  Ejecucion r = Lote({"--imprenta", "--perfil", "srgb.icc"});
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
  const Ejecucion perdido = Lote({"--imprenta", "--perfil", "no-esta.icc"});
  EXPECT_EQ(perdido.estado, 2);
  EXPECT_NE(perdido.errores.find("brenilla-lote: open no-esta.icc: no such file or directory\n"), std::string::npos)
      << perdido.errores;
  EXPECT_FALSE(Existe(dir / "salida/uno.png"));
}

}  // namespace
