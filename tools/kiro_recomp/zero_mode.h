// A proven loop copy that runs as a whole with the host rounding toward zero, so that its bounded products and
// sums take the host's float forms (kiro_fpu_sums.h) without held running sums: the mode is set once on the way
// in and put back on every way out, a checkpoint that may reach the host among them.
#pragma once

#include "tools/kiro_recomp/loop_plan.h"
#include "tools/kiro_recomp/program_analysis.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kiro {

// Whether the copy's code, [head, end), its detours and its tail [end, tail_end), gives the same results under
// either rounding but for the forms that the mode is for.
bool zero_mode_fits(const ProgramAnalysis& analysis, uint32_t head, uint32_t end,
                    const std::vector<LoopPlan::Detour>& detours, uint32_t tail_end);

// The copy's text, which starts at its head's label `head`, in a block that sets the mode there: every goto to
// a label outside the text puts the host's mode back first, as does the text's end where it falls through
// (falls), and its ticks take the form that puts it back before a checkpoint that reaches the host. Nothing
// where the text reaches the runtime otherwise or returns, or holds no form the mode is for. entered: ways in
// past the head reach the copy's other labels, which then set the mode before they go on inside. live: the
// FPU registers (bit n for fn) that the code at a label may read (the head's among them). The doubles of the
// registers live at the head that the copy sets and reads only as floats are made on its ways out instead.
std::optional<std::string> zero_mode_copy(const std::string& text, const std::string& head, bool falls, bool entered,
                                          const std::function<uint32_t(const std::string&)>& live);

} // namespace kiro
