// Calls to a function of the program that calls nothing and never loops: the caller's locals that it never
// names keep their values across the call, so the caller need not load them again from the context.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>

namespace kiro {

// The registers (in the locals' layout: bit 0 HI/LO, n for rn, 32 + n for fn) that no instruction of f names,
// where f is a plain leaf: plain instructions, forward branches inside it and returns through ra, no call, no
// system call, no way back. 0 for any other function.
uint64_t leaf_untouched(const ProgramAnalysis& analysis, const GuestFunction& f);

} // namespace kiro
