// The picture step as a user meets it: which file is chosen, what each
// failure prints and where, the exit status, and the picture on the cover.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "apoyo/carpeta.h"
#include "apoyo/fabrica_imagen.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "portada/portada.h"

namespace {

const std::string kViejo = "an older cover";

const Color kRojo{200, 10, 10, 255}, kVerde{10, 200, 10, 255}, kAzul{10, 10, 200, 255};

// The fonts and no picture: each case lays out its own.
struct Trabajo : CarpetaDeTrabajo {
  Trabajo() : CarpetaDeTrabajo(false) {}
  void Carpeta(const std::string& nombre, mode_t modo = 0755) const {
    ASSERT_EQ(mkdir((carpeta / nombre).c_str(), 0755), 0);
    ASSERT_EQ(chmod((carpeta / nombre).c_str(), modo), 0);
  }
  void Enlace(const std::string& destino, const std::string& nombre) const { Enlazar(destino, nombre); }
  Ejecucion Correr(const OpcionesEjecucion& op = {}) const {
    return CarpetaDeTrabajo::Correr(LineasRespuestas("", "", "", "", "A"), op);
  }
};

// ---------------------------------------------------------------- failures

struct CasoFallo {
  const char* nombre;
  void (*preparar)(const Trabajo&);
  bool sinPrivilegios;
  bool enSalida;      // on standard output; else standard error (status 1 either way)
  std::string texto;  // the whole line without its line feed, or its beginning
  bool prefijo = false;
  std::optional<mode_t> modoCarpeta = std::nullopt;  // the working folder's, once the program is in it
  friend void PrintTo(const CasoFallo& c, std::ostream* os) { *os << c.nombre; }
};

class FalloImagen : public ::testing::TestWithParam<CasoFallo> {};

TEST_P(FalloImagen, SeInformaDondeTocaYNoSeEscribePortada) {
  const CasoFallo& c = GetParam();
  Trabajo t;
  t.Poner("brenilla.png", std::vector<uint8_t>(kViejo.begin(), kViejo.end()));
  c.preparar(t);
  OpcionesEjecucion op;
  op.sinPrivilegios = c.sinPrivilegios;
  op.modoCarpeta = c.modoCarpeta;
  const Ejecucion e = t.Correr(op);
  if (c.enSalida) {
    EXPECT_EQ(e.estado, 1);
    EXPECT_EQ(e.errores, "");
    EXPECT_TRUE(TerminaCon(e.salida, kProgreso + c.texto + "\n")) << e.salida;
  } else {
    EXPECT_EQ(e.estado, 1);
    EXPECT_TRUE(TerminaCon(e.salida, kProgreso)) << e.salida;
    if (c.prefijo) {
      EXPECT_EQ(e.errores.rfind(c.texto, 0), 0u) << e.errores;
      EXPECT_TRUE(TerminaCon(e.errores, "\n")) << e.errores;
      EXPECT_EQ(e.errores.find('\n'), e.errores.size() - 1) << e.errores;
    } else {
      EXPECT_EQ(e.errores, c.texto + "\n");
    }
  }
  // The older cover stays as it was (the folder opened again to look).
  if (c.modoCarpeta) {
    ASSERT_EQ(chmod(t.carpeta.ruta().c_str(), 0755), 0);
  }
  const std::vector<uint8_t> viejo = LeerBytes(t / "brenilla.png");
  EXPECT_EQ(std::string(viejo.begin(), viejo.end()), kViejo);
  // Nor is a temporary left beside it.
  for (const auto& e : std::filesystem::directory_iterator(t.carpeta.ruta()))
    EXPECT_NE(e.path().filename().string().rfind(".brenilla.png.", 0), 0u) << e.path();
}

std::vector<uint8_t> PngCortado() {
  std::vector<uint8_t> b = PngDeColor(kRojo, 40, 40);
  b.resize(b.size() - 20);
  return b;
}

std::vector<uint8_t> JpegGris(int lado, uint8_t valor) {
  JpegPrueba j;
  j.ancho = j.alto = lado;
  j.componentes = 1;
  j.entrada = j.guardado = JCS_GRAYSCALE;
  j.muestras = Repetir({valor}, static_cast<size_t>(lado) * lado);
  return HacerJpegPrueba(j);
}

// A picture whose rows from the page's foot down hold a damaged checksum.
std::vector<uint8_t> PngAltaConCrcMalo() {
  std::vector<uint8_t> b = PngAlta(false);
  b[FinDeChunk(b, UltimoChunk(b, "IDAT")) - 1] ^= 1;
  return b;
}

INSTANTIATE_TEST_SUITE_P(
    Tabla, FalloImagen,
    ::testing::Values(
        // Folder failures: standard output, status 1.
        CasoFallo{"NiImagenNiCarpeta", [](const Trabajo&) {}, false, true,
                  "open ./imagenes: no such file or directory"},
        // A link that leads nowhere is what the user has, not a missing folder.
        CasoFallo{"EnlaceRotoYSinCarpeta", [](const Trabajo& t) { t.Enlace("no-esta.png", "imagen.png"); }, false,
                  true, "open ./imagen.png: no such file or directory"},
        CasoFallo{"EnlaceEnBucleYSinCarpeta", [](const Trabajo& t) { t.Enlace("imagen.png", "imagen.png"); }, false,
                  true, "open ./imagen.png: too many levels of symbolic links"},
        // With a folder there, the folder is what failed.
        CasoFallo{"EnlaceRotoYCarpetaVacia",
                  [](const Trabajo& t) {
                    t.Enlace("no-esta.png", "imagen.png");
                    t.Carpeta("imagenes");
                  },
                  false, true, "readdirent ./imagenes: empty folder"},
        CasoFallo{"CarpetaEsUnFichero", [](const Trabajo& t) { t.Poner("imagenes", PngDeColor(kRojo)); }, false, true,
                  "readdirent ./imagenes: not a directory"},
        CasoFallo{"CarpetaVacia", [](const Trabajo& t) { t.Carpeta("imagenes"); }, false, true,
                  "readdirent ./imagenes: empty folder"},
        // Without privileges: root would read the folder anyway.
        CasoFallo{"CarpetaQueNoSePuedeLeer",
                  [](const Trabajo& t) {
                    t.Carpeta("imagenes");
                    t.Poner("imagenes/a.png", PngDeColor(kRojo));
                    chmod((t / "imagenes").c_str(), 0311);
                  },
                  true, true, "open ./imagenes: permission denied"},
        CasoFallo{"CarpetaQueNoSePuedeRecorrer",
                  [](const Trabajo& t) {
                    t.Carpeta("imagenes");
                    t.Poner("imagenes/a.png", PngDeColor(kRojo));
                    chmod((t / "imagenes").c_str(), 0444);
                  },
                  true, true, "lstat ./imagenes/a.png: permission denied"},
        // The status of "./imagen.png" cannot be had (the working folder may
        // not be searched): the folder is tried, and fails the same way.
        CasoFallo{"ImagenFijaSinEstado", [](const Trabajo& t) { t.Poner("imagen.png", PngDeColor(kRojo)); }, true,
                  true, "open ./imagenes: permission denied", false, 0666},
        // Load failures: standard error, status 1, no picture from the folder.
        CasoFallo{"ImagenFijaEsCarpeta",
                  [](const Trabajo& t) {
                    t.Carpeta("imagen.png");
                    t.Poner("imagenes", PngDeColor(kRojo));  // would fail if it were looked at
                  },
                  false, false, "image: unknown format"},
        CasoFallo{"ImagenFijaSinPermiso",
                  [](const Trabajo& t) {
                    t.Poner("imagen.png", PngDeColor(kRojo));
                    chmod((t / "imagen.png").c_str(), 0);
                  },
                  true, false, "open ./imagen.png: permission denied"},
        CasoFallo{"ImagenFijaConCrcMalo",
                  [](const Trabajo& t) {
                    t.Poner("imagen.png", RomperCrc(PngDeColor(kRojo), "IHDR"));
                    t.Carpeta("imagenes");
                    t.Poner("imagenes/buena.png", PngDeColor(kVerde));
                  },
                  false, false, "png: invalid format: IHDR: CRC error"},
        CasoFallo{"EnlaceRotoEnLaCarpeta",
                  [](const Trabajo& t) {
                    t.Carpeta("imagenes");
                    t.Enlace("no-esta.png", "imagenes/roto");
                  },
                  false, false, "open ./imagenes/roto: no such file or directory"},
        CasoFallo{"SubcarpetaEnLaCarpeta",
                  [](const Trabajo& t) {
                    t.Carpeta("imagenes");
                    t.Carpeta("imagenes/sub");
                  },
                  false, false, "image: unknown format"},
        CasoFallo{"OcultoQueNoEsImagen",
                  [](const Trabajo& t) {
                    t.Carpeta("imagenes");
                    t.Poner("imagenes/.DS_Store", std::vector<uint8_t>{'B', 'u', 'd', '1', 0, 0});
                  },
                  false, false, "image: unknown format"},
        CasoFallo{"Gif",
                  [](const Trabajo& t) { t.Poner("imagen.png", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}); },
                  false, false, "image: unknown format"},
        CasoFallo{"Vacio", [](const Trabajo& t) { t.Poner("imagen.png", std::vector<uint8_t>{}); }, false, false,
                  "image: unknown format"},
        CasoFallo{"EnlaceADispositivoSinFin", [](const Trabajo& t) { t.Enlace("/dev/zero", "imagen.png"); }, false,
                  false, "image: unknown format"},
        CasoFallo{"PngCortado", [](const Trabajo& t) { t.Poner("imagen.png", PngCortado()); }, false, false,
                  "unexpected EOF"},
        CasoFallo{"JpegCortado",
                  [](const Trabajo& t) {
                    std::vector<uint8_t> b = JpegGris(32, 90);
                    b.resize(b.size() / 2);
                    t.Poner("imagen.png", b);
                  },
                  false, false, "unexpected EOF"},
        CasoFallo{"JpegDanado",
                  [](const Trabajo& t) {
                    t.Poner("imagen.png", {0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 0x3F, 0, 0xFF, 0xD9});
                  },
                  false, false, "invalid JPEG format: ", true},
        // Failures in the rows below the page: the page's part is drawn and
        // the other steps have gone on when they are found, but the run
        // fails the same, before any later step's failure, with no cover.
        CasoFallo{"PngConCrcMaloDebajoDeLaPagina", [](const Trabajo& t) { t.Poner("imagen.png", PngAltaConCrcMalo()); },
                  false, false, "png: invalid format: IDAT: CRC error"},
        CasoFallo{"JpegDanadoDebajoDeLaPagina",
                  [](const Trabajo& t) {
                    std::vector<uint8_t> b = JpegAlta(false);
                    b[b.size() - 300] = 0xFF;
                    b[b.size() - 299] = 0xD9;
                    t.Poner("imagen.png", b);
                  },
                  false, false, "invalid JPEG format: Corrupt JPEG data: extraneous bytes after the end of image"},
        CasoFallo{"JpegCortadoDebajoDeLaPagina",
                  [](const Trabajo& t) {
                    std::vector<uint8_t> b = JpegAlta(false);
                    b.resize(b.size() - 300);
                    t.Poner("imagen.png", b);
                  },
                  false, false, "unexpected EOF"},
        CasoFallo{"FalloDebajoDeLaPaginaYFuenteRota",
                  [](const Trabajo& t) {
                    t.Poner("imagen.png", PngAltaConCrcMalo());
                    t.Poner("fuentes/Roboto.ttf", std::vector<uint8_t>(100, 7));
                    t.Poner("fuentes/Bebas.ttf", std::vector<uint8_t>{});
                  },
                  false, false, "png: invalid format: IDAT: CRC error"},
        // Written in place, through a link: what it points at stays too.
        CasoFallo{"FalloDebajoDeLaPaginaConLaPortadaEnlazada",
                  [](const Trabajo& t) {
                    t.Poner("imagen.png", PngAltaConCrcMalo());
                    t.Poner("otra.png", std::vector<uint8_t>(kViejo.begin(), kViejo.end()));
                    std::remove((t / "brenilla.png").c_str());
                    t.Enlace("otra.png", "brenilla.png");
                  },
                  false, false, "png: invalid format: IDAT: CRC error"},
        CasoFallo{"PngDemasiadoGrande", [](const Trabajo& t) { t.Poner("imagen.png", PngQueDice(40000, 40000)); },
                  false, false, "png: unsupported feature: picture too large (40000 × 40000)"},
        CasoFallo{"PngDemasiadosPixeles",
                  [](const Trabajo& t) { t.Poner("imagenes", {}); t.Poner("imagen.png", PngQueDice(20000, 5001)); },
                  false, false, "png: unsupported feature: picture too large (20000 × 5001)"}),
    [](const ::testing::TestParamInfo<CasoFallo>& i) { return std::string(i.param.nombre); });

