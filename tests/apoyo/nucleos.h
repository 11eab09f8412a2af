// The tests' switch of the fast kernels: linked into every test program in
// place of the programs' NucleosPortablesForzados (base/cpu.h), which never
// forces them.
#pragma once

#include "base/cpu.h"

// With `si`, ConAvx2 and ConSsse3 answer false from then on (until called
// again with false), so that every kernel takes its portable path.
void ForzarNucleosPortables(bool si);
