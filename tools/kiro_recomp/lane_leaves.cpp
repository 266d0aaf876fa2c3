/*
 * Decides whether calls made from a loop go to leaves simple enough to be laid out in line, and
 * gives each leaf instruction a sort position at its call. lane_leaf_positions runs straight_leaf
 * on a call before asking lane_leaf_steps for its addresses, because the latter relies on the
 * shape checked by the former.
 */
#include "tools/kiro_recomp/lane_leaves.h"

#include "tools/kiro_recomp/instruction_emitter.h"

namespace kiro {

namespace {

bool touches_ra(const Instruction& in) {
    const OpFacts& f = op_facts(in.op);
    return ((general_registers(in, f.reads) | general_registers(in, f.writes)) >> 31) & 1;
}

} // namespace

bool straight_leaf(const ProgramAnalysis& analysis, const LoopLeafCall& call) {
    if (call.order.size() != 1) return false;
    const auto [from, until] = call.order.front();
    if (until < from + 8) return false;
    for (uint32_t a = from; a < until; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        // The return must sit second to last; its delay slot at until - 4 still goes through the
        // checks below.
        if (a == until - 8) {
            if (in->flow != Flow::JumpRegister || in->rs != 31) return false;
            continue;
        }
        if (in->has_delay_slot() || touches_ra(*in)) return false;
    }
    const Instruction* slot = analysis.instruction_at(call.at + 4);
    return slot && !slot->has_delay_slot() && !touches_ra(*slot);
}

// For the range 0x100 to 0x110 this gives 0x100, 0x104, 0x10C, dropping the return at 0x108.
std::vector<uint32_t> lane_leaf_steps(const ProgramAnalysis&, const LoopLeafCall& call) {
    std::vector<uint32_t> steps;
    const auto [from, until] = call.order.front();
    for (uint32_t a = from; a < until - 8; a += 4)
        steps.push_back(a);
    steps.push_back(until - 4);
    return steps;
}

// Fails if two calls share a leaf address, since each address holds one position; on false,
// positions may be partly filled.
bool lane_leaf_positions(const ProgramAnalysis& analysis, const std::vector<LoopLeafCall>& calls,
                         std::map<uint32_t, uint32_t>& positions) {
    positions.clear();
    for (const LoopLeafCall& c : calls) {
        if (!straight_leaf(analysis, c)) return false;
        // Between the call's slot and the place after it: a step in the slot comes before the leaf.
        for (const uint32_t a : lane_leaf_steps(analysis, c))
            if (!positions.emplace(a, c.at + 6).second) return false;
    }
    return true;
}

} // namespace kiro
