#pragma once
// The FPU's fast unit with the clamp settings ("fpuOverflow", "fpuExtraOverflow"): single-precision SSE
// arithmetic that repairs the PS2's differences only where the settings ask. Chosen by the recompiler's
// option; without it the arithmetic follows the console's.

namespace eerec::ops {
bool fpu_clamped_unit();
// The current word compiled by the unit; false for the words it leaves to the shared compilers.
bool compile_fpu_clamped();
} // namespace eerec::ops
