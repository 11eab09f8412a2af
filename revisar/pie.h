// The checks of the foot, on the steps' reports: the publisher and the
// author, each as one line, against each other, the page's right edge and
// the bottom bar. A text whose font failed (`hayEditorial`, `hayAutor`
// false) was not drawn and is left out.
#pragma once

#include "portada/portada.h"
#include "revisar/hallazgo.h"

void RevisarPie(const InformePortada& inf, bool hayEditorial, bool hayAutor, Hallazgos& h);
