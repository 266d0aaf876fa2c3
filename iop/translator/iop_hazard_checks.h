// Functions whose delay slots the generated code cannot keep exactly, or that hold what it cannot translate.
#pragma once

#include "iop/translator/iop_module_analysis.h"

namespace kiro::iop {

// Sets the function's refusal to the first problem in address order, or leaves it unset.
void check_function_hazards(const IopModuleAnalysis& analysis, IopFunction& function);

} // namespace kiro::iop
