// The signed values an FPU register may hold, as an interval, where a loop's forward analysis knows more than
// the magnitudes of its bound: a compare that a branch proves on each of its ways (a clamp by compare and branch
// bounds the value on the join), and sums and products of such values (a polynomial whose terms never cancel
// stays away from zero). The interval narrows the register's bound, so the forms after a clamp or a quotient can
// leave out their tests.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"
#include "tools/kiro_recomp/value_facts.h"

#include <cstdint>

namespace kiro {

// Every value the register holds lies in [lo, hi] (the exact doubles fpu_value gives); unknown: any value.
struct ValueSpan {
    double lo = 0, hi = 0;
    bool known = false;
};

// What the bound says of the values: [-2^hi, 2^hi], [0, 2^hi] with a clear sign bit, [0, 0] for a zero only.
ValueSpan span_of_bound(const FpuBound& b);
// The values of a float of these bits.
ValueSpan span_of_bits(uint32_t bits);
// Values that lie in both.
ValueSpan meet(const ValueSpan& a, const ValueSpan& b);
// Values of either (unknown where one is).
ValueSpan hull(const ValueSpan& a, const ValueSpan& b);
bool same_span(const ValueSpan& a, const ValueSpan& b);

// The span of the result of ADD.S, SUB.S, MUL.S or SQRT.S from its operands' (fs, ft; ft only for a root),
// widened for the truncation, a short product, a dropped operand and a flush to zero; unknown for every other
// instruction and where an operand's span is.
ValueSpan result_span(const Instruction& in, const ValueSpan& fs, const ValueSpan& ft);
// MOV.S, NEG.S and ABS.S move the span of fs.
ValueSpan moved_span(const Instruction& in, const ValueSpan& fs);

// After C.LT.S or C.LE.S of fs and ft, on the way where the compare holds or not: each operand's span narrowed
// by the other's. False where the compare is neither.
bool compare_narrows(const Instruction& cmp, bool holds, ValueSpan& fs, ValueSpan& ft);

// The bound narrowed by what the span proves: a smaller top, a least magnitude away from zero, a clear sign.
// A bound that knows nothing gets one where the span lies within one sign's normal floats.
FpuBound narrowed(const FpuBound& b, const ValueSpan& s);

// DIV.S of bounded operands whose divisor may be a zero (quotient_bound gives nothing there): the quotient is
// then the largest float, so every nonzero quotient still lies at or above the smallest ratio of the bounds,
// below 2^129 (exponent 255: past the range, a bound only compares may narrow). Only for the values; the divide
// itself keeps its tests.
FpuBound loose_quotient_bound(const Instruction& in, const ValueFacts& facts);

} // namespace kiro
