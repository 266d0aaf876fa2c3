// Calls that the caller runs as its own code: a small leaf of the program whose body goes forward to its
// return through ra, so that the caller's locals serve as its registers and no context moves at the call.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <set>

namespace kiro {

struct InlineLeaf {
    const GuestFunction* f = nullptr;
    uint32_t end = 0;               // past the last return's delay slot: what follows is never reached
    std::set<uint32_t> targets;     // its branches' targets, each a label of the inlined body
    uint64_t named = 0;             // the registers it names (the locals' layout)
};

// Whether a call may run the function at target in place: plain instructions (none that needs the context,
// no call, system call or trap), forward branches and jumps inside it with plain slots, returns only through
// ra, never a write of ra, and nothing reached past the last return.
bool inline_leaf(const ProgramAnalysis& analysis, uint32_t target, InlineLeaf& leaf);

} // namespace kiro
