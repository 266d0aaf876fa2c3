// Where a compare in a proven loop copy need not write FCR31's condition bit: the branch right after it reads the
// compare's own bool, and every way on from there writes the bit again before anything could read FCR31 whole.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

// The BC1 that reads the compare at `at` straight after it (only NOPs between, no label from `at` on to it): 0
// where there is none.
uint32_t condition_reader(const ProgramAnalysis& analysis, uint32_t at, const std::set<uint32_t>& labels);

// The addresses a loop copy holds (its body and its blocks past the loop), which instructions of them the copy
// emitted, and which of those may leave it (a fault, a system call): their text stores FCR31 to the context.
struct CopyCode {
    uint32_t head = 0, end = 0;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    const std::set<uint32_t>* emitted = nullptr;
    const std::set<uint32_t>* leaving = nullptr;
    bool holds(uint32_t a) const;
};

// Whether every way on from the reader branch of a compare writes the condition again (a compare, CTC1) before
// the copy reads FCR31's condition (a BC1, CFC1), leaves (a jump, a call, a branch out of the copy, an
// instruction that may leave) or ticks (a backward branch: its checkpoint may leave).
bool condition_overwritten(const ProgramAnalysis& analysis, uint32_t reader, const CopyCode& copy);

} // namespace kiro
