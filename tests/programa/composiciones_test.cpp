// Compositions side by side in one process: each on a Composicion of its
// own, run on threads at once, gives byte for byte the cover it gives alone,
// and the cover program's own run gives the same bytes as its composition.
// Each may work on a folder of its own, open as a descriptor: every file of
// it is read and written through that descriptor, whatever the process's
// working directory is and whatever becomes of the folder's name.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <optional>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/proceso.h"
#include "imprenta/geometria.h"
#include "imprenta/pdf.h"
#include "imprenta/sangrado.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/png_escritor.h"
#include "portada/portada.h"
#include "revisar/revision.h"

namespace {

struct Encargo {
  Respuestas respuestas;
  OrigenPortada origen;  // a page larger by twice the origin, as the press page
};

const std::vector<Encargo> kEncargos = {
    {{"El último invierno de los relojeros del norte", "Una novela", "Ana Pérez", "Ediciones del Faro", "A"}, {}},
    {{"Ñandú", "Un subtítulo bastante largo que tiene que partirse en más de una línea de la página",
      "Gabriel de la Concepción", "Editorial Con Un Nombre Muy Largo", "R"},
     {}},
    {{"minúscula", "sub", "aut", "edi", "M"}, {36, 36}},
    {{"", "", "", "", "N"}, {}},
    {{"Verde", "sobre verde", "Autora", "Casa", "V"}, {36, 36}},
    {{"Otro color", "cualquiera", "Nadie", "Nada", "x"}, {}},
};

// A picture larger than its room, so that it is still being read on its
// thread while the texts are drawn: a gradient that no two rows share.
void PonerImagen(const std::string& carpeta) {
  Resultado<Lienzo> l = NuevoLienzo(2400, 2300);
  ASSERT_TRUE(l.ok());
  for (int y = 0; y < l->alto; ++y)
    for (int x = 0; x < l->ancho; ++x) {
      uint8_t* p = l->pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 3);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  ASSERT_TRUE(GuardarPng(carpeta + "/imagen.png", *l).ok());
}

// The cover of `e` composed in memory and written to `ruta`, as the cover
// program composes and writes it; its bytes, or none on a failure.
std::vector<uint8_t> Componer(const Encargo& e, const std::string& ruta) {
  Composicion c;
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho + 2 * e.origen.x, pagAlto + 2 * e.origen.y);
  if (!pagina) return {};
  c.pagina = std::move(*pagina);
  c.tema = ElegirColorTema(e.respuestas.color);
  c.origen = e.origen;
  PintarFondo(c);
  const std::optional<std::string> imagen = ElegirImagen(c.salida);
  if (!imagen) return {};
  ImagenEnCurso enCurso;
  GanchosPortada ganchos(enCurso);
  if (!PintarPasos(c, *imagen, e.respuestas, ganchos).ok() || !enCurso.Esperar().ok()) return {};
  if (!GuardarPng(ruta, c.pagina).ok()) return {};
  return LeerBytes(ruta);
}

