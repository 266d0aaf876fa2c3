// A counted loop's counter converted to a float in its passes (for (i = 0; i < n; ++i) x = (float)(i >> 2)):
// where the proven copy's way in finds the counter's low word of a magnitude below 2^kCounterBits over every
// pass, the words the pass derives from it by shifts and moves convert exactly (value_facts.h, magnitude_bits).
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>

namespace kiro {

// A word of at most 24 bits converts exactly.
inline constexpr int kCounterBits = 24;

// Whether a CVT.S.W of the body [head, end) converts the counter or a word moved or shifted from it by SRA
// (through MTC1), in the body's order: only then does bounding the counter on the way in pay for its test.
bool converts_counter(const ProgramAnalysis& analysis, uint32_t head, uint32_t end, int counter);

} // namespace kiro
