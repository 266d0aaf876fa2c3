// A counted inner loop of a few passes inside another loop, run in the enclosing loop's checked copy as that
// many copies of its body in a row, so that the enclosing loop is one straight body for its check and proof.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <set>
#include <vector>

namespace kiro {

enum class LoopWhile;

// The inner loop [head, end) whose back branch is at back, and the test that ends it after
// passes passes (LoopPlan's terms). The pass count follows from what the straight code before the head sets
// the counter and the bound to; the copy tests it on every way in and runs the loop's own copy where it fails.
struct UnrolledLoop {
    uint32_t head = 0, back = 0, end = 0; // end: past the back branch's delay slot
    uint32_t passes = 0;
    LoopWhile test{};
    bool is_unsigned = false;
    int counter = 0, bound = 0; // bound -1: the immediate value
    int32_t bound_value = 0;
    int32_t step = 0;
    bool late = false;
    bool likely = false; // the back branch's slot runs only between copies, not past the last
    bool exits = false;  // branches forward past it leave it early: passes is the most
    bool holds = false;  // inner loops of its own run as copies in each of its copies (listed before it)
};

// The loop whose back branch is at back (a branch inside the enclosing loop from outer_head to a place
// after outer_head): nothing else enters it, its other branches go forward inside it or past it, and its counter and bound
// are set so before it (by the straight code there and the set-up of the loops around) that it runs 2 to 8
// passes, its copies together at most 640 instructions long. False where it is not such a loop. nested: it may
// hold such loops of its own (one level, straight ones), which its copies run as copies.
bool plan_unrolled(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   const std::vector<uint64_t>& resident, uint32_t outer_head, uint32_t back, UnrolledLoop& loop,
                   bool nested = true);

struct LoopPlan;

// The values a counted loop's counter may take before and after each step, from what the straight code before
// it (and the set-up of the loops around) gives the counter and the bound: between the first value and the
// bound (past it by a step for an ordered test). A
// guess, which the way in tests against the counter and the pass count. False where either is not a known
// constant (and for unsigned and equality tests).
bool counter_reach(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   const LoopPlan& plan, int32_t& lo, int32_t& hi);

} // namespace kiro

namespace kiro {

// The ticks of one pass of a loop that runs these inner loops as copies: its own back branch's and each inner
// back branch's but the last of each.
inline uint32_t pass_ticks(const std::vector<UnrolledLoop>& inner) {
    uint32_t ticks = 1;
    for (const UnrolledLoop& u : inner) {
        uint32_t runs = 1; // the copies of the loops around it that run it
        for (const UnrolledLoop& v : inner)
            if (&v != &u && v.head <= u.head && u.end <= v.end) runs *= v.passes;
        ticks += runs * (u.passes - 1);
    }
    return ticks;
}

} // namespace kiro
