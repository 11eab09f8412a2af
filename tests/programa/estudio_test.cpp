// brenilla-estudio's server in process, over loopback: the guard in front of
// every handler, and the handlers on a working folder of their own.
#include <httplib.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <optional>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "estudio/estudio.h"

namespace {

using nlohmann::json;

// Every file of the folder (not below fuentes/) with its bytes.
std::map<std::string, std::string> Contenido(const std::string& carpeta) {
  // Keys join the subfolder and the name with no slash between: a file at the top is "imagen.png",
  // an entry b.png of imagenes/ is "/imagenesb.png". The two sets can't collide, since no file
  // name holds a slash.
  std::map<std::string, std::string> m;
  for (const char* sub : {"", "/imagenes"}) {
    DIR* d = ::opendir((carpeta + sub).c_str());
    // A folder that can't be opened adds no entries, so a working folder without imagenes/ gives
    // just its top-level files.
    if (!d) continue;
    while (dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      // The two subfolders are skipped by name because the loop reads each remaining entry as a
      // file; imagenes/ gets its own pass.
      if (n == "." || n == ".." || n == "fuentes" || n == "imagenes") continue;
      const std::vector<uint8_t> b = LeerBytes(carpeta + sub + "/" + n);
      m[std::string(sub) + n] = std::string(b.begin(), b.end());
    }
    ::closedir(d);
  }
  return m;
}

// Copies the bytes as they are, zeros and invalid UTF-8 included, so that file contents can be
// compared with request and answer bodies.
std::string Texto(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

// A studio serving a folder laid out for a cover, given as a descriptor, on
// a free port. The process's working directory is another such folder, a
// decoy with answers, a picture, an entry of imagenes/ and a profile of its
// own: a file taken from there, or written there, shows.
class Estudio_ : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taken before the chdir below: TearDown needs it to go back.
    ASSERT_TRUE(::getcwd(antes_, sizeof antes_));
    EscribirFichero(senuelo / "respuestas.txt", LineasRespuestas("Señuelo", "S", "Falsa", "Otra", "M"));
    ::mkdir((senuelo / "imagenes").c_str(), 0755);
    EscribirFichero(senuelo / "imagenes/senuelo.png", LeerBytes(senuelo / "imagen.png"));
    EscribirFichero(senuelo / "senuelo.icc", LeerBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
    ASSERT_EQ(::chdir(senuelo.ruta().c_str()), 0);
    // Opened when the process already stands in the decoy. From here on the studio gets the folder
    // as this descriptor, not as a path.
    fd = ::open(carpeta.ruta().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    clave = NuevaClave();
    ASSERT_EQ(clave.size(), 32u);
    // The port is bound before the studio is built because the studio takes it as an argument: the
    // cookie's name and the accepted Host and Origin values carry it. Listening starts later, once
    // the routes are mounted.
    puerto = servidor.bind_to_any_port("127.0.0.1");
    ASSERT_GT(puerto, 0);
    // The descriptor stays the fixture's: TearDown closes it after the studio is gone.
    estudio = std::make_unique<Estudio>(clave, puerto, fd);
    estudio->Montar(servidor);
    // A route that fails in the way no handler of the studio should.
    servidor.Get("/lanza", [](const httplib::Request&, httplib::Response&) {
      // The word "secreto" is what the exception test looks for in the answer's body and headers,
      // so the two must change together.
      throw std::runtime_error("detalle secreto del fallo");
    });
    // listen_after_bind blocks until stop(), hence a thread of its own. The wait that follows lets
    // neither a test nor TearDown run before the server is really accepting.
    hilo = std::thread([this] { servidor.listen_after_bind(); });
    while (!servidor.is_running()) std::this_thread::yield();
  }
  // The order matters. stop() makes the listening thread return so that it can be joined; only
  // then is the studio, which the mounted handlers work with, destroyed, and its descriptor closed
  // after it. googletest runs TearDown even when an ASSERT cut SetUp short, which is why the
  // thread and the descriptor are checked first.
  void TearDown() override {
    servidor.stop();
    if (hilo.joinable()) hilo.join();
    estudio.reset();
    if (fd >= 0) ::close(fd);
    // Back out of the decoy before the fixture's members, the decoy folder among them, are
    // destroyed.
    ASSERT_EQ(::chdir(antes_), 0);
  }

  // Reads wait up to 30 s, since the answers to /vista, /portada and /pdf come after a whole page
  // has been worked on.
  httplib::Client Cliente() {
    httplib::Client c("127.0.0.1", puerto);
    c.set_read_timeout(30, 0);
    return c;
  }
  // "/estado" becomes "/estado?clave=…", and a path that already has a query gets "&clave=…". The
  // key is hexadecimal, so it needs no escaping.
  std::string ConClave(const std::string& ruta) const {
    return ruta + (ruta.find('?') == std::string::npos ? "?" : "&") + "clave=" + clave;
  }
  // The Origin a browser would send from the studio's own page. The guard compares it whole, port
  // included, so it is built from the port bound in SetUp.
  httplib::Headers Propias() const { return {{"Origin", "http://127.0.0.1:" + std::to_string(puerto)}}; }

  // A request written by hand (headers as given, body sent or not), and the
  // status of the answer; -1 when none came within 10 s.
  int Cruda(const std::string& peticion) const {
    // A plain socket, because an HTTP client would write a proper Host and Content-Length by
    // itself, and the guard's cases need them doubled, wrong or without their body.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(puerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval t{10, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    // Stays -1 when the connection, the sending or the reading fails, or when the answer doesn't
    // begin as HTTP/1.1.
    int estado = -1;
    // MSG_NOSIGNAL: a server that has already closed its end gives an error here instead of a
    // SIGPIPE that would end the test program.
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::send(s, peticion.data(), peticion.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(peticion.size())) {
      // Zeroed and filled to 63 bytes at most, so it always ends in a zero and can be read as a C
      // string.
      char buf[64] = {};
      // "HTTP/1.1 " takes 9 characters and the status the next three: "HTTP/1.1 403 Forbidden"
      // gives 403. Asking for more than 12 bytes makes sure the three digits have arrived.
      if (::recv(s, buf, sizeof buf - 1, 0) > 12 && std::string(buf).rfind("HTTP/1.1 ", 0) == 0)
        estado = std::stoi(std::string(buf + 9, 3));
    }
    ::close(s);
    return estado;
  }

  // The folder being served. It starts with an imagen.png and without respuestas.txt; a test that
  // needs answers writes them.
  CarpetaPortada carpeta;
  CarpetaPortada senuelo;
  // Below zero until SetUp opens the folder, so TearDown knows whether there is anything to close.
  int fd = -1;
  std::string clave;
  int puerto = 0;
  httplib::Server servidor;
  // Built in SetUp, not with the fixture, since it needs the key, the bound port and the
  // descriptor.
  std::unique_ptr<Estudio> estudio;
  std::thread hilo;

 private:
  char antes_[4096];
};

TEST(ClaveEstudio, EsNuevaCadaVezYSeComparaEntera) {
  const std::string a = NuevaClave(), b = NuevaClave();
  EXPECT_EQ(a.size(), 32u);
  // Lowercase hexadecimal only, so the key goes unescaped into an address, a Cookie header and the
  // cookie the studio sets.
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
  EXPECT_TRUE(MismaClave(a, a));
  EXPECT_FALSE(MismaClave(a, b));
  // A key that is the beginning of the other is refused with the arguments either way round, and
  // so are a longer one and an empty one: a comparison over the shorter length would accept them.
  EXPECT_FALSE(MismaClave(a, a.substr(0, 31)));
  EXPECT_FALSE(MismaClave(a.substr(0, 31), a));
  EXPECT_FALSE(MismaClave(a, a + "0"));
  EXPECT_FALSE(MismaClave(a, ""));
  // Differs in the last digit alone, which a comparison that stops early would miss. The digit
  // chosen is sure to be another: '0' becomes '1', anything else becomes '0'.
  std::string ultimo = a;
  ultimo.back() = ultimo.back() == '0' ? '1' : '0';
  EXPECT_FALSE(MismaClave(a, ultimo));
}

TEST(ClaveEstudio, LaCookieSeBuscaPorSuNombreEntero) {
  struct Caso {
    const char* galletas;
    std::optional<std::string> clave;
  };
  // A cookie's name ends at its first '=' and must match whole, so neither clave_12, xclave_1 nor
  // a value that contains "clave_1=" counts. Of two with the same name the first is taken.
  // "clave_1=" gives an empty string, which is not the same as no cookie; a name without '=' gives
  // none.
  const Caso casos[] = {
      {"clave_1=abc", "abc"},
      {"otra=1; clave_1=abc; clave_1=def", "abc"},
      {"clave_12=abc", std::nullopt},
      {"xclave_1=abc", std::nullopt},
      {"clave_1", std::nullopt},
      {"a=clave_1=abc", std::nullopt},
      {"clave_1=", ""},
      {"", std::nullopt},
  };
  for (const Caso& c : casos) EXPECT_EQ(ClaveDeCookies(c.galletas, "clave_1"), c.clave) << c.galletas;
}

// Each bad request is refused with its status before any handler, and the
// folder is left exactly as it was.
TEST_F(Estudio_, LaGuardiaRechazaAntesDeCualquierManejador) {
  EscribirFichero(carpeta / "respuestas.txt", LineasRespuestas("T", "S", "A", "E", "R"));
  const auto antes = Contenido(carpeta.ruta());
  const std::string p = std::to_string(puerto);
  const std::string propio = "Host: 127.0.0.1:" + p + "\r\n";
  const std::string cuerpo = "titulo=Otro";
  // Closes the headers with the blank line and adds the body, so it has to be the last piece of a
  // request; any further header goes before it.
  const std::string largo = "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                            std::to_string(cuerpo.size()) + "\r\n\r\n" + cuerpo;
  // Same length and alphabet as the key, with just the first digit changed.
  std::string mala = clave;
  mala[0] = mala[0] == 'a' ? 'b' : 'a';
  struct Caso {
    const char* que;
    std::string peticion;
    int estado;
  };
  // Apart from the cases about the key itself, each request carries the right key, so its status
  // comes from the one thing named. 403 stands for a wrong key or a foreign origin, 421 for a Host
  // that isn't the studio's, 415 for a compressed body, 405 for the method and 413 for the size.
  // The cookie case uses the right key under another port's name: browsers share cookies between
  // the ports of a host, so the name has to tell studios apart.
  const std::vector<Caso> casos = {
      {"sin clave", "GET /estado HTTP/1.1\r\n" + propio + "\r\n", 403},
      {"otra clave", "GET /estado?clave=" + mala + " HTTP/1.1\r\n" + propio + "\r\n", 403},
      {"media clave", "GET /estado?clave=" + clave.substr(0, 16) + " HTTP/1.1\r\n" + propio + "\r\n", 403},
      {"cookie de otro puerto", "GET /estado HTTP/1.1\r\n" + propio + "Cookie: clave_1=" + clave + "\r\n\r\n", 403},
      {"otro Host", "GET /estado?clave=" + clave + " HTTP/1.1\r\nHost: malo.example:" + p + "\r\n\r\n", 421},
      {"Host sin puerto", "GET /estado?clave=" + clave + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 421},
      {"dos Host", "GET /estado?clave=" + clave + " HTTP/1.1\r\n" + propio + propio + "\r\n", 400},
      {"POST de otro sitio", "POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio +
                                 "Origin: http://malo.example\r\n" + largo, 403},
      {"POST de otro puerto", "POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio +
                                  "Origin: http://127.0.0.1:1\r\n" + largo, 403},
      {"POST con Origin null", "POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio + "Origin: null\r\n" + largo,
       403},
      {"POST entre sitios", "POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio +
                                "Sec-Fetch-Site: cross-site\r\n" + largo, 403},
      {"cuerpo comprimido", "POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio +
                                "Content-Encoding: gzip\r\n" + largo, 415},
      {"PUT", "PUT /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio + largo, 405},
      // Announced over the limit and never sent: the answer comes unread.
      {"cuerpo demasiado grande", "POST /imagen?clave=" + clave + " HTTP/1.1\r\n" + propio +
                                      "Content-Type: multipart/form-data; boundary=x\r\nContent-Length: " +
                                      std::to_string(kLimiteCuerpo + 1) + "\r\n\r\n", 413},
      {"longitud no numérica", "POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio +
                                   "Content-Length: -1\r\n\r\n", 400},
  };
  // The folder is compared after each request, not once at the end, so a failure names the request
  // that wrote.
  for (const Caso& c : casos) {
    EXPECT_EQ(Cruda(c.peticion), c.estado) << c.que;
    EXPECT_EQ(Contenido(carpeta.ruta()), antes) << c.que;
  }
  // The same request, right, is taken: the guard is what refused them.
  EXPECT_EQ(Cruda("POST /respuestas?clave=" + clave + " HTTP/1.1\r\n" + propio + "Origin: http://127.0.0.1:" + p +
                  "\r\nConnection: close\r\n" + largo),
            200);
  // The body gave the title alone: the other four answers are those written at the start.
  EXPECT_EQ(Texto(LeerBytes(carpeta / "respuestas.txt")), LineasRespuestas("Otro", "S", "A", "E", "R"));
}

TEST_F(Estudio_, UnCuerpoPorTrozosCuentaLoLeido) {
  // 61 MB in chunks of 1 MB: no length is announced, the count stops it.
  httplib::Client c = Cliente();
  const std::string trozo(1 << 20, 'x');
  size_t enviado = 0;
  httplib::Result r = c.Post(
      ConClave("/respuestas").c_str(), Propias(),
      [&](size_t, httplib::DataSink& sink) {
        // Sending goes on for at least one chunk past the limit before the body is ended, so a
        // server that reads it all has had more than it may take.
        if (enviado >= kLimiteCuerpo + (1 << 20)) {
          sink.done();
          return true;
        }
        enviado += trozo.size();
        // Returns false once the server has closed the connection, which makes the client give up
        // the request.
        return sink.write(trozo.data(), trozo.size());
      },
      "application/x-www-form-urlencoded");
  // Both endings are accepted. The server may answer and close while the client is still writing,
  // and then the client reports a write failure instead of the 413. What must hold in either case
  // is checked last: no answers were saved.
  if (r) {
    EXPECT_EQ(r->status, 413);
  } else {
    std::cerr << "sin respuesta: " << httplib::to_string(r.error()) << "\n";
  }
  EXPECT_FALSE(Existe(carpeta / "respuestas.txt"));
}

TEST_F(Estudio_, LaClaveDeLaDireccionPoneUnaCookieEstrictaQueBasta) {
  httplib::Client c = Cliente();
  httplib::Result r = c.Get(ConClave("/").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  const std::string cookie = r->get_header_value("Set-Cookie");
  // Compared whole, so that no attribute is lost: HttpOnly keeps the key from the page's scripts,
  // and SameSite=Strict keeps the browser from sending it with requests that other sites start.
  EXPECT_EQ(cookie, "clave_" + std::to_string(puerto) + "=" + clave + "; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_NE(r->body.find("id=\"vista\""), std::string::npos);
  EXPECT_NE(r->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
  // No key in the address here: the cookie is enough, even behind another one.
  httplib::Result e = c.Get("/estado", {{"Cookie", "otra=1; clave_" + std::to_string(puerto) + "=" + clave}});
  ASSERT_TRUE(e);
  EXPECT_EQ(e->status, 200);
  // By the other name the page is also reached.
  httplib::Client l("localhost", puerto);
  // The client sends "Host: localhost:" and the port, so the guard has to accept this name as well
  // as 127.0.0.1.
  httplib::Result r2 = l.Get(ConClave("/estudio.js").c_str());
  ASSERT_TRUE(r2);
  EXPECT_EQ(r2->status, 200);
  EXPECT_NE(r2->body.find("textContent"), std::string::npos);
}

// Clients that open a connection and send half a request hold one worker
// each, until the read timeout drops them: the page is served meanwhile.
TEST_F(Estudio_, UnClienteLentoNoDetieneLaPagina) {
  std::vector<int> lentos;
  for (int i = 0; i < 3; ++i) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(puerto));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // Cut in the middle of the Host line: the headers never end, so the server can't answer and
    // has to wait for the rest.
    const std::string medio = "GET /estado?clave=" + clave + " HTTP/1.1\r\nHost: 127.0.0.1:";
    ASSERT_EQ(::send(s, medio.data(), medio.size(), MSG_NOSIGNAL), static_cast<ssize_t>(medio.size()));
    lentos.push_back(s);
  }
  // Started once the three slow connections are open. It serves both the page's 2 s and the
  // overall limit at the end.
  const auto inicio = std::chrono::steady_clock::now();
  httplib::Client c = Cliente();
  httplib::Result r = c.Get(ConClave("/estado").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(2));
  // Each slow one is dropped after the timeouts (the wait for a request,
  // then the read), not kept for ever.
  const int plazo = 3 * kEsperaLectura;
  for (int s : lentos) {
    // The wait is as long as the whole allowance, so a connection that is never dropped ends in a
    // failed check and not in a test that hangs.
    timeval t{plazo, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t);
    char buf[256];
    ssize_t n;
    // Discards whatever the server says before closing. recv then gives 0 for an orderly close and
    // -1 for a timeout or a reset, and only the first passes.
    while ((n = ::recv(s, buf, sizeof buf, 0)) > 0) {
    }
    EXPECT_EQ(n, 0) << "still open after " << plazo << " s";
    ::close(s);
  }
  // The sockets are waited for one after another, but their timeouts run at the same time, so one
  // allowance covers all three.
  EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(plazo));
}

TEST_F(Estudio_, UnaExcepcionEsUn500SinDetalle) {
  httplib::Client c = Cliente();
  httplib::Result r = c.Get(ConClave("/lanza").c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 500);
  EXPECT_EQ(r->body.find("secreto"), std::string::npos);
  // httplib can pass on the text of an exception in a header called EXCEPTION_WHAT, so the body
  // alone would not prove that the detail stays inside.
  for (const auto& [nombre, valor] : r->headers) {
    EXPECT_EQ(valor.find("secreto"), std::string::npos) << nombre;
    EXPECT_EQ(nombre.find("EXCEPTION"), std::string::npos) << nombre;
  }
}

// Only the fields given change; the others keep their bytes, even those no
// field can show (a carriage return, bytes that are not UTF-8, an odd colour).
TEST_F(Estudio_, LasRespuestasVuelvenByteAByte) {
  // Five answers, one to a line. The title has bytes that are not UTF-8 and a carriage return, the
  // subtitle a carriage return, and the colour is no known letter. The last line has no line feed,
  // which shows below whether the file was rewritten.
  const std::string original = "T\xff\xfe\r\nSub\r\nAutora\neditorial\nzz";
  EscribirFichero(carpeta / "respuestas.txt", original);
  httplib::Client c = Cliente();
  httplib::Result e = c.Get(ConClave("/estado").c_str());
  ASSERT_TRUE(e);
  const json r = json::parse(e->body)["respuestas"];
  // "intacto" marks an answer that can't be shown exactly as it is. The odd colour isn't one of
  // them: "zz" is plain text and comes back as such.
  EXPECT_TRUE(r["titulo"]["intacto"]);
  EXPECT_TRUE(r["subtitulo"]["intacto"]);
  EXPECT_FALSE(r["autor"]["intacto"]);
  EXPECT_EQ(r["autor"]["texto"], "Autora");
  EXPECT_EQ(r["color"]["texto"], "zz");

  // Saving nothing new leaves the file as it is.
  httplib::Result igual = c.Post(ConClave("/respuestas").c_str(), Propias(), "autor=Autora",
                                 "application/x-www-form-urlencoded");
  ASSERT_TRUE(igual);
  EXPECT_EQ(igual->status, 200);
  // Still without a final line feed, although a save that does change the colour adds one.
  EXPECT_EQ(Texto(LeerBytes(carpeta / "respuestas.txt")), original);

  // A line feed is refused, and nothing written.
  for (const char* malo : {"autor=a%0Ab", "autor=a%0A", "titulo=x&autor=%0A"}) {
    // respuestas.txt keeps an answer to a line, so a line feed inside one would push those after
    // it onto the wrong question. It is refused in the middle, at the end or alone, and a good
    // title sent beside a bad author isn't saved either.
    httplib::Result m = c.Post(ConClave("/respuestas").c_str(), Propias(), malo, "application/x-www-form-urlencoded");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 422) << malo;
    EXPECT_NE(json::parse(m->body)["error"].get<std::string>().find("salto de línea"), std::string::npos);
    EXPECT_EQ(Texto(LeerBytes(carpeta / "respuestas.txt")), original) << malo;
  }

