// Which registers a function may still read at each of its instructions, so that a loop that leaves at its
// checkpoint writes back only what its resumption reads.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <vector>

namespace kiro {

// Every register in the layout of RegisterForms::cached: bit 0 HI/LO, bits 1-31 r1-r31, bits 32-63 f0-f31.
constexpr uint64_t kEveryRegister = ~uint64_t(0);

// Per instruction of f (index (address - f.start) / 4): the registers live before it. Anything that leaves
// the function's own code (a fault, a system call, a call, a return, a jump elsewhere, the end of the
// function) counts as reading every register; only straight code and branches inside the function kill.
std::vector<uint64_t> live_registers(const ProgramAnalysis& analysis, const GuestFunction& f);

} // namespace kiro
