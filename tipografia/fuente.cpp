// A face: the program's own table reader for metrics, kerning and the
// character map (tipografia/truetype.h), and FreeType for the rest. FreeType
// decodes the glyph outlines (simple and composite) in font units, without
// hinting, from the face's own bytes, and rasterises the outlines that the
// program has scaled and placed into 8-bit coverage, composited span by span
// straight into the page. Every call into FreeType is in this file.
#include "tipografia/fuente.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <new>
#include <span>
#include <string>

#include "base/errores.h"
#include "lienzo/componer.h"

struct CaraFreeType {
  FT_Library biblioteca = nullptr;
  FT_Face cara = nullptr;
};

namespace {

// FreeType's own reason for an error code, from its list of errors.
std::string RazonFreeType(FT_Error e) {
#undef FTERRORS_H_
#define FT_ERRORDEF(codigo, valor, texto) {valor, texto},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST }
  static const struct {
    int codigo;
    const char* texto;
  } kRazones[] =
#include FT_ERRORS_H
      ;
  for (const auto& r : kRazones)
    if (r.codigo == e) return r.texto;
  return "error " + std::to_string(e);
}

constexpr FT_Int32 kCargaSinEscala = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Loads the outline of `glifo` in font units into the face's glyph slot,
// placed by FreeType so that the glyph's origin is at x = 0 (every point
// moved by −o). Null when the glyph fails to load, or has more than
// kPuntosMaximosGlifo points.
FT_Outline* CargarContorno(const Fuente& f, uint32_t glifo) {
  if (glifo >= f.tablas.numGlifos || UbicacionDe(f.tablas, glifo).estado == UbicacionGlifo::rota) return nullptr;
  FT_Face cara = f.cara->cara;
  if (FT_Load_Glyph(cara, glifo, kCargaSinEscala) != 0) return nullptr;
  if (cara->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  if (cara->glyph->outline.n_points > kPuntosMaximosGlifo) return nullptr;
  return &cara->glyph->outline;
}

// Where the spans of one glyph go: span row y (upwards, 0 just above the
// baseline) is page row baseline − 1 − y; span x counts from column x0.
struct Destino {
  Lienzo* lienzo;
  Color color;
  int64_t baseline;
  int64_t x0;
  bool cambio = false;  // some page pixel changed
};

void ComponerSpans(int y, int cuenta, const FT_Span* spans, void* usuario) {
  Destino& d = *static_cast<Destino*>(usuario);
  const int64_t fila = d.baseline - 1 - y;
  if (fila < 0 || fila >= d.lienzo->alto) return;
  for (int i = 0; i < cuenta; ++i) {
    const int64_t desde = std::max<int64_t>(d.x0 + spans[i].x, 0);
    const int64_t hasta = std::min<int64_t>(d.x0 + spans[i].x + spans[i].len, d.lienzo->ancho);
    if (desde >= hasta) continue;
    d.cambio |= ComponerTramo(d.lienzo->pixel(static_cast<int>(desde), static_cast<int>(fila)),
                              static_cast<size_t>(hasta - desde), spans[i].coverage, d.color);
  }
}

int64_t PisoPixel(int64_t v) { return v >> 6; }           // 1/64 pixel → whole pixel, towards −∞
int64_t TechoPixel(int64_t v) { return (v + 63) >> 6; }  // towards +∞

// Opens the font in `bytes` (which must outlive the face) with FreeType's
// TrueType driver, first font of a collection. Fails with "truetype: invalid
// TrueType format: " and FreeType's reason; throws std::bad_alloc when
// FreeType runs out of memory.
Resultado<CaraFreeType*> AbrirCaraFreeType(std::span<const uint8_t> bytes) {
  auto* c = new CaraFreeType;
  const auto rechazo = [&](FT_Error e) {
    CerrarCaraFreeType{}(c);
    if (e == FT_Err_Out_Of_Memory) throw std::bad_alloc();
    std::string texto(kPrefijoTrueType);
    texto.append(kFormatoInvalido).append(RazonFreeType(e));
    return Fallo{std::move(texto)};
  };
  if (FT_Error e = FT_Init_FreeType(&c->biblioteca); e != 0) {
    c->biblioteca = nullptr;
    return rechazo(e);
  }
  FT_Open_Args args{};
  args.flags = FT_OPEN_MEMORY | FT_OPEN_DRIVER;
  args.memory_base = bytes.data();
  args.memory_size = static_cast<FT_Long>(bytes.size());
  args.driver = FT_Get_Module(c->biblioteca, "truetype");
  if (FT_Error e = FT_Open_Face(c->biblioteca, &args, 0, &c->cara); e != 0) {
    c->cara = nullptr;
    return rechazo(e);
  }
  return c;
}

}  // namespace

void CerrarCaraFreeType::operator()(CaraFreeType* c) const {
  if (!c) return;
  if (c->cara) FT_Done_Face(c->cara);
  if (c->biblioteca) FT_Done_FreeType(c->biblioteca);
  delete c;
}

Resultado<std::shared_ptr<const Fuente>> AbrirFuente(std::vector<uint8_t> bytes, double tamano) {
  auto f = std::make_shared<Fuente>();
  f->bytes = std::move(bytes);
  Resultado<TablasTrueType> tablas = LeerTablasTrueType(f->bytes);
  if (!tablas) return tablas.fallo();
  f->tablas = *tablas;

  // The em in 1/64 pixel, a size in points at 72 dots per inch: 8640 at 135,
  // 6400 at 100, 4608 at 72.
  f->escala = ParteEntera(0.5 + tamano * 72 * 64 / 72);

  Resultado<CaraFreeType*> cara = AbrirCaraFreeType(f->bytes);
  if (!cara) return cara.fallo();
  f->cara.reset(*cara);
  f->medidas.resize(f->tablas.numGlifos);
  return std::shared_ptr<const Fuente>(std::move(f));
}

const MedidaGlifo& MedirGlifoPrimeraVez(const Fuente& f, uint32_t glifo) {
  static const MedidaGlifo kFalla{MedidaGlifo::falla};
  if (glifo >= f.medidas.size()) return kFalla;
  MedidaGlifo& m = f.medidas[glifo];
  if (m.estado != MedidaGlifo::sinMedir) return m;
  const FT_Outline* contorno = CargarContorno(f, glifo);
  if (!contorno) {
    m.estado = MedidaGlifo::falla;
    return m;
  }
  m.estado = MedidaGlifo::carga;
  const int32_t o = m.origen = OrigenDe(f.tablas, glifo);
  const int32_t so = Escalar(f, o);
  m.avance = Saturar(int64_t{Escalar(f, int64_t{o} + MetricaDe(f.tablas, glifo).avance)} - so);
  m.vacio = contorno->n_points == 0;
  if (!m.vacio) {
    // Scaling is monotonic, so the box of the scaled points is the scaled box.
    FT_BBox caja;
    FT_Outline_Get_CBox(contorno, &caja);
    m.x0 = Saturar(int64_t{Escalar(f, int64_t{Saturar(caja.xMin)} + o)} - so);
    m.x1 = Saturar(int64_t{Escalar(f, int64_t{Saturar(caja.xMax)} + o)} - so);
    m.y0 = Escalar(f, caja.yMin);
    m.y1 = Escalar(f, caja.yMax);
  }
  return m;
}

CajaPagina CajaEnPagina(const MedidaGlifo& m, int64_t xq, int64_t yq) {
  const int64_t baseline = yq >> 6;
  return {Saturar(PisoPixel(xq + m.x0)), Saturar(baseline - TechoPixel(m.y1)), Saturar(TechoPixel(xq + m.x1)),
          Saturar(baseline - PisoPixel(m.y0))};
}

bool DibujarGlifo(Lienzo& lienzo, const Fuente& f, uint32_t glifo, int64_t xq, int64_t yq) {
  const MedidaGlifo& m = MedirGlifo(f, glifo);
  if (m.estado != MedidaGlifo::carga || m.vacio) return false;
  // The page pixels that the control box touches, in FreeType's frame: whole
  // pixels, y upwards from the baseline. Page rows 0 .. alto − 1 are rows
  // baseline − 1 .. baseline − alto there.
  const int64_t baseline = yq >> 6;
  const int64_t cx0 = std::max<int64_t>(PisoPixel(xq + m.x0), 0);
  const int64_t cx1 = std::min<int64_t>(TechoPixel(xq + m.x1), lienzo.ancho);
  const int64_t cy0 = std::max<int64_t>(PisoPixel(m.y0), baseline - lienzo.alto);
  const int64_t cy1 = std::min<int64_t>(TechoPixel(m.y1), baseline);
  if (cx0 >= cx1 || cy0 >= cy1 || !lienzo.pixeles.datos()) return false;

  FT_Outline* contorno = CargarContorno(f, glifo);
  if (!contorno) return false;
  // Scale every point on its own and place the origin at xq, counting x from
  // column cx0 so that FreeType's coordinates stay small: x = xq − 64 cx0 +
  // scaled(x + o) − scaled(o), y = scaled(y).
  const int32_t o = m.origen;
  const int64_t dx = xq - 64 * cx0 - Escalar(f, o);
  for (FT_Vector* p = contorno->points; p < contorno->points + contorno->n_points; ++p) {
    p->x = dx + Escalar(f, int64_t{Saturar(p->x)} + o);
    p->y = Escalar(f, p->y);
  }
  contorno->flags = FT_OUTLINE_NONE;  // non-zero winding

  Destino destino{&lienzo, lienzo.color, baseline, cx0};
  FT_Raster_Params params{};
  params.source = contorno;
  params.flags = FT_RASTER_FLAG_AA | FT_RASTER_FLAG_DIRECT | FT_RASTER_FLAG_CLIP;
  params.gray_spans = ComponerSpans;
  params.user = &destino;
  params.clip_box = FT_BBox{0, cy0, cx1 - cx0, cy1};
  FT_Outline_Render(f.cara->biblioteca, contorno, &params);
  return destino.cambio;
}
