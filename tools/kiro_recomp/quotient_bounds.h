// Bounds of the FPU results that the divider gives (DIV.S and SQRT.S round to nearest and set I and D, not O
// and U), of NEG.S and ABS.S, and whether CVT.W.S of a bounded value can saturate: what a loop's proven copy
// and the forms of bounded values rest on past a quotient or a root.
#pragma once

#include "tools/kiro_recomp/value_facts.h"

namespace kiro {

// DIV.S of a bounded dividend by a bounded divisor that is never a zero, where every nonzero quotient lies in
// [2^-126, 2^128): no divide by zero, no invalid operation, no flush; unknown otherwise.
FpuBound quotient_bound(const Instruction& in, const ValueFacts& facts);
// SQRT.S of a bounded value: the root of its magnitude (a zero gives +0); unknown otherwise.
FpuBound root_bound(const Instruction& in, const ValueFacts& facts);
// RSQRT.S of a bounded fs by a bounded ft that is positive, where every nonzero result lies in [2^-126, 2^128):
// no flag, no flush (fs's sign, as the console gives it); unknown otherwise.
FpuBound reciprocal_root_bound(const Instruction& in, const ValueFacts& facts);
// Whether SQRT.S reads a bounded value whose sign bit is clear: no invalid operation, and the host's root of
// its double is the console's (+0 for a zero).
bool root_of_clear_sign(const Instruction& in, const ValueFacts& facts);
// NEG.S, ABS.S and MOV.S move the magnitude as it is: the bound of fs with the sign its result has.
FpuBound sign_moved(const Instruction& in, const FpuBound& b);
// Whether CVT.W.S reads a bounded value, below 2^31 in magnitude: the conversion never saturates.
bool conversion_in_range(const Instruction& in, const ValueFacts& facts);

} // namespace kiro
