#include "tools/kiro_recomp/value_spans.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>
#include <cmath>

namespace kiro {

namespace {

bool zero_only(const FpuBound& b) {
    return b.known && b.lo > b.hi;
}

ValueSpan span(double lo, double hi) {
    if (!std::isfinite(lo) || !std::isfinite(hi) || lo > hi) return {};
    return {lo, hi, true};
}

// The result's values from the exact result's [lo, hi]: truncated toward zero, one unit short, the larger of
// far operands or the float under it, the root rounded to nearest: all within 2^-22 of the exact value; a
// magnitude below 2^-126 may flush to a zero, one past the largest float clamps toward zero.
ValueSpan widened(double lo, double hi) {
    constexpr double kRelative = 0x1p-20, kFlush = 0x1p-125;
    lo -= std::fabs(lo) * kRelative;
    hi += std::fabs(hi) * kRelative;
    if (lo > 0 && lo < kFlush) lo = 0;
    if (hi < 0 && hi > -kFlush) hi = 0;
    return span(lo, hi);
}

} // namespace

ValueSpan span_of_bound(const FpuBound& b) {
    if (!b.known) return {};
    if (zero_only(b)) return {0, 0, true};
    const double m = std::ldexp(1.0, b.hi);
    return span(b.sign_clear ? 0 : -m, m);
}

ValueSpan span_of_bits(uint32_t bits) {
    const int e = static_cast<int>((bits >> 23) & 0xFF);
    if (e == 255) return {};
    if (e == 0) return {0, 0, true};
    const double m = std::ldexp(static_cast<double>((bits & 0x7FFFFFu) | 0x800000u), e - 150);
    return bits >> 31 ? span(-m, -m) : span(m, m);
}

ValueSpan meet(const ValueSpan& a, const ValueSpan& b) {
    if (!a.known) return b;
    if (!b.known) return a;
    const double lo = std::max(a.lo, b.lo), hi = std::min(a.hi, b.hi);
    // Nothing holds both: a way no value takes. Keep the first.
    return lo <= hi ? ValueSpan{lo, hi, true} : a;
}

ValueSpan hull(const ValueSpan& a, const ValueSpan& b) {
    if (!a.known || !b.known) return {};
    return {std::min(a.lo, b.lo), std::max(a.hi, b.hi), true};
}

bool same_span(const ValueSpan& a, const ValueSpan& b) {
    return a.known == b.known && (!a.known || (a.lo == b.lo && a.hi == b.hi));
}

ValueSpan result_span(const Instruction& in, const ValueSpan& fs, const ValueSpan& ft) {
    switch (in.op) {
    case Op::ADD_S:
        return fs.known && ft.known ? widened(fs.lo + ft.lo, fs.hi + ft.hi) : ValueSpan{};
    case Op::SUB_S:
        return fs.known && ft.known ? widened(fs.lo - ft.hi, fs.hi - ft.lo) : ValueSpan{};
    case Op::MUL_S: {
        if (!fs.known || !ft.known) return {};
        const double p[] = {fs.lo * ft.lo, fs.lo * ft.hi, fs.hi * ft.lo, fs.hi * ft.hi};
        return widened(*std::min_element(p, p + 4), *std::max_element(p, p + 4));
    }
    case Op::SQRT_S: {
        // The root of a negative value is that of its magnitude.
        if (!ft.known) return {};
        const double least = ft.lo <= 0 && ft.hi >= 0 ? 0 : std::min(std::fabs(ft.lo), std::fabs(ft.hi));
        return widened(std::sqrt(least), std::sqrt(std::max(std::fabs(ft.lo), std::fabs(ft.hi))));
    }
    default:
        return {};
    }
}

ValueSpan moved_span(const Instruction& in, const ValueSpan& fs) {
    if (!fs.known) return {};
    switch (in.op) {
    case Op::MOV_S:
        return fs;
    case Op::NEG_S:
        return {-fs.hi, -fs.lo, true};
    case Op::ABS_S:
        if (fs.lo >= 0) return fs;
        if (fs.hi <= 0) return {-fs.hi, -fs.lo, true};
        return {0, std::max(-fs.lo, fs.hi), true};
    default:
        return {};
    }
}

bool compare_narrows(const Instruction& cmp, bool holds, ValueSpan& fs, ValueSpan& ft) {
    if (cmp.op != Op::C_LT_S && cmp.op != Op::C_LE_S) return false;
    if (!fs.known || !ft.known) return true;
    // fs < ft (or <=) where it holds, fs >= ft (or >) where not; the bounds stay closed either way.
    ValueSpan& below = holds ? fs : ft;
    ValueSpan& above = holds ? ft : fs;
    const ValueSpan b = meet(below, {-HUGE_VAL, above.hi, true}), a = meet(above, {below.lo, HUGE_VAL, true});
    below = b;
    above = a;
    return true;
}

FpuBound narrowed(const FpuBound& b, const ValueSpan& s) {
    if (!s.known || zero_only(b)) return b;
    const double most = std::max(std::fabs(s.lo), std::fabs(s.hi));
    const double least = s.lo > 0 ? s.lo : s.hi < 0 ? -s.hi : 0;
    if (most == 0) return b;
    // Magnitudes below 2^top, at least 2^low where the span leaves out the zeros.
    const int top = std::ilogb(most) + 1;
    const int low = least > 0 ? std::ilogb(least) : 0;
    if (!b.known) {
        if (least == 0 || low < -126 || top > 128) return b;
        return {static_cast<int16_t>(low), static_cast<int16_t>(top), static_cast<int16_t>(low - 23), true, true,
                s.lo > 0};
    }
    FpuBound r = b;
    r.hi = static_cast<int16_t>(std::min<int>(b.hi, top));
    if (least > 0) {
        r.lo = static_cast<int16_t>(std::max<int>(b.lo, low));
        // A float of magnitude at least 2^lo is a multiple of 2^(lo - 23).
        r.grid = static_cast<int16_t>(std::max<int>(b.grid, r.lo - 23));
        r.nonzero = true;
        r.sign_clear = r.sign_clear || s.lo > 0;
    }
    return r.lo < r.hi ? r : b;
}

FpuBound loose_quotient_bound(const Instruction& in, const ValueFacts& facts) {
    if (in.op != Op::DIV_S) return {};
    const FpuBound a = fpu_bound(facts, in.fs()), b = fpu_bound(facts, in.ft());
    if (!a.known || !b.known || zero_only(a) || zero_only(b)) return {};
    // A nonzero divisor below 2^b.hi gives a quotient above 2^(a.lo - b.hi), rounded to nearest at least that;
    // a zero divisor the largest float (0x7FFFFFFF, just under 2^129); a quotient below 2^-126 a zero.
    const int least = a.lo - b.hi;
    if (least > 127) return {};
    const int lo = std::max(least, -126);
    return {static_cast<int16_t>(lo), 129, static_cast<int16_t>(lo - 23), true, a.nonzero && least >= -126,
            a.sign_clear && b.sign_clear};
}

} // namespace kiro
