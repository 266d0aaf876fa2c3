/*
 * Finds registers by two backward searches from the loop head, first to the MFC1 that filled the
 * register, then to the write that gave the FPU register its constant. The searches go by address
 * and ignore branches, so a result holds only where the text built by parked_constants_test
 * passes.
 */
#include "tools/kiro_recomp/parked_constants.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/text_format.h"
#include "tools/kiro_recomp/value_facts.h"

namespace kiro {

namespace {

// The nearest instruction before `from` (inside f) that writes the register, or null.
template <class Writes>
const Instruction* nearest_write(const ProgramAnalysis& analysis, const GuestFunction& f, uint32_t from, Writes writes) {
    // The instruction at `from` itself is not looked at; a gap in the decoded code ends the
    // search.
    for (uint32_t a = from; a > f.start;) {
        a -= 4;
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return nullptr;
        if (writes(*in)) return in;
    }
    return nullptr;
}

} // namespace

uint32_t loop_parked_constants(const ProgramAnalysis& analysis, const GuestFunction& f, uint32_t head, uint32_t end,
                               const std::vector<std::pair<uint32_t, uint32_t>>& more, std::array<uint32_t, 32>& bits) {
    std::vector<std::pair<uint32_t, uint32_t>> ranges = more;
    ranges.emplace_back(head, end);
    uint32_t moved = 0, written = 0;
    for (const auto& [from, to] : ranges)
        for (uint32_t a = from; a < to; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            // An address with no instruction leaves the loop's writes unknown, so no register is
            // reported.
            if (!in) return 0;
            if (in->op == Op::MTC1) moved |= 1u << in->rt;
            written |= general_registers(*in, op_facts(in->op).writes);
        }
    uint32_t known = 0;
    for (int r = 1; r < 32; ++r) {
        // With moved 0x300 and written 0x200, only register 8 remains.
        if (!((moved & ~written) >> r & 1)) continue;
        const Instruction* park = nearest_write(analysis, f, head, [&](const Instruction& in) {
            return ((general_registers(in, op_facts(in.op).writes) >> r) & 1) != 0;
        });
        // Any other nearest write has replaced what an earlier MFC1 put there.
        if (!park || park->op != Op::MFC1 || park->rt != r) continue;
        const int fs = park->fs();
        // This search starts at the MFC1, not the head, since the FPU register may be reused in
        // between.
        const Instruction* load = nearest_write(analysis, f, park->address, [&](const Instruction& in) {
            return ((float_registers(in, op_facts(in.op).writes) >> fs) & 1) != 0;
        });
        if (!load) continue;
        // Shifting out the sign lets 0x80000000, minus zero, pass as a zero.
        const auto it = analysis.fpu_constant_writes.find(load->address);
        // A normal float or a zero: a bound the proof can rest on.
        if (it == analysis.fpu_constant_writes.end() || (!float_range(it->second).known() && (it->second << 1) != 0))
            continue;
        known |= 1u << r;
        bits[r] = it->second;
    }
    return known;
}

std::string parked_constants_test(const LoopPlan& plan, uint32_t regs, const std::function<std::string(int)>& word) {
    std::string t;
    // Each term starts with " && " to follow a condition already written; no matching register
    // gives an empty string.
    for (int r = 1; r < 32; ++r)
        if ((regs & plan.parked) >> r & 1) t += textf(" && %s == 0x%08Xu", word(r).c_str(), plan.parked_bits[r]);
    return t;
}

} // namespace kiro
