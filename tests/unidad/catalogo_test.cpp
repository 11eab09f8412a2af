// The catalogue reader, the inputs' digest and the sheets' names, in process.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <span>

#include "apoyo/carpeta.h"
#include "lote/catalogo.h"
#include "lote/hoja.h"
#include "lote/huella.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCabecera = "titulo,subtitulo,autor,editorial,color,imagen\n";

struct CasoFilas {
  const char* nombre;
  std::string catalogo;
  std::vector<std::array<std::string, 2>> filas;  // titulo and subtitulo of each row
  std::vector<int> enHoja;  // the row a spreadsheet shows each on
  char separador = ',';
};

TEST(Catalogo, FilasComoLasEscribeRfc4180) {
  const CasoFilas casos[] = {
      {"byte-order mark", std::string("\xEF\xBB\xBF") + kCabecera + "A,B,c,d,N,f\n", {{"A", "B"}}, {2}},
      {"blank lines are no books, but rows", std::string(kCabecera) + "\nA,B,c,d,N,f\n\n\nC,D,c,d,N,f\n",
       {{"A", "B"}, {"C", "D"}}, {3, 6}},
      {"CR LF", "titulo,subtitulo,autor,editorial,color,imagen\r\nA,B,c,d,N,f\r\n", {{"A", "B"}}, {2}},
      {"CR LF with a blank line", "titulo,subtitulo,autor,editorial,color,imagen\r\nA,B,c,d,N,f\r\n\r\nC,D,c,d,N,f\r\n",
       {{"A", "B"}, {"C", "D"}}, {2, 4}},
      {"CR alone", "titulo,subtitulo,autor,editorial,color,imagen\rA,B,c,d,N,f\r\rC,D,c,d,N,f\r", {{"A", "B"}, {"C", "D"}},
       {2, 4}},
      {"a blank line before the header", std::string("\n") + kCabecera + "A,B,c,d,N,f\n", {{"A", "B"}}, {3}},
      {"no line feed at the end", std::string(kCabecera) + "A,B,c,d,N,f", {{"A", "B"}}, {2}},
      {"blanks kept", std::string(kCabecera) + " A , B ,c,d,N,f\n", {{" A ", " B "}}, {2}},
      {"quoted comma, quote and line feed", std::string(kCabecera) + "\"A, \"\"a\"\"\",\"B\r\nb\",c,d,N,f\n",
       {{"A, \"a\"", "B\r\nb"}}, {2}},
      {"quoted line breaks are one row", std::string(kCabecera) + "\"A\n\na\",\"B\r\n\r\n\",c,d,N,f\nC,D,c,d,N,f\n",
       {{"A\n\na", "B\r\n\r\n"}, {"C", "D"}}, {2, 3}},
      {"empty fields", std::string(kCabecera) + ",,c,d,N,f\n", {{"", ""}}, {2}},
      {"columns in another order", "subtitulo,imagen,titulo,color,editorial,autor\nB,f,A,N,d,c\n", {{"A", "B"}}, {2}},
      {"UTF-8 kept as it is", std::string(kCabecera) + "¿Año?,Ñu ¡ya!,c,d,N,f\n", {{"¿Año?", "Ñu ¡ya!"}}, {2}},
      {"a comma header keeps commas, with ';' in fields", std::string(kCabecera) + "A;a,B,c,d,N,f\n", {{"A;a", "B"}}, {2}},
      {"a header that reads only with ';'",
       "\xEF\xBB\xBFtitulo;subtitulo;autor;editorial;color;imagen\r\n\r\nA,a;\"B;b\";c;d;N;f\r\n", {{"A,a", "B;b"}}, {3},
       ';'},
      {"rows of separators alone are blank rows", std::string(kCabecera) + ",,,,,\nA,B,c,d,N,f\n,,\r\n,,,,,\nC,D,c,d,N,f\n,,,,,",
       {{"A", "B"}, {"C", "D"}}, {3, 6}},
      {"blank rows with ';'", "titulo;subtitulo;autor;editorial;color;imagen\r\n;;;;;\r\nA;B;c;d;N;f\r\n", {{"A", "B"}}, {3},
       ';'},
      {"separators alone before the header", std::string(",,,,,\n") + kCabecera + "A,B,c,d,N,f\n", {{"A", "B"}}, {3}},
      {"one blank field is a book", std::string(kCabecera) + "A,,,,,\n", {{"A", ""}}, {2}},
  };
  for (const CasoFilas& k : casos) {
    SCOPED_TRACE(k.nombre);
    Resultado<Catalogo> c = LeerCatalogo(k.catalogo);
    ASSERT_TRUE(c) << c.fallo().texto;
    ASSERT_EQ(c->filas.size(), k.filas.size());
    ASSERT_EQ(k.enHoja.size(), k.filas.size());
    EXPECT_EQ(c->separador, k.separador);
    for (size_t i = 0; i < k.filas.size(); ++i) {
      EXPECT_EQ(c->filas[i].numero, static_cast<int>(i + 1));
      EXPECT_EQ(c->filas[i].fila, k.enHoja[i]);
      EXPECT_FALSE(c->filas[i].fallo);
      EXPECT_EQ(c->filas[i].pedido.respuestas.titulo, k.filas[i][0]);
      EXPECT_EQ(c->filas[i].pedido.respuestas.subtitulo, k.filas[i][1]);
    }
  }
}

