#include "tools/kiro_recomp/shared_multipliers.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

namespace {

// Whether a MUL.S with ft f lies from `from` on by steps of `step` before a branch or a write of f.
bool another_product(const ProgramAnalysis& analysis, uint32_t from, int step, int f) {
    for (uint32_t a = from;; a += static_cast<uint32_t>(step)) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || in->has_delay_slot()) return false;
        if (in->op == Op::MUL_S && in->ft() == f) return true;
        if ((float_registers(*in, op_facts(in->op).writes) >> f) & 1) return false;
    }
}

} // namespace

bool shares_multiplier(const ProgramAnalysis& analysis, const Instruction& in) {
    if (in.op != Op::MUL_S || in.fd() == in.ft()) return false;
    return another_product(analysis, in.address + 4, 4, in.ft()) || another_product(analysis, in.address - 4, -4, in.ft());
}

} // namespace kiro
