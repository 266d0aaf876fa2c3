#include "tools/kiro_recomp/quotient_bounds.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

namespace {

// A zero only (see value_facts.cpp): lo far above hi.
bool zero_only(const FpuBound& b) {
    return b.known && b.lo > b.hi;
}

FpuBound zeros(bool sign_clear) {
    return {1000, -1000, 1000, true, false, sign_clear};
}

// |a / b| rounded to nearest, b never a zero, with the sign bit given.
FpuBound quotient_of(const FpuBound& a, const FpuBound& b, bool sign_clear) {
    if (!a.known || !b.known || !b.nonzero || zero_only(b)) return {};
    if (zero_only(a)) return zeros(sign_clear);
    // |a / b| lies in (2^(a.lo - b.hi), 2^(a.hi - b.lo)); rounded to nearest, in [2^(a.lo - b.hi), 2^(a.hi -
    // b.lo)], a float of 24 bits there: a multiple of 2^(lo - 23).
    const int lo = a.lo - b.hi, hi = a.hi - b.lo + 1;
    if (lo < -126 || hi > 128) return {};
    return {static_cast<int16_t>(lo), static_cast<int16_t>(hi), static_cast<int16_t>(lo - 23), true, a.nonzero,
            sign_clear};
}

FpuBound root_of(const FpuBound& x) {
    if (!x.known) return {};
    if (zero_only(x)) return zeros(true);
    // Rounded to nearest, the root of a magnitude in [2^lo, 2^hi) lies in [2^floor(lo/2), 2^(ceil(hi/2)+1)).
    const int lo = x.lo >= 0 ? x.lo / 2 : -((-x.lo + 1) / 2), hi = (x.hi + 1) / 2 + 1;
    return {static_cast<int16_t>(lo), static_cast<int16_t>(hi), static_cast<int16_t>(lo - 23), true, x.nonzero,
            true};
}

} // namespace

FpuBound quotient_bound(const Instruction& in, const ValueFacts& facts) {
    if (in.op != Op::DIV_S) return {};
    const FpuBound a = fpu_bound(facts, in.fs()), b = fpu_bound(facts, in.ft());
    // The quotient's sign bit is the exclusive or of the operands', zeros included.
    return quotient_of(a, b, a.sign_clear && b.sign_clear);
}

FpuBound root_bound(const Instruction& in, const ValueFacts& facts) {
    return in.op == Op::SQRT_S ? root_of(fpu_bound(facts, in.ft())) : FpuBound{};
}

FpuBound reciprocal_root_bound(const Instruction& in, const ValueFacts& facts) {
    if (in.op != Op::RSQRT_S) return {};
    // A negative ft sets I (its magnitude's root is taken): only a positive one gives no flag.
    const FpuBound a = fpu_bound(facts, in.fs()), b = fpu_bound(facts, in.ft());
    if (!b.known || !b.sign_clear || !b.nonzero) return {};
    // fs over the root, rounded once: within the bound of the quotient by the root's bound, of fs's sign.
    return quotient_of(a, root_of(b), a.sign_clear);
}

bool root_of_clear_sign(const Instruction& in, const ValueFacts& facts) {
    const FpuBound x = fpu_bound(facts, in.ft());
    return in.op == Op::SQRT_S && x.known && x.sign_clear && root_bound(in, facts).known;
}

FpuBound sign_moved(const Instruction& in, const FpuBound& b) {
    FpuBound r = b;
    if (in.op == Op::NEG_S) r.sign_clear = false;
    if (in.op == Op::ABS_S) r.sign_clear = true;
    return r;
}

bool conversion_in_range(const Instruction& in, const ValueFacts& facts) {
    const FpuBound x = fpu_bound(facts, in.fs());
    return in.op == Op::CVT_W_S && x.known && (zero_only(x) || x.hi <= 31);
}

} // namespace kiro
