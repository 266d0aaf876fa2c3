// Calls that the caller runs as its own code: a small leaf of the program without loops, that returns through
// ra, so that the caller's locals serve as its registers and no context moves at the call.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

// Runs [first, second) of a leaf's body in an order where every branch, and every fall from one run into
// another, goes to a later run: a walk in this order meets every way into a place before the place. A run that
// ends falling through goes on at its end address, a label where the next run starts elsewhere.
using LeafOrder = std::vector<std::pair<uint32_t, uint32_t>>;

struct InlineLeaf {
    const GuestFunction* f = nullptr;
    std::vector<const GuestFunction*> tails; // the leaves it ends by jumping to, in the order they run: their
                                             // bodies follow its own, their returns are its return
    uint32_t end = 0;               // past the furthest place its ways reach (of the last of its pieces in
                                    // memory): its returns' label, never one of its places
    std::set<uint32_t> targets;     // its branches' targets and the places runs fall to, each a label
    uint64_t named = 0;             // the registers it names (the locals' layout)
    LeafOrder order;                // its body as it runs in place (gcc's rare blocks past a return, that jump
                                    // back, come before the place they jump to)
};

// Whether a call may run the function at target in place: plain instructions (none that needs the context,
// no call, system call or trap), branches and jumps inside it with plain slots and no cycle among them, returns
// only through ra, and never a write of ra. A jump to another function's start that may run in place the same
// way is a tail call: that body runs on after this one.
bool inline_leaf(const ProgramAnalysis& analysis, uint32_t target, InlineLeaf& leaf);

} // namespace kiro