  httplib::Result w = c.Post(ConClave("/respuestas").c_str(), Propias(), "autor=Otra%20Autora&color=V",
                             "application/x-www-form-urlencoded");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->status, 200);
  // The author and the colour are replaced, the colour now ending in a line feed. The title, the
  // subtitle and the publisher keep their bytes, carriage returns included.
  EXPECT_EQ(Texto(LeerBytes(carpeta / "respuestas.txt")), "T\xff\xfe\r\nSub\r\nOtra Autora\neditorial\nV\n");
  // The map gives the names in order, so the list can be compared whole and any extra file shows.
  std::vector<std::string> nombres;
  for (const auto& [n, b] : Contenido(carpeta.ruta())) nombres.push_back(n);
  EXPECT_EQ(nombres, (std::vector<std::string>{"imagen.png", "respuestas.txt"}));  // no temporary left
}

TEST_F(Estudio_, UnaImagenQueNoSeCargaSeRechazaConLasPalabrasDeLaRevision) {
  const std::vector<uint8_t> antigua = LeerBytes(carpeta / "imagen.png");
  httplib::Client c = Cliente();
  struct Caso {
    const char* nombre;
    std::string bytes;
    const char* dice;
  };
  std::string truncado = Texto(HacerPng(40, 30, std::vector<uint8_t>(40 * 30 * 4, 200)));
  // The PNG's beginning is still right and its data breaks off, so it is refused on decoding and
  // not for its format.
  truncado.resize(truncado.size() / 2);
  // "dice" is a part the error must contain. The GIF is told by its content, since its name ends
  // in .png. For the truncated file the reason is left open, and just the sentence with the file's
  // name is expected.
  const std::vector<Caso> casos = {
      {"notas.txt", "esto no es una imagen\n", "la imagen «notas.txt» no se puede cargar: «image: unknown format»"},
      {"gif.png", "GIF89a\x01\x00\x01\x00", "la imagen «gif.png» es una imagen GIF, no PNG ni JPEG y no se puede cargar"},
      {"corta.png", truncado, "la imagen «corta.png» no se puede cargar"},
      {"vacia.png", "", "«image: unknown format»"},
  };
  for (const Caso& k : casos) {
    httplib::MultipartFormDataItems partes = {{"imagen", k.bytes, k.nombre, "application/octet-stream"}};
    httplib::Result r = c.Post(ConClave("/imagen").c_str(), Propias(), partes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422) << k.nombre;
    EXPECT_NE(json::parse(r->body)["error"].get<std::string>().find(k.dice), std::string::npos) << r->body;
    EXPECT_EQ(LeerBytes(carpeta / "imagen.png"), antigua);
    // A refused picture must not set the current one aside either.
    EXPECT_FALSE(Existe(carpeta / "imagen.anterior.png"));
  }
}

