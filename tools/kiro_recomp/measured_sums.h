// Sums of a proven loop copy whose distance test the static bounds cannot drop (operands of wide proven
// ranges), but whose operands come from words the way in can measure: spans stepped over the passes and small
// tables read whole. The way in measures each such span's bound (the smallest and largest exponent, the
// lowest set bit) and carries them through the pass's products and sums by the rules of FpuBound at run time;
// where every such sum is then near or of one sign, the measured copy takes the host's sum for it untested.
#pragma once

#include "common/r5900/r5900_decoder.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace kiro {

// A value of the pass in terms of what the way in measures: a span's words (span: the plan's index), an FPU
// register's word on the way in (a), either of two (Join: at the head, a register's word on the way in or what
// the back branch's slot loaded), or an operation of earlier nodes (same: both operands the same register, a
// square or a doubling).
struct MeasuredNode {
    enum Kind : uint8_t { Words, Register, Join, Mul, Add, Sub, Neg, Abs } kind = Words;
    int a = 0, b = 0;
    bool same = false;
    size_t span = 0;
    bool operator<(const MeasuredNode& o) const {
        return std::tie(kind, a, b, same, span) < std::tie(o.kind, o.a, o.b, o.same, o.span);
    }
};

struct MeasuredSums {
    std::vector<MeasuredNode> nodes;   // operands before what uses them
    std::vector<int> tested;           // the Add and Sub nodes the way in must find near or of one sign
    std::vector<uint32_t> sums;        // the sums' addresses (sorted), each one of the tested nodes
    bool empty() const { return sums.empty(); }
};

// Over a copy's instructions (code, with the ways on from each: next; entered at head), the value each FPU
// register holds where one way reaches or all ways agree. words_of: the span an LWC1 at an address loads
// measured words of (-1: none); wanted: the sums that take a distance test in the copy.
MeasuredSums measured_sums(const std::map<uint32_t, const Instruction*>& code,
                           const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head,
                           const std::function<int(uint32_t)>& words_of,
                           const std::function<bool(uint32_t)>& wanted);

// The way in's test that every tested sum is near or of one sign, as one expression; leaf: the text of the
// measured bound of a Words or Register node.
std::string measured_sums_test(const MeasuredSums& m, const std::function<std::string(const MeasuredNode&)>& leaf);

} // namespace kiro
