// The blocks past a loop's body through which gcc sends a branchy pass (its other ways through the pass, each
// going back into the body, round to the head, or out of the loop), so that a checked copy can hold the whole
// pass instead of leaving it at the first such branch.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

struct LoopRegion {
    std::set<uint32_t> code; // the blocks' instructions
    // Runs of them, [start, end), each ending past the slot of a branch that always goes elsewhere.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    // Plain instructions right before the head that some branches back run first (gcc's copy of the first
    // instruction of the pass in the back branch's likely slot, or a value one way sets): prelude is where
    // they start, 0 if none.
    uint32_t prelude = 0;
    std::vector<uint32_t> backs; // the blocks' branches round to the head or into the prelude
    // The pass's instructions (a branch standing for it and its slot), each after every one that leads to it.
    std::vector<uint32_t> order;
};

// The blocks past the body [head, end) that only the body's branches and each other reach, made of plain
// instructions and branches with plain slots, every one with the registers in locals that the head has. The
// pass through them must be free of cycles: back into the body only past the first branch that leaves it.
// False when no such block exists or the pass has a cycle.
bool find_loop_region(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                      const std::vector<uint64_t>& resident, uint32_t head, uint32_t end,
                      const std::vector<uint32_t>& branches, LoopRegion& region);

} // namespace kiro
