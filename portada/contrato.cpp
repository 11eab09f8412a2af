/*
 * Reads and writes the five answers by walking kPreguntas, whose order alone decides which line
 * belongs to which answer.
 */
#include "portada/contrato.h"

#include "base/fichero.h"
#include "base/lineas.h"

Respuestas LeerRespuestas(LectorLineas& leer, int preguntas) {
  Respuestas r;
  for (const PreguntaRespuesta& p : kPreguntas) {
    // Descriptor 0 counts as given; a negative one means no prompts.
    if (preguntas >= 0) {
      std::string linea(p.pregunta);
      linea.push_back('\n');
      EscribirEntero(preguntas, linea);
    }
    r.*p.campo = leer.Linea();
  }
  return r;
}

std::string TextoRespuestas(const Respuestas& r) {
  std::string t;
  for (const PreguntaRespuesta& p : kPreguntas) {
    t += r.*p.campo;
    t.push_back('\n');
  }
  return t;
}
