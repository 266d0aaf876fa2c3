// What groups of four passes (lane_copy.h) take on a pass's side ways: SQRT.S, a load of a word that a store of
// the same pass wrote on some lanes' ways, and FPU registers that only some ways write.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/value_facts.h"

#include <string>

namespace kiro {

// SQRT.S of lanes b: the bounded form where the copy's own form was (its facts proved the operand's sign clear),
// else the form that marks a zero or negative operand.
std::string lane_root_form(const Instruction& in, const ValueFacts* facts, const std::string& b,
                           const std::string& lanes);
// A costly result (a root, a quotient) into r where only the lanes of guard take it: computed only where some do.
std::string lane_rare_text(const std::string& r, const std::string& guard, const std::string& form);
// What an instruction costs the lanes, in FPU operations: a side block of at least kLaneSkipWork runs only where
// some lane takes it (a block of a few moves and stores costs less than the test and the branch it may miss).
constexpr int kLaneSkipWork = 3;
int lane_work_of(const Instruction& in);
// A load's lanes where earlier stores of the same pass wrote the same word: each store's value in the lanes it
// ran in (guard empty: all), over what the lanes loaded, in the stores' order.
std::string lane_forwarded(const std::string& loaded, const std::string& stored, const std::string& guard);
// The copy's FPU register r after a group whose passes write it only on some ways (ld<r>, their lanes in
// lane_w<r>): the last lane's value that wrote it, as the passes one by one leave it.
std::string lane_last_written_text(int r);

} // namespace kiro
