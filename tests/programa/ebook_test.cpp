// brenilla-imprenta --ebook run as a user runs it: the JPEG read back by
// Pillow (against its own Lanczos resize of brenilla.png made in the same
// folder, and its own quality-90 4:4:4 encoding of that), its markers read
// here (the sRGB profile, the frame's sampling); bad widths and combinations
// refused, and an older image left whole by a failed run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "apoyo/carpeta.h"
#include "apoyo/png.h"
#include "apoyo/proceso.h"
#include "imprenta/color.h"

namespace {

const std::string kRespuestas =
    LineasRespuestas("El faro de las horas", "Una novela", "Marta Ortega", "Ediciones del Faro", "V");
constexpr const char* kPython = "/usr/bin/python3";

// A picture of fine detail for the cover: one-pixel stripes, a checkerboard
// and a colour ramp, where scalers part (nearest, bilinear and bicubic all
// give other pixels than Lanczos-3 does).
std::vector<uint8_t> PngDetallado() {
  const int w = 900, h = 700;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      const bool raya = y < h / 3 ? (x % 2 == 0) : y < 2 * h / 3 ? ((x / 3 + y / 3) % 2 == 0) : (x * y) % 7 < 3;
      p[0] = raya ? 250 : static_cast<uint8_t>(x * 255 / w);
      p[1] = raya ? 20 : static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>((x + y) % 256);
      p[3] = 255;
    }
  return HacerPng(w, h, rgba);
}

struct Taller : CarpetaDeTrabajo {
  Taller() { Poner("imagen.png", PngDetallado()); }
  Ejecucion Imprenta(std::vector<std::string> argumentos, const std::string& entrada = kRespuestas) const {
    OpcionesEjecucion op;
    op.programa = BRENILLA_IMPRENTA_EXE;
    op.argumentos = std::move(argumentos);
    return Correr(entrada, op);
  }
  std::string Jpeg() const { return *this / "brenilla-ebook.jpg"; }
};

// The APP2 "ICC_PROFILE" chunks joined in their order, and each component's
// sampling factors (0x11: full resolution) of a baseline frame, read from
// the markers before the first scan.
struct Marcadores {
  std::vector<uint8_t> perfil;
  int trozos = 0;
  bool base = false;  // SOF0
  int ancho = 0, alto = 0;
  std::vector<int> muestreo;
};

Marcadores LeerMarcadores(const std::vector<uint8_t>& b) {
  Marcadores m;
  size_t i = 2;
  while (i + 4 <= b.size() && b[i] == 0xFF) {
    const int tipo = b[i + 1];
    const size_t largo = static_cast<size_t>(b[i + 2]) << 8 | b[i + 3];
    if (tipo == 0xDA || i + 2 + largo > b.size()) break;
    const uint8_t* d = &b[i + 4];
    if (tipo == 0xE2 && largo >= 16 && std::string(reinterpret_cast<const char*>(d), 12) == std::string("ICC_PROFILE\0", 12)) {
      m.perfil.insert(m.perfil.end(), d + 14, d + largo - 2);
      ++m.trozos;
    }
    if (tipo >= 0xC0 && tipo <= 0xC2) {
      m.base = tipo == 0xC0;
      m.alto = d[1] << 8 | d[2];
      m.ancho = d[3] << 8 | d[4];
      for (int c = 0; c < d[5]; ++c) m.muestreo.push_back(d[6 + 3 * c + 1]);
    }
    i += 2 + largo;
  }
  return m;
}

// Pillow's view of the image: its size and mode, the PSNR against Pillow's
// LANCZOS resize of brenilla.png, and the same resize as Pillow itself
// writes it at quality 90 with no chroma subsampling: the PSNR against that
// and whether the quantisation tables are the same.
struct Pillow {
  int ancho = 0, alto = 0;
  std::string modo;
  double psnr = 0, psnrCodificada = 0;
  int tablasIguales = -1;
};

Pillow VerConPillow(const Taller& t) {
  static const char* kGuion = R"(
import math, sys
from PIL import Image, ImageChops, ImageStat
def psnr(a, b):
    mse = sum(ImageStat.Stat(ImageChops.difference(a, b)).sum2) / (3 * a.size[0] * a.size[1])
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)
carpeta = sys.argv[1]
e = Image.open(carpeta + '/brenilla-ebook.jpg')
ref = Image.open(carpeta + '/brenilla.png').convert('RGB').resize(e.size, Image.LANCZOS)
ref.save(carpeta + '/pillow.jpg', quality=90, subsampling=0)
p = Image.open(carpeta + '/pillow.jpg')
print(e.size[0], e.size[1], e.mode, psnr(ref, e.convert('RGB')), psnr(p.convert('RGB'), e.convert('RGB')),
      int(e.quantization == p.quantization))
)";
  EscribirFichero(t / "ver.py", std::string(kGuion));
  OpcionesEjecucion op;
  op.programa = kPython;
  op.argumentos = {t / "ver.py", t.carpeta.ruta()};
  const Ejecucion e = Ejecutar(t.carpeta.ruta(), "", op);
  EXPECT_EQ(e.estado, 0) << e.errores;
  Pillow p;
  std::istringstream(e.salida) >> p.ancho >> p.alto >> p.modo >> p.psnr >> p.psnrCodificada >> p.tablasIguales;
  return p;
}

struct CasoAncho {
  std::vector<std::string> argumentos;
  int ancho, alto;
};

class Ancho : public ::testing::TestWithParam<CasoAncho> {};