TEST(Catalogo, LosFallosNombranLaFilaDeLaHojaDeCalculo) {
  // Line breaks in quotes and blank lines before the fault: the row named
  // is the one a spreadsheet shows it on.
  const std::string antes = std::string(kCabecera) + "\"A\r\nB\",x,c,d,N,f\n\n";
  const std::pair<std::string, std::string> casos[] = {
      {antes + "A,B\"x,c,d,N,f\n", "CSV no válido en la fila 4: error parsing data while strict checking enabled"},
      {antes + "A,\"B,c,d,N,f\n", "CSV no válido en la fila 4: error parsing data while strict checking enabled"},
      {antes + "A,B,c,Pe\xf1""a,N,f\n",
       "fila 4, columna editorial: no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252"},
      {antes + "A,B,c,d,N,f,\xf1\n",
       "fila 4, columna número 7: no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252"},
      {"titulo,subtitulo,autor,editorial,color,imagen,\nA,B,c,d,N,f,\n",
       "columna sin nombre en la cabecera: la número 7 (la G de la hoja de cálculo)"},
      {";titulo;subtitulo;autor;editorial;color;imagen\n",
       "columna sin nombre en la cabecera: la número 1 (la A de la hoja de cálculo)"},
      {"titulo,subtitulo,autor,,,,,,,,,,,,,,,,,,,,,,,,,,,editorial,color,imagen\n",
       "columna sin nombre en la cabecera: la número 4 (la D de la hoja de cálculo)"},
  };
  for (const auto& [catalogo, fallo] : casos) {
    Resultado<Catalogo> c = LeerCatalogo(catalogo);
    ASSERT_FALSE(c) << fallo;
    EXPECT_EQ(c.fallo().texto, fallo);
  }
  // A row with the wrong number of fields keeps its row, and so do those after it.
  Resultado<Catalogo> c = LeerCatalogo(antes + "A,B\n\"C\nc\",D,c,d,N,f\n");
  ASSERT_TRUE(c) << c.fallo().texto;
  ASSERT_EQ(c->filas.size(), 3u);
  EXPECT_EQ(c->filas[1].fila, 4);
  EXPECT_EQ(c->filas[1].fallo, "2 campos, la cabecera tiene 6");
  EXPECT_EQ(c->filas[2].fila, 5);
  EXPECT_EQ(c->filas[2].numero, 3);
}

