/*
 * Turns a row's inputs into one hex digest, which changes when an input that counts does. Each
 * file is digested by itself, and its 64 hex digits then go into the row's digest as one piece, so
 * a file shared by many rows is read once through HuellasFicheros. Pieces go in a fixed order
 * after a starting tag: answers, fonts, picture, then the other filled columns. The functions for
 * the PDF, the ebook image and the wrap hash a finished digest again with a tag of their own.
 * Changing a tag, the order or the framing changes the digests, so covers already made would no
 * longer match.
 */
#include "lote/huella.h"

#include <nettle/sha2.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <optional>
#include <vector>

#include "base/errores.h"
#include "base/fichero.h"
#include "lote/ficheros.h"

namespace {

class Sha256 {
 public:
  Sha256() { sha256_init(&c_); }
  void Anadir(const void* p, size_t n) { sha256_update(&c_, n, static_cast<const uint8_t*>(p)); }
  // A length-prefixed piece, so that pieces cannot run into each other.
  void Pieza(std::string_view s) {
    // The length goes in as the eight raw bytes of the integer, ahead of the text: "ab" then "c"
    // hashes differently from "a" then "bc", and an empty piece still leaves its mark.
    const uint64_t n = s.size();
    Anadir(&n, sizeof n);
    Anadir(s.data(), s.size());
  }
  // To be called once, after the last piece: nettle's sha256_digest also resets the context, so a
  // second call would give the digest of no bytes.
  std::string Hex() {
    uint8_t d[SHA256_DIGEST_SIZE];
    sha256_digest(&c_, sizeof d, d);
    static const char kHex[] = "0123456789abcdef";
    std::string r;
    for (uint8_t b : d) {
      // High half first, so the byte 0xA7 becomes "a7".
      r.push_back(kHex[b >> 4]);
      r.push_back(kHex[b & 15]);
    }
    return r;
  }

 private:
  sha256_ctx c_;
};

}  // namespace

// Looks through links, as stat does. A directory passes here, as does a path that cannot be looked
// up; the caller's own open or later check deals with those.
std::optional<Fallo> NoEsFichero(const std::string& ruta) {
  struct stat st;
  if (::stat(ruta.c_str(), &st) != 0) return std::nullopt;  // open says why
  const char* clase = S_ISFIFO(st.st_mode)                            ? kUnaFifo
                      : S_ISSOCK(st.st_mode)                          ? kUnSocket
                      : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? kUnDispositivo
                                                                      : nullptr;
  if (!clase) return std::nullopt;
  return Fallo{ruta + kEs + clase + kNoUnFichero};
}

ClaveFichero ClaveDe(const struct stat& st) {
  return std::make_tuple(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                         static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                         static_cast<int64_t>(st.st_mtim.tv_nsec));
}