// A good picture replaces imagen.png whole; the one before is set aside,
// and so is it when the picture is removed or an entry picked.
TEST_F(Estudio_, LaImagenSeReemplazaEnteraYLaAnteriorSeGuarda) {
  const std::vector<uint8_t> primera = LeerBytes(carpeta / "imagen.png");
  const std::vector<uint8_t> segunda = HacerPng(300, 200, std::vector<uint8_t>(300 * 200 * 4, 90));
  httplib::Client c = Cliente();
  httplib::MultipartFormDataItems partes = {{"imagen", Texto(segunda), "foto.png", "image/png"}};
  httplib::Result r = c.Post(ConClave("/imagen").c_str(), Propias(), partes);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  // The uploaded bytes are kept as they came, not encoded again.
  EXPECT_EQ(LeerBytes(carpeta / "imagen.png"), segunda);
  EXPECT_EQ(LeerBytes(carpeta / "imagen.anterior.png"), primera);

  // An entry of imagenes/ by its index and name.
  ::mkdir((carpeta / "imagenes").c_str(), 0755);
  const std::vector<uint8_t> entrada = HacerPng(20, 10, std::vector<uint8_t>(20 * 10 * 4, 30));
  EscribirFichero(carpeta / "imagenes/b.png", entrada);
  // Written after b.png but listed before it: a.txt is entry 0 and b.png entry 1. An entry that is
  // no picture is listed too, and refused when picked.
  EscribirFichero(carpeta / "imagenes/a.txt", std::string("no"));
  httplib::Result e = c.Get(ConClave("/estado").c_str());
  ASSERT_TRUE(e);
  const json lista = json::parse(e->body)["imagenes"];
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[1]["nombre"], "b.png");
  // Gives the status, or -1 when there was no answer. The loop below accepts anything but 200, and
  // the folder's contents tell whether something was done.
  const auto elegir = [&](const std::string& cuerpo) {
    httplib::Result x =
        c.Post(ConClave("/imagen/elegir").c_str(), Propias(), cuerpo, "application/x-www-form-urlencoded");
    return x ? x->status : -1;
  };
  const auto antes = Contenido(carpeta.ruta());
  // The index and the name must belong to the same entry, so a list that has changed since it was
  // shown can't lead to another file. Here they disagree, run past either end, lack one of the
  // two, name a path outside imagenes/, or agree on an entry that isn't a picture.
  for (const char* malo : {"i=1&nombre=a.txt", "i=2&nombre=b.png", "i=-1&nombre=b.png", "i=1", "nombre=b.png",
                           "i=1&nombre=../imagen.png", "i=0&nombre=a.txt"}) {
    EXPECT_NE(elegir(malo), 200) << malo;
    EXPECT_EQ(Contenido(carpeta.ruta()), antes) << malo;
  }
  EXPECT_EQ(elegir("i=1&nombre=b.png"), 200);
  EXPECT_EQ(LeerBytes(carpeta / "imagen.png"), entrada);
  // One picture back is all that is kept: the first one, set aside by the upload, has now been
  // replaced by the second.
  EXPECT_EQ(LeerBytes(carpeta / "imagen.anterior.png"), segunda);

  // Removing moves the picture to imagen.anterior.png, so the last one can still be recovered.
  httplib::Result q = c.Post(ConClave("/imagen/quitar").c_str(), Propias(), "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->status, 200);
  EXPECT_FALSE(Existe(carpeta / "imagen.png"));
  EXPECT_EQ(LeerBytes(carpeta / "imagen.anterior.png"), entrada);
}