// A picture within the limits whose memory cannot be had: its own text, no
// crash. (Address-space limits do not work under AddressSanitizer.) Rows go
// onto the page as they are decoded, so a PNG needs no memory for its size:
// one of 10000 × 10000 at 16 bits (800 MB of samples) with the data of one
// pixel fails on its data under a 400 MB limit. A progressive JPEG still
// needs libjpeg's coefficients for the whole picture (here 600 MB).
TEST(MemoriaImagen, SinMemoriaParaLaImagen) {
  if (ConSanitizadores()) GTEST_SKIP() << "address-space limit not usable with sanitizers";
  OpcionesEjecucion op;
  op.limiteMemoria = size_t{400} << 20;
  {
    Trabajo t;
    PngPrueba p;
    p.ancho = p.alto = 1;
    p.tipoColor = 6;
    p.bits = 16;
    p.muestras = {1, 2, 3, 4};
    t.Poner("imagen.png", CambiarTamanoPng(HacerPngPrueba(p), 10000, 10000));
    const Ejecucion e = t.Correr(op);
    EXPECT_EQ(e.estado, 1);
    EXPECT_EQ(e.errores, "png: invalid format: Not enough image data\n");
  }
  {
    Trabajo t;
    JpegPrueba j;
    j.ancho = j.alto = 16;
    j.progresivo = true;
    j.muestras = Repetir({1, 2, 3}, 256);
    std::vector<uint8_t> b = HacerJpegPrueba(j);
    size_t sof = 2;
    while (sof + 1 < b.size() && !(b[sof] == 0xFF && b[sof + 1] == 0xC2)) ++sof;
    ASSERT_LT(sof + 9, b.size());
    for (size_t o : {sof + 5, sof + 7}) b[o] = 0x27, b[o + 1] = 0x10;  // 10000 rows, 10000 columns
    t.Poner("imagen.png", b);
    const Ejecucion e = t.Correr(op);
    EXPECT_EQ(e.estado, 1);
    EXPECT_EQ(e.errores, "unsupported JPEG feature: not enough memory for a 10000 × 10000 picture\n");
  }
}

