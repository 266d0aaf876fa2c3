#include "tools/kiro_recomp/leaf_calls.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

namespace {

constexpr uint32_t kMostLeafInstructions = 256;

} // namespace

uint64_t leaf_untouched(const ProgramAnalysis& analysis, const GuestFunction& f) {
    if (f.kind != FunctionKind::Translated || f.end <= f.start || (f.end - f.start) / 4 > kMostLeafInstructions)
        return 0;
    uint64_t named = 0;
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || in->op == Op::Unknown || in->link || in->flow == Flow::Call || in->flow == Flow::CallRegister ||
            in->flow == Flow::Eret || in->op == Op::SYSCALL || in->op == Op::BREAK)
            return 0;
        // A way back may meet a checkpoint, where the host runs; a jump elsewhere leaves with the callee's frame.
        if ((in->flow == Flow::Branch || in->flow == Flow::Jump) && (in->target <= a || in->target >= f.end))
            return 0;
        if (in->flow == Flow::JumpRegister && in->rs != 31) return 0;
        // Whatever it names it may write (reads count too: the test stays simple and never misses a write).
        named |= registers_named(*in);
    }
    return ~named;
}

} // namespace kiro
