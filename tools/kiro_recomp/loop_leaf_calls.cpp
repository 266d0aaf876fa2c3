/*
 * Matches a loop's JAL with a leaf that can run in place and records its runs and written
 * registers, which plan_body counts as the pass's own; leaf_ranges turns such records into address
 * ranges.
 */
#include "tools/kiro_recomp/loop_leaf_calls.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>

namespace kiro {

bool LoopLeafCall::holds(uint32_t a) const {
    return std::any_of(order.begin(), order.end(), [&](const auto& run) { return a >= run.first && a < run.second; });
}

bool loop_leaf_call(const ProgramAnalysis& analysis, const InPlaceLeaves* leaves, const Instruction& in,
                    LoopLeafCall& call) {
    if (!leaves || in.flow != Flow::Call || !in.link) return false;
    const auto it = leaves->find(in.target);
    if (it == leaves->end()) return false;
    // The mask starts with ra because the JAL sets it, while inline_leaf refuses any body that
    // writes it.
    call = {in.address, it->second.f->start, 1u << 31, it->second.order};
    for (const auto& [from, until] : call.order)
        for (uint32_t a = from; a < until; a += 4) {
            const Instruction* op = analysis.instruction_at(a);
            bool member = false;
            if (op && !op->has_delay_slot()) call.writes |= run_member_writes(*op, member) & ~1u;
        }
    return true;
}

std::vector<std::pair<uint32_t, uint32_t>> leaf_ranges(const std::vector<LoopLeafCall>& calls) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const LoopLeafCall& c : calls) {
        std::vector<std::pair<uint32_t, uint32_t>> runs(c.order.begin(), c.order.end());
        std::sort(runs.begin(), runs.end());
        // Runs join only within one call: [0x120, 0x140) and [0x100, 0x120) sort and become
        // [0x100, 0x140), but a second call of the same leaf adds that range again.
        const size_t first = out.size();
        for (const auto& run : runs)
            if (out.size() > first && out.back().second == run.first) out.back().second = run.second;
            else out.push_back(run);
    }
    return out;
}

} // namespace kiro