Resultado<std::string> HuellasFicheros::De(const std::string& ruta, ClaveFichero* leida) {
  if (std::optional<Fallo> f = NoEsFichero(ruta)) return *f;
  // Never waiting in open: what turned into a FIFO since is refused below.
  Descriptor f{::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (f.fd < 0) return FalloSistema("open", ruta, errno);
  struct stat st;
  if (std::optional<Fallo> no = NoEsRegular(f.fd, ruta, st)) return *no;
  // Taken from the open descriptor, before reading, so the key belongs to the file being read even
  // if the path is replaced meanwhile.
  const ClaveFichero clave = ClaveDe(st);
  if (leida) *leida = clave;
  if (auto it = hechas_.find(clave); it != hechas_.end()) return it->second;
  Sha256 h;
  std::vector<uint8_t> bloque(size_t{1} << 20);
  size_t total = 0;
  for (;;) {
    bool fin = false;
    int error = 0;
    const size_t n = LeerHasta(f.fd, bloque.data(), bloque.size(), &fin, &error);
    if (error) return FalloSistema("read", ruta, error);
    h.Anadir(bloque.data(), n);
    total += n;
    // Counts the bytes really read, so a file that grows during the reading is still stopped at
    // the limit.
    if (total > kMaximoFichero) return FalloSistema("read", ruta, EFBIG);
    if (fin) break;
  }
  std::string hex = h.Hex();
  // Reached only after a full read, so a failure is not remembered and the next row that names the
  // file tries again.
  hechas_[clave] = hex;
  return hex;
}

Resultado<std::string> HuellaFila(const Pedido& p, HuellasFicheros& cache, const std::string& entrada,
                                  std::vector<Leido>* leidos, std::span<const ColumnaCatalogo> columnas) {
  Sha256 h;
  h.Pieza("brenilla-lote 1");
  for (const ColumnaCatalogo& c : columnas)
    if (c.huella == EnHuella::respuesta) h.Pieza(c.De(p));
  const auto leer = [&](const std::string& ruta) {
    ClaveFichero clave;
    Resultado<std::string> f = cache.De(ruta, &clave);
    // Added on a cache hit too, as De fills the key before it looks in the cache; a file that
    // failed is not listed.
    if (f && leidos) leidos->push_back({ruta, clave});
    return f;
  };
  for (const ColumnaCatalogo& c : columnas) {
    if (c.huella != EnHuella::fuentes) continue;
    for (const char* nombre : kFuentes) {
      Resultado<std::string> f = leer(c.De(p) + "/" + nombre);
      // A font that cannot be read ends the digest with its failure, unlike a folder's drawn entry
      // below.
      if (!f) return f.fallo();
      h.Pieza(*f);
    }
  }
  for (const ColumnaCatalogo& c : columnas) {
    if (c.huella != EnHuella::imagen) continue;
    const std::string& imagen = c.De(p);
    if (!entrada.empty()) {
      // As one entry of a folder was digested before a single one was drawn,
      // so that a folder of one picture keeps its digest.
      const std::string ruta = EntradaDe(imagen, entrada);
      h.Pieza("carpeta");
      h.Pieza(entrada);
      // Checked apart from the read below, whose failure only becomes "-": a FIFO, socket or
      // device must still fail the row.
      if (std::optional<Fallo> no = NoEsFichero(ruta)) return *no;
      Resultado<std::string> e = leer(ruta);
      h.Pieza(e ? *e : std::string("-"));
    } else {
      Resultado<std::string> f = leer(imagen);
      if (!f) return f.fallo();
      h.Pieza("fichero");
      h.Pieza(*f);
    }
  }
  for (const ColumnaCatalogo& c : columnas) {
    if (c.huella != EnHuella::valor || c.De(p).empty()) continue;
    // The name keeps the same value in two different columns from giving the same digest.
    h.Pieza(c.nombre);
    h.Pieza(c.De(p));
  }
  return h.Hex();
}

std::string HuellaDeBytes(std::string_view bytes) {
  Sha256 h;
  // Added without a length, since the result must equal the plain SHA-256 that De computes.
  h.Anadir(bytes.data(), bytes.size());
  return h.Hex();
}

std::string HuellaConImprenta(const std::string& huella, const std::string& opciones) {
  Sha256 h;
  h.Pieza("brenilla-lote 1 imprenta");
  h.Pieza(huella);
  // Empty options become "rgb" and others get the "perfil " prefix, so the two cases cannot give
  // the same piece.
  h.Pieza(opciones.empty() ? std::string("rgb") : "perfil " + opciones);
  return h.Hex();
}

std::string HuellaConEbook(const std::string& huella, const std::string& opciones) {
  Sha256 h;
  h.Pieza("brenilla-lote 1 ebook");
  h.Pieza(huella);
  h.Pieza(opciones);
  return h.Hex();
}

// Same pieces as HuellaConImprenta under another tag, so equal options for the PDF and for the
// wrap still give different digests.
std::string HuellaConCubierta(const std::string& huella, const std::string& opciones) {
  Sha256 h;
  h.Pieza("brenilla-lote 1 cubierta");
  h.Pieza(huella);
  h.Pieza(opciones.empty() ? std::string("rgb") : "perfil " + opciones);
  return h.Hex();
}

std::string OpcionesEbook(int ancho) { return "ancho " + std::to_string(ancho); }