// The working folder (fonts and picture) every composition reads, made the
// process's, and a folder for the covers.
class Composiciones : public ::testing::Test {
 protected:
  void SetUp() override {
    PonerFuentes(trabajo_.ruta());
    PonerImagen(trabajo_.ruta());
    char antes[PATH_MAX];
    ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
    antes_ = antes;
    ASSERT_EQ(chdir(trabajo_.ruta().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(antes_.c_str()), 0); }

  CarpetaTemporal trabajo_, portadas_;
  std::string antes_;
};

TEST_F(Composiciones, EnHilosDanLasMismasPortadasQueSolas) {
  std::vector<std::vector<uint8_t>> solas;
  for (size_t i = 0; i < kEncargos.size(); ++i) {
    solas.push_back(Componer(kEncargos[i], portadas_ / std::string("sola").append(std::to_string(i)).append(".png")));
    ASSERT_FALSE(solas.back().empty()) << i;
  }
  // Every cover differs from every other: a composition that read another's
  // page, colour or origin could not give its own.
  for (size_t i = 0; i < solas.size(); ++i)
    for (size_t j = i + 1; j < solas.size(); ++j) EXPECT_NE(solas[i], solas[j]) << i << " " << j;

  // Twice each, all at once, released together.
  constexpr int kVeces = 2;
  std::vector<std::vector<uint8_t>> enHilos(kEncargos.size() * kVeces);
  std::atomic<int> listos{0};
  std::vector<std::thread> hilos;
  for (size_t k = 0; k < enHilos.size(); ++k)
    hilos.emplace_back([&, k] {
      listos.fetch_add(1);
      while (listos.load() < static_cast<int>(enHilos.size())) std::this_thread::yield();
      enHilos[k] = Componer(kEncargos[k % kEncargos.size()], portadas_ / std::string("hilo").append(std::to_string(k)).append(".png"));
    });
  for (std::thread& h : hilos) h.join();
  for (size_t k = 0; k < enHilos.size(); ++k)
    EXPECT_TRUE(enHilos[k] == solas[k % kEncargos.size()]) << "composition " << k << " differs from its own alone";
}

// The cover program, run in the same folder with the first answers, writes
// the bytes its composition gives in memory.
TEST_F(Composiciones, ElProgramaDaLaDeSuComposicion) {
  const Encargo& e = kEncargos[0];
  const std::vector<uint8_t> sola = Componer(e, portadas_ / "sola.png");
  ASSERT_FALSE(sola.empty());
  const Respuestas& r = e.respuestas;
  const Ejecucion x = Ejecutar(trabajo_.ruta(), LineasRespuestas(r.titulo, r.subtitulo, r.autor, r.editorial, r.color));
  ASSERT_EQ(x.estado, 0) << x.errores;
  EXPECT_TRUE(LeerBytes(trabajo_ / "brenilla.png") == sola);
}

// A composition cancelled before it starts takes no step: the page stays as
// its ground left it, and the loop says why it stopped.
TEST_F(Composiciones, CanceladaNoDaNingunPaso) {
  Composicion c;
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho, pagAlto);
  ASSERT_TRUE(pagina.ok());
  c.pagina = std::move(*pagina);
  PintarFondo(c);
  const std::vector<uint8_t> fondo(c.pagina.pixeles.datos(), c.pagina.pixeles.datos() + c.pagina.pixeles.bytes());
  std::atomic<bool> cancelar{true};
  c.cancelar = &cancelar;
  GanchosPasos ganchos;
  const Resultado<void> r = PintarPasos(c, kImagenFija, kEncargos[0].respuestas, ganchos);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.fallo().texto, kComposicionCancelada);
  EXPECT_TRUE(std::equal(fondo.begin(), fondo.end(), c.pagina.pixeles.datos()));
  cancelar = false;
  EXPECT_TRUE(PintarPasos(c, kImagenFija, kEncargos[0].respuestas, ganchos).ok());
  EXPECT_FALSE(std::equal(fondo.begin(), fondo.end(), c.pagina.pixeles.datos()));
}

// ---------------------------------------------------------------- folders by descriptor

namespace fs = std::filesystem;

