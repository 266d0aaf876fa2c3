// Float constants parked in general registers: gcc, short of FPU registers around a long pass, loads a
// constant once before the loop, moves it to a general register (MFC1) and brings it back with an MTC1 where
// the pass compares or divides by it. A register no pass writes keeps the bits the way in finds there, so the
// proof takes each such MTC1 as that constant (a guess from the code before the loop, which the way in tests).
#pragma once

#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kiro {

// General registers that the loop [head, end) and the blocks its checked copy also holds (more) move to the
// FPU with MTC1 and never write, whose write nearest before the loop is an MFC1 of an FPU register that a
// constant write (fpu_constant_writes) gave a normal float or a zero, with those bits.
uint32_t loop_parked_constants(const ProgramAnalysis& analysis, const GuestFunction& f, uint32_t head, uint32_t end,
                               const std::vector<std::pair<uint32_t, uint32_t>>& more, std::array<uint32_t, 32>& bits);
// The way in's test that each of the parked registers a proof rests on (regs) holds its bits (word: a
// register's low word as the copy names it).
std::string parked_constants_test(const LoopPlan& plan, uint32_t regs, const std::function<std::string(int)>& word);

} // namespace kiro
