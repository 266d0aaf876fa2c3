// Four passes side by side over a pass that holds inner loops run as copies of their bodies, and over accesses
// whose base the pass computes: the pass's instructions in the order the checked copy runs them, and what a
// general register's lanes hold where it serves as an address (a register plus an index of known range).
#pragma once

#include "tools/kiro_recomp/inner_unroll.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <map>
#include <vector>

namespace kiro {

// One instruction of a pass as the checked copy runs it: an inner loop's body comes once per copy, its back
// branch (inner_back) before its slot, where the copy tests that each lane's pass goes round as planned.
struct LaneStep {
    uint32_t a = 0;
    const UnrolledLoop* inner = nullptr; // the inner loop whose copy holds it
    uint32_t copy = 0;                   // that copy, from 1; 0 outside inner loops
    bool inner_back = false;
};
// The pass [head, end), its back branch left out (the copy's own test).
// A straight leaf's call (leaves: each call's places after its slot, lane_leaves.h) comes as the call, its slot,
// then the leaf's places.
std::vector<LaneStep> lane_pass_order(uint32_t head, uint32_t back, uint32_t end,
                                      const std::vector<UnrolledLoop>& inner,
                                      const std::map<uint32_t, std::vector<uint32_t>>& leaves = {});

// What lane k of a general register holds: base's value at the group's first pass (and plus's and third's,
// where they are not 0), plus k * lane, plus some x in [lo, hi] that may differ by lane (base -1: x alone).
// Known only for the shapes of index arithmetic.
struct LaneForm {
    bool known = false;
    int base = -1, plus = 0;
    int64_t lo = 0, hi = 0;
    int32_t lane = 0;
    int third = 0; // a table plus a row plus a column: three registers' sum
    bool exact() const { return known && lo == hi; }
    // One number for the registers summed (-1: none), the same for the same registers.
    int key() const { return base < 0 ? -1 : base + 32 * plus + 1024 * third; }
};
// The registers a key sums.
inline uint32_t lane_key_registers(int key) {
    if (key <= 0) return 0;
    return ((1u << (key % 32)) | (1u << (key / 32 % 32)) | (1u << (key / 1024))) & ~1u;
}
inline LaneForm lane_form_of_register(int r, int32_t moved, int32_t step) {
    if (r == 0) return {true, -1, 0, 0, 0, 0};
    return {true, r, 0, moved, moved, step};
}
// The form of what the instruction writes, from the forms of its rs and rt as they were before it.
LaneForm lane_result_form(const Instruction& in, const LaneForm& s, const LaneForm& t);

} // namespace kiro
