/*
 * Answers the HTTP requests of a local page that makes a book cover in one folder, reached through
 * an open directory descriptor. A request passes Rechazo first, then a Rutas method, wrapped so
 * that an exception becomes a bare 500 or 503. Methods that write in the folder hold escritura_;
 * previews are tracked under vistas_, where a newer one cancels the one before. Uploaded bytes and
 * a run's messages go through files of memory, so code that wants a path or a descriptor can work
 * on them. Montar ties this to a server, which the Estudio must outlive.
 */
#include "estudio/estudio.h"

#include <httplib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string_view>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "base/errores.h"
#include "base/fallo.h"
#include "base/fichero.h"
#include "base/fichero_entero.h"
#include "base/lineas.h"
#include "imprenta/color.h"
#include "imprenta/geometria.h"
#include "imprenta/metadatos.h"
#include "imprenta/pdf.h"
#include "imprenta/sangrado.h"
#include "lienzo/cargar_imagen.h"
#include "lienzo/formato_ajeno.h"
#include "lienzo/png_escritor.h"
#include "portada/contrato.h"
#include "portada/portada.h"
#include "portada/programa.h"
#include "revisar/json.h"
#include "revisar/pintura.h"
#include "revisar/revision.h"
#include "revisar/texto_es.h"
#include "revisar/vista.h"

// The page's assets, made from estudio/pagina.* at build time.
extern const char* const kPaginaHtml;
extern const char* const kPaginaJs;
extern const char* const kPaginaCss;

namespace {

using httplib::Request;
using httplib::Response;

// ---------------------------------------------------------------- replies

void Texto(Response& res, int estado, const std::string& texto) {
  res.status = estado;
  res.set_content(texto, "text/plain; charset=utf-8");
}

void EnviarJson(Response& res, const Json& j, int estado = 200) {
  res.status = estado;
  // With the replace handler, bytes that are not UTF-8 become replacement characters; the
  // library's default would throw here instead.
  res.set_content(j.dump(-1, ' ', false, Json::error_handler_t::replace), "application/json");
}

// A refusal the page shows: its reason in `error`.
void Rechazar(Response& res, int estado, const std::string& porque) { EnviarJson(res, Json{{"error", porque}}, estado); }

// A refusal before any handler: the connection is closed, so that a body
// left unread is never taken for the next request.
void Cortar(Response& res, int estado) {
  Texto(res, estado, std::to_string(estado) + "\n");
  res.set_header("Connection", "close");
}

// ---------------------------------------------------------------- messages of a run

// A file of memory for what a run writes on its two streams.
class Mensajes {
 public:
  // Having no file of memory is reported as want of memory, so the request ends in a 503.
  Mensajes() : fd_(::memfd_create("brenilla-estudio", MFD_CLOEXEC)) {
    if (fd_ < 0) throw std::bad_alloc();
  }
  ~Mensajes() { ::close(fd_); }
  // A copy would close the same descriptor twice.
  Mensajes(const Mensajes&) = delete;
  Mensajes& operator=(const Mensajes&) = delete;
  int fd() const { return fd_; }
  // Reads from offset 0 with pread, which leaves the descriptor's own offset alone, so a run that
  // still writes goes on at the end. A read error ends the text where it was.
  std::string Leer() const {
    std::string s;
    char buf[4096];
    for (off_t en = 0;;) {
      const ssize_t n = ::pread(fd_, buf, sizeof buf, en);
      if (n <= 0) break;
      s.append(buf, static_cast<size_t>(n));
      en += n;
    }
    return s;
  }

