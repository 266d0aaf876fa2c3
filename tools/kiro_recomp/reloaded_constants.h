// Constants a loop loads again each pass (gcc reloads read-only data where it runs short of FPU registers): an
// LWC1 of a read-only word off a base no pass writes and no store of the loop goes off. A proof takes such a
// load as its word's bits while the load stays a load; the console protects no memory, so the way in tests that
// the word still holds them, and the proof keeps every store of the loop apart from it.
#pragma once

#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kiro {

// Such loads among code (the loop's instructions by address), by address, with their words' bits. Also an LWC1
// of a span that is one fixed word (an address gcc builds with a LUI inside the pass, as a leaf run in place
// does for its constants) of read-only data.
std::map<uint32_t, uint32_t> reloaded_constants(const ProgramAnalysis& analysis,
                                                const std::map<uint32_t, const Instruction*>& code,
                                                const LoopPlan& plan);

// Whether every access of the plan's span i is one of the loads: the test of their words then takes the place
// of the span's scan.
bool span_of_constants(const LoopPlan& plan, size_t i, const std::map<uint32_t, uint32_t>& loads);

// Of the loads, those of spans that are one fixed word (the address built inside the pass).
std::map<uint32_t, uint32_t> fixed_word_constants(const LoopPlan& plan, const std::map<uint32_t, uint32_t>& loads);

// The way in's terms (each " && ...") that every such word holds its bits; base gives a base register's value
// there as text.
std::string reloaded_constants_test(const ProgramAnalysis& analysis, const LoopPlan& plan,
                                    const std::map<uint32_t, uint32_t>& loads,
                                    const std::function<std::string(int)>& base);

} // namespace kiro
