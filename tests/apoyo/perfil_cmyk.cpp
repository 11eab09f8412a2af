#include "apoyo/perfil_cmyk.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <lcms2.h>

namespace {

// Lab (PCS encoding, 16 bits) to ink: the grey level from L*, the hue's
// complement from a*, b*, black from darkness.
int LabACmyk(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double l = in[0] / 65535.0, a = in[1] / 65535.0 - 0.5, b = in[2] / 65535.0 - 0.5;
  const double k = std::clamp(0.9 - l, 0.0, 1.0);
  const double c = std::clamp(1 - l - a * 0.8, 0.0, 1.0), m = std::clamp(1 - l + a * 0.8, 0.0, 1.0),
               y = std::clamp(1 - l + b * 0.8, 0.0, 1.0);
  for (int i = 0; i < 3; ++i) out[i] = static_cast<cmsUInt16Number>((i == 0 ? c : i == 1 ? m : y) * (1 - k) * 65535);
  out[3] = static_cast<cmsUInt16Number>(k * 65535);
  return 1;
}

int CmykALab(const cmsUInt16Number in[], cmsUInt16Number out[], void*) {
  const double c = in[0] / 65535.0, m = in[1] / 65535.0, y = in[2] / 65535.0, k = in[3] / 65535.0;
  const double l = std::clamp(1 - (c + m + y) / 3 - k * 0.9, 0.0, 1.0);
  out[0] = static_cast<cmsUInt16Number>(l * 65535);
  out[1] = static_cast<cmsUInt16Number>(std::clamp(0.5 + (m - c) * 0.4, 0.0, 1.0) * 65535);
  out[2] = static_cast<cmsUInt16Number>(std::clamp(0.5 + (y - (c + m) / 2) * 0.4, 0.0, 1.0) * 65535);
  return 1;
}

cmsPipeline* Tabla(int entradas, int salidas, cmsSAMPLER16 f) {
  cmsPipeline* p = cmsPipelineAlloc(nullptr, static_cast<cmsUInt32Number>(entradas), static_cast<cmsUInt32Number>(salidas));
  cmsStage* clut = cmsStageAllocCLut16bit(nullptr, 9, static_cast<cmsUInt32Number>(entradas),
                                          static_cast<cmsUInt32Number>(salidas), nullptr);
  cmsStageSampleCLut16bit(clut, f, nullptr, 0);
  // Identity curves around the table, as version 4's lutAtoB and lutBtoA
  // types want them.
  cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(entradas), nullptr));
  cmsPipelineInsertStage(p, cmsAT_END, clut);
  cmsPipelineInsertStage(p, cmsAT_END, cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(salidas), nullptr));
  return p;
}

// The profile's bytes, its header's creation date fixed (LittleCMS writes
// the clock's), so that two profiles made a second apart are the same bytes.
std::vector<uint8_t> Serializar(cmsHPROFILE p) {
  cmsUInt32Number n = 0;
  cmsSaveProfileToMem(p, nullptr, &n);
  std::vector<uint8_t> bytes(n);
  cmsSaveProfileToMem(p, bytes.data(), &n);
  cmsCloseProfile(p);
  // Bytes 24 to 35: year, month, day, hours, minutes, seconds, 16 bits each.
  constexpr uint8_t kFecha[12] = {0x07, 0xD0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0};  // 2000-01-01 00:00:00
  if (bytes.size() >= 36) std::copy(std::begin(kFecha), std::end(kFecha), bytes.begin() + 24);
  return bytes;
}

}  // namespace

std::vector<uint8_t> PerfilCmykDePrueba() {
  cmsHPROFILE p = cmsCreateProfilePlaceholder(nullptr);
  cmsSetProfileVersion(p, 4.3);
  cmsSetDeviceClass(p, cmsSigOutputClass);
  cmsSetColorSpace(p, cmsSigCmykData);
  cmsSetPCS(p, cmsSigLabData);
  cmsMLU* d = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(d, "en", "US", "Prueba CMYK");
  cmsWriteTag(p, cmsSigProfileDescriptionTag, d);
  cmsMLUfree(d);
  cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ());
  // The perceptual tables only: every other intent falls back to them.
  cmsPipeline* a = Tabla(4, 3, CmykALab);
  cmsWriteTag(p, cmsSigAToB0Tag, a);
  cmsPipelineFree(a);
  cmsPipeline* b = Tabla(3, 4, LabACmyk);
  cmsWriteTag(p, cmsSigBToA0Tag, b);
  cmsPipelineFree(b);
  return Serializar(p);
}

std::vector<uint8_t> PerfilSrgbDePrueba() { return Serializar(cmsCreate_sRGBProfile()); }

std::string PerfilCmykDeGhostscript() {
  namespace fs = std::filesystem;
  const fs::path comun = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
  if (fs::exists(comun)) return comun;
  std::error_code e;
  for (const fs::directory_entry& d : fs::directory_iterator("/usr/share/ghostscript", e)) {
    const fs::path p = d.path() / "iccprofiles" / "default_cmyk.icc";
    if (fs::exists(p)) return p;
  }
  return "";
}