// A folder open as a descriptor, closed when it goes.
struct CarpetaAbierta {
  explicit CarpetaAbierta(const std::string& ruta) : fd(::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~CarpetaAbierta() {
    if (fd >= 0) ::close(fd);
  }
  CarpetaAbierta(const CarpetaAbierta&) = delete;
  CarpetaAbierta& operator=(const CarpetaAbierta&) = delete;
  int fd;
};

// The cover made as the cover program makes it, on the working folder open
// as `carpeta`; what the picture's folder failure says goes to `salida`.
Resultado<bool> ComponerEn(int carpeta, const Respuestas& r, int salida = 1, bool ajustar = false) {
  Composicion c;
  c.carpeta = carpeta;
  c.salida = salida;
  c.ajustar = ajustar;
  Resultado<Lienzo> pagina = NuevoLienzo(pagAncho, pagAlto);
  if (!pagina) return pagina.fallo();
  c.pagina = std::move(*pagina);
  c.tema = ElegirColorTema(r.color);
  return ComponerPagina(c, r.titulo, r.subtitulo, r.autor, r.editorial);
}

// The names starting with a dot in `carpeta`: temporaries left behind.
std::vector<std::string> Ocultos(const std::string& carpeta) {
  std::vector<std::string> n;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().filename().string().rfind('.', 0) == 0) n.push_back(e.path().filename().string());
  return n;
}

