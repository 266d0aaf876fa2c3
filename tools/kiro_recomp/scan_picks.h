// The words of a scanned span that its loads read: a pass that writes results into the records it reads
// (a body's world matrix and spin beside its orientation) leaves words in each record that it only stores,
// or stores and loads back, whose values from the last call no proof rests on. The way in tests only the
// words some load takes from memory.
#pragma once

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_plan.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

// Runs of bytes [first, second) from the span's checked value at the head, sorted and apart, word aligned.
using ScanRuns = std::vector<std::pair<int32_t, int32_t>>;

// The most runs a picked scan takes (each is a template argument pair of the runtime's test).
constexpr size_t kMostScanRuns = 6;

// The runs of span i that the loads of the copy (code) read from memory, but the LWC1 that load back what
// the pass stored (reloads), where they leave out words that no pass loads: none where every word of a step
// is some pass's load, where a load off its base lies in no span or where the span's passes do not lie a step
// apart. The way in scans the span whole first (in vector lanes, the cheaper), then only the runs.
std::optional<ScanRuns> picked_runs(const LoopPlan& plan, size_t i, const std::map<uint32_t, const Instruction*>& code,
                                    const std::set<uint32_t>& reloads);

} // namespace kiro
