// Groups of four passes (lane_copy.h) of a loop that holds inner loops run as copies of their bodies
// (inner_unroll.h): the pass in the order its checked copy runs it, and what each lane tests where an inner
// loop starts.
#pragma once

#include "tools/kiro_recomp/inner_unroll.h"
#include "tools/kiro_recomp/instruction_emitter.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kiro {

// One instruction of the pass as the copy runs it: its address, which copy of an inner loop's body it lies
// in (1 to passes; 0 outside inner loops), and the inner loop whose first copy starts here (null elsewhere).
struct LanePlace {
    uint32_t a = 0;
    uint32_t copy = 0;
    const UnrolledLoop* starts = nullptr;
};

// The pass [head, end) with each inner loop's body as many times as it runs, each copy followed by its back
// branch's slot (the back branch itself left out, as the copy leaves it out), and the loop's own back branch.
std::vector<LanePlace> lane_pass_order(uint32_t head, uint32_t end, const std::vector<UnrolledLoop>& inner);

// The key of what the copy's own form knew at an instruction of an inner copy (or outside them, copy 0).
inline uint64_t lane_fact_key(uint32_t a, uint32_t copy) {
    return uint64_t{copy} << 32 | a;
}

// The lanes' test at an inner loop's head: a lane whose counter and bound there give another pass count than
// the copies have is marked (the copy then runs that loop's own copy). counter, bound: their lanes' words.
std::string lane_inner_count_test(const UnrolledLoop& inner, const std::string& counter, const std::string& bound);

// The same where the counter and the bound are the same in every pass (a copy of a register no pass writes
// against one or a constant): the condition, on the copy's own registers, where the groups are called.
std::string lane_inner_count_shared(const UnrolledLoop& inner, const std::string& counter, const std::string& bound);

// The ticks a pass of the loop takes: its back branch's, and one for each inner back branch taken.
uint32_t lane_pass_ticks(const std::vector<UnrolledLoop>& inner);

// Accesses whose lanes each hold their own address (computed by the pass): the text that gives the bytes the
// group's gathered loads and stores reach (added to the group's body), and in refuse the condition that keeps
// the group from committing, where a gathered store's bytes meet a load's or a store's meet a gathered load's
// (loads, stores: the other accesses' byte ranges [lo, hi) as guest addresses).
std::string lane_gathered_ranges(const std::vector<std::string>& gathered_loads,
                                 const std::vector<std::string>& gathered_stores,
                                 const std::vector<std::pair<std::string, std::string>>& loads,
                                 const std::vector<std::pair<std::string, std::string>>& stores, std::string& refuse);

// A loop with inner copies whose checked copy ticks as the loop's own copy does (it counts no batches): its
// back branch tests the counter, which steps once a pass, against the bound (LoopPlan's terms).
struct LaneNestLoop {
    uint32_t back = 0; // 0: not such a loop
    LoopWhile test{};
    bool is_unsigned = false, late = false;
    int counter = 0, bound = 0; // bound -1: the immediate value
    int32_t bound_value = 0;
    int32_t step = 0;
};

// At the head of such a copy's pass, around the groups' call (lane_copy.h, whose enough test reads
// loop_stop): the groups may run the passes that start from here (the loop's test on its counter and bound)
// whose ticks leave the countdown above zero, so that no checkpoint falls inside them; loop_stop is then the
// counter's value at the last of those passes' tests. After a call the copy waits some passes (loop_left,
// which only counted copies use otherwise) before it tries again, fewer where groups ran.
std::string lane_nest_call(const LaneNestLoop& loop, uint32_t ticks, const RegisterForms& forms,
                           const std::string& call);
// What the call runs once the groups ran (lane_groups of them): their ticks off the countdown, the wait.
std::string lane_nest_after(uint32_t ticks);

} // namespace kiro
