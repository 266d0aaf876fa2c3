// Scans of stepping spans kept across ways into a loop: a loop inside another whose passes read words far
// from their own step (a stencil over a grid's rows, reading the rows above and below) scans, at each way in,
// mostly words that the way in before scanned. The function keeps the words it found proven as one range
// (`SpanMemo` in kiro_guest.h) until a store reaches it, and a way in scans only what lies past that range.
#pragma once

#include "tools/kiro_recomp/loop_ranges.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kiro {

// The scanned spans (indices into plan.spans) whose scans such a memo keeps: loads only, stepping, in a loop
// nested in another, each pass's reach more than twice its step, every way in starting from the same words or
// a side way coming back through the way in (LoopPlan::returns).
std::vector<size_t> stencil_spans(const ProgramAnalysis& analysis, const GuestFunction& f, const LoopPlan& plan,
                                  const LoopProof& proof);

// The memo's local in the function's text.
std::string span_memo_name(uint32_t head, size_t span);

// Whether a memo's local is one of these (the others are ScanMemo).
bool is_span_memo(const std::string& name);

// The local keeping the measured bound of such a span's words (BoundMemo in the support code), for the sums that
// rest on it.
std::string bound_memo_name(uint32_t head, size_t span);

// A memo's type in the function's text, by its local's name.
const char* memo_type(const std::string& name);

} // namespace kiro