// The process's working directory is a decoy: the fonts under one another's
// names and a picture of its own, so that a file read from it instead of the
// composition's folder changes the cover, and a cover written there shows.
class PorDescriptor : public ::testing::Test {
 protected:
  void SetUp() override {
    PonerFuentes(senuelo_.ruta());
    fs::copy_file(kDejaVuCondensadaNegrita, senuelo_ / "fuentes/Roboto.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(kRoboto, senuelo_ / "fuentes/Sketch.ttf", fs::copy_options::overwrite_existing);
    fs::copy_file(kCabinSketch, senuelo_ / "fuentes/Bebas.ttf", fs::copy_options::overwrite_existing);
    EscribirFichero(senuelo_ / "imagen.png", HacerPng(2, 2, std::vector<uint8_t>(16, 0)));
    char antes[PATH_MAX];
    ASSERT_NE(getcwd(antes, sizeof antes), nullptr);
    antes_ = antes;
    ASSERT_EQ(chdir(senuelo_.ruta().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(chdir(antes_.c_str()), 0);
    EXPECT_FALSE(Existe(senuelo_ / "brenilla.png")) << "a cover was written in the working directory";
    EXPECT_TRUE(Ocultos(senuelo_.ruta()).empty());
  }

  // The cover program's own run in `carpeta` with `r`: its cover's bytes,
  // the file then removed.
  static std::vector<uint8_t> DelPrograma(const std::string& carpeta, const Respuestas& r) {
    const Ejecucion x =
        Ejecutar(carpeta, LineasRespuestas(r.titulo, r.subtitulo, r.autor, r.editorial, r.color));
    EXPECT_EQ(x.estado, 0) << x.salida << x.errores;
    std::vector<uint8_t> b = LeerBytes(carpeta + "/brenilla.png");
    fs::remove(carpeta + "/brenilla.png");
    return b;
  }

  CarpetaTemporal senuelo_;
  std::string antes_;
};

// Two folders, one with the fixed picture and one with a folder of one
// entry, each composed on a thread of its own at once, several rounds: each
// cover is the one the cover program writes in that folder.
TEST_F(PorDescriptor, DosCarpetasEnHilosDanLoQueElProgramaEnCadaUna) {
  CarpetaTemporal a, b;
  PonerFuentes(a.ruta());
  PonerImagen(a.ruta());
  PonerFuentes(b.ruta());
  fs::create_directory(b / "imagenes");
  std::vector<uint8_t> rgba(40 * 30 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(i * 13);
  EscribirFichero(b / "imagenes/unica.png", HacerPng(40, 30, rgba));
  const Respuestas& ra = kEncargos[0].respuestas;
  const Respuestas& rb = kEncargos[1].respuestas;
  const std::vector<uint8_t> delA = DelPrograma(a.ruta(), ra), delB = DelPrograma(b.ruta(), rb);
  ASSERT_FALSE(delA.empty());
  ASSERT_FALSE(delB.empty());
  ASSERT_NE(delA, delB);

  CarpetaAbierta fa(a.ruta()), fb(b.ruta());
  ASSERT_GE(fa.fd, 0);
  ASSERT_GE(fb.fd, 0);
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    std::atomic<int> listos{0};
    Resultado<bool> hechaA = false, hechaB = false;
    auto componer = [&](int fd, const Respuestas& r, Resultado<bool>& hecha) {
      listos.fetch_add(1);
      while (listos.load() < 2) std::this_thread::yield();
      hecha = ComponerEn(fd, r);
    };
    std::thread ha(componer, fa.fd, std::cref(ra), std::ref(hechaA));
    std::thread hb(componer, fb.fd, std::cref(rb), std::ref(hechaB));
    ha.join();
    hb.join();
    ASSERT_TRUE(hechaA.ok() && *hechaA) << (hechaA.ok() ? "no picture" : hechaA.fallo().texto);
    ASSERT_TRUE(hechaB.ok() && *hechaB) << (hechaB.ok() ? "no picture" : hechaB.fallo().texto);
    EXPECT_TRUE(LeerBytes(a / "brenilla.png") == delA) << "round " << vuelta;
    EXPECT_TRUE(LeerBytes(b / "brenilla.png") == delB) << "round " << vuelta;
    EXPECT_TRUE(Ocultos(a.ruta()).empty());
    EXPECT_TRUE(Ocultos(b.ruta()).empty());
    fs::remove(a / "brenilla.png");
    fs::remove(b / "brenilla.png");
  }
}

// The texts set to fit measure them with the folder's own fonts: a folder by
// descriptor gives the cover it gives as the working directory, though the
// decoy's fonts (each under another's name) would set other sizes.
TEST_F(PorDescriptor, LosTextosAjustadosSeMidenConSusFuentes) {
  CarpetaTemporal a;
  PonerFuentes(a.ruta());
  PonerImagen(a.ruta());
  Respuestas r = kEncargos[0].respuestas;
  // A little too long for their room: set smaller, by how much their font says.
  r.editorial = "Ediciones del Atlántico Norte y Sur, Compañía";
  r.autor = "María de los Ángeles Fernández";
  CarpetaAbierta fa(a.ruta());
  ASSERT_GE(fa.fd, 0);
  const Resultado<bool> porDescriptor = ComponerEn(fa.fd, r, 1, true);
  ASSERT_TRUE(porDescriptor.ok() && *porDescriptor);
  const std::vector<uint8_t> hecha = LeerBytes(a / "brenilla.png");
  fs::remove(a / "brenilla.png");
  ASSERT_EQ(chdir(a.ruta().c_str()), 0);
  const Resultado<bool> aqui = ComponerEn(AT_FDCWD, r, 1, true);
  ASSERT_EQ(chdir(senuelo_.ruta().c_str()), 0);
  ASSERT_TRUE(aqui.ok() && *aqui);
  EXPECT_TRUE(LeerBytes(a / "brenilla.png") == hecha);
  fs::remove(a / "brenilla.png");
  const Resultado<bool> sinAjustar = ComponerEn(fa.fd, r);
  ASSERT_TRUE(sinAjustar.ok() && *sinAjustar);
  EXPECT_FALSE(LeerBytes(a / "brenilla.png") == hecha) << "the texts were not set to fit";
}

// A folder short of a font, or of any picture, fails as the cover program
// fails in it, naming the files as the program names them, though the
// working directory holds them all.
TEST_F(PorDescriptor, LosFallosNombranLoQueElPrograma) {
  CarpetaTemporal sinFuente, sinImagen;
  PonerFuentes(sinFuente.ruta());
  PonerImagen(sinFuente.ruta());
  fs::remove(sinFuente / "fuentes/Bebas.ttf");
  PonerFuentes(sinImagen.ruta());
  const Respuestas& r = kEncargos[0].respuestas;
  const std::string lineas = LineasRespuestas(r.titulo, r.subtitulo, r.autor, r.editorial, r.color);

  const Ejecucion x = Ejecutar(sinFuente.ruta(), lineas);
  ASSERT_EQ(x.estado, 1);
  CarpetaAbierta f(sinFuente.ruta());
  const Resultado<bool> hecha = ComponerEn(f.fd, r);
  ASSERT_FALSE(hecha.ok());
  EXPECT_EQ(hecha.fallo().texto + "\n", x.errores);
  EXPECT_EQ(hecha.fallo().texto, "open ./fuentes/Bebas.ttf: no such file or directory");
  EXPECT_FALSE(Existe(sinFuente / "brenilla.png"));

  const Ejecucion y = Ejecutar(sinImagen.ruta(), lineas);
  ASSERT_EQ(y.estado, 1);
  CarpetaTemporal dicho;
  const int salida = ::open((dicho / "salida").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(salida, 0);
  CarpetaAbierta g(sinImagen.ruta());
  const Resultado<bool> sin = ComponerEn(g.fd, r, salida);
  ::close(salida);
  ASSERT_TRUE(sin.ok()) << sin.fallo().texto;
  EXPECT_FALSE(*sin);
  const std::vector<uint8_t> s = LeerBytes(dicho / "salida");
  EXPECT_EQ(std::string(s.begin(), s.end()), "open ./imagenes: no such file or directory\n");
  EXPECT_TRUE(TerminaCon(y.salida, "open ./imagenes: no such file or directory\n")) << y.salida;
}

// A working folder (the fonts and the picture) under a root of its own, and
// an empty folder beside it: Suplantar renames the first to `movida` and puts
// a link to `otra` in its place.
struct CarpetaSuplantada {
  CarpetaSuplantada() {
    fs::create_directory(carpeta);
    fs::create_directory(otra);
    PonerFuentes(carpeta);
    PonerImagen(carpeta);
  }
  void Suplantar() const {
    fs::rename(carpeta, movida);
    fs::create_directory_symlink(otra, carpeta);
  }
  CarpetaTemporal raiz;
  const std::string carpeta = raiz / "trabajo", movida = raiz / "movida", otra = raiz / "otra";
};

// The folder renamed and a link to another put in its place once the
// descriptor is taken: the cover is read from and written into the folder
// the descriptor names, now under its new name; nothing goes through the link.
TEST_F(PorDescriptor, UnEnlaceQueOcupaSuNombreNoSeSigue) {
  const CarpetaSuplantada s;
  const std::string &carpeta = s.carpeta, &movida = s.movida, &otra = s.otra;
  const Respuestas& r = kEncargos[2].respuestas;
  const std::vector<uint8_t> delPrograma = DelPrograma(carpeta, r);
  ASSERT_FALSE(delPrograma.empty());

  CarpetaAbierta f(carpeta);
  ASSERT_GE(f.fd, 0);
  s.Suplantar();
  const Resultado<bool> hecha = ComponerEn(f.fd, r);
  ASSERT_TRUE(hecha.ok() && *hecha) << (hecha.ok() ? "no picture" : hecha.fallo().texto);
  EXPECT_TRUE(LeerBytes(movida + "/brenilla.png") == delPrograma);
  EXPECT_TRUE(fs::is_empty(otra)) << "written through the link";
  EXPECT_TRUE(Ocultos(movida).empty());
}

// The press page painted on a folder by descriptor is the one painted in the
// folder itself; its PDF goes into that folder though another has taken
// its name by a link meanwhile.
TEST_F(PorDescriptor, LaPaginaDeImprentaYSuPdf) {
  const CarpetaSuplantada s;
  const std::string &carpeta = s.carpeta, &movida = s.movida, &otra = s.otra;
  // The picture as the folder's one entry: the decoy's fixed picture would be chosen first.
  fs::create_directory(carpeta + "/imagenes");
  fs::rename(carpeta + "/imagen.png", carpeta + "/imagenes/unica.png");
  const Respuestas& r = kEncargos[0].respuestas;
  auto pintar = [&](Composicion& c) -> std::vector<uint8_t> {
    Resultado<Lienzo> pagina = NuevoLienzo(anchoRaster, altoRaster);
    if (!pagina) return {};
    c.pagina = std::move(*pagina);
    c.tema = ElegirColorTema(r.color);
    ImagenEnCurso imagen;
    const Resultado<bool> hecha = PintarPaginaImprenta(c, r, imagen);
    if (!hecha || !*hecha || !imagen.Esperar()) return {};
    return std::vector<uint8_t>(c.pagina.pixeles.datos(), c.pagina.pixeles.datos() + c.pagina.pixeles.bytes());
  };
  ASSERT_EQ(chdir(carpeta.c_str()), 0);
  Composicion enElla;
  const std::vector<uint8_t> propia = pintar(enElla);
  ASSERT_EQ(chdir(senuelo_.ruta().c_str()), 0);
  ASSERT_FALSE(propia.empty());

  CarpetaAbierta f(carpeta);
  ASSERT_GE(f.fd, 0);
  s.Suplantar();
  Composicion c;
  c.carpeta = f.fd;
  EXPECT_TRUE(pintar(c) == propia);
  const DocumentoPdf doc{r.titulo, nullptr, false, 0};
  const Resultado<void> g = GuardarPdf("brenilla.pdf", c.pagina, doc, 0, {}, f.fd);
  ASSERT_TRUE(g.ok()) << g.fallo().texto;
  const std::vector<uint8_t> pdf = LeerBytes(movida + "/brenilla.pdf");
  EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + std::min<size_t>(pdf.size(), 5)), "%PDF-");
  EXPECT_TRUE(fs::is_empty(otra)) << "written through the link";
  EXPECT_FALSE(Existe(senuelo_ / "brenilla.pdf"));
  EXPECT_TRUE(Ocultos(movida).empty());
}

// The review of a folder by descriptor reports what brenilla-revisar
// reports run in it, though the working directory holds every file the
// folder lacks: a picture folder of a good entry and a broken one, a font
// that is missing and one that is a FIFO, a folder where the cover should be.
TEST_F(PorDescriptor, LaRevisionDaElInformeDelProgramaEnSuCarpeta) {
  CarpetaTemporal c;
  PonerFuentes(c.ruta());
  fs::remove(c / "fuentes/Bebas.ttf");
  fs::remove(c / "fuentes/Sketch.ttf");
  ASSERT_EQ(mkfifo((c / "fuentes/Sketch.ttf").c_str(), 0600), 0);
  fs::create_directory(c / "imagenes");
  EscribirFichero(c / "imagenes/buena.png", HacerPng(300, 200, std::vector<uint8_t>(300 * 200 * 4, 255)));
  EscribirFichero(c / "imagenes/rota.png", std::string("no es una imagen"));
  fs::create_directory(c / "brenilla.png");
  const Respuestas& r = kEncargos[1].respuestas;

  OpcionesEjecucion op;
  op.programa = BRENILLA_REVISAR_EXE;
  op.argumentos = {"--json"};
  const Ejecucion x = Ejecutar(c.ruta(), LineasRespuestas(r.titulo, r.subtitulo, r.autor, r.editorial, r.color), op);
  ASSERT_EQ(x.estado, kRevisionSinPortada) << x.errores;

  CarpetaAbierta f(c.ruta());
  Composicion comp;
  comp.carpeta = f.fd;
  const Resultado<Revision> rev = Revisar(comp, r, false);
  ASSERT_TRUE(rev.ok()) << rev.fallo().texto;
  EXPECT_EQ(InformeJson(*rev), x.salida);
  for (const char* esperado : {"fuente_no_carga", "imagenes_fallan", "portada_no_se_escribe"})
    EXPECT_NE(x.salida.find(esperado), std::string::npos) << esperado << " not in " << x.salida;
}

}  // namespace