TEST(Catalogo, CadaColumnaLlenaSuCampo) {
  // Every column, in an order of its own, each field naming its column.
  const Resultado<Catalogo> c =
      LeerCatalogo("fuentes,color,salida,imagen,editorial,autor,subtitulo,titulo\nF,C,L,I,E,A,S,T\n");
  ASSERT_TRUE(c) << c.fallo().texto;
  ASSERT_EQ(c->filas.size(), 1u);
  EXPECT_TRUE(c->hayFuentes);
  const Pedido& p = c->filas[0].pedido;
  EXPECT_EQ(p.respuestas.titulo, "T");
  EXPECT_EQ(p.respuestas.subtitulo, "S");
  EXPECT_EQ(p.respuestas.autor, "A");
  EXPECT_EQ(p.respuestas.editorial, "E");
  EXPECT_EQ(p.respuestas.color, "C");
  EXPECT_EQ(p.imagen, "I");
  EXPECT_EQ(p.salida, "L");
  EXPECT_EQ(p.fuentes, "F");
  // The columns that may be left out, and the first one missing named.
  const Resultado<Catalogo> sinOpcionales = LeerCatalogo(std::string(kCabecera) + "T,S,A,E,C,I\n");
  ASSERT_TRUE(sinOpcionales) << sinOpcionales.fallo().texto;
  EXPECT_FALSE(sinOpcionales->hayFuentes);
  EXPECT_EQ(sinOpcionales->filas[0].pedido.salida, "");
  for (const ColumnaCatalogo& col : kColumnas) {
    if (!col.obligatoria) continue;
    std::string cabecera;
    for (const ColumnaCatalogo& otra : kColumnas)
      if (&otra != &col) cabecera.append(cabecera.empty() ? "" : ",").append(otra.nombre);
    const Resultado<Catalogo> falta = LeerCatalogo(cabecera + "\n");
    ASSERT_FALSE(falta) << col.nombre;
    EXPECT_EQ(falta.fallo().texto, "falta la columna " + std::string(col.nombre) + " en la cabecera");
  }
}

TEST(Catalogo, Windows1252ComoLoGuardaUnaHojaDeCalculo) {
  // What a Spanish spreadsheet saves as plain "CSV": ';' between fields,
  // CR LF, Windows-1252, blank rows as separators alone.
  const std::string bytes =
      "titulo;subtitulo;autor;editorial;color;imagen\r\n;;;;;\r\n"
      "El a\xf1o del \x80;\"\xbfQui\xe9n?\r\n\x93Nadie\x94\";Pe\xf1""a;d;N;f\r\nC;D;c;d;N;f\r\n";
  Resultado<Catalogo> c = LeerCatalogo(bytes, Codificacion::windows1252);
  ASSERT_TRUE(c) << c.fallo().texto;
  EXPECT_EQ(c->separador, ';');
  ASSERT_EQ(c->filas.size(), 2u);
  EXPECT_EQ(c->filas[0].pedido.respuestas.titulo, "El año del €");
  EXPECT_EQ(c->filas[0].pedido.respuestas.subtitulo, "¿Quién?\r\n“Nadie”");
  EXPECT_EQ(c->filas[0].pedido.respuestas.autor, "Peña");
  EXPECT_EQ(c->filas[0].fila, 3);
  EXPECT_EQ(c->filas[1].fila, 4);
  EXPECT_EQ(c->filas[1].numero, 2);
  // Read as UTF-8, the same bytes are refused, with the option named.
  Resultado<Catalogo> comoUtf8 = LeerCatalogo(bytes);
  ASSERT_FALSE(comoUtf8);
  EXPECT_EQ(comoUtf8.fallo().texto,
            "fila 3, columna titulo: no es UTF-8: guarde el catálogo como \"CSV UTF-8\" o dé --codificacion windows-1252");

  const std::pair<std::string, std::string> fallos[] = {
      {std::string(kCabecera) + "\n\"A\nB\",x\x81,c,d,N,f\n",
       "fila 3, columna subtitulo: el byte 0x81 no es un carácter de windows-1252: guarde el catálogo como \"CSV UTF-8\""},
      {std::string(kCabecera) + "A,B,c,d,N,f,\x9d\n",
       "fila 2, columna número 7: el byte 0x9D no es un carácter de windows-1252: guarde el catálogo como \"CSV UTF-8\""},
      {std::string("\xEF\xBB\xBF") + kCabecera + "A\xc3\xb1o,B,c,d,N,f\n",
       "el catálogo es \"CSV UTF-8\" (empieza con su marca): quite --codificacion windows-1252"},
  };
  for (const auto& [catalogo, fallo] : fallos) {
    Resultado<Catalogo> f = LeerCatalogo(catalogo, Codificacion::windows1252);
    ASSERT_FALSE(f) << fallo;
    EXPECT_EQ(f.fallo().texto, fallo);
  }
}

