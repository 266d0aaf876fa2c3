// What a function reads of HI/LO after each of its multiplies, so that a product whose high half nothing reads
// is made 32 bits wide.
#pragma once

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <vector>

namespace kiro {

// Per instruction of f (index (address - f.start) / 4), after it: `live` gives what any way on may read
// (live_registers), so Dead where HI/LO are written again before anything, an exit included, could see them;
// Unread where only the ways that leave the function's code (a call, a return, a fault, a checkpoint) may see
// them before the next whole write, no instruction of the function.
std::vector<HiLoAfter> hilo_after(const ProgramAnalysis& analysis, const GuestFunction& f,
                                  const std::vector<uint64_t>& live);

} // namespace kiro