 private:
  int fd_;
};

// ---------------------------------------------------------------- the answers

// The answers as brenilla would read them from respuestas.txt in the folder
// open as `carpeta`; none when the file is absent.
Respuestas LeerRespuestasCarpeta(int carpeta) {
  // O_NONBLOCK keeps the open from waiting for a writer if the name is a FIFO; the S_ISREG test
  // below then leaves such an entry unread and the answers empty.
  const int fd = ::openat(carpeta, kFicheroRespuestas, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st;
  Respuestas r;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    LectorLineas leer(fd);
    r = LeerRespuestas(leer);
  }
  ::close(fd);
  return r;
}

// Terminar is reached only after the whole content is written, and a failed write returns before
// it. errno is read at once, before another call can change it.
Resultado<void> EscribirEnCarpeta(int carpeta, const char* nombre, std::string_view contenido) {
  Resultado<FicheroEntero> f = FicheroEntero::AbrirSinRomper(nombre, carpeta);
  if (!f) return f.fallo();
  if (!EscribirEntero(f->fd(), contenido)) return FalloSistema("write", nombre, errno);
  return f->Terminar();
}

// One answer as the page shows it: as valid text, and whether that is not
// the answer's bytes (a carriage return, bytes that are not UTF-8), which are
// then kept until the field is edited.
Json CampoRespuesta(const std::string& valor) {
  const std::string texto = TextoValido(valor);
  return Json{{"texto", texto}, {"intacto", texto != valor}};
}

Json JsonRespuestas(const Respuestas& r) {
  Json j = Json::object();
  // The keys come from the kPreguntas table, the same one GuardarRespuestas reads its parameters
  // by, so a field comes back under the name it was sent with.
  for (const PreguntaRespuesta& p : kPreguntas) j[std::string(p.clave)] = CampoRespuesta(r.*p.campo);
  return j;
}

// ---------------------------------------------------------------- the folder's listings

// An entry of a listing the page picks from by its index.
struct Entrada {
  size_t indice;
  std::string nombre;
};

// Sorted, so that an index shown to the page still names the same entry in a later request if the
// folder has not changed. A folder that cannot be listed gives an empty list.
std::vector<std::string> Imagenes(int carpeta) {
  Resultado<std::vector<std::string>> l = ListarImagenes(carpeta);
  if (!l) return {};
  std::vector<std::string> v = std::move(*l);
  std::sort(v.begin(), v.end());
  return v;
}

// The printer's profiles: the folder's own files ending in ".icc" or ".icm".
std::vector<std::string> Perfiles(int carpeta) {
  Resultado<std::vector<std::string>> l = ListarImagenes(".", carpeta);
  std::vector<std::string> v;
  if (!l) return v;
  for (std::string& n : *l) {
    // The name must be longer than the ending, so a file called just ".icc" is not a profile.
    const auto acaba = [&](std::string_view fin) { return n.size() > fin.size() && n.ends_with(fin); };
    struct stat st;
    // The ending is tested first, so only likely names cost a stat. Flag 0 follows symbolic links:
    // a link to a regular file counts, a directory called "x.icc" does not.
    if ((acaba(".icc") || acaba(".icm")) && ::fstatat(carpeta, n.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode))
      v.push_back(std::move(n));
  }
  std::sort(v.begin(), v.end());
  return v;
}

// The index is what identifies an entry. The name is made valid text for the JSON and may differ
// from the bytes on disk.
Json Lista(const std::vector<std::string>& nombres) {
  Json j = Json::array();
  for (size_t i = 0; i < nombres.size(); ++i) j.push_back(Json{{"i", i}, {"nombre", TextoValido(nombres[i])}});
  return j;
}

// The entry the page picked: the index it was given, with the name shown
// for it, still naming the same entry.
std::optional<std::string> Elegida(const std::vector<std::string>& nombres, const Request& req) {
  if (!req.has_param("i") || !req.has_param("nombre")) return std::nullopt;
  const std::string i = req.get_param_value("i");
  // Only digits, and at most nine of them: 999999999 fits any unsigned long, so stoul cannot
  // throw.
  if (i.empty() || i.size() > 9 || i.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const size_t n = std::stoul(i);
  // The index alone could point at a neighbour. With a, b, c listed, the page sends i=1 and b; if
  // a has gone since, index 1 is now c, the names differ and nothing is picked.
  if (n >= nombres.size() || TextoValido(nombres[n]) != req.get_param_value("nombre")) return std::nullopt;
  return nombres[n];
}

// Says whether the name is taken, by an entry of any kind. Links are not followed, so one that
// leads nowhere still counts as there.
bool Hay(int carpeta, const char* nombre) {
  struct stat st;
  return ::fstatat(carpeta, nombre, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

// ---------------------------------------------------------------- the picture

// Whether the bytes are a picture the cover can draw: decoded whole as the
// cover's loading decodes it. The failure in the review's words.
std::optional<std::string> PorQueNoEsImagen(const std::string& bytes, const std::string& nombre) {
  Mensajes m;  // a file of memory holds the bytes, read as the cover reads a file
  if (!EscribirEntero(m.fd(), bytes)) throw std::bad_alloc();
  // Opening this path gives a new open file that starts at offset 0, although the write above left
  // m's offset at the end. It works only while m is alive.
  const std::string ruta = "/proc/self/fd/" + std::to_string(m.fd());
  Resultado<void> ok = ComprobarImagen(ruta);
  if (ok) return std::nullopt;
  // Want of memory says nothing about the picture, so it leaves as an exception and becomes a 503
  // rather than a refusal of the file.
  if (FaltaMemoria(ok.fallo())) throw std::bad_alloc();
  // Only the unknown-format failure is worth a guess at another format. A damaged PNG or JPEG
  // leaves formato empty and gets the first of the two messages.
  const std::string_view formato = ok.fallo().texto == kFormatoDesconocido ? FormatoAjenoDe(ruta) : "";
  const std::string cual = "la imagen " + Cita(TextoValido(nombre), 200);
  if (formato.empty()) return cual + " no se puede cargar: " + Cita(ok.fallo().texto, 400) + "; use un PNG o un JPEG sano";
  return cual + " " + NoEsPngNiJpeg(formato) + " y no se puede cargar: " + Cita(ok.fallo().texto, 400) +
         "; guárdela como PNG o JPEG";
}

// The picture in use moved aside as imagen.anterior.png (replacing the one
// there), never lost: a regular file is copied whole, so that imagen.png is
// there until the new one replaces it; anything else is renamed.
Resultado<void> Apartar(int carpeta, const char* nombre, const char* anterior, bool quitar) {
  struct stat st;
  // No entry under that name means there is nothing to set aside, which counts as success.
  if (::fstatat(carpeta, nombre, &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  // With quitar the name itself has to disappear, so even a regular file takes the rename below
  // instead of the copy.
  if (S_ISREG(st.st_mode) && !quitar) {
    Resultado<std::vector<uint8_t>> bytes = LeerFichero(nombre, nullptr, kMaximoFichero, carpeta);
    if (!bytes) return bytes.fallo();
    return EscribirEnCarpeta(carpeta, anterior,
                             std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  }
  // The rename replaces an older entry under the set-aside name in one step, and moves a symbolic
  // link itself, not the file it leads to.
  if (::renameat(carpeta, nombre, carpeta, anterior) != 0) return FalloSistema("rename", nombre, errno);
  return {};
}

Resultado<void> ApartarImagen(int carpeta, bool quitar) {
  return Apartar(carpeta, NombreEnRuta(kImagenFija), kImagenAnterior, quitar);
}

// The old picture is set aside first, and a failure there returns before imagen.png is touched.
// Callers hold escritura_, so two changes cannot mix their two steps.
Resultado<void> PonerImagen(int carpeta, const std::string& bytes) {
  if (Resultado<void> a = ApartarImagen(carpeta, false); !a) return a;
  return EscribirEnCarpeta(carpeta, NombreEnRuta(kImagenFija), bytes);
}

// Why the bytes are not a printer's profile brenilla-imprenta can convert
// to, in its words; none when they are.
std::optional<std::string> PorQueNoEsPerfil(const std::string& bytes) {
  // The profile is read whole through a file of memory and then dropped. This is only a test;
  // HacerPdf reads the chosen profile again from the folder.
  Mensajes m;
  if (!EscribirEntero(m.fd(), bytes)) throw std::bad_alloc();
  Resultado<PerfilCmyk> p = LeerPerfilCmyk("/proc/self/fd/" + std::to_string(m.fd()));
  if (p) return std::nullopt;
  return TextoValido(p.fallo().texto);
}

// The view points into the vector and is valid only while the vector lives unchanged.
std::string_view Bytes(const std::vector<uint8_t>& v) {
  return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
}

// ---------------------------------------------------------------- the preview

Json JsonHallazgos(const Revision& r) {
  Json lista = Json::array();
  for (const Hallazgo& h : r.hallazgos) {
    Json j{{"n", h.n}, {"clase", h.clase}, {"gravedad", NombreGravedad(h.gravedad)}, {"mensaje", h.mensaje}};
    // Anchors are in page pixels and the preview is a quarter of the page's size: the page's
    // middle, x = 1240, goes out as 310. A finding without a place has no x or y at all.
    if (h.hayAncla) {
      j["x"] = h.anclaX / 4;
      j["y"] = h.anclaY / 4;
    }
    lista.push_back(std::move(j));
  }
  return lista;
}

std::string Base64(const std::vector<uint8_t>& v) {
  static constexpr char kCifras[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string s;
  // Four characters for each group of three bytes, the last group rounded up: 4 bytes give (4 + 2)
  // / 3 * 4 = 8.
  s.reserve((v.size() + 2) / 3 * 4);
  for (size_t i = 0; i < v.size(); i += 3) {
    // Packs three bytes into 24 bits, with 0 for those past the end, then cuts them into four
    // groups of six. One byte 0x4D gives 0x4D0000, the groups 19 and 16, and so "TQ==".
    const uint32_t n = static_cast<uint32_t>(v[i] << 16) | (i + 1 < v.size() ? static_cast<uint32_t>(v[i + 1] << 8) : 0u) |
                       (i + 2 < v.size() ? v[i + 2] : 0u);
    s += kCifras[(n >> 18) & 63];
    s += kCifras[(n >> 12) & 63];
    s += i + 1 < v.size() ? kCifras[(n >> 6) & 63] : '=';
    s += i + 2 < v.size() ? kCifras[n & 63] : '=';
  }
  return s;
}

}  // namespace

// ---------------------------------------------------------------- keys

std::string NuevaClave() {
  uint8_t b[16];
  // getrandom may give fewer bytes than asked or be interrupted by a signal, so the loop goes on
  // until all 16 are filled. Any other error gives an empty string instead of a key.
  for (size_t hechos = 0; hechos < sizeof b;) {
    const ssize_t n = ::getrandom(b + hechos, sizeof b - hechos, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    hechos += static_cast<size_t>(n);
  }
  std::string s;
  // Two hexadecimal digits and the final null. The padding keeps 0x0a as "0a", so a key is always
  // 32 characters.
  char par[3];
  for (uint8_t x : b) {
    std::snprintf(par, sizeof par, "%02x", x);
    s += par;
  }
  return s;
}

// Compares without stopping at the first difference, so the time taken does not tell how many
// leading characters were right.
bool MismaClave(const std::string& a, const std::string& b) {
  // Every byte of the longer is looked at; the lengths' difference counts too.
  const size_t n = std::max(a.size(), b.size());
  // Starts at 1 when the lengths differ. The shorter string is read as if padded with zeros, so
  // "a" against "a" plus a null byte would otherwise count as equal.
  unsigned char dif = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    dif = static_cast<unsigned char>(dif | (x ^ y));
  }
  return dif == 0;
}

// ---------------------------------------------------------------- the guard

std::optional<std::string> ClaveDeCookies(std::string_view galletas, std::string_view nombre) {
  // In "a=1; clave_8080=ff" the first piece is "a=1" and i moves to 4; the second loses its
  // leading space and gives "ff". The last piece ends at the string's end, which puts i past it
  // and stops the loop.
  for (size_t i = 0; i <= galletas.size();) {
    size_t fin = galletas.find(';', i);
    if (fin == std::string_view::npos) fin = galletas.size();
    std::string_view g = galletas.substr(i, fin - i);
    while (!g.empty() && (g.front() == ' ' || g.front() == '\t')) g.remove_prefix(1);
    // The '=' must follow the name directly, or clave_80 would match the cookie clave_8080. The
    // first match wins, and an empty value is returned as an empty string, not as none.
    if (g.size() > nombre.size() && g.starts_with(nombre) && g[nombre.size()] == '=')
      return std::string(g.substr(nombre.size() + 1));
    i = fin + 1;
  }
  return std::nullopt;
}

// Returns 0 to let the request through, else the status to refuse it with. Host and key are judged
// first, so a caller without the key learns nothing of the later rules.
int Rechazo(const Request& req, const std::string& clave, int puerto) {
  // Built by appending (concatenation trips a false -Wrestrict in g++ 12).
  std::string sufijo(":");
  sufijo.append(std::to_string(puerto));
  const auto con = [&](const char* delante) {
    std::string s(delante);
    s.append(sufijo);
    return s;
  };
  if (req.get_header_value_count("Host") != 1) return 400;
  const std::string host = req.get_header_value("Host");
  if (host != con("127.0.0.1") && host != con("localhost")) return 421;
  // The key: in the query, else in the page's cookie.
  std::optional<std::string> dada;
  // A key in the query decides alone: if it is wrong, the cookie is not tried.
  if (req.has_param("clave")) {
    dada = req.get_param_value("clave");
  } else {
    // Cookies are shared between the ports of a host, so the port in the name keeps two studios on
    // one machine from overwriting each other's key.
    std::string nombre("clave_");
    nombre.append(std::to_string(puerto));
    dada = ClaveDeCookies(req.get_header_value("Cookie"), nombre);
  }
  if (!dada || !MismaClave(*dada, clave)) return 403;
  const bool escribe = req.method != "GET" && req.method != "HEAD";
  if (escribe) {
    if (req.method != "POST") return 405;
    // A client that is not a browser may send no Origin, so its absence passes. When it is there,
    // it must be this very page, port included.
    if (req.has_header("Origin")) {
      const std::string origen = req.get_header_value("Origin");
      if (origen != con("http://127.0.0.1") && origen != con("http://localhost")) return 403;
    }
    // An absent header reads as empty and passes. "none" is what a browser sends for a request the
    // user started directly, and other sites' pages give neither accepted value.
    const std::string sitio = req.get_header_value("Sec-Fetch-Site");
    if (!sitio.empty() && sitio != "same-origin" && sitio != "none") return 403;
  }
  // The length checked below is that of the bytes sent, which for a compressed body would not
  // bound its size once decoded.
  if (req.has_header("Content-Encoding")) return 415;
  if (req.has_header("Content-Length")) {
    if (req.get_header_value_count("Content-Length") != 1) return 400;
    const std::string n = req.get_header_value("Content-Length");
    // Eighteen digits at most stay below the limit of an unsigned 64-bit number, so neither stoull
    // below can throw.
    if (n.empty() || n.size() > 18 || n.find_first_not_of("0123456789") != std::string::npos) return 400;
    if (std::stoull(n) > kLimiteCuerpo) return 413;
    // A GET or HEAD may declare a length of 0 but may not carry a body; a chunked one is refused
    // by the last test for the same reason.
    if (!escribe && std::stoull(n) > 0) return 400;
  }
  if (!escribe && req.has_header("Transfer-Encoding")) return 400;
  return 0;
}

// ---------------------------------------------------------------- the studio

Estudio::Estudio(std::string clave, int puerto, int carpeta)
    : clave_(std::move(clave)), puerto_(puerto), carpeta_(carpeta) {}
Estudio::~Estudio() = default;

// Must give the same name that Rechazo builds for itself. If only one of them changed, requests
// that carry the key just in the cookie would get 403.
std::string Estudio::NombreCookie() const { return "clave_" + std::to_string(puerto_); }

// Holds the Estudio by reference. Estado takes no lock because several methods call it with
// escritura_ already held, and a std::mutex locked again by its own thread would hang.
struct Estudio::Rutas {
  Estudio& e;

  // Reached only after Rechazo has matched the key. A key that came in the query is handed back as
  // a cookie, so the page's script, style and later requests can do without it in their addresses.
  void Pagina(const Request& req, Response& res) const {
    res.set_content(kPaginaHtml, "text/html; charset=utf-8");
    if (req.has_param("clave"))
      res.set_header("Set-Cookie", e.NombreCookie() + "=" + e.clave_ + "; Path=/; HttpOnly; SameSite=Strict");
  }

  void Estado(Response& res) const {
    Json j{{"respuestas", JsonRespuestas(LeerRespuestasCarpeta(e.carpeta_))},
           {"imagen", Hay(e.carpeta_, kImagenFija)},
           {"anterior", Hay(e.carpeta_, kImagenAnterior)},
           {"imagenes", Lista(Imagenes(e.carpeta_))},
           {"perfiles", Lista(Perfiles(e.carpeta_))},
           {"portada", Hay(e.carpeta_, kFicheroPortada)},
           {"pdf", Hay(e.carpeta_, kFicheroPdf)}};
    EnviarJson(res, j);
  }

  // The fields given replace those answers; the others keep their bytes.
  void GuardarRespuestas(const Request& req, Response& res) const {
    // Held from the read to the write, so that two saves of different fields cannot each start
    // from the old file and lose one another's change.
    std::lock_guard<std::mutex> l(e.escritura_);
    Respuestas r = LeerRespuestasCarpeta(e.carpeta_);
    bool cambia = false;
    for (const PreguntaRespuesta& p : kPreguntas) {
      const std::string clave(p.clave);
      if (!req.has_param(clave)) continue;
      // Each refusal in this loop returns before anything is written, so a request with one bad
      // field changes none of the answers.
      if (req.get_param_value_count(clave) != 1) return Rechazar(res, 400, "la respuesta " + clave + " va dos veces");
      const std::string v = req.get_param_value(clave);
      // A line break inside an answer would push the answers after it down one line in the file.
      if (v.find('\n') != std::string::npos)
        return Rechazar(res, 422, "la respuesta " + clave + " no puede llevar un salto de línea: brenilla lee una línea por respuesta");
      if (r.*p.campo != v) cambia = true;
      r.*p.campo = v;
    }
    // A save that changes nothing leaves the file untouched, unless there is none yet: then it is
    // written even with every answer as it was.
    if (cambia || !Hay(e.carpeta_, kFicheroRespuestas))
      if (Resultado<void> w = EscribirEnCarpeta(e.carpeta_, kFicheroRespuestas, TextoRespuestas(r)); !w)
        return Rechazar(res, 500, w.fallo().texto);
    EnviarJson(res, Json{{"respuestas", JsonRespuestas(r)}});
  }

  void Vista(Response& res) const {
    // The flag is shared: vistaActual_ lets a newer request raise it, while this local copy keeps
    // it alive for c.cancelar, a plain pointer, until the review has returned.
    auto cancelar = std::make_shared<std::atomic<bool>>(false);
    {
      std::lock_guard<std::mutex> l(e.vistas_);
      // Raising the older preview's flag and taking its place happen under one lock, so of several
      // requests the last to enter is the one that stays uncancelled.
      if (e.vistaActual_) e.vistaActual_->store(true);
      e.vistaActual_ = cancelar;
    }
    Mensajes m;
    Composicion c;
    c.carpeta = e.carpeta_;
    c.salida = c.errores = m.fd();
    c.cancelar = cancelar.get();
    Resultado<Revision> r = Revisar(c, LeerRespuestasCarpeta(e.carpeta_));
    {
      std::lock_guard<std::mutex> l(e.vistas_);
      // Only its own flag is cleared. If a newer preview has taken the place, its flag must stay,
      // or a third request could not cancel it.
      if (e.vistaActual_ == cancelar) e.vistaActual_.reset();
    }
    // The flag is looked at as well as the failure, because the newer request may arrive once the
    // review is already done; that result is outdated too.
    if (cancelar->load() || (!r && r.fallo().texto == kComposicionCancelada))
      return Rechazar(res, 409, "cancelada por una vista más nueva");
    // The review fails only for want of this process's memory: that request
    // fails, with the review's words.
    if (!r) return Rechazar(res, 503, TextoValido(r.fallo().texto));
    Resultado<Lienzo> vista = HacerVista(*r, c.pagina);
    if (!vista) throw std::bad_alloc();
    // The full page is no longer needed and is let go before the preview is encoded and copied
    // into the reply.
    c.pagina = Lienzo{};
    // The preview travels inside the JSON as a data address, which the policy set in Montar allows
    // for images.
    EnviarJson(res, Json{{"estado", static_cast<int>(r->estado)},
                         {"recuento", Recuento(*r)},
                         {"hallazgos", JsonHallazgos(*r)},
                         {"vista", "data:image/png;base64," + Base64(CodificarPng(*vista))}});
  }

  void SubirImagen(const Request& req, Response& res) const {
    if (!req.has_file("imagen")) return Rechazar(res, 400, "falta el fichero de la imagen");
    const httplib::MultipartFormData f = req.get_file_value("imagen");
    // The decoding works on the upload's own bytes, so it runs before the lock is taken and a slow
    // picture does not hold up other writers.
    if (std::optional<std::string> mal = PorQueNoEsImagen(f.content, f.filename.empty() ? "subida" : f.filename))
      return Rechazar(res, 422, *mal);
    std::lock_guard<std::mutex> l(e.escritura_);
    if (Resultado<void> p = PonerImagen(e.carpeta_, f.content); !p) return Rechazar(res, 500, p.fallo().texto);
    Estado(res);
  }

  void ElegirEntrada(const Request& req, Response& res) const {
    std::lock_guard<std::mutex> l(e.escritura_);
    // The folder is listed again under the lock, and the pick is checked against this list rather
    // than the one the page was shown.
    const std::optional<std::string> nombre = Elegida(Imagenes(e.carpeta_), req);
    if (!nombre) return Rechazar(res, 409, "esa imagen ya no está en imagenes/: vuelva a elegir");
    Resultado<std::vector<uint8_t>> bytes = LeerFichero(std::string(kCarpetaImagenes) + "/" + *nombre, nullptr, kMaximoFichero, e.carpeta_);
    if (!bytes) return Rechazar(res, 422, bytes.fallo().texto);
    // The bytes checked are the bytes written. imagenes/ is not read a second time, so a change
    // there in between cannot let an unchecked picture in.
    const std::string contenido(Bytes(*bytes));
    if (std::optional<std::string> mal = PorQueNoEsImagen(contenido, "imagenes/" + *nombre))
      return Rechazar(res, 422, *mal);
    if (Resultado<void> p = PonerImagen(e.carpeta_, contenido); !p) return Rechazar(res, 500, p.fallo().texto);
    Estado(res);
  }

  void QuitarImagen(Response& res) const {
    std::lock_guard<std::mutex> l(e.escritura_);
    // Passing true renames the picture instead of copying it, so the name is free afterwards. With
    // no picture there, this succeeds and just sends the state.
    if (Resultado<void> a = ApartarImagen(e.carpeta_, true); !a) return Rechazar(res, 500, a.fallo().texto);
    Estado(res);
  }

  // The profile uploaded is kept as perfil.icc, the one before set aside.
  void SubirPerfil(const Request& req, Response& res) const {
    if (!req.has_file("perfil")) return Rechazar(res, 400, "falta el fichero del perfil");
    const httplib::MultipartFormData f = req.get_file_value("perfil");
    if (std::optional<std::string> mal = PorQueNoEsPerfil(f.content))
      return Rechazar(res, 422, "el perfil " + Cita(TextoValido(f.filename), 200) + " no sirve: " + *mal);
    std::lock_guard<std::mutex> l(e.escritura_);
    // The earlier profile is set aside before the new one is written, and a failure here leaves it
    // in place under its own name.
    if (Resultado<void> a = Apartar(e.carpeta_, kPerfilSubido, kPerfilAnterior, false); !a) return Rechazar(res, 500, a.fallo().texto);
    if (Resultado<void> w = EscribirEnCarpeta(e.carpeta_, kPerfilSubido, f.content); !w) return Rechazar(res, 500, w.fallo().texto);
    Estado(res);
  }

  void HacerPortadaAqui(Response& res) const {
    std::lock_guard<std::mutex> l(e.escritura_);
    // The answers are read under the lock that GuardarRespuestas takes, and the lock is kept for
    // the whole run, so neither they nor the picture change through this page meanwhile.
    const Respuestas r = LeerRespuestasCarpeta(e.carpeta_);
    Mensajes m;
    Composicion c;
    c.carpeta = e.carpeta_;
    c.salida = c.errores = m.fd();
    const int estado = HacerPortada(c, &r);
    if (estado != kEstadoHecha) return Rechazar(res, 422, Ultima(m.Leer()));
    EnviarJson(res, Json{{"hecha", true}});
  }

  // The last line a run wrote: its failure.
  static std::string Ultima(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    // The final line breaks were removed above, or the last line would be empty: "a\nb\n" gives
    // "b". Text without a break is returned whole.
    const size_t i = s.rfind('\n');
    return TextoValido(i == std::string::npos ? s : s.substr(i + 1));
  }

  void HacerPdf(const Request& req, Response& res) const {
    std::lock_guard<std::mutex> l(e.escritura_);
    std::optional<ConversionCmyk> cmyk;
    // Either parameter asks for a CMYK conversion, and Elegida needs both, so a request with just
    // one gets the 409. With neither, cmyk stays empty and the document gets no conversion.
    if (req.has_param("i") || req.has_param("nombre")) {
      const std::optional<std::string> nombre = Elegida(Perfiles(e.carpeta_), req);
      if (!nombre) return Rechazar(res, 409, "ese perfil ya no está en la carpeta: vuelva a elegir");
      Resultado<PerfilCmyk> p = LeerPerfilCmyk(*nombre, e.carpeta_);
      if (!p) return Rechazar(res, 422, TextoValido(p.fallo().texto));
      cmyk.emplace(std::move(*p), Intento::relativo);
    }
    const Respuestas dadas = LeerRespuestasCarpeta(e.carpeta_);
    Mensajes m;
    Composicion c;
    c.carpeta = e.carpeta_;
    c.salida = c.errores = m.fd();
    // The answers are given to the dialogue beforehand, and what it writes goes to m. Its result,
    // not dadas, is what gets painted and gives the title.
    Resultado<Respuestas> dialogo = Dialogar(c, anchoRaster, altoRaster, &dadas);
    if (!dialogo) return Rechazar(res, 422, TextoValido(dialogo.fallo().texto));
    ImagenEnCurso imagen;
    // Three outcomes: a failure with its own text, false with the reason in the messages of m, or
    // true with a page ready to save.
    Resultado<bool> pintada = PintarPaginaImprenta(c, *dialogo, imagen);
    if (pintada && *pintada) {
      // doc only points at the conversion, so cmyk has to stay alive and unmoved until GuardarPdf
      // returns.
      const DocumentoPdf doc{dialogo->titulo, cmyk ? &*cmyk : nullptr, false, std::time(nullptr)};
      // A failure to save replaces pintada, so the check below answers for painting and saving
      // alike. The callback waits on imagen, which must therefore outlive this call.
      if (Resultado<void> g = GuardarPdf(kFicheroPdf, c.pagina, doc, 0, [&] { return imagen.Esperar(); }, e.carpeta_); !g)
        pintada = g.fallo();
    }
    if (!pintada) return Rechazar(res, 422, TextoValido(pintada.fallo().texto));
    if (!*pintada) return Rechazar(res, 422, Ultima(m.Leer()));
    EnviarJson(res, Json{{"hecho", true}});
  }

  // The name goes into the header between quotes as it is, so it must be a plain constant, as both
  // callers pass. A file that cannot be read for whatever reason is a 404.
  void Descargar(const char* nombre, const char* tipo, Response& res) const {
    Resultado<std::vector<uint8_t>> bytes = LeerFichero(nombre, nullptr, kMaximoFichero, e.carpeta_);
    if (!bytes) return Texto(res, 404, "404\n");
    res.set_content(std::string(Bytes(*bytes)), tipo);
    res.set_header("Content-Disposition", std::string("attachment; filename=\"") + nombre + "\"");
  }
};

void Estudio::Montar(httplib::Server& s) {
  // Handlers capture this pointer by value and so keep Rutas alive, but Rutas only refers to the
  // Estudio, which has to exist as long as the server can call them.
  auto rutas = std::make_shared<Rutas>(Rutas{*this});
  // One worker holds one connection for its life (a browser keeps several
  // open): a pool of kTrabajadores, each connection dropped once it has sent
  // nothing for kEsperaLectura seconds.
  s.new_task_queue = [] { return new httplib::ThreadPool(kTrabajadores); };
  s.set_read_timeout(kEsperaLectura, 0);
  s.set_write_timeout(10, 0);
  s.set_keep_alive_timeout(5);
  s.set_keep_alive_max_count(100);
  // The same limit that Rechazo applies to a declared Content-Length.
  s.set_payload_max_length(kLimiteCuerpo);
  // no-store matters because the downloads and the state keep one address while their content
  // changes. The policy allows no inline script or style, which is why these have routes of their
  // own.
  s.set_default_headers({{"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Referrer-Policy", "no-referrer"},
                         {"X-Frame-Options", "DENY"},
                         {"Content-Security-Policy",
                          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; "
                          "connect-src 'self'; form-action 'none'; frame-ancestors 'none'; base-uri 'none'"}});
  // Runs before any route is chosen, so a new route is guarded without doing anything itself.
  // Status 0 means no objection and lets the routing go on.
  s.set_pre_routing_handler([rutas](const Request& req, Response& res) {
    if (const int estado = Rechazo(req, rutas->e.clave_, rutas->e.puerto_)) {
      Cortar(res, estado);
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
  });
  // Whatever went wrong, the reply says nothing of it.
  s.set_exception_handler([](const Request&, Response& res, std::exception_ptr ep) {
    // Drops what the handler had set before it failed, such as a cookie or a download's file name.
    res.headers.clear();
    int estado = 500;
    try {
      std::rethrow_exception(ep);
    } catch (const std::bad_alloc&) {
      estado = 503;
    } catch (...) {
    }
    Texto(res, estado, estado == 503 ? "503 sin memoria\n" : "500\n");
  });
  // Each handler runs in a catch of its own as well: a library that takes
  // the exception's text never sees one.
  const auto seguro = [](auto f) {
    // f is copied into the returned handler, since the server calls it long after this function
    // has ended.
    return [f](const Request& req, Response& res) {
      try {
        f(req, res);
      } catch (const std::bad_alloc&) {
        res.headers.clear();
        Texto(res, 503, "503 sin memoria\n");
      } catch (...) {
        res.headers.clear();
        Texto(res, 500, "500\n");
      }
    };
  };
  // A route that changes the folder must be a Post: Rechazo checks Origin and Sec-Fetch-Site for
  // writing methods only, so a change made through a Get would skip both.
  s.Get("/", seguro([rutas](const Request& q, Response& r) { rutas->Pagina(q, r); }));
  s.Get("/estudio.js", seguro([](const Request&, Response& r) { r.set_content(kPaginaJs, "text/javascript; charset=utf-8"); }));
  s.Get("/estudio.css", seguro([](const Request&, Response& r) { r.set_content(kPaginaCss, "text/css; charset=utf-8"); }));
  s.Get("/estado", seguro([rutas](const Request&, Response& r) { rutas->Estado(r); }));
  s.Get("/vista", seguro([rutas](const Request&, Response& r) { rutas->Vista(r); }));
  s.Get("/brenilla.png", seguro([rutas](const Request&, Response& r) { rutas->Descargar(kFicheroPortada, "image/png", r); }));
  s.Get("/brenilla.pdf", seguro([rutas](const Request&, Response& r) { rutas->Descargar(kFicheroPdf, "application/pdf", r); }));
  s.Post("/respuestas", seguro([rutas](const Request& q, Response& r) { rutas->GuardarRespuestas(q, r); }));
  s.Post("/imagen", seguro([rutas](const Request& q, Response& r) { rutas->SubirImagen(q, r); }));
  s.Post("/imagen/elegir", seguro([rutas](const Request& q, Response& r) { rutas->ElegirEntrada(q, r); }));
  s.Post("/imagen/quitar", seguro([rutas](const Request&, Response& r) { rutas->QuitarImagen(r); }));
  s.Post("/perfil", seguro([rutas](const Request& q, Response& r) { rutas->SubirPerfil(q, r); }));
  s.Post("/portada", seguro([rutas](const Request&, Response& r) { rutas->HacerPortadaAqui(r); }));
  s.Post("/pdf", seguro([rutas](const Request& q, Response& r) { rutas->HacerPdf(q, r); }));
}
