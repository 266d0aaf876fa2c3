// Scans kept across ways into a loop: a loop inside another that indexes a wide table (wider than a way in
// could scan on every entry) may take its proof from a scan made at an earlier way in, which the function
// keeps (`ScanMemo` in kiro_guest.h) until something may have changed the table's words.
#pragma once

#include "tools/kiro_recomp/loop_plan.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiro {

// The widest table such a scan covers, and the ways in one scan is counted over for the proof's cost.
constexpr int32_t kMostKeptBytes = 64 * 1024;
constexpr int64_t kKeptScanWaysIn = 8;

// The spans (indices into plan.spans) whose scan a memo may keep: wide indexed spans off a register (or none)
// that the loop never writes, in a loop nested in another whose code around it (the nearest enclosing range
// of a branch back) has only arithmetic and plain accesses (no call or other way to the runtime) and writes
// none of the span's registers. There the table's base stays as it was from one way in to the next and its
// words do unless a store reaches them, so one scan serves all of them.
std::vector<size_t> lasting_spans(const ProgramAnalysis& analysis, const GuestFunction& f, const LoopPlan& plan);

// The nearest range [from, to) of a branch back that holds the loop and is not its own; {0, 0}: none.
std::pair<uint32_t, uint32_t> enclosing_loop_range(const ProgramAnalysis& analysis, const GuestFunction& f,
                                                   const LoopPlan& plan);

// The memo's local in the function's text.
std::string scan_memo_name(uint32_t head, size_t span);

// Whether the text of one instruction may reach the runtime (it hands it `rt`).
bool reaches_runtime(const std::string& text);

} // namespace kiro
