// What the processor offers: how many CPUs the process may use, and the
// instructions for the fast kernels, probed once for the whole program. Every
// fast kernel has a portable twin that computes the same bytes; ConAvx2 and
// ConSsse3 say which one runs.
#pragma once

#include <vector>

// The CPUs this process may run on (its affinity mask, asked anew at each
// call), at least 1.
int CpusDisponibles();

// Their numbers, in increasing order, whatever their count (the mask is as
// large as the kernel's); a single -1 when the mask cannot be had.
std::vector<int> CpusPermitidas();

// Whether the AVX2 (resp. SSSE3) kernels may run: the processor has the
// instructions, the build is for x86-64, and the portable kernels are not
// forced. Safe to call from any thread.
bool ConAvx2();
bool ConSsse3();

// Whether the portable kernels are forced in place of the fast ones: never in
// the programs, whose definition (a weak one, here) answers false, so that
// nothing of this library is written after it starts. The tests link a
// switch of their own in its place (tests/apoyo/nucleos.h) to take both paths
// in one run.
bool NucleosPortablesForzados();
