// How a counted copy's batches use its groups of four passes: the retry a few passes after a failing group, and
// which copies take groups at all.
#pragma once

#include <cstdint>
#include <string>

namespace kiro {

// The text after a batch's groups returned (lane_groups of them, the registers stepped past them): where the
// batch's enough test (enough) still holds, a group failed or the groups' ranges met with passes of the batch
// left. Those after the next few (lane_wait, a local of the function) go back to the loop's count, so the batch
// ends once they ran one by one and the next batch tries the groups again at its start. at_back: the counter's
// value at the back branch of the current pass; step: its step. The checkpoints stay where they were: every
// pass given back is one more the countdown and the loop's count hold.
std::string lane_retry_text(const std::string& enough, const std::string& at_back, int32_t step);

// Whether a copy's groups pay. In the copy with every test they do: its scalar forms test far more than the
// lanes. In the proven copy a group of FPU arithmetic costs about what that copy's bounded scalar forms of four
// passes cost (measured on a morph loop of 9 products and 9 sums a pass off three records: 8.2 us in groups
// against 7.8 us in passes), so there they pay only where the pass holds word work (conversions, moves, word
// arithmetic), whose scalar forms cost several times their lanes, or where the pass branches on an FPU
// compare: the scalar copy takes each such branch as the data decides and mispredicts it about as often as the
// data changes way, where the lanes run both ways and pick by lane (a sign choice and a rare early way out of a
// quaternion blend: 31 us in passes against 17 us in groups). FPU running sums keep the passes' order,
// which bounds the groups by their chain: the proven copy's own bounded sums run the chain cheaper.
struct LaneWork {
    bool word_work = false;
    bool fpu_sums = false;
    bool choices = false; // a COP1 branch of the pass runs as a choice by lane
};
bool lanes_pay(char copy, const LaneWork& work);

} // namespace kiro
