// Groups of eight passes in 256-bit float lanes ahead of a copy's groups of four (kiro_eight_lanes.h).
#pragma once

#include "tools/kiro_recomp/lane_copy.h"

namespace kiro {

// The copy's groups (four: their text) with groups of eight before them, where the groups of four are float lanes
// and eight pay; four as it is otherwise. The groups of eight run while a batch leaves more than eight passes, and
// the groups of four (their call next) take what they leave, their last group too.
LaneText lane_eight_first(const LaneText& four, const ProgramAnalysis& analysis, const LaneLoop& loop,
                          const RegisterForms& forms, const std::string& fcr31, char copy, const LaneFacts* facts);

} // namespace kiro
