// Compiled, never run, by the IdHallazgo tests of tests/CMakeLists.txt, with
// ID a finding's id spelt as a check spells it: an id of the table builds and
// names its own row, a misspelt one must stop the build.
#include "revisar/clases.h"

void Anadir(IdHallazgo clase);
void Comprobar() { Anadir(ID); }

static_assert(IdHallazgo(ID).clase().id == ID);