TEST(Catalogo, UnaRespuestaEsUnaLinea) {
  bool cambiado = false;
  EXPECT_EQ(ComoRespuesta("a\r\nb\nc\rd", &cambiado), "a  b c d");
  EXPECT_TRUE(cambiado);
  EXPECT_EQ(ComoRespuesta("sin saltos", &cambiado), "sin saltos");
  EXPECT_FALSE(cambiado);
}

TEST(Huella, CambiaConCadaEntradaYConNadaMas) {
  CarpetaTemporal t;
  PonerFuentes(t.ruta());
  EscribirFichero(t / "foto.png", std::string("imagen"));
  fs::create_directory(t / "fotos");
  EscribirFichero(t / "fotos/a.png", std::string("a"));
  const Respuestas respuestas = {"T", "S", "A", "E", "N"};
  HuellasFicheros cache;
  const auto Pedir = [&](const Respuestas& r, const std::string& imagen) {
    return Pedido{r, t / imagen, "libro.png", t / "fuentes"};
  };
  auto De = [&](const Respuestas& r, const std::string& imagen, const std::string& entrada = "") {
    HuellasFicheros nueva;  // a fresh cache, so that changed files are read again
    Resultado<std::string> h = HuellaFila(Pedir(r, imagen), nueva, entrada);
    EXPECT_TRUE(h) << h.fallo().texto;
    return h ? *h : std::string();
  };
  const std::string base = De(respuestas, "foto.png");
  EXPECT_EQ(De(respuestas, "foto.png"), base);
  // Each answer, and where one answer ends and the next begins.
  for (const PreguntaRespuesta& p : kPreguntas) {
    Respuestas r = respuestas;
    r.*p.campo += "x";
    EXPECT_NE(De(r, "foto.png"), base) << p.clave;
  }
  EXPECT_NE(De(Respuestas{"TS", "", "A", "E", "N"}, "foto.png"), base);
  // Each of the wrap's fields, and which one holds a value.
  std::set<std::string> deCubierta;
  for (std::string Pedido::*campo :
       {&Pedido::paginas, &Pedido::papel, &Pedido::grosor, &Pedido::lomo, &Pedido::isbn, &Pedido::contracubierta}) {
    Pedido p = Pedir(respuestas, "foto.png");
    p.*campo = "12";
    HuellasFicheros nueva;
    Resultado<std::string> h = HuellaFila(p, nueva);
    ASSERT_TRUE(h);
    EXPECT_NE(*h, base);
    deCubierta.insert(*h);
  }
  EXPECT_EQ(deCubierta.size(), 6u);
  // Each font, the picture, the entry drawn from a folder and its name.
  for (const char* fuente : kFuentes) {
    const std::vector<uint8_t> antes = LeerBytes(t / ("fuentes/" + std::string(fuente)));
    std::vector<uint8_t> otra = antes;
    otra.back() ^= 1;
    EscribirFichero(t / ("fuentes/" + std::string(fuente)), otra);
    EXPECT_NE(De(respuestas, "foto.png"), base) << fuente;
    EscribirFichero(t / ("fuentes/" + std::string(fuente)), antes);
  }
  EXPECT_EQ(De(respuestas, "foto.png"), base);
  const std::string carpeta = De(respuestas, "fotos", "a.png");
  EXPECT_NE(carpeta, base);
  // Only the entry drawn counts: another beside it changes nothing.
  EscribirFichero(t / "fotos/c.png", std::string("c"));
  EXPECT_EQ(De(respuestas, "fotos", "a.png"), carpeta);
  EXPECT_NE(De(respuestas, "fotos", "c.png"), carpeta);
  EscribirFichero(t / "fotos/a.png", std::string("A"));
  EXPECT_NE(De(respuestas, "fotos", "a.png"), carpeta);
  EscribirFichero(t / "fotos/a.png", std::string("a"));
  fs::rename(t / "fotos/a.png", t / "fotos/b.png");
  EXPECT_NE(De(respuestas, "fotos", "b.png"), carpeta);
  // What cannot be read is the row's failure, with its path.
  Resultado<std::string> falta = HuellaFila(Pedir(respuestas, "nada.png"), cache);
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.fallo().texto, "open " + (t / "nada.png") + ": no such file or directory");
  fs::remove(t / "fuentes/Sketch.ttf");
  Resultado<std::string> sinFuente = HuellaFila(Pedir(respuestas, "foto.png"), cache);
  ASSERT_FALSE(sinFuente);
  EXPECT_EQ(sinFuente.fallo().texto, "open " + (t / "fuentes/Sketch.ttf") + ": no such file or directory");
}

