// What a row's children left in its working folder, and what it means for
// the row.
#pragma once

#include <string>

#include "lote/registro.h"

// The working folder's files for the children's streams and the review's
// exit status.
inline constexpr const char* kSalidaRevision = "revision.json";
inline constexpr const char* kErroresRevision = "revision.err";
inline constexpr const char* kEstadoRevision = "revision.estado";
inline constexpr const char* kSalidaPortada = "salida.txt";
inline constexpr const char* kErroresPortada = "errores.txt";

// The review's findings, from the files its run left in `trabajo`, into
// `r.revision`: as the review gave them when it ended with one of its own
// statuses; nothing when it found the cover would not be made (the cover's
// own failure will tell) or the run was `interrumpida`; else one
// revision_fallida finding with the status it ended with, or, when the
// review wrote more than 16 MB, one that says so.
void LeerRevision(const std::string& trabajo, bool interrumpida, RegistroFila& r);

// What brenilla's end (wait status `estado`; `errArranque`, the errno of a
// child that could not become `brenilla`, else 0) means for the row: its
// failure's text, or "" when the cover was made, which is then renamed to
// `destino`.
std::string FalloDeHijo(const std::string& trabajo, const std::string& brenilla, int estado, int errArranque,
                        const std::string& destino);
