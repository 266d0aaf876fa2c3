// Products that share one multiplier: a MUL.S whose ft another MUL.S of the same straight run takes as its
// ft, with no write of it between them. The host compiler then shares the test of ft's bit 1 among them, so
// that the short product's test left to each is fs's (fpu_mul_zero_shared_fast); a product alone keeps the
// form whose fs stays in the FPU's registers.
#pragma once

#include "tools/kiro_recomp/program_analysis.h"

namespace kiro {

bool shares_multiplier(const ProgramAnalysis& analysis, const Instruction& in);

} // namespace kiro
