// Whether a quotient's or a root's readers take it in the host's float registers alone, so that its rounding
// may stay there (fpu_round24<true>): a sum's distance test reads its operands' bits in general registers,
// which the rounding in those registers gives it for nothing.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/value_facts.h"

#include <cstdint>

namespace kiro {

// The FPU register fd that the instruction at `at` writes, up to its next write or the straight run's end
// (a branch or jump and its slot, or `end`): no reader but products, quotients, roots and moves of its bits.
bool read_as_float(const ProgramAnalysis& analysis, uint32_t at, int fd, uint32_t end);

// The same for a sum of one sign, `facts` those before it: a later sum of one sign and a compare read their
// operands as doubles alone, so they are such readers too.
bool sum_read_as_float(const ProgramAnalysis& analysis, uint32_t at, int fd, uint32_t end, const ValueFacts& facts);

} // namespace kiro
