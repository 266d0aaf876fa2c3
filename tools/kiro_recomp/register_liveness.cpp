#include "tools/kiro_recomp/register_liveness.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "common/r5900/r5900_decoder.h"

#include <string>

namespace kiro {

namespace {

struct Effect {
    uint64_t reads = kEveryRegister;
    uint64_t kills = 0;
};

// The liveness bits of the FPU registers: bit 32 + n for fn.
uint64_t float_bits(const Instruction& in, uint16_t fields) {
    return uint64_t(float_registers(in, fields)) << 32;
}

// What one instruction reads and overwrites whole, where it stays in the function's straight code; one that
// may leave it reads everything.
Effect effect_of(const Instruction& in) {
    Effect e;
    if (in.op == Op::Unknown || in.flow == Flow::Eret) return e;
    const OpFacts& f = op_facts(in.op);
    if (in.has_delay_slot()) {
        // A branch inside the function reads its operands; where it leaves, its successors say so.
        e.reads = uint64_t(general_registers(in, f.reads)) & ~1ull;
        return e;
    }
    MemoryAccess m;
    if (plain_access(in, m)) {
        // A fault leaves for good: what it keeps is what a resumption at the access would read.
        e.reads = (uint64_t(general_registers(in, f.reads)) & ~1ull) | float_bits(in, f.reads) | kFaultReads;
        e.kills = (uint64_t(general_registers(in, f.writes)) & ~1ull) | float_bits(in, f.writes);
        return e;
    }
    // A fault (a trap, an overflow) keeps what it reads.
    bool faults = false;
    if (!straight_code(in, faults)) return e;
    e.reads = (uint64_t(general_registers(in, f.reads)) & ~1ull) | (f.reads & operand::Hl ? 1ull : 0) |
              float_bits(in, f.reads) | (faults ? kFaultReads : 0);
    // Only whole writes kill: a conditional move reads its destination, and only a multiply sets both
    // halves of HI/LO that the locals hold.
    e.kills = uint64_t(general_registers(in, f.writes)) & ~1ull;
    e.kills |= float_bits(in, f.writes);
    if (in.op == Op::MULT || in.op == Op::MULTU) e.kills |= 1;
    return e;
}

} // namespace

FunctionFlow function_flow(const ProgramAnalysis& analysis, const GuestFunction& f) {
    const size_t n = (f.end - f.start) / 4;
    FunctionFlow flow;
    flow.next.resize(n);
    flow.leaves.assign(n, 0);
    auto index = [&](uint32_t a) { return (a - f.start) / 4; };
    auto inside = [&](uint32_t a) { return a >= f.start && a < f.end; };
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const size_t i = index(a);
        const Instruction* in = analysis.instruction_at(a);
        if (!in) {
            flow.leaves[i] = 1;
            continue;
        }
        auto go = [&](uint32_t to) {
            if (inside(to))
                flow.next[i].push_back(to);
            else
                flow.leaves[i] = 1;
        };
        if (!in->has_delay_slot()) {
            if (in->flow == Flow::Eret) flow.leaves[i] = 1;
            else go(a + 4);
            continue;
        }
        // A branch: its slot, and past the slot; a likely one may skip its slot.
        go(a + 4);
        if (in->likely) go(a + 8);
        const Instruction* slot = analysis.instruction_at(a + 4);
        const bool stays = (in->flow == Flow::Branch || in->flow == Flow::Jump) && !in->link;
        if (!slot || slot->has_delay_slot() || !stays || !inside(a + 4)) {
            flow.leaves[i] = 1; // calls, returns, register jumps and branches in slots
            if (inside(a + 4)) flow.leaves[index(a + 4)] = 1;
            continue;
        }
        // The slot goes on to the target or past itself (any instruction may also be reached alone).
        const size_t s = index(a + 4);
        if (inside(in->target))
            flow.next[s].push_back(in->target);
        else
            flow.leaves[s] = 1;
    }
    return flow;
}

std::vector<uint64_t> live_registers(const ProgramAnalysis& analysis, const GuestFunction& f) {
    const size_t n = (f.end - f.start) / 4;
    std::vector<Effect> effects(n);
    for (uint32_t a = f.start; a < f.end; a += 4)
        if (const Instruction* in = analysis.instruction_at(a)) effects[(a - f.start) / 4] = effect_of(*in);
    const FunctionFlow flow = function_flow(analysis, f);
    auto index = [&](uint32_t a) { return (a - f.start) / 4; };
    std::vector<uint64_t> live(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            uint64_t out = flow.leaves[i] ? kEveryRegister : 0;
            for (uint32_t to : flow.next[i])
                out |= live[index(to)];
            const uint64_t in = effects[i].reads | (out & ~effects[i].kills);
            if (in != live[i]) {
                live[i] = in;
                changed = true;
            }
        }
    }
    return live;
}

} // namespace kiro