// ---------------------------------------------------------------- the cover

Color En(const PngLeido& p, uint32_t x, uint32_t y) { return p.En(x, y); }

// Runs the program and gives the cover, after checking the run went well.
PngLeido PortadaDe(const Trabajo& t) {
  const Ejecucion e = t.Correr();
  EXPECT_EQ(e.estado, 0) << e.errores;
  EXPECT_EQ(e.errores, "");
  EXPECT_TRUE(TerminaCon(e.salida, kProgreso + kCierre)) << e.salida;
  PngLeido p = t.Portada();
  EXPECT_TRUE(p.valido) << p.error;
  return p;
}

TEST(Portada, LaImagenFijaGanaALaCarpeta) {
  Trabajo t;
  t.Poner("imagen.png", PngDeColor(kRojo));
  t.Carpeta("imagenes");
  t.Poner("imagenes/otra.png", PngDeColor(kAzul));
  const PngLeido p = PortadaDe(t);
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(En(p, 200, 1320), kRojo);
  EXPECT_EQ(En(p, 201, 1321), kRojo);
  EXPECT_EQ(En(p, 202, 1320), colorBlanco);
  EXPECT_EQ(En(p, 199, 1320), colorBlanco);
  EXPECT_EQ(En(p, 200, 1319), colorBlanco);
}

