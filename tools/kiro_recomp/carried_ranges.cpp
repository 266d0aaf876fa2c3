/*
 * Finds loops whose float registers feed back through a multiplication, and writes the source text
 * that tests the registers a loop carries. The search follows register origins as 32-bit masks,
 * one bit per register, over one straight pass of the instructions. The text side builds a
 * condition from a LoopProof and wraps it in a jump taken when the condition fails.
 */
#include "tools/kiro_recomp/carried_ranges.h"

#include "tools/kiro_recomp/text_format.h"

#include <array>

namespace kiro {

// True when a register read before its first write, and written in the pass, ends up depending
// through a product on such a register. f1 = f1 * f2 gives through[1] bits 1 and 2, and bit 1 is
// both carried and written; f1 = f1 + f2 leaves through[1] empty. An address without an
// instruction gives false.
bool holds_recurrence(const ProgramAnalysis& analysis, uint32_t head, uint32_t end) {
    // Of each register: the registers of the pass's start its value came from, and those through a product.
    std::array<uint32_t, 32> from{}, through{};
    for (int r = 0; r < 32; ++r)
        from[r] = 1u << r;
    uint32_t seen = 0, carried = 0, written = 0;
    for (uint32_t a = head; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        const OpFacts& facts = op_facts(in->op);
        const uint32_t reads = float_registers(*in, facts.reads), writes = float_registers(*in, facts.writes);
        // Must run before seen is updated, or an instruction that reads its own destination would
        // not count as carrying it.
        carried |= reads & ~seen;
        seen |= reads | writes;
        written |= writes;
        if (in->op == Op::ADD_S || in->op == Op::SUB_S || in->op == Op::MUL_S) {
            const int fd = in->fd(), fs = in->fs(), ft = in->ft();
            // Both masks are taken before the stores, since fd may be the same register as fs or
            // ft.
            const uint32_t f = from[fs] | from[ft], t = through[fs] | through[ft];
            from[fd] = f;
            through[fd] = in->op == Op::MUL_S ? f : t;
        } else if (in->op == Op::MOV_S || in->op == Op::NEG_S || in->op == Op::ABS_S) {
            from[in->fd()] = from[in->fs()];
            through[in->fd()] = through[in->fs()];
        } else {
            // Other writes, such as loads, cut the register's link to the values at the pass's
            // start.
            for (int r = 0; r < 32; ++r)
                if ((writes >> r) & 1) from[r] = through[r] = 0;
        }
    }
    for (int r = 0; r < 32; ++r)
        if ((carried >> r) & 1 && (written >> r) & 1 && (through[r] & carried & written)) return true;
    return false;
}

std::string carried_condition(const LoopProof& proof, const RegisterForms& forms, bool floats) {
    if (!proof.retested || !proof.k) return {};
    std::string t, all;
    for (int r = 0; r < 32; ++r)
        if ((proof.retested >> r) & 1) {
            t += textf("%sfpu_%s_proven<%s%s>(%s)", t.empty() ? "" : " && ", floats ? "float" : "word",
                       width_low(proof.carried_k).c_str(), width_high(proof.carried_k).c_str(),
                       register_f32(r, forms).c_str());
            all += (all.empty() ? "" : ", ") + register_f32(r, forms);
        }
    // Two to eight floats take one test of a vector's lanes.
    const int count = __builtin_popcount(proof.retested);
    // One register, or more than eight, keeps the chain of single tests joined by &&.
    if (!floats || count < 2 || count > 8) return t;
    const ScanWidth& w = proof.carried_k;
    return textf("fpu_floats_all_proven<%s%s>(%s)", width_low(w).c_str(), width_high(w).c_str(), all.c_str());
}

std::string carried_test(const LoopProof& proof, const RegisterForms& forms, const std::string& to_all, bool floats) {
    const std::string t = carried_condition(proof, forms, floats);
    // Nothing to test gives empty text, so no jump is emitted.
    return t.empty() ? t : textf("    if (KIRO_UNLIKELY(!(%s))) goto %s;\n", t.c_str(), to_all.c_str());
}

} // namespace kiro
