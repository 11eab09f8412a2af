#include "lote/resultados.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

#include "base/cpu.h"
#include "base/fichero.h"
#include "lote/aviso.h"
#include "lote/ficheros.h"
#include "lote/hoja.h"
#include "lote/protegidos.h"
#include "lote/resumen.h"
#include "lote/salidas.h"

namespace fs = std::filesystem;

namespace {

// Prints `texto` on standard output; when it cannot, says so once on
// standard error and the run ends with status 1.
void Decir(const std::string& texto, int& estado, bool& fallo) {
  if (EscribirEntero(STDOUT_FILENO, texto) || fallo) return;
  Avisar("no se pudo escribir en la salida estándar: " + RazonSistema(errno));
  fallo = true;
  estado = kLoteConFallos;
}

}  // namespace

int Concluir(std::vector<RegistroFila>& registros, const std::string& resultados, const std::string& carpeta,
             const std::string& hoja, int hilos, const std::string& nota) {
  std::sort(registros.begin(), registros.end(),
            [](const RegistroFila& a, const RegistroFila& b) { return a.fila < b.fila; });
  std::string lineas;
  for (const RegistroFila& r : registros) lineas += ALinea(r) + "\n";
  int estado = EstadoSalida(registros);
  // The summary points at the results only when they are this run's.
  std::string donde = resultados;
  if (Resultado<void> w = EscribirTexto(resultados, lineas); !w) {
    Avisar(w.fallo().texto);
    estado = kLoteConFallos;
    donde = "no se pudieron escribir: " + w.fallo().texto;
    std::error_code ec;
    if (fs::exists(fs::symlink_status(resultados, ec)))
      donde += " (el " + resultados + " que hay es de una ejecución anterior)";
  }
  bool falloSalida = false;
  Decir(Resumen(registros, donde, nota), estado, falloSalida);
  if (hoja.empty()) return estado;
  Resultado<std::vector<std::string>> h = HacerHojas(registros, carpeta, hoja, hilos);
  if (!h) {
    Avisar(h.fallo().texto);
    return kLoteConFallos;
  }
  for (const std::string& ruta : *h) Decir("hoja: " + ruta + "\n", estado, falloSalida);
  return estado;
}

std::string RutaResultados(const Opciones& op) {
  if (!op.hayParte) return op.salida + "/lote.jsonl";
  return op.salida + "/lote.parte-" + std::to_string(op.parteK) + "-de-" + std::to_string(op.parteN) + ".jsonl";
}

namespace {

// The parts' results files in `salida`, and for each part count N the K found.
struct Partes {
  std::map<int, std::set<int>> porReparto;
  std::vector<std::string> ficheros;
};

Resultado<Partes> BuscarPartes(const std::string& salida) {
  Partes p;
  std::error_code ec;
  for (const fs::directory_entry& d : fs::directory_iterator(salida, ec)) {
    const std::string n = d.path().filename().string();
    int k = 0, total = 0;
    char resto[8] = {};
    if (std::sscanf(n.c_str(), "lote.parte-%d-de-%d.json%7s", &k, &total, resto) == 3 && std::string(resto) == "l") {
      p.porReparto[total].insert(k);
      p.ficheros.push_back(d.path().string());
    }
  }
  if (ec) return Fallo{"open " + salida + ": " + RazonSistema(ec.value())};
  if (p.porReparto.empty()) return Fallo{"no hay partes que unir en " + salida};
  if (p.porReparto.size() != 1) return Fallo{"partes de repartos distintos en " + salida};
  std::sort(p.ficheros.begin(), p.ficheros.end());
  return p;
}

// The records of one results file.
Resultado<std::vector<RegistroFila>> LeerResultados(const std::string& fichero) {
  std::vector<RegistroFila> registros;
  const std::string texto = LeerTexto(fichero);
  size_t inicio = 0;
  for (size_t nl; (nl = texto.find('\n', inicio)) != std::string::npos; inicio = nl + 1) {
    Resultado<RegistroFila> r = DeLinea(std::string_view(texto).substr(inicio, nl - inicio));
    if (!r) return Fallo{fichero + ": " + r.fallo().texto};
    registros.push_back(std::move(*r));
  }
  return registros;
}

}  // namespace

int UnirPartes(const Opciones& op) {
  Resultado<Partes> partes = BuscarPartes(op.salida);
  if (!partes) {
    Avisar(partes.fallo().texto);
    return kLoteNoEmpieza;
  }
  // Parts missing: a merged file from the others would pass for the whole.
  bool faltan = false;
  const auto& [n, ks] = *partes->porReparto.begin();
  for (int k = 0; k < n; ++k) {
    if (!ks.count(k)) {
      Avisar("falta la parte " + std::to_string(k) + " de " + std::to_string(n));
      faltan = true;
    }
  }
  if (faltan) {
    Avisar("no se une nada hasta que estén todas: " + op.salida + "/lote.jsonl queda como estaba");
    return kLoteConFallos;
  }
  std::vector<RegistroFila> registros;
  for (const std::string& f : partes->ficheros) {
    Resultado<std::vector<RegistroFila>> r = LeerResultados(f);
    if (!r) {
      Avisar(r.fallo().texto);
      return kLoteNoEmpieza;
    }
    registros.insert(registros.end(), std::make_move_iterator(r->begin()), std::make_move_iterator(r->end()));
  }
  std::vector<std::string> enCatalogo;
  Protegidos protegidos(op.salida);
  for (const RegistroFila& r : registros) {
    enCatalogo.push_back(r.fichero);
    protegidos.Portada(r.fichero, r.fila);
  }
  if (!op.hoja.empty())
    for (const std::string& ruta : RutasHojas(op.hoja, registros.size()))
      if (std::optional<Fallo> f = protegidos.Hoja(ruta)) {
        Avisar(f->texto);
        return kLoteNoEmpieza;
      }
  const int hilos = op.hilos > 0 ? op.hilos : CpusDisponibles();
  const std::string nota = NotaSalidas(op.salida, 0, FicherosHuerfanos(op.salida, op.salida + "/.lote/filas", enCatalogo));
  return Concluir(registros, op.salida + "/lote.jsonl", op.salida, op.hoja, hilos, nota);
}
