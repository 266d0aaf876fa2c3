// Leaves run in place inside a pass that runs in lanes (lane_copy.h): a straight leaf's body joins the pass at
// its call, as the lanes run it.
#pragma once

#include "tools/kiro_recomp/loop_leaf_calls.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kiro {

// Whether the leaf is one run of plain instructions ending in its return through ra (no branch, no tail call),
// whose slot and the call's slot leave ra alone.
bool straight_leaf(const ProgramAnalysis& analysis, const LoopLeafCall& call);

// The leaf's places as the lanes run them after the call's slot: its body without the return, then the
// return's slot.
std::vector<uint32_t> lane_leaf_steps(const ProgramAnalysis& analysis, const LoopLeafCall& call);

// Where in the pass each leaf's place runs, for the steps of the pass's registers: just past its call's slot.
// Empty where a leaf is not straight or runs from two calls (its places would stand twice).
bool lane_leaf_positions(const ProgramAnalysis& analysis, const std::vector<LoopLeafCall>& calls,
                         std::map<uint32_t, uint32_t>& positions);

} // namespace kiro