TEST(Portada, LaImagenFijaPuedeSerJpeg) {
  Trabajo t;
  t.Poner("imagen.png", JpegGris(8, 77));
  const PngLeido p = PortadaDe(t);
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(En(p, 200, 1320), (Color{77, 77, 77, 255}));
  EXPECT_EQ(En(p, 207, 1327), (Color{77, 77, 77, 255}));
  EXPECT_EQ(En(p, 208, 1327), colorBlanco);
}

TEST(Portada, EnlaceRotoLlevaALaCarpeta) {
  Trabajo t;
  t.Enlace("no-esta.png", "imagen.png");
  t.Carpeta("imagenes");
  // A hidden name is an entry like any other; a link to a picture is followed.
  t.Poner(".verde.png", PngDeColor(kVerde));
  t.Enlace("../.verde.png", "imagenes/.oculta");
  const PngLeido p = PortadaDe(t);
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(En(p, 200, 1320), kVerde);
}

// Transparent pixels leave the page white, translucent ones mix with it,
// and the cover stays an opaque RGB file.
TEST(Portada, TransparenciaSobreBlanco) {
  Trabajo t;
  t.Poner("imagen.png", HacerPng(3, 1, {0, 0, 0, 0, 255, 0, 0, 128, 100, 150, 200, 200}));
  const PngLeido p = PortadaDe(t);
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(p.tipoColor, 2);
  EXPECT_EQ(En(p, 200, 1320), colorBlanco);
  EXPECT_EQ(En(p, 201, 1320), (Color{255, 127, 127, 255}));
  EXPECT_EQ(En(p, 202, 1320), (Color{133, 173, 212, 255}));
}