// The preview and its findings; the cover as brenilla makes it there; the PDF.
TEST_F(Estudio_, LaVistaLaPortadaYElPdf) {
  EscribirFichero(carpeta / "respuestas.txt", LineasRespuestas("Un título", "", "Autora", "Casa", "V"));
  httplib::Client c = Cliente();
  httplib::Result v = c.Get(ConClave("/vista").c_str());
  ASSERT_TRUE(v);
  ASSERT_EQ(v->status, 200) << v->body;
  const json j = json::parse(v->body);
  ASSERT_FALSE(j["hallazgos"].empty());
  bool color = false;
  for (const json& h : j["hallazgos"]) {
    EXPECT_TRUE(h["gravedad"] == "error" || h["gravedad"] == "aviso" || h["gravedad"] == "nota");
    // The answer "V" has to reach the review: its colour finding says "verde".
    if (h["clase"] == "color") color = h["mensaje"].get<std::string>().find("verde") != std::string::npos;
  }
  EXPECT_TRUE(color) << v->body;
  const std::string prefijo = "data:image/png;base64,";
  ASSERT_EQ(j["vista"].get<std::string>().rfind(prefijo, 0), 0u);
  // The prefix alone would pass for a preview; a thousand characters more of base64 mean there is
  // an image behind it.
  EXPECT_GT(j["vista"].get<std::string>().size(), prefijo.size() + 1000);
  EXPECT_FALSE(Existe(carpeta / "brenilla.png"));  // a GET writes nothing

  httplib::Result p = c.Post(ConClave("/portada").c_str(), Propias(), "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->status, 200) << p->body;
  httplib::Result d = c.Get(ConClave("/brenilla.png").c_str());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->status, 200);
  const std::vector<uint8_t> delEstudio = LeerBytes(carpeta / "brenilla.png");
  EXPECT_EQ(d->body, Texto(delEstudio));
  // Removed first, so that the cover compared below is surely the one brenilla writes and not the
  // studio's left in place.
  ASSERT_EQ(::unlink((carpeta / "brenilla.png").c_str()), 0);
  const Ejecucion b = Ejecutar(carpeta.ruta(), Texto(LeerBytes(carpeta / "respuestas.txt")));
  ASSERT_EQ(b.estado, 0) << b.errores;
  // Byte for byte the same: the studio's cover differs in nothing from the one the program makes
  // with the same folder and answers.
  EXPECT_EQ(LeerBytes(carpeta / "brenilla.png"), delEstudio);

  httplib::Result f = c.Post(ConClave("/pdf").c_str(), Propias(), "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->status, 200) << f->body;
  EXPECT_EQ(Texto(LeerBytes(carpeta / "brenilla.pdf")).rfind("%PDF-", 0), 0u);
  // A profile is picked by an index the server gave, or not at all.
  httplib::Result mal = c.Post(ConClave("/pdf").c_str(), Propias(), "i=0&nombre=x.icc", "application/x-www-form-urlencoded");
  ASSERT_TRUE(mal);
  // The folder has no profile, so index 0 names nothing and the request is refused with 409.
  EXPECT_EQ(mal->status, 409);
}

// Every handler works on the folder it was given: nothing of the process's
// working directory is read (its answers, picture, entries and profile are
// never shown or used) and nothing is written there.
TEST_F(Estudio_, LaCarpetaDelProcesoNoCuenta) {
  const auto senueloAntes = Contenido(senuelo.ruta());
  httplib::Client c = Cliente();
  httplib::Result e = c.Get(ConClave("/estado").c_str());
  ASSERT_TRUE(e);
  ASSERT_EQ(e->status, 200);
  json j = json::parse(e->body);
  // The served folder has no answers yet, so the title is empty; "Señuelo" here would mean that
  // the decoy's file was read.
  EXPECT_EQ(j["respuestas"]["titulo"]["texto"], "");
  EXPECT_TRUE(j["imagen"].get<bool>());
  EXPECT_TRUE(j["imagenes"].empty()) << e->body;
  EXPECT_TRUE(j["perfiles"].empty()) << e->body;
  // Taken from the decoy, these would name an entry and a profile there.
  EXPECT_EQ(c.Post(ConClave("/imagen/elegir").c_str(), Propias(), "i=0&nombre=senuelo.png",
                   "application/x-www-form-urlencoded")->status, 409);
  // Index 0 and this name would fit the decoy's own list, so a handler that looked in the working
  // directory would accept them.
  EXPECT_EQ(c.Post(ConClave("/pdf").c_str(), Propias(), "i=0&nombre=senuelo.icc",
                   "application/x-www-form-urlencoded")->status, 409);

  httplib::Result w = c.Post(ConClave("/respuestas").c_str(), Propias(), "titulo=Propio&subtitulo=&autor=A&editorial=E&color=V",
                             "application/x-www-form-urlencoded");
  ASSERT_TRUE(w);
  ASSERT_EQ(w->status, 200) << w->body;
  const std::vector<uint8_t> nueva = LeerBytes(carpeta / "imagen.png");
  ::mkdir((carpeta / "imagenes").c_str(), 0755);
  // From here on the served folder has an entry and a profile of its own, so the same index 0 that
  // was refused above is now accepted.
  EscribirFichero(carpeta / "imagenes/propia.png", nueva);
  EscribirFichero(carpeta / "propio.icc", LeerBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
  httplib::Result el = c.Post(ConClave("/imagen/elegir").c_str(), Propias(), "i=0&nombre=propia.png",
                              "application/x-www-form-urlencoded");
  ASSERT_TRUE(el);
  ASSERT_EQ(el->status, 200) << el->body;
  // Set aside even though the entry has the same bytes as the picture it replaces.
  EXPECT_TRUE(Existe(carpeta / "imagen.anterior.png"));
  httplib::Result v = c.Get(ConClave("/vista").c_str());
  ASSERT_TRUE(v);
  ASSERT_EQ(v->status, 200) << v->body;
  httplib::Result p = c.Post(ConClave("/portada").c_str(), Propias(), "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->status, 200) << p->body;
  httplib::Result f =
      c.Post(ConClave("/pdf").c_str(), Propias(), "i=0&nombre=propio.icc", "application/x-www-form-urlencoded");
  ASSERT_TRUE(f);
  ASSERT_EQ(f->status, 200) << f->body;
  httplib::Result d = c.Get(ConClave("/brenilla.pdf").c_str());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->body, Texto(LeerBytes(carpeta / "brenilla.pdf")));
  // The colour space of a PDF converted to the CMYK profile: the profile picked was really used.
  EXPECT_NE(d->body.find("/DeviceCMYK"), std::string::npos);
  // The cover is the one brenilla makes from the folder's own answers.
  const std::vector<uint8_t> delEstudio = LeerBytes(carpeta / "brenilla.png");
  ASSERT_EQ(::unlink((carpeta / "brenilla.png").c_str()), 0);
  const Ejecucion b = Ejecutar(carpeta.ruta(), Texto(LeerBytes(carpeta / "respuestas.txt")));
  ASSERT_EQ(b.estado, 0) << b.errores;
  EXPECT_EQ(LeerBytes(carpeta / "brenilla.png"), delEstudio);
  // Compared at the end, after saving, picking, previewing, the cover and the PDF have all run, so
  // a write to the decoy by any of them shows.
  EXPECT_EQ(Contenido(senuelo.ruta()), senueloAntes);
}

// A printer's profile uploaded is checked before it is kept, and then
// picked by its index for a PDF converted to it.
TEST_F(Estudio_, UnPerfilSubidoSeCompruebaYSeUsa) {
  EscribirFichero(carpeta / "respuestas.txt", LineasRespuestas("T", "S", "A", "E", "R"));
  httplib::Client c = Cliente();
  const auto subir = [&](const std::string& bytes) {
    httplib::MultipartFormDataItems partes = {{"perfil", bytes, "imprenta.icc", "application/octet-stream"}};
    return c.Post(ConClave("/perfil").c_str(), Propias(), partes);
  };
  const auto antes = Contenido(carpeta.ruta());
  // The second one is a real ICC profile, but for RGB: being readable isn't enough, it has to be a
  // CMYK one.
  for (const std::string& malo : {std::string("no es un perfil"),
                                  Texto(LeerBytes("/usr/share/color/icc/ghostscript/default_rgb.icc"))}) {
    httplib::Result r = subir(malo);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 422);
    EXPECT_EQ(json::parse(r->body)["error"].get<std::string>().rfind("el perfil «imprenta.icc» no sirve: ", 0), 0u)
        << r->body;
    EXPECT_EQ(Contenido(carpeta.ruta()), antes);
  }
  const std::vector<uint8_t> cmyk = LeerBytes("/usr/share/color/icc/ghostscript/default_cmyk.icc");
  httplib::Result r = subir(Texto(cmyk));
  ASSERT_TRUE(r);
  ASSERT_EQ(r->status, 200) << r->body;
  // Kept under the fixed name perfil.icc, not under the uploaded "imprenta.icc", so the client's
  // name never becomes a path in the folder.
  EXPECT_EQ(LeerBytes(carpeta / "perfil.icc"), cmyk);
  // The upload's answer already brings the new list, which gives the index and the name that /pdf
  // asks for.
  const json perfiles = json::parse(r->body)["perfiles"];
  ASSERT_EQ(perfiles.size(), 1u);
  EXPECT_EQ(perfiles[0]["nombre"], "perfil.icc");
  httplib::Result p =
      c.Post(ConClave("/pdf").c_str(), Propias(), "i=0&nombre=perfil.icc", "application/x-www-form-urlencoded");
  ASSERT_TRUE(p);
  ASSERT_EQ(p->status, 200) << p->body;
  EXPECT_NE(Texto(LeerBytes(carpeta / "brenilla.pdf")).find("/DeviceCMYK"), std::string::npos);
}

TEST_F(Estudio_, UnFalloDeLaPortadaSeDiceConElTextoDeBrenilla) {
  EscribirFichero(carpeta / "respuestas.txt", LineasRespuestas("T", "S", "A", "E", "R"));
  // Written straight into the folder, since an upload through /imagen would be refused before it
  // got there.
  EscribirFichero(carpeta / "imagen.png", std::string("roto"));
  httplib::Client c = Cliente();
  httplib::Result p = c.Post(ConClave("/portada").c_str(), Propias(), "", "application/x-www-form-urlencoded");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->status, 422);
  // The bare text, without the picture's name that a refused upload puts around it.
  EXPECT_EQ(json::parse(p->body)["error"], "image: unknown format");
  EXPECT_FALSE(Existe(carpeta / "brenilla.png"));
}

