// The code emitter's rotated passes: which copy that ticks as the loop's own copy does holds one (rotated_loop.h).
#include "tools/kiro_recomp/code_emitter_scope.h"

namespace kiro {

// The copy's pass from where the counter's test lets a pass go on, where its call can stand: at the head or at
// a label of the body (straight runs of checked accesses end at labels, so the copy's text has that place).
bool CodeEmitter::plan_rotation(const FunctionScope& s, const LoopCheck& loop, RotatedPass& pass) const {
    if (!loop.calls.empty()) return false; // the lanes walk the body alone
    RotatedCopy copy{loop.head, loop.end, loop.tail_end, {}};
    for (const LoopPlan::Detour& d : loop.detours)
        copy.detours.emplace_back(d.start, d.end);
    if (!plan_rotated_pass(analysis_, copy, pass)) return false;
    return pass.entry == loop.head || (pass.entry > loop.head && pass.entry < loop.end && s.labels.count(pass.entry));
}

} // namespace kiro
