// Calls inside a loop's pass of leaves that run in place (leaf_inline.h): to the loop's plans and proofs the
// leaf's body is part of the pass, run at the call.
#pragma once

#include "tools/kiro_recomp/leaf_inline.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace kiro {

// The functions a call may run in place, by their start.
using InPlaceLeaves = std::map<uint32_t, InlineLeaf>;

struct LoopLeafCall {
    uint32_t at = 0;           // the JAL
    uint32_t start = 0;        // the leaf's first place
    uint32_t writes = 0;       // the general registers the body writes, and ra
    LeafOrder order;           // the body's runs as it runs in place (InlineLeaf::order), of every piece
    bool holds(uint32_t a) const;
};

// The call at `in`, where it runs in place (in.address a JAL to one of leaves).
bool loop_leaf_call(const ProgramAnalysis& analysis, const InPlaceLeaves* leaves, const Instruction& in,
                    LoopLeafCall& call);

// The leaves' bodies as ranges of addresses, each piece's one range in the order of addresses.
std::vector<std::pair<uint32_t, uint32_t>> leaf_ranges(const std::vector<LoopLeafCall>& calls);

} // namespace kiro
