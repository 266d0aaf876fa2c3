// Which registers a function may still read at each of its instructions, so that a loop that leaves at its
// checkpoint writes back only what its resumption reads.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <vector>

namespace kiro {

// Every register in the layout of RegisterForms::cached: bit 0 HI/LO, bits 1-31 r1-r31, bits 32-63 f0-f31.
constexpr uint64_t kEveryRegister = ~uint64_t(0);

// What a fault reads besides the registers live at the faulting instruction: no guest code runs at the
// exception vectors, so a fault never resumes; the fault report and the kernel's view of the thread read gp,
// sp and ra, and the caller of a nested guest call (an interrupt handler, a callback) reads v0.
constexpr uint64_t kFaultReads = 1ull << 2 | 1ull << 28 | 1ull << 29 | 1ull << 31;

// Per instruction of f (index (address - f.start) / 4): the registers live before it. Anything that leaves
// the function's own code (a system call, a call, a return, a jump elsewhere, the end of the function)
// counts as reading every register, a fault as reading kFaultReads; only straight code and branches inside
// the function kill.
std::vector<uint64_t> live_registers(const ProgramAnalysis& analysis, const GuestFunction& f);

// The ways on from each instruction of f inside its own code (by index, as above): the addresses that may run
// next, and whether control may also leave the function's code there.
struct FunctionFlow {
    std::vector<std::vector<uint32_t>> next;
    std::vector<char> leaves;
};
FunctionFlow function_flow(const ProgramAnalysis& analysis, const GuestFunction& f);

} // namespace kiro
