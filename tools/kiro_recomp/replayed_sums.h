// A zero-mode copy's passes with the distance test of their sums moved to the pass's end: a second copy of
// the passes adds with the host's float sum alone and marks operands that the test would have taken off the
// fast path (fpu_add_replayed); a marked pass puts back the registers and the words it stored as they were at
// its start and runs again in the copy that tests every sum, whose passes then go on in the first. A
// recurrence whose operands nothing bounds (a filter's outputs, an integrator) so loses a test and a slow path
// a sum where its sums are nearly always near.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace kiro {

struct ReplayedPass {
    std::string decls; // at the copy's block's top, before any way in
    std::string start; // the label the head goes to
    std::string text;  // in place of the tested copy's head label, body and end
};

// body: the zero-mode copy's text past its head (zero_mode_copy's, gotos and ticks already in their zero-mode
// forms), whose head is `inside`; labels: the copy's own labels (named label + "_z" inside where entered);
// tail: what the copy runs where it falls through its end (empty where it does not). unsaved: the FPU
// registers whose doubles the copy reads nowhere and makes anew on every way out. Nothing where the body holds
// no sum to defer, or anything whose effect the replay could not undo (a context or host access but the
// checkpoints, stores of other widths, names it does not know).
std::optional<ReplayedPass> replayed_pass(const std::string& body, const std::string& head, const std::string& inside,
                                          const std::set<std::string>& labels, bool entered, const std::string& tail,
                                          uint32_t unsaved);

} // namespace kiro
