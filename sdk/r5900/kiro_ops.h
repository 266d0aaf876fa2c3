// Value semantics of the R5900 that the generated code shares: the console FPU's arithmetic (no
// infinities or NaNs, exponent 255 is an ordinary number, results clamp to the largest magnitude,
// denormals are zero, rounding toward zero), the multiply/divide results and the 128-bit MMI lanes.
// Freestanding: the game module is built without the C++ library.
#pragma once

#include "kiro_ops_base.h"
#include "kiro_fpu_rules.h"
#include "kiro_fpu_dot.h"
#include "kiro_fpu_ops.h"
#include "kiro_fpu_exact.h"
#include "kiro_loop_checks.h"
#include "kiro_fpu_sums.h"
#include "kiro_fpu_forms.h"
#include "kiro_double_lanes.h"
#include "kiro_float_lanes.h"
#include "kiro_lane_quotients.h"
#include "kiro_lane_bounds.h"
#include "kiro_lane_roots.h"
#include "kiro_lane_tails.h"
#include "kiro_float_bounds.h"
#include "kiro_float_quotients.h"
#include "kiro_eight_lanes.h"
#include "kiro_muldiv.h"
#include "kiro_mmi.h"