TEST(Portada, Png16BitsDaLosBytesAltos) {
  Trabajo t;
  PngPrueba png;
  png.ancho = 1;
  png.alto = 1;
  png.tipoColor = 2;
  png.bits = 16;
  png.muestras = {32767, 65535, 256};
  t.Poner("imagen.png", HacerPngPrueba(png));
  const PngLeido p = PortadaDe(t);
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(En(p, 200, 1320), (Color{127, 255, 1, 255}));
}

// A 1 × 1 picture changes page pixel (200, 1320) and nothing else: the cover
// with it differs from the cover with a white one in that pixel alone.
TEST(Portada, UnPixelCambiaUnPixel) {
  Trabajo blanco, rojo;
  blanco.Poner("imagen.png", PngDeColor(colorBlanco, 1, 1));
  rojo.Poner("imagen.png", PngDeColor(kRojo, 1, 1));
  const PngLeido a = PortadaDe(blanco), b = PortadaDe(rojo);
  ASSERT_TRUE(a.valido && b.valido);
  ASSERT_EQ(a.rgba.size(), b.rgba.size());
  size_t distintos = 0;
  for (size_t i = 0; i < a.rgba.size(); i += 4) {
    if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) {
      ++distintos;
      EXPECT_EQ(i / 4, size_t{1320} * 2480 + 200);
    }
  }
  EXPECT_EQ(distintos, 1u);
  EXPECT_EQ(En(b, 200, 1320), kRojo);
}