TEST(Huella, LaMismaQueDabanLasVersionesAnteriores) {
  // The digests earlier versions recorded for these inputs: a cover they
  // made, and its PDF, are still skipped.
  CarpetaTemporal t;
  fs::create_directories(t / "f");
  EscribirFichero(t / "f/Roboto.ttf", std::string("roboto"));
  EscribirFichero(t / "f/Sketch.ttf", std::string("sketch"));
  EscribirFichero(t / "f/Bebas.ttf", std::string("bebas"));
  EscribirFichero(t / "foto.png", std::string("imagen"));
  fs::create_directories(t / "fotos");
  EscribirFichero(t / "fotos/a.png", std::string("a"));
  HuellasFicheros cache;
  const Respuestas r = {"T", "S", "A", "E", "N"};
  // The cover's name is what the digest is kept under, not part of it.
  Resultado<std::string> fichero = HuellaFila(Pedido{r, t / "foto.png", "libro.png", t / "f"}, cache);
  // A folder of one picture: that entry drawn.
  Resultado<std::string> carpeta = HuellaFila(Pedido{r, t / "fotos", "", t / "f"}, cache, "a.png");
  ASSERT_TRUE(fichero && carpeta);
  constexpr const char* kFichero = "838a44db04323d51597df466e161db739c2ee6a7cf99c1b4f316bb1cc158e435";
  EXPECT_EQ(*fichero, kFichero);
  EXPECT_EQ(*carpeta, "44d7a3c40d970abdceaa904eee6e57d6d28966bf268010436105260cac3fcdee");
  // With the PDF: in RGB, and with a profile alone (its bytes' digest).
  EXPECT_EQ(HuellaConImprenta(kFichero, ""), "4ff69a859a63bec5a49838ecac2fca023493bd5fee858109c06edb8cdf0def41");
  EXPECT_EQ(HuellaConImprenta(kFichero, HuellaDeBytes("perfil")),
            "8be014c2d31ccb7df884c258240723c6e0a5d356b72c098a7722ebf1514e773c");
}

TEST(Huella, UnaColumnaDeValorCuentaSoloSiNoEstaVacia) {
  // A column of a kind of its own (EnHuella::valor) counts by its name and
  // text; left empty, the row keeps the digest it had without it. Here the
  // cover's name stands for such a column.
  CarpetaTemporal t;
  PonerFuentes(t.ruta());
  EscribirFichero(t / "foto.png", std::string("imagen"));
  std::array<ColumnaCatalogo, kColumnas.size()> conValor = kColumnas;
  for (ColumnaCatalogo& c : conValor)
    if (c.huella == EnHuella::nombre) c.huella = EnHuella::valor;
  Pedido p{{"T", "S", "A", "E", "N"}, t / "foto.png", "", t / "fuentes"};
  HuellasFicheros cache;
  const auto De = [&](std::span<const ColumnaCatalogo> columnas) {
    Resultado<std::string> h = HuellaFila(p, cache, "", nullptr, columnas);
    EXPECT_TRUE(h) << h.fallo().texto;
    return h ? *h : std::string();
  };
  const std::string base = De(kColumnas);
  EXPECT_EQ(De(conValor), base);
  p.salida = "libro";
  EXPECT_EQ(De(kColumnas), base);
  const std::string libro = De(conValor);
  EXPECT_NE(libro, base);
  p.salida = "otro";
  EXPECT_NE(De(conValor), libro);
  // Not the same as that text carried over into an answer.
  p.salida = "";
  p.respuestas.color = "Nlibro";
  EXPECT_NE(De(conValor), libro);
}

