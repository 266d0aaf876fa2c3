// FPU registers that a loop carries from pass to pass (a position that the next pass starts from): the way in
// tests their words, and a pass may bring them back outside that range, where the bounds the proof builds on
// them would no longer hold. The proof (loop_ranges.h) tries such loops once more with those registers held
// within the way in's range at the head: the ones every pass brings back there need nothing more, and the
// others (LoopProof::retested) the proven copy tests at its head on every way round, leaving for the copy with
// every test where one lies outside. The values it leaves with are exact: they came from the pass's proven
// forms, whose bounds rest only on the head's.
#pragma once

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_ranges.h"

#include <cstdint>
#include <string>

namespace kiro {

// The proven copy's test at its head (forms: the head's), going to the copy with every test (to_all: its
// label) where some carried register lies outside the proof's range; empty where none is retested.
std::string carried_test(const LoopProof& proof, const RegisterForms& forms, const std::string& to_all);

} // namespace kiro
