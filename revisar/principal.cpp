// brenilla-revisar: tells, before the cover is made, what brenilla would make
// of these answers in this working folder.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "base/fichero.h"
#include "base/lineas.h"
#include "revisar/revision.h"
#include "revisar/vista.h"

namespace {

constexpr const char* kUso =
    "uso: brenilla-revisar [--json] [--vista FICHERO.png] [CARPETA] < respuestas.txt\n";

constexpr const char* kAyuda =
    "uso: brenilla-revisar [--json] [--vista FICHERO.png] [CARPETA] < respuestas.txt\n"
    "\n"
    "Revisa la portada que brenilla haría en CARPETA (la carpeta actual si no se da) con las\n"
    "cinco respuestas de la entrada estándar (título, subtítulo, autor, editorial, color),\n"
    "sin escribir brenilla.png: lo que se corta, se tapa, falta o se lee mal.\n"
    "\n"
    "  --json             los hallazgos como una lista JSON en lugar de texto\n"
    "  --vista FICHERO    escribe la portada reducida a 620 × 877 con los hallazgos encima\n"
    "  --help             esta ayuda\n"
    "\n"
    "Estado: 0 solo notas, 1 avisos, 2 la portada no se haría, 64 mal uso,\n"
    "74 la vista no se pudo escribir. Más en brenilla-revisar(1).\n";

void Escribir(int fd, const std::string& s) { EscribirEntero(fd, s); }

int MalUso(const std::string& que) {
  Escribir(STDERR_FILENO, "brenilla-revisar: " + que + "\n" + kUso);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  bool json = false, soloNombres = false;
  std::string vista, carpeta;
  bool hayVista = false, hayCarpeta = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (!soloNombres && a == "--") {
      soloNombres = true;
    } else if (!soloNombres && (a == "--help" || a == "-h")) {
      Escribir(STDOUT_FILENO, kAyuda);
      return 0;
    } else if (!soloNombres && a == "--json") {
      json = true;
    } else if (!soloNombres && (a == "--vista" || a.rfind("--vista=", 0) == 0)) {
      if (a == "--vista") {
        if (i + 1 >= argc) return MalUso("a --vista le falta el fichero");
        vista = argv[++i];
      } else {
        vista = a.substr(8);
      }
      if (vista.empty()) return MalUso("a --vista le falta el fichero");
      hayVista = true;
    } else if (!soloNombres && a.size() > 1 && a[0] == '-') {
      return MalUso("opción desconocida: " + a);
    } else if (hayCarpeta) {
      return MalUso("sobra un argumento: " + a);
    } else {
      carpeta = a;
      hayCarpeta = true;
    }
  }
  // The preview's path is the caller's, not the working folder's.
  if (hayVista && vista[0] != '/') {
    char aqui[4096];
    if (!::getcwd(aqui, sizeof aqui)) {
      Escribir(STDERR_FILENO, std::string("brenilla-revisar: getcwd: ") + RazonSistema(errno) + "\n");
      return 74;
    }
    vista = std::string(aqui) + "/" + vista;
  }
  if (hayCarpeta && ::chdir(carpeta.c_str()) != 0)
    return MalUso("no se puede entrar en la carpeta " + carpeta + ": " + RazonSistema(errno));
  // The preview never takes the cover's place.
  if (hayVista) {
    namespace fs = std::filesystem;
    const fs::path v(vista);
    std::error_code e1, e2;
    const fs::path carpetaVista = fs::canonical(v.parent_path(), e1), aqui = fs::canonical(".", e2);
    if (!e1 && !e2 && carpetaVista == aqui && v.filename() == "brenilla.png")
      return MalUso("la vista no puede ser el brenilla.png de la carpeta de trabajo");
  }

  LectorLineas leer(STDIN_FILENO);
  const Respuestas respuestas = LeerRespuestas(leer);
  Resultado<Revision> r = Revisar(respuestas, hayVista);
  if (!r) {
    Escribir(STDERR_FILENO, r.fallo().texto + "\n");
    return 2;
  }
  Escribir(STDOUT_FILENO, json ? InformeJson(*r) : InformeTexto(*r));
  if (hayVista) {
    if (Resultado<void> v = EscribirVista(*r, brenilla, vista); !v) {
      Escribir(STDERR_FILENO, "brenilla-revisar: " + v.fallo().texto + "\n");
      return 74;
    }
  }
  return r->estado;
}
