// A loop nest that computes dot products of one row with several columns, lane by lane: the shape gcc gives
// `c[j] = sum over k of a[k] * b[k][j]`. The generated code runs such a nest whole, four lanes at a time,
// when every step is the FPU's ordinary case (fpu_dot_nest in the runtime), and as plain loops otherwise.
#pragma once

#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

struct DotNest {
    uint32_t head = 0, end = 0; // the lane loop's head; end past its back branch's slot
    // Per lane: sum = +0 (MTC1 of r0), a = a_from, b = b_from; then the inner loop: fa = [a + a_offset],
    // fb = [b + b_offset], a += a_step, b += b_step, product = fa * fb, sum += product, while a passes
    // inner_bound; then [out + out_offset] = sum and the lane loop's registers step (b_from and out by 4).
    int a = 0, b = 0, a_from = 0, b_from = 0, out = 0;
    int32_t a_offset = 0, b_offset = 0, a_step = 0, b_step = 0, out_offset = 0;
    int fa = 0, fb = 0, product = 0, sum = 0;
    bool a_is_ft = false; // fa is the product's ft (the multiplier's operand whose bit 1 matters)
    // The inner loop's count, from a_from: the test of a against inner_bound (LoopPlan's terms).
    LoopWhile inner_test = LoopWhile::Ne;
    int inner_bound = 0;
    bool inner_late = false;
    // The lane loop's count: counter (one of the stepping registers, by step) against bound.
    LoopWhile test = LoopWhile::Ne;
    int counter = 0, bound = 0;
    int32_t step = 0;
    bool late = false;
    std::vector<std::pair<int, int32_t>> steps; // the lane loop's stepping registers and their steps
};

// A nest at head: the lane loop's body is the three set-up instructions, the inner loop's six and its
// branch, the store and the steps; nothing else, no label inside but the inner head, and the registers it
// names in locals at head and at its back branch.
bool plan_dot_nest(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   const std::vector<uint64_t>& resident, uint32_t head, DotNest& nest);

} // namespace kiro