// The composition's cells: each value written as a spreadsheet user
// would, what the child is asked for, and what is refused.
TEST(Catalogo, LasCeldasDeEncajeYAjustar) {
  struct Caso {
    std::string celda;
    std::optional<std::string> encaje;
    bool encajeValido;
    std::optional<std::string> ajustar;
    bool ajustarValido;
  };
  const Caso casos[] = {
      {"", std::nullopt, true, std::nullopt, true},
      {"no", "", true, "", true},
      {"NO", "", true, "", true},
      {"cubrir", "cubrir", true, std::nullopt, false},
      {"Contener", "contener", true, std::nullopt, false},
      {"si", std::nullopt, false, "si", true},
      {"sí", std::nullopt, false, "si", true},
      {"SÍ", std::nullopt, false, "si", true},
      {" si", std::nullopt, false, std::nullopt, false},
      {"cubrirx", std::nullopt, false, std::nullopt, false},
      {"s", std::nullopt, false, std::nullopt, false},
      {std::string("si\0", 3), std::nullopt, false, std::nullopt, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.celda);
    bool valido = false;
    EXPECT_EQ(LeerEncaje(c.celda, &valido), c.encaje);
    EXPECT_EQ(valido, c.encajeValido);
    EXPECT_EQ(LeerAjustar(c.celda, &valido), c.ajustar);
    EXPECT_EQ(valido, c.ajustarValido);
  }
  // Read from a catalogue as columns of their own, in any place.
  Resultado<Catalogo> cat =
      LeerCatalogo("ajustar,titulo,subtitulo,autor,editorial,color,imagen,encaje\nsí,T,S,A,E,#7A1F5C,f.png,cubrir\n");
  ASSERT_TRUE(cat) << cat.fallo().texto;
  EXPECT_EQ(cat->filas[0].pedido.ajustar, "sí");
  EXPECT_EQ(cat->filas[0].pedido.encaje, "cubrir");
  EXPECT_EQ(cat->filas[0].pedido.respuestas.color, "#7A1F5C");
}

// The row's digest covers the fit and the fitting as prepared: each value
// its own, and off ("" once prepared) the digest of a row without them.
TEST(Huella, ElEncajeYElAjusteCuentan) {
  CarpetaTemporal t;
  PonerFuentes(t.ruta());
  EscribirFichero(t / "foto.png", std::string("imagen"));
  Pedido p{{"T", "S", "A", "E", "N"}, t / "foto.png", "", t / "fuentes"};
  HuellasFicheros cache;
  const auto De = [&] {
    Resultado<std::string> h = HuellaFila(p, cache);
    EXPECT_TRUE(h) << h.fallo().texto;
    return h ? *h : std::string();
  };
  const std::string base = De();
  std::set<std::string> vistas = {base};
  for (const char* encaje : {"cubrir", "contener"}) {
    p.encaje = encaje;
    EXPECT_TRUE(vistas.insert(De()).second) << encaje;
  }
  p.ajustar = "si";
  EXPECT_TRUE(vistas.insert(De()).second);
  p.encaje = "";
  EXPECT_TRUE(vistas.insert(De()).second);
  p.ajustar = "";
  EXPECT_EQ(De(), base);
}

TEST(Hoja, NombresDeLasHojas) {
  EXPECT_EQ(RutasHojas("hoja.png", 0), std::vector<std::string>{"hoja.png"});
  EXPECT_EQ(RutasHojas("a/hoja.png", 80), std::vector<std::string>{"a/hoja.png"});
  EXPECT_EQ(RutasHojas("a/hoja.png", 81), (std::vector<std::string>{"a/hoja-1.png", "a/hoja-2.png"}));
  EXPECT_EQ(RutasHojas("a.b/hoja", 161), (std::vector<std::string>{"a.b/hoja-1", "a.b/hoja-2", "a.b/hoja-3"}));
}

}  // namespace