// The image is the cover resampled as Pillow's Lanczos does it (within the
// JPEG's loss, and the same pixels as Pillow's own encoding of that resize at
// quality 90 and 4:4:4), at the asked width and the page's ratio, RGB with
// the sRGB profile in its APP2 markers and every component at full
// resolution.
TEST_P(Ancho, LaPortadaEscaladaComoPillow) {
  if (!Existe(kPython)) GTEST_SKIP() << "no " << kPython << " (python3-pil, scripts/setup --pruebas)";
  const CasoAncho& c = GetParam();
  Taller t;
  ASSERT_EQ(t.Correr(kRespuestas).estado, 0);
  const Ejecucion e = t.Imprenta(c.argumentos);
  ASSERT_EQ(e.estado, 0) << e.errores;
  EXPECT_TRUE(TerminaCon(e.salida, "Se ha generado 'brenilla-ebook.jpg\n")) << e.salida;
  EXPECT_EQ(e.errores, "");
  EXPECT_FALSE(Existe(t / "brenilla.pdf"));

  const Marcadores m = LeerMarcadores(LeerBytes(t.Jpeg()));
  EXPECT_TRUE(m.base);
  EXPECT_EQ(m.ancho, c.ancho);
  EXPECT_EQ(m.alto, c.alto);
  EXPECT_EQ(m.muestreo, (std::vector<int>{0x11, 0x11, 0x11}));
  EXPECT_EQ(m.trozos, 1);
  // The project's sRGB profile, its creation date fixed (bytes 24 to 35) so
  // that one cover always gives the same bytes.
  std::vector<uint8_t> srgb = PerfilSrgb();
  ASSERT_GE(srgb.size(), 128u);
  const uint8_t fecha[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};
  std::copy(fecha, fecha + 12, srgb.begin() + 24);
  EXPECT_EQ(m.perfil, srgb);

  const Pillow p = VerConPillow(t);
  EXPECT_EQ(p.ancho, c.ancho);
  EXPECT_EQ(p.alto, c.alto);
  EXPECT_EQ(p.modo, "RGB");
  EXPECT_GE(p.psnr, 38.0);
  EXPECT_GE(p.psnrCodificada, 60.0);
  EXPECT_EQ(p.tablasIguales, 1);
}

INSTANTIATE_TEST_SUITE_P(Tabla, Ancho,
                         ::testing::Values(CasoAncho{{"--ebook"}, 1600, 2263}, CasoAncho{{"--ebook=600"}, 600, 849},
                                           CasoAncho{{"--ebook=1000"}, 1000, 1415},
                                           CasoAncho{{"--ebook=2480"}, 2480, 3508}),
                         [](const ::testing::TestParamInfo<CasoAncho>& i) { return std::to_string(i.param.ancho); });

// A width that is not one, or --ebook with what it does not go with: a usage
// error, before any question, and nothing written.
TEST(Ebook, MalUso) {
  const std::string usoEbook = "uso: brenilla-imprenta --ebook[=ANCHO] < respuestas.txt\n";
  const struct {
    std::vector<std::string> argumentos;
    std::string texto;
  } casos[] = {
      {{"--ebook=599"}, "--ebook: «599» no es un ancho en píxeles (de 600 a 2480)\n" + usoEbook},
      {{"--ebook=2481"}, "--ebook: «2481» no es un ancho en píxeles (de 600 a 2480)\n" + usoEbook},
      {{"--ebook=1600px"}, "--ebook: «1600px» no es un ancho en píxeles (de 600 a 2480)\n" + usoEbook},
      {{"--ebook=-800"}, "--ebook: «-800» no es un ancho en píxeles (de 600 a 2480)\n" + usoEbook},
      {{"--ebook=99999999999"}, "--ebook: «99999999999» no es un ancho en píxeles (de 600 a 2480)\n" + usoEbook},
      {{"--ebook", "--cubierta", "--lomo", "9"}, "--ebook y --cubierta no van juntas: una cosa cada vez\n" + usoEbook},
      {{"--marcas", "--ebook"}, "--marcas es para el PDF: no va con --ebook\n" + usoEbook},
      {{"--ebook", "--perfil", "no.icc"}, "--perfil es para el PDF: no va con --ebook\n" + usoEbook},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.argumentos.front() + " " + c.argumentos.back());
    Taller t;
    const Ejecucion e = t.Imprenta(c.argumentos);
    EXPECT_EQ(e.estado, 64);
    EXPECT_EQ(e.salida, "");
    EXPECT_EQ(e.errores, "brenilla-imprenta: " + c.texto);
    EXPECT_FALSE(Existe(t.Jpeg()));
  }
}

// A run that fails (the picture cannot be read, a font is missing) leaves
// the older image as it was.
TEST(Ebook, UnFalloDejaLaAnteriorEntera) {
  const std::string anterior = "una imagen anterior";
  for (const char* roto : {"imagen.png", "fuentes/Roboto.ttf"}) {
    SCOPED_TRACE(roto);
    Taller t;
    EscribirFichero(t.Jpeg(), anterior);
    EscribirFichero(t / roto, std::string("no es lo que dice ser"));
    const Ejecucion e = t.Imprenta({"--ebook"});
    EXPECT_EQ(e.estado, 1);
    EXPECT_NE(e.errores, "");
    EXPECT_EQ(LeerBytes(t.Jpeg()), std::vector<uint8_t>(anterior.begin(), anterior.end()));
  }
}

}  // namespace
