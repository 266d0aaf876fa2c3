#include "tools/kiro_recomp/loop_leaf_calls.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

bool loop_leaf_call(const ProgramAnalysis& analysis, const InPlaceLeaves* leaves, const Instruction& in,
                    LoopLeafCall& call) {
    if (!leaves || in.flow != Flow::Call || !in.link) return false;
    const auto it = leaves->find(in.target);
    if (it == leaves->end()) return false;
    call = {in.address, it->second.f->start, it->second.end, 1u << 31, it->second.order};
    for (uint32_t a = call.start; a < call.end; a += 4) {
        const Instruction* op = analysis.instruction_at(a);
        bool member = false;
        if (op && !op->has_delay_slot()) call.writes |= run_member_writes(*op, member) & ~1u;
    }
    return true;
}

std::vector<std::pair<uint32_t, uint32_t>> leaf_ranges(const std::vector<LoopLeafCall>& calls) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const LoopLeafCall& c : calls)
        out.emplace_back(c.start, c.end);
    return out;
}

} // namespace kiro
