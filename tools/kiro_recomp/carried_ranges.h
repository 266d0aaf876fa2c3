// FPU registers that a loop carries from pass to pass (a position that the next pass starts from): the way in
// tests their words, and a pass may bring them back outside that range, where the bounds the proof builds on
// them would no longer hold. The proof (loop_ranges.h) tries such loops once more with those registers held
// within a range at the head (the widest that proves the most, LoopProof::carried_k): the ones every pass
// brings back there need nothing more, and the others (LoopProof::retested) the proven copy tests on every way
// round (at its head, and on each branch back past it), leaving for the copy with every test where one lies
// outside. The values it leaves with are exact: they came from the pass's proven forms, whose bounds rest only
// on the head's.
#pragma once

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_ranges.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <string>

namespace kiro {

// Whether the pass [head, end), in the order of its addresses, makes some FPU register it carries to the next
// pass from what a register held at its start through a product: a recurrence (a filter's output, a decaying
// speed), which no lanes run side by side, unlike running sums and values only moved on.
bool holds_recurrence(const ProgramAnalysis& analysis, uint32_t head, uint32_t end);

// The test that each retested register lies within the proof's range (forms: the registers' forms where it
// stands; floats: the copy runs with the host rounding toward zero, its values held as floats, which the test
// then reads as they are); empty where none is retested.
std::string carried_condition(const LoopProof& proof, const RegisterForms& forms, bool floats);

// The proven copy's test at its head (forms: the head's), going to the copy with every test (to_all: its
// label) where some carried register lies outside the proof's range; empty where none is retested.
std::string carried_test(const LoopProof& proof, const RegisterForms& forms, const std::string& to_all, bool floats);

} // namespace kiro
