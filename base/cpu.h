// What the processor offers the fast kernels, probed once for the whole
// program. Every fast kernel has a portable twin that computes the same bytes;
// these say which one runs.
#pragma once

// Whether the AVX2 (resp. SSSE3) kernels may run: the processor has the
// instructions, the build is for x86-64, and the portable kernels are not
// forced. Safe to call from any thread.
bool ConAvx2();
bool ConSsse3();

// For tests: with `si`, ConAvx2 and ConSsse3 answer false from then on (until
// called again with false), so that every kernel takes its portable path.
void ForzarNucleosPortables(bool si);
