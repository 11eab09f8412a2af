// The TrueType table reader: what it refuses and with which text, and what it
// reads from Debian's fonts (numbers checked against fontTools).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "apoyo/bytes.h"
#include "apoyo/carpeta.h"
#include "apoyo/cirugia_fuente.h"
#include "apoyo/fixturas.h"
#include "tipografia/fuente.h"
#include "tipografia/truetype.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Damages copies of a fixture font, mostly one field at a time, and compares the reader's error
// text, then looks up known characters, kerning pairs and metrics in intact fonts. The Roto and
// Mapa suites each run one body over a table of cases; the Lector tests stand alone, and those
// that call AbrirFuente go through FreeType too. Texto turns a result into one string, so a single
// comparison catches both a font wrongly accepted and a wrong reason. Each test loads its own
// bytes, so no damage carries over.
std::string Texto(const Resultado<TablasTrueType>& r) { return r ? "accepted" : r.fallo().texto; }

// romper edits the font's bytes in place or replaces them outright; detalle must match the rest of
// the message exactly.
struct CasoRoto {
  const char* nombre;
  std::function<void(Bytes&)> romper;
  std::string detalle;  // after "truetype: invalid TrueType format: "
  // GoogleTest finds this by argument-dependent lookup and names the case in a failure, instead of
  // dumping the object's raw bytes.
  friend void PrintTo(const CasoRoto& c, std::ostream* os) { *os << c.nombre; }
};

class Roto : public ::testing::TestWithParam<CasoRoto> {};

TEST_P(Roto, SeRechazaComoFormatoInvalido) {
  Bytes b = LeerBytes(Fixtura("prueba.ttf"));
  ASSERT_FALSE(b.empty());
  GetParam().romper(b);
  EXPECT_EQ(Texto(LeerTablasTrueType(b)), "truetype: invalid TrueType format: " + GetParam().detalle);
}

// A directory record holds its table's tag, then the offset at +8 and the length at +12, so the
// cases that use Registro hide, move or resize a table, while those that use Inicio edit its
// contents. The head offset 0xFFFFFFF0 tests overflow: with the usual 54 bytes added, a 32-bit sum
// wraps to 38 and seems to lie inside the file. The collection cases give zero fonts, a font
// offset of 256 in a 16-byte file, and an offset of 16 that leads to OTTO.
INSTANTIATE_TEST_SUITE_P(
    Casos, Roto,
    ::testing::Values(
        CasoRoto{"VersionApple", [](Bytes& b) { std::memcpy(b.data(), "true", 4); }, "bad TTF version"},
        CasoRoto{"Cff", [](Bytes& b) { std::memcpy(b.data(), "OTTO", 4); }, "bad TTF version"},
        CasoRoto{"TresBytes", [](Bytes& b) { b.resize(3); }, "bad TTF version"},
        CasoRoto{"Vacio", [](Bytes& b) { b.clear(); }, "bad TTF version"},
        CasoRoto{"ColeccionSinFuentes", [](Bytes& b) { b = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; },
                 "bad TTC header"},
        CasoRoto{"ColeccionFueraDelFichero",
                 [](Bytes& b) { b = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}; }, "bad TTC header"},
        CasoRoto{"ColeccionDeCff",
                 [](Bytes& b) { b = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 16, 'O', 'T', 'T', 'O'}; },
                 "bad TTF version"},
        CasoRoto{"DirectorioLargo", [](Bytes& b) { Poner16(b, 4, 0xFFFF); }, "table directory past end of file"},
        CasoRoto{"DirectorioCortado", [](Bytes& b) { b.resize(20); }, "table directory past end of file"},
        CasoRoto{"SinLoca", [](Bytes& b) { b[Registro(b, "loca")] = 'x'; }, "missing loca table"},
        CasoRoto{"SinCmap", [](Bytes& b) { b[Registro(b, "cmap")] = 'x'; }, "missing cmap table"},
        CasoRoto{"GlyfFuera", [](Bytes& b) { Poner32(b, Registro(b, "glyf") + 12, 0x7FFFFFFF); },
                 "glyf table past end of file"},
        CasoRoto{"HeadFuera", [](Bytes& b) { Poner32(b, Registro(b, "head") + 8, 0xFFFFFFF0); },
                 "head table past end of file"},
        CasoRoto{"HeadCorta", [](Bytes& b) { Poner32(b, Registro(b, "head") + 12, 50); }, "head table too short"},
        CasoRoto{"CeroUnidadesPorEm", [](Bytes& b) { Poner16(b, Inicio(b, "head") + 18, 0); }, "units per em: 0"},
        CasoRoto{"FormatoDeLoca", [](Bytes& b) { Poner16(b, Inicio(b, "head") + 50, 2); }, "index to loc format: 2"},
        CasoRoto{"MaxpCorta", [](Bytes& b) { Poner32(b, Registro(b, "maxp") + 12, 5); }, "maxp table too short"},
        CasoRoto{"HheaCorta", [](Bytes& b) { Poner32(b, Registro(b, "hhea") + 12, 34); }, "hhea table too short"},
        CasoRoto{"SinMetricas", [](Bytes& b) { Poner16(b, Inicio(b, "hhea") + 34, 0); },
                 "hhea: no horizontal metrics"},
        // 1000 glyphs would need far more metrics and locations than there are.
        CasoRoto{"MasGlifos", [](Bytes& b) { Poner16(b, Inicio(b, "maxp") + 4, 1000); }, "hmtx table too short"},
        CasoRoto{"HmtxCorta", [](Bytes& b) { Poner32(b, Registro(b, "hmtx") + 12, 37); }, "hmtx table too short"},
        CasoRoto{"LocaCorta", [](Bytes& b) { Poner32(b, Registro(b, "loca") + 12, 21); }, "loca table too short"},
        CasoRoto{"CmapCorta", [](Bytes& b) { Poner32(b, Registro(b, "cmap") + 12, 3); }, "cmap table too short"},
        CasoRoto{"CmapTramosFuera",
                 [](Bytes& b) {
                   // The first encoding record keeps its subtable offset at +8, counted from the
                   // start of cmap, hence c is added again. 0xFFFE means 32767 segments, whose
                   // four arrays need 8 bytes each, 262136 in all.
                   const size_t c = Inicio(b, "cmap");
                   Poner16(b, c + Leer32(b, c + 8) + 6, 0xFFFE);  // segCountX2 of the first subtable
                 },
                 "cmap table too short"},
        CasoRoto{"CmapSubtablaFuera", [](Bytes& b) { Poner32(b, Inicio(b, "cmap") + 8, 0x10000); },
                 "cmap table too short"},
        CasoRoto{"KernCorta", [](Bytes& b) { Poner32(b, Registro(b, "kern") + 12, 2); }, "kern table too short"},
        CasoRoto{"KernParesFuera", [](Bytes& b) { Poner16(b, Inicio(b, "kern") + 10, 1000); },
                 "kern table too short"}));

