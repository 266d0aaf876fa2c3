#pragma once
// The FPU's full-precision unit, which takes the arithmetic when "fpuFullMode" is set when a block is
// compiled.

namespace eerec::ops {
// The setting as the compiler reads it.
bool fpu_full_mode();
// The current word compiled by the unit; false for the words it leaves to the shared compilers (moves,
// conversions, C.F and the sign and order operations, whose bits are the same in both units).
bool compile_fpu_full();
// Drops the control-word images of the code the reset threw away.
void reset_fpu_full();
} // namespace eerec::ops
