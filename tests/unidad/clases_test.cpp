// The table of finding kinds against the manual page and the sources: every
// kind in the table is documented and made somewhere by its literal id, and
// every kind the manual documents is in the table.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "revisar/clases.h"

namespace fs = std::filesystem;

namespace {

std::string Leer(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The kinds the manual's JSON section documents: the bold names on the line
// after each ".TP" from "Errors:" to the next section.
std::set<std::string> ClasesDelManual() {
  const std::string m = Leer(BRENILLA_MANUAL_REVISAR);
  const size_t desde = m.find("\nErrors:\n"), hasta = m.find("\n.SH ", desde);
  EXPECT_NE(desde, std::string::npos);
  std::istringstream lineas(m.substr(desde, hasta - desde));
  std::set<std::string> r;
  const std::regex nombre("[a-z0-9_]+");
  bool trasTp = false;
  for (std::string l; std::getline(lineas, l);) {
    if (trasTp && (l.rfind(".B ", 0) == 0 || l.rfind(".BR ", 0) == 0))
      for (std::sregex_iterator i(l.begin() + 3, l.end(), nombre), fin; i != fin; ++i) r.insert(i->str());
    trasTp = l == ".TP";
  }
  return r;
}

TEST(Clases, LaTablaYElManualDicenLasMismas) {
  std::set<std::string> tabla;
  for (const ClaseHallazgo& c : ClasesHallazgo()) {
    EXPECT_TRUE(tabla.insert(std::string(c.id)).second) << "twice: " << c.id;
    EXPECT_TRUE(std::regex_match(std::string(c.id), std::regex("[a-z0-9_]+"))) << c.id;
    EXPECT_TRUE(c.resumen.rfind("con ", 0) == 0 || c.resumen.rfind("sin ", 0) == 0) << c.resumen;
    EXPECT_LE(static_cast<int>(c.sinRemedio), static_cast<int>(c.gravedad)) << c.id;  // never milder
  }
  EXPECT_EQ(ClasesDelManual(), tabla);
}

// No id is put together from pieces: each stands in quotes in the source
// that makes it, so that a search for it finds where.
TEST(Clases, CadaUnaSeEscribeEnteraDondeSeHace) {
  std::string fuentes;
  for (const char* carpeta : {"revisar", "lote"})
    for (const auto& e : fs::directory_iterator(fs::path(BRENILLA_RAIZ) / carpeta))
      if (e.path().extension() == ".cpp" || e.path().extension() == ".h")
        if (e.path().stem() != "clases") fuentes += Leer(e.path());
  for (const ClaseHallazgo& c : ClasesHallazgo()) {
    std::string citado(1, '"');
    citado.append(c.id).push_back('"');
    EXPECT_NE(fuentes.find(citado), std::string::npos) << c.id;
  }
}

}  // namespace