// The process's address space now, in bytes.
size_t Espacio() {
  std::ifstream f("/proc/self/status");
  // The line reads like "VmSize:   123456 kB". Skipping the 7 characters of the label leaves the
  // number for stoul, which passes over the blanks and stops at the unit; times 1024 gives bytes.
  for (std::string l; std::getline(f, l);)
    if (l.rfind("VmSize:", 0) == 0) return std::stoul(l.substr(7)) * 1024;
  return 0;
}

// Memory short in a request fails that request, and the studio goes on.
TEST_F(Estudio_, SinMemoriaFallaLaPeticionNoElEstudio) {
  // The sanitizers reserve a huge address space for themselves, which leaves a limit like this one
  // without meaning.
  if (ConSanitizadores()) GTEST_SKIP() << "address-space limits cannot be used under the sanitizers";
  EscribirFichero(carpeta / "respuestas.txt", LineasRespuestas("T", "S", "A", "E", "R"));
  httplib::Client c = Cliente();
  ASSERT_TRUE(c.Get(ConClave("/estado").c_str()));  // the connection and the workers are there
  rlimit antes{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &antes), 0);
  // Room for the request, not for a page of the cover (35 MB).
  const rlimit corto{Espacio() + (16u << 20), antes.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &corto), 0);
  httplib::Result v = c.Get(ConClave("/vista").c_str());
  // The limit holds for the whole process, test and client included, so it is lifted before the
  // checks: an ASSERT that returned earlier would leave it on for the tests that follow.
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &antes), 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(v->status, 503) << v->body;
  // The same request now succeeds, so the failed one left neither the server nor the studio's
  // state broken.
  httplib::Result otra = c.Get(ConClave("/vista").c_str());
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->status, 200);
}

