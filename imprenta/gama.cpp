/*
 * Measures how far each sRGB colour moves when printed through a CMYK profile. MedirGama converts
 * the colours with the same conversion the page uses, reads the resulting inks back as Lab through
 * the printer's profile, and compares them with the Lab that Objetivo computes as the aim. Each
 * measure also holds the inks and an sRGB rendering of the printed colour. Results keep the order
 * of the input, and any failure gives no measures at all.
 */
#include "imprenta/gama.h"

#include <lcms2.h>
#include <memory>
#include <utility>

#include "base/errores.h"
#include "imprenta/lcms.h"
#include "lienzo/lienzo.h"

namespace {

// What the conversion aims at for an sRGB colour (XYZ, D50): the colour
// itself, its black moved to the printer's as black-point compensation moves
// it (each of X, Y, Z scaled between the black point and the white).
cmsCIELab Objetivo(cmsCIEXYZ xyz, const cmsCIEXYZ& negro) {
  // A linear scale on each axis that sends 0 to the printer's black and leaves white where it is.
  // With white Y = 1 and black Y = 0.01, a Y of 0.5 becomes 0.01 + 0.5 × 0.99 = 0.505. A black of
  // zero changes nothing.
  const cmsCIEXYZ* blanco = cmsD50_XYZ();
  xyz.X = negro.X + xyz.X * (blanco->X - negro.X) / blanco->X;
  xyz.Y = negro.Y + xyz.Y * (blanco->Y - negro.Y) / blanco->Y;
  xyz.Z = negro.Z + xyz.Z * (blanco->Z - negro.Z) / blanco->Z;
  cmsCIELab lab;
  cmsXYZ2Lab(cmsD50_XYZ(), &lab, &xyz);
  return lab;
}

// The colours as one row of opaque pixels.
Resultado<Lienzo> Fila(std::span<const Color> colores) {
  Resultado<Lienzo> l = NuevoLienzo(static_cast<int>(colores.size()), 1);
  if (!l) return l;
  for (size_t i = 0; i < colores.size(); ++i) {
    uint8_t* p = l->fila(0) + 4 * i;
    p[0] = colores[i].r, p[1] = colores[i].g, p[2] = colores[i].b, p[3] = 255;
  }
  return l;
}

}  // namespace

Resultado<std::vector<MedidaGama>> MedirGama(const PerfilCmyk& perfil, Intento intento,
                                             std::span<const Color> colores) {
  // Returns early so that no surface of width 0 is asked for.
  if (colores.empty()) return std::vector<MedidaGama>{};
  // Two copies, because the conversion overwrites its surface with the four inks and the original
  // RGB is still needed for the aim.
  Resultado<Lienzo> rgb = Fila(colores), cmyk = Fila(colores);
  if (!rgb) return rgb.fallo();
  if (!cmyk) return cmyk.fallo();
  {
    ConversionCmyk conversion(perfil, intento);  // the page's own conversion
    if (Resultado<void> r = conversion.Convertir(*cmyk, 1); !r) return r.fallo();
  }
  // Declared before the profiles and transforms, so it is destroyed after them: they are created
  // in this context.
  ContextoLcms contexto(ContextoLcms::ReservaPara(perfil.bytes.size()));
  cmsContext k = contexto.get();
  if (!k) return FalloIcc(perfil.ruta, kIccSinMemoria);
  Perfil srgb(cmsCreate_sRGBProfileTHR(k)), xyz(cmsCreateXYZProfileTHR(k)), lab(cmsCreateLab4ProfileTHR(k, nullptr));
  Perfil impresora(cmsOpenProfileFromMemTHR(k, perfil.bytes.data(), static_cast<cmsUInt32Number>(perfil.bytes.size())));
  // Memory is asked about first, since running out can also leave null handles, which the next
  // line would report as a bad profile.
  if (contexto.SinMemoria()) return FalloIcc(perfil.ruta, kIccSinMemoria);
  if (!srgb || !xyz || !lab || !impresora) return FalloIcc(perfil.ruta, kNoEsPerfil, contexto.Razon());
  // The printer's black, where the compensation takes sRGB's (none for the
  // absolute intent, which LittleCMS converts without it).
  cmsCIEXYZ negro{0, 0, 0};
  // The intent is passed by a plain cast, so the values of Intento must match LittleCMS's numbers.
  // When no black point is found, zero leaves the aim uncompensated.
  if (intento != Intento::absoluto &&
      !cmsDetectDestinationBlackPoint(&negro, impresora.get(), static_cast<cmsUInt32Number>(intento), 0))
    negro = {0, 0, 0};
  // The three measuring transforms are relative colorimetric whatever intento is: the intent under
  // test acts only in the page's conversion and in the black point. The alpha byte of each pixel
  // is skipped as an extra channel.
  Transformacion deRgb(cmsCreateTransformTHR(k, srgb.get(), TYPE_RGBA_8, xyz.get(), TYPE_XYZ_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  Transformacion deCmyk(cmsCreateTransformTHR(k, impresora.get(), TYPE_CMYK_8, lab.get(), TYPE_Lab_DBL,
                                              INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  Transformacion aRgb(cmsCreateTransformTHR(k, lab.get(), TYPE_Lab_DBL, srgb.get(), TYPE_RGB_8,
                                            INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
  if (contexto.SinMemoria()) return FalloIcc(perfil.ruta, kIccSinMemoria);
  if (!deRgb || !deCmyk || !aRgb) return FalloIcc(perfil.ruta, kSinTransformacionLab, contexto.Razon());
  std::vector<MedidaGama> medidas(colores.size());
  for (size_t i = 0; i < colores.size(); ++i) {
    MedidaGama& m = medidas[i];
    const uint8_t* c = cmyk->fila(0) + 4 * i;
    m.cmyk = {c[0], c[1], c[2], c[3]};
    cmsCIEXYZ x;
    cmsCIELab b;
    // Converts one pixel at a time: the aim starts from the untouched RGB row, the printed colour
    // from the inks at the same index.
    cmsDoTransform(deRgb.get(), rgb->fila(0) + 4 * i, &x, 1);
    const cmsCIELab a = Objetivo(x, negro);
    cmsDoTransform(deCmyk.get(), c, &b, 1);
    m.lab = {a.L, a.a, a.b};
    m.labImpreso = {b.L, b.a, b.b};
    // The three ones are the weights for lightness, chroma and hue, all left neutral.
    m.deltaE2000 = cmsCIE2000DeltaE(&a, &b, 1, 1, 1);
    m.deltaE76 = cmsDeltaE(&a, &b);
    uint8_t vuelta[3];
    // Eight-bit sRGB cannot hold every printed colour, so this is for showing; the differences
    // above are taken from the Lab values.
    cmsDoTransform(aRgb.get(), &b, vuelta, 1);
    m.impreso = Color{vuelta[0], vuelta[1], vuelta[2], 255};
  }
  return medidas;
}
