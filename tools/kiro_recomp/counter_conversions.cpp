#include "tools/kiro_recomp/counter_conversions.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

bool converts_counter(const ProgramAnalysis& analysis, uint32_t head, uint32_t end, int counter) {
    // The general registers that hold the counter or a word shifted or moved from it, and the FPU registers an
    // MTC1 moved such a word to.
    uint32_t words = 1u << counter, floats = 0;
    for (uint32_t a = head; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        auto held = [&](int r) { return r != 0 && ((words >> r) & 1); };
        bool from = false;
        switch (in->op) {
        case Op::SRA:
            from = held(in->rt);
            break;
        case Op::ADDU:
        case Op::OR:
            from = (in->rt == 0 && held(in->rs)) || (in->rs == 0 && held(in->rt));
            break;
        case Op::ADDIU:
            from = in->simm() == 0 && held(in->rs);
            break;
        case Op::MTC1:
            floats = held(in->rt) ? floats | 1u << in->fs() : floats & ~(1u << in->fs());
            continue;
        case Op::CVT_S_W:
            if ((floats >> in->fs()) & 1) return true;
            break;
        default:
            break;
        }
        bool member = false;
        const uint32_t written = run_member_writes(*in, member);
        words = from ? words | written : words & ~written;
        floats &= ~float_registers(*in, op_facts(in->op).writes);
        words |= 1u << counter; // its own step keeps it the counter
    }
    return false;
}

} // namespace kiro
