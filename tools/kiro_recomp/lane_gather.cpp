/*
 * Lays out one pass as the sequence of instructions the lanes run, and works out what is known of
 * a word result from its operands. A LaneForm describes a value as up to three registers, plus an
 * x between lo and hi, plus lane times the lane's number. Whatever does not fit that shape, or
 * grows past the reach limits, becomes unknown.
 */
#include "tools/kiro_recomp/lane_gather.h"

#include <algorithm>

namespace kiro {

std::vector<LaneStep> lane_pass_order(uint32_t head, uint32_t back, uint32_t end,
                                      const std::vector<UnrolledLoop>& inner,
                                      const std::map<uint32_t, std::vector<uint32_t>>& leaves) {
    std::vector<LaneStep> order;
    for (uint32_t a = head; a < end;) {
        // Only the back branch is left out; its delay slot is still taken. With head 0x100, back
        // 0x108 and end 0x110 the order is 0x100, 0x104, 0x10C.
        if (a == back) {
            a += 4;
            continue;
        }
        // The delay slot runs before the leaf's body, as it does on the machine.
        if (const auto leaf = leaves.find(a); leaf != leaves.end()) {
            order.push_back({a});
            order.push_back({a + 4});
            for (const uint32_t b : leaf->second)
                order.push_back({b});
            a += 8;
            continue;
        }
        auto u = std::find_if(inner.begin(), inner.end(), [&](const UnrolledLoop& x) { return x.head == a; });
        if (u == inner.end()) {
            order.push_back({a});
            a += 4;
            continue;
        }
        // The steps keep pointers into inner, so that vector must outlive the order and not be
        // changed meanwhile.
        for (uint32_t copy = 1; copy <= u->passes; ++copy) {
            for (uint32_t b = u->head; b < u->back; b += 4)
                order.push_back({b, &*u, copy});
            order.push_back({u->back, &*u, copy, true});
            order.push_back({u->back + 4, &*u, copy});
        }
        a = u->end;
    }
    return order;
}

namespace {

// Index arithmetic stays far from where words wrap.
constexpr int64_t kFormReach = int64_t{1} << 30;
// Keeps three steps, and the sum of two operands' steps, well inside an int.
constexpr int32_t kLaneReach = 1 << 24;

LaneForm checked(LaneForm f) {
    if (!f.known || f.lo > f.hi || f.lo < -kFormReach || f.hi > kFormReach || f.lane < -kLaneReach ||
        f.lane > kLaneReach)
        return {};
    return f;
}
// The same values as an x alone per lane (lane 0).
LaneForm flat(LaneForm f) {
    // Lane 3 is the farthest: lo 0, hi 10 and lane 4 become 0 to 22, while lane -4 gives -12 to
    // 10.
    f.lo += std::min(0, 3 * f.lane);
    f.hi += std::max(0, 3 * f.lane);
    f.lane = 0;
    return f;
}
LaneForm range(int64_t lo, int64_t hi) {
    return {true, -1, 0, lo, hi, 0};
}

} // namespace

LaneForm lane_result_form(const Instruction& in, const LaneForm& s, const LaneForm& t) {
    switch (in.op) {
    case Op::LBU:
        return range(0, 0xFF);
    case Op::LB:
        return range(-0x80, 0x7F);
    case Op::LHU:
        return range(0, 0xFFFF);
    case Op::LH:
        return range(-0x8000, 0x7FFF);
    case Op::LUI:
        return range(int64_t{in.uimm()} << 16, int64_t{in.uimm()} << 16);
    case Op::ADDIU:
        if (!s.known) return {};
        return checked({true, s.base, s.plus, s.lo + in.simm(), s.hi + in.simm(), s.lane, s.third});
    case Op::ADDU: {
        if (!s.known || !t.known) return {};
        // Two registers' sum (a table plus a stepping offset): the one that steps, or the lower, as the base.
        int base = s.base >= 0 ? s.base : t.base, plus = s.base >= 0 ? s.plus : t.plus;
        int third = s.base >= 0 ? s.third : t.third;
        // Both operand orders should give one form: $8 plus a stepping $5 has base 5 and plus 8
        // whichever comes first.
        if (s.base >= 0 && t.base >= 0 && !s.plus && !t.plus) {
            const bool swap = s.lane == 0 && (t.lane != 0 || t.base < s.base);
            base = swap ? t.base : s.base;
            plus = swap ? s.base : t.base;
        } else if (s.base >= 0 && t.base >= 0) {
            // Three registers' sum: in the order of their numbers, whichever steps.
            if (s.third || t.third || (s.plus && t.plus)) return {};
            int r[3] = {s.base, t.base, s.plus ? s.plus : t.plus};
            std::sort(r, r + 3);
            // Zero in plus or third means no register, so $0 cannot take part here, nor can a
            // register counted twice.
            if (r[0] == r[1] || r[1] == r[2] || r[0] == 0) return {};
            base = r[0];
            plus = r[1];
            third = r[2];
        }
        return checked({true, base, plus, s.lo + t.lo, s.hi + t.hi, s.lane + t.lane, third});
    }
    case Op::SUBU:
        // A form cannot hold a subtracted register. The ends cross over: 4 to 10 less 1 to 3 is 1
        // to 9.
        if (!s.known || !t.known || t.base >= 0) return {};
        return checked({true, s.base, s.plus, s.lo - t.hi, s.hi - t.lo, s.lane - t.lane, s.third});
    case Op::OR:
    case Op::XOR:
        // A move: one side the zero register.
        if (in.rt == 0) return s;
        if (in.rs == 0) return t;
        return {};
    case Op::ANDI:
        return range(0, in.uimm());
    case Op::SLL: {
        if (!t.known || t.base >= 0 || in.sa > 16) return {};
        // Worked out in 64 bits and checked before the cast, since a step of 2^24 shifted by 16
        // would not fit 32 bits.
        const int64_t lane = int64_t{t.lane} * (int64_t{1} << in.sa);
        if (lane < -kLaneReach || lane > kLaneReach) return {};
        return checked({true, -1, 0, t.lo * (int64_t{1} << in.sa), t.hi * (int64_t{1} << in.sa),
                        static_cast<int32_t>(lane)});
    }
    case Op::SRL:
    case Op::SRA: {
        if (!t.known || t.base >= 0) return {};
        // The step is folded into the range because shifted steps are uneven: 0, 6, 12, 18 shifted
        // right by 2 give 0, 1, 3, 4. A range reaching below zero is given up, as SRL would make a
        // negative word a large positive one.
        const LaneForm f = flat(t);
        if (f.lo < 0) return {};
        return checked(range(f.lo >> in.sa, f.hi >> in.sa));
    }
    default:
        return {};
    }
}

} // namespace kiro
