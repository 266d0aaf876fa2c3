#include "tools/kiro_recomp/hilo_liveness.h"

#include "tools/kiro_recomp/register_liveness.h"
#include "common/r5900/r5900_decoder.h"

namespace kiro {

namespace {

// Writes both halves of the first pipeline's HI/LO whole.
bool writes_hilo_whole(Op op) {
    return op == Op::MULT || op == Op::MULTU || op == Op::DIV || op == Op::DIVU;
}

// Names HI/LO of the first pipeline otherwise: a move from or to one half, a multiply-add, the 128-bit forms.
bool names_hilo(const Instruction* in) {
    if (!in || in->op == Op::Unknown) return true;
    const OpFacts& f = op_facts(in->op);
    return ((f.reads | f.writes) & operand::Hl) != 0 && !writes_hilo_whole(in->op);
}

} // namespace

std::vector<HiLoAfter> hilo_after(const ProgramAnalysis& analysis, const GuestFunction& f,
                                  const std::vector<uint64_t>& live) {
    const size_t n = (f.end - f.start) / 4;
    const FunctionFlow flow = function_flow(analysis, f);
    auto index = [&](uint32_t a) { return (a - f.start) / 4; };
    // Whether an instruction of the function reads HI/LO before their next whole write, from each one on; the
    // ways out read nothing here.
    std::vector<char> read(n, 0);
    for (bool changed = true; changed;) {
        changed = false;
        for (size_t i = n; i-- > 0;) {
            const Instruction* in = analysis.instruction_at(f.start + 4 * static_cast<uint32_t>(i));
            char r = names_hilo(in);
            if (!r && !writes_hilo_whole(in->op))
                for (uint32_t to : flow.next[i])
                    r |= read[index(to)];
            if (r != read[i]) {
                read[i] = r;
                changed = true;
            }
        }
    }
    std::vector<HiLoAfter> out(n, HiLoAfter::Read);
    for (size_t i = 0; i < n && i < live.size(); ++i) {
        bool seen = flow.leaves[i] != 0, named = false;
        for (uint32_t to : flow.next[i]) {
            seen = seen || (live[index(to)] & 1);
            named = named || read[index(to)];
        }
        out[i] = !seen ? HiLoAfter::Dead : !named ? HiLoAfter::Unread : HiLoAfter::Read;
    }
    return out;
}

} // namespace kiro
