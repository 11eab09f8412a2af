// LittleCMS's handles, closed when they go: a profile, a transform.
#pragma once

#include <lcms2.h>
#include <memory>

struct CerrarPerfil {
  void operator()(void* p) const { cmsCloseProfile(p); }
};
struct BorrarTransformacion {
  void operator()(void* t) const { cmsDeleteTransform(t); }
};
using Perfil = std::unique_ptr<void, CerrarPerfil>;
using Transformacion = std::unique_ptr<void, BorrarTransformacion>;