TEST(Lector, NingunPrefijoDeUnaFuenteRompeNada) {
  // Every cut of the fixture is refused as malformed or read whole; with
  // FreeType too, and what loads still measures without reading past its end.
  const Bytes b = LeerBytes(Fixtura("prueba.ttf"));
  for (size_t n = 0; n < b.size(); ++n) {
    // A vector of exactly n bytes, not a view into b, where a read past the cut would land on the
    // rest of the font and go unnoticed by a memory checker.
    const Bytes corte(b.begin(), b.begin() + static_cast<ptrdiff_t>(n));
    Resultado<std::shared_ptr<const Fuente>> f = AbrirFuente(corte, 100);
    if (!f) {
      // rfind from position 0 can only match at the start, so this is a starts-with test; the
      // detail after the prefix varies with the cut.
      ASSERT_EQ(f.fallo().texto.rfind("truetype: invalid TrueType format: ", 0), 0u) << n << ": " << f.fallo().texto;
      continue;
    }
    // The results are ignored: the calls are there to walk whatever tables survived the cut.
    for (char32_t c : {U'A', U'V', U'I', U'G', U'F', U'\uFFFD'}) MedirGlifo(**f, GlifoDeCaracter((*f)->tablas, c));
  }
}

TEST(Lector, UnRechazoDeFreeTypeLlevaSuRazon) {
  // The reader takes any units per em but 0; FreeType only 16 to 16384.
  for (uint16_t upem : {1, 15, 16385}) {
    Bytes b = LeerBytes(Fixtura("prueba.ttf"));
    Poner16(b, Inicio(b, "head") + 18, upem);
    // Showing first that the reader takes these same bytes proves that the refusal below comes
    // from the later step.
    EXPECT_TRUE(LeerTablasTrueType(b).ok());
    Resultado<std::shared_ptr<const Fuente>> f = AbrirFuente(b, 100);
    ASSERT_FALSE(f.ok());
    EXPECT_EQ(f.fallo().texto, "truetype: invalid TrueType format: broken table");
  }
}

TEST(Lector, FuentesDeDebian) {
  for (const char* ruta : {kRoboto, kCabinSketch, kDejaVuCondensadaNegrita, kDejaVu}) {
    const Bytes b = LeerBytes(ruta);
    const Resultado<std::shared_ptr<const Fuente>> f = AbrirFuente(b, 72);
    EXPECT_TRUE(f.ok()) << ruta << ": " << (f ? "" : f.fallo().texto);
  }
  // Font files with CFF outlines begin with OTTO, so this one fails at the version, like the Cff
  // case.
  EXPECT_EQ(Texto(LeerTablasTrueType(LeerBytes(kBebasNeueCff))), "truetype: invalid TrueType format: bad TTF version");
}

// fuente is an absolute path or the bare name of a fixture, told apart by the leading slash; glifo
// is 0 where no mapping is expected.
struct CasoMapa {
  const char* fuente;
  char32_t c;
  uint32_t glifo;
  friend void PrintTo(const CasoMapa& c, std::ostream* os) { *os << c.fuente << " U+" << std::hex << static_cast<uint32_t>(c.c); }
};

