#include "revisar/clases.h"

const char* NombreGravedad(Gravedad g) {
  switch (g) {
    case Gravedad::error:
      return "error";
    case Gravedad::aviso:
      return "aviso";
    case Gravedad::nota:
      return "nota";
  }
  return "nota";
}

std::span<const ClaseHallazgo> ClasesHallazgo() { return kClasesHallazgo; }