// A newer preview cancels the one in flight, on the server too.
TEST_F(Estudio_, UnaVistaNuevaCancelaLaAnterior) {
  // A picture as large as the room: the older review is still painting
  // when the newer one comes.
  EscribirFichero(carpeta / "imagen.png", HacerPng(2280, 2188, std::vector<uint8_t>(2280u * 2188u * 4u, 120)));
  EscribirFichero(carpeta / "respuestas.txt", LineasRespuestas("T", "S", "A", "E", "R"));
  int intentos = 0, canceladas = 0;
  // Whether the two requests overlap depends on the machine's speed, so up to five delays are
  // tried and the first cancellation ends the loop.
  for (; intentos < 5 && canceladas == 0; ++intentos) {
    std::atomic<int> primera{0};
    std::thread t([&] {
      httplib::Client c = Cliente();
      httplib::Result r = c.Get(ConClave("/vista").c_str());
      primera = r ? r->status : -1;
    });
    // 15, 30, 45, 60 and 75 ms: time for the first request to arrive and start painting, but not
    // to finish.
    std::this_thread::sleep_for(std::chrono::milliseconds(15 * (intentos + 1)));
    httplib::Client c = Cliente();
    httplib::Result r = c.Get(ConClave("/vista").c_str());
    // Joined before the ASSERT: returning with the thread still joinable would end the program,
    // and the thread writes to a variable of this round.
    t.join();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // The older request either finished in time or was told 409 for being superseded; any other
    // status, or no answer, is a failure.
    EXPECT_TRUE(primera == 200 || primera == 409) << primera;
    canceladas += primera == 409;
  }
  EXPECT_GT(canceladas, 0) << "in " << intentos << " tries";
}

}  // namespace