class Mapa : public ::testing::TestWithParam<CasoMapa> {};

TEST_P(Mapa, GlifoDeCaracter) {
  const CasoMapa& c = GetParam();
  const Bytes b = LeerBytes(c.fuente[0] == '/' ? c.fuente : Fixtura(c.fuente));
  const Resultado<TablasTrueType> t = LeerTablasTrueType(b);
  ASSERT_TRUE(t.ok()) << t.fallo().texto;
  EXPECT_EQ(GlifoDeCaracter(*t, c.c), c.glifo) << std::hex << static_cast<uint32_t>(c.c);
}

// U+1F600 and U+10FFFF catch a lookup that cuts characters to 16 bits, which would search for
// U+F600 and U+FFFF. In cmap_ultimo3.ttf, U+0040 and U+1F601 sit directly beside mapped
// characters, so an off-by-one at the edge of a range would show.
INSTANTIATE_TEST_SUITE_P(
    Casos, Mapa,
    ::testing::Values(
        // DejaVu's (0, 3) record is read, a format 4 map: nothing above U+FFFF.
        CasoMapa{kDejaVuCondensadaNegrita, U'A', 36}, CasoMapa{kDejaVuCondensadaNegrita, U'\u00D1', 147},
        CasoMapa{kDejaVuCondensadaNegrita, U'\u20AC', 2948}, CasoMapa{kDejaVuCondensadaNegrita, U'\uFFFD', 5368},
        CasoMapa{kDejaVuCondensadaNegrita, U'\r', 0}, CasoMapa{kDejaVuCondensadaNegrita, U'\U0001F600', 0},
        CasoMapa{kDejaVuCondensadaNegrita, U'\U0010FFFF', 0}, CasoMapa{kDejaVu, U'\uFFFD', 5372},
        CasoMapa{kRoboto, U'A', 38}, CasoMapa{kRoboto, U'\r', 4}, CasoMapa{kRoboto, U'\uFFFD', 1853},
        CasoMapa{kRoboto, U'\u00D1', 2269}, CasoMapa{kCabinSketch, U'\u20AC', 221},
        CasoMapa{kCabinSketch, U'\uFFFD', 0},
        // With a platform 0 record the first one, (0, 3), is read, although
        // (0, 4) and (3, 10) map more; without one the last platform 3
        // record, (3, 10), a format 12 map.
        CasoMapa{"cmap_plataforma0.ttf", U'A', 3}, CasoMapa{"cmap_plataforma0.ttf", U'\U0001F600', 0},
        CasoMapa{"cmap_ultimo3.ttf", U'A', 4}, CasoMapa{"cmap_ultimo3.ttf", U'V', 3},
        CasoMapa{"cmap_ultimo3.ttf", U'\U0001F600', 2}, CasoMapa{"cmap_ultimo3.ttf", U'\U0001F601', 0},
        CasoMapa{"cmap_ultimo3.ttf", U'@', 0}));

TEST(Lector, KerningYMetricasDeDejaVu) {
  const Bytes b = LeerBytes(kDejaVuCondensadaNegrita);
  const Resultado<TablasTrueType> t = LeerTablasTrueType(b);
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(KerningDe(*t, 36, 57), -139);  // A V
  EXPECT_EQ(KerningDe(*t, 57, 36), -139);  // V A
  EXPECT_EQ(KerningDe(*t, 55, 82), -272);  // T o
  EXPECT_EQ(KerningDe(*t, 36, 36), 0);
  // 0x10000 + 36 is 65572, which cut to 16 bits is 36 again; the pair would then give the -139 of
  // A V.
  EXPECT_EQ(KerningDe(*t, 0x10000 + 36, 57), 0);
  EXPECT_EQ(MetricaDe(*t, 82).avance, 1266);
  EXPECT_EQ(MetricaDe(*t, 82).lsb, 79);

  const Bytes d = LeerBytes(kDejaVu);
  const Resultado<TablasTrueType> u = LeerTablasTrueType(d);
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(KerningDe(*u, 55, 82), -348);
  // 6238 long metrics for 6253 glyphs: the last ones take the last advance
  // and their own side bearing.
  EXPECT_EQ(MetricaDe(*u, 6252).avance, 1508);
  // Long metrics are entries 0 to 6237, so this bearing is at index 6252 - 6238 = 14 of the bare
  // bearings that follow them.
  EXPECT_EQ(MetricaDe(*u, 6252).lsb, 151);
  // Glyph 6253 is one past the last, and an index out of range has to give a zero advance.
  EXPECT_EQ(MetricaDe(*u, 6253).avance, 0);

  const Bytes r = LeerBytes(kRoboto);
  const Resultado<TablasTrueType> v = LeerTablasTrueType(r);
  ASSERT_TRUE(v.ok());
  // With no pairs read, the lookup below has to cope with an empty list and still answer 0.
  EXPECT_EQ(v->numPares, 0u);
  EXPECT_EQ(KerningDe(*v, 38, 59), 0);
}

}  // namespace
