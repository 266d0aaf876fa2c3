// Running sums that a loop's proven copy holds as host floats, summed with the host's rounding set toward zero
// (kiro_ops.h, "running sums under round toward zero"): the console's truncated sum in one host add a pass.
#pragma once

#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <vector>

namespace kiro {

// Whether every instruction in [from, to) gives the same results under either rounding (the list below), with
// DIV.S and SQRT.S among them where quotients (for proven copies run under the mode as a whole; not for the
// chain forms, where a normaliser's loop ran slower).
bool rounding_free(const ProgramAnalysis& analysis, uint32_t from, uint32_t to, bool quotients = false);

// Of the proof's running sums (sums), those that only their own sums read and write in the body [head, end)
// and its detours, where every instruction there gives the same results under either rounding: integer work,
// accesses, compares, conversions, and ADD, SUB, MUL, ABS, NEG, MOV, MAX and MIN.S (exact in doubles or
// truncated by masks). 0 where any other instruction lies there (quotients too: a light's loop held its sums so
// no faster).
uint32_t zero_rounding_sums(const ProgramAnalysis& analysis, uint32_t head, uint32_t end,
                            const std::vector<LoopPlan::Detour>& detours, uint32_t sums);

} // namespace kiro
