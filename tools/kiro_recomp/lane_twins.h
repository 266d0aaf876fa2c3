// Two side blocks of a rotated pass that no lane runs both of, whose arithmetic computes the same operations
// on values the ways give (gcc's copies of one helper for the two sides of a choice, scheduled apart): the
// operations they share run once over the lanes of both, their operands chosen by lane.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/rotated_loop.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kiro {

// One block's instructions (its body, without the closing branch and slot) as operations on values: each
// operand the instruction before it in the block that last wrote the register (its index), or the register
// as the block found it (-1 - r).
struct TwinBlock {
    int block = -1;
    std::vector<const Instruction*> code;
    std::vector<std::array<int, 2>> from; // per instruction: its FPU operands' sources (fs or ft first)
    std::vector<int> twin;                // per instruction: the other block's instruction it runs with, or -1
};

// The plan of blocks first and first + 1 of the pass: run holds the block whose order the shared run follows,
// other the one whose own operations run first. False where they do not pair (a way from one to the other,
// an operation the pair cannot take, too little shared).
struct TwinPlan {
    TwinBlock run, other;
};
bool plan_twins(const ProgramAnalysis& analysis, const RotatedPass& pass, size_t first, TwinPlan& plan);

// The FPU register operands of an instruction the pair takes (fs then ft; -1: none), and the register it writes
// (-1: none; a compare writes the condition).
std::array<int, 2> twin_operands(const Instruction& in);
int twin_result(const Instruction& in);

} // namespace kiro
