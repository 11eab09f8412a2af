/*
 * Shrinks a finished page to a small RGB picture and stores it behind a text header that ties it
 * to one cover file. DejarMiniatura takes the cover's status, reduces the page and writes header
 * and pixels; LeerMiniatura rebuilds the header from the status it is given and accepts only an
 * exact match. Both go through Cabecera, so changing it makes thumbnails already written be
 * refused.
 */
#include "portada/miniatura.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "base/fichero.h"

namespace {

constexpr std::string_view kCabecera = "brenilla miniatura 1\n";
constexpr size_t kBytesRgb = static_cast<size_t>(kAnchoMiniatura) * kAltoMiniatura * 3;

// What names the cover's file: its size, inode and modification time.
std::string Sello(const struct stat& st) {
  std::string s = std::to_string(static_cast<long long>(st.st_size));
  s.append(" ").append(std::to_string(static_cast<unsigned long long>(st.st_ino)));
  s.append(" ").append(std::to_string(static_cast<long long>(st.st_mtim.tv_sec)));
  s.append(" ").append(std::to_string(static_cast<long long>(st.st_mtim.tv_nsec)));
  return s;
}

std::string Cabecera(const struct stat& st) {
  std::string t(kCabecera);
  t.append(std::to_string(kAnchoMiniatura)).append(" ").append(std::to_string(kAltoMiniatura)).append("\n");
  t.append(Sello(st)).append("\n");
  return t;
}

}  // namespace

std::vector<uint8_t> ReducirPagina(const Lienzo& pagina) {
  if (pagina.ancho != pagAncho || pagina.alto != pagAlto || pagina.pixeles.datos() == nullptr) return {};
  constexpr int r = kReduccionMiniatura;
  constexpr size_t columnas = static_cast<size_t>(kAnchoMiniatura) * r * 4;
  std::vector<uint8_t> rgb(kBytesRgb);
  // Each byte of a row's whole blocks summed down the block's 16 rows (at
  // most 16 × 255: 16 bits hold it), then across its 16 columns.
  std::array<uint16_t, columnas> abajo{};
  // 219 × 16 = 3504, so the page's last four rows are not read; its 2480 columns divide evenly.
  for (int y = 0; y < kAltoMiniatura * r; ++y) {
    const uint8_t* p = pagina.fila(y);
    for (size_t i = 0; i < columnas; ++i) abajo[i] = static_cast<uint16_t>(abajo[i] + p[i]);
    if ((y + 1) % r) continue;
    uint8_t* destino = rgb.data() + static_cast<size_t>(y / r) * kAnchoMiniatura * 3;
    for (size_t x = 0; x < static_cast<size_t>(kAnchoMiniatura); ++x)
      for (size_t k = 0; k < 3; ++k) {
        uint32_t s = 0;
        for (size_t c = 0; c < static_cast<size_t>(r); ++c) s += abajo[(x * r + c) * 4 + k];
        // Rounds to nearest: a block sum of 1000 gives 1128 / 256 = 4, and the largest, 256 × 255
        // = 65280, still gives 255.
        destino[x * 3 + k] = static_cast<uint8_t>((s + 128) / 256);
      }
    abajo.fill(0);
  }
  return rgb;
}

std::string TextoMiniatura(const std::vector<uint8_t>& rgb, const struct stat& st) {
  std::string t = Cabecera(st);
  t.append(reinterpret_cast<const char*>(rgb.data()), rgb.size());
  return t;
}

std::optional<std::string_view> LeerMiniatura(std::string_view texto, const struct stat& st) {
  const std::string cabecera = Cabecera(st);
  if (texto.size() != cabecera.size() + kBytesRgb || texto.substr(0, cabecera.size()) != cabecera) return std::nullopt;
  // A view into `texto`, valid only while the caller keeps those bytes.
  return texto.substr(cabecera.size());
}

void DejarMiniatura(const Lienzo& pagina, const char* portada, const char* ruta) {
  struct stat st;
  // The cover must already be in place, since its status goes into the header; a link there gets
  // no thumbnail.
  if (::lstat(portada, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::vector<uint8_t> rgb = ReducirPagina(pagina);
  if (rgb.empty()) return;
  // With O_NONBLOCK a FIFO at `ruta` that has no reader fails to open instead of hanging the run.
  Descriptor f{::open(ruta, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644)};
  if (f.fd < 0) return;
  // Cut short, it is no thumbnail: its size tells.
  if (!EscribirEntero(f.fd, TextoMiniatura(rgb, st))) (void)::ftruncate(f.fd, 0);
}