// Larger than the room below the band: cut at the right and bottom edges;
// the bottom bar covers it from column 60 to 2419, not beyond.
TEST(Portada, RecorteALaDerechaYAbajo) {
  const uint32_t w = 2400, h = 2300;
  std::vector<uint8_t> rgba(size_t{w} * h * 4);
  auto color = [](uint32_t i, uint32_t j) {
    return Color{static_cast<uint8_t>(i), static_cast<uint8_t>(j), static_cast<uint8_t>((i >> 8) * 16 + (j >> 8)), 255};
  };
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      const Color c = color(i, j);
      std::memcpy(&rgba[(size_t{j} * w + i) * 4], &c, 4);
    }
  Trabajo t;
  t.Poner("imagen.png", HacerPng(w, h, rgba));
  const PngLeido p = PortadaDe(t);
  ASSERT_TRUE(p.valido);
  EXPECT_EQ(En(p, 200, 1320), color(0, 0));
  EXPECT_EQ(En(p, 2479, 1320), color(2279, 0));
  EXPECT_EQ(En(p, 200, 3487), color(0, 2167));
  EXPECT_EQ(En(p, 2479, 3507), color(2279, 2187));
  EXPECT_EQ(En(p, 2420, 3500), color(2220, 2180));
  EXPECT_EQ(En(p, 2419, 3500), colorAzul);  // the bar
  EXPECT_EQ(En(p, 200, 3488), colorAzul);
  EXPECT_EQ(En(p, 1000, 2000), color(800, 680));
  for (uint32_t y : {1320u, 2000u, 3487u}) EXPECT_EQ(En(p, 199, y), colorBlanco) << y;
  for (uint32_t x : {200u, 1000u, 2479u}) EXPECT_EQ(En(p, x, 1319), colorBlanco) << x;
}

// ---------------------------------------------------------------- the draw

// Runs ElegirImagen with `carpeta` as the working folder.
class EnCarpeta {
 public:
  explicit EnCarpeta(const std::string& carpeta) {
    if (!getcwd(antes_, sizeof antes_)) antes_[0] = 0;
    if (chdir(carpeta.c_str()) != 0) ADD_FAILURE() << "chdir " << carpeta;
  }
  ~EnCarpeta() {
    if (antes_[0] && chdir(antes_) != 0) ADD_FAILURE() << "chdir back";
  }

 private:
  char antes_[PATH_MAX];
};

// Every entry is drawn, the first and the last listed ones included, each
// about equally often (3000 draws of 4: each count within 15 % of 750, which
// a uniform draw misses with a chance far below 10^-9).
TEST(Sorteo, CadaEntradaSaleConLaMismaFrecuencia) {
  Trabajo t;
  t.Carpeta("imagenes");
  const std::vector<std::string> nombres = {"a.png", ".b", "c d.jpg", "sub"};
  for (const std::string& n : nombres) t.Poner("imagenes/" + n, PngDeColor(kRojo, 1, 1));
  EnCarpeta en(t.carpeta.ruta());
  std::map<std::string, int> veces;
  for (int i = 0; i < 3000; ++i) {
    const std::optional<std::string> r = ElegirImagen();
    ASSERT_TRUE(r.has_value());
    ++veces[*r];
  }
  ASSERT_EQ(veces.size(), nombres.size());
  for (const std::string& n : nombres) {
    EXPECT_GT(veces["./imagenes/" + n], 637) << n;
    EXPECT_LT(veces["./imagenes/" + n], 863) << n;
  }
}

TEST(Sorteo, UnaSolaEntradaSaleSiempre) {
  Trabajo t;
  t.Carpeta("imagenes");
  t.Poner("imagenes/unica.png", PngDeColor(kAzul));
  {
    EnCarpeta en(t.carpeta.ruta());
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ElegirImagen(), std::optional<std::string>("./imagenes/unica.png"));
  }
  EXPECT_EQ(En(PortadaDe(t), 200, 1320), kAzul);
}

// Whole runs draw from the folder too: each cover carries one of its pictures.
TEST(Sorteo, CadaEjecucionDibujaUnaDeLaCarpeta) {
  Trabajo t;
  t.Carpeta("imagenes");
  t.Poner("imagenes/r.png", PngDeColor(kRojo));
  t.Poner("imagenes/v.png", PngDeColor(kVerde));
  for (int i = 0; i < 3; ++i) {
    const Color c = En(PortadaDe(t), 200, 1320);
    EXPECT_TRUE(c == kRojo || c == kVerde) << int{c.r} << " " << int{c.g} << " " << int{c.b};
  }
}

}  // namespace
