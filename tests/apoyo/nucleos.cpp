/*
 * A process-wide atomic flag, off at start, that one function sets and another reads.
 */
#include "apoyo/nucleos.h"

#include <atomic>

namespace {

std::atomic<bool> gPortables{false};

}  // namespace

void ForzarNucleosPortables(bool si) { gPortables.store(si, std::memory_order_relaxed); }
bool NucleosPortablesForzados() { return gPortables.load(std::memory_order_relaxed); }
