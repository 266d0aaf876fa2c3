#include "tools/kiro_recomp/zero_rounding.h"

namespace kiro {

namespace {

// Whether the instruction's text ignores the host's rounding mode; quotients: DIV.S and SQRT.S count, whose
// double, rounded by the host either way, rounds to the float the exact result rounds to (fpu_round24).
bool any_rounding(const Instruction& in, bool quotients) {
    switch (op_facts(in.op).format) {
    case Format::Cop2:
    case Format::Vu:
    case Format::VuBc:
    case Format::VuQ:
    case Format::VuI:
        return false;
    case Format::Cop1:
        break;
    default:
        return true;
    }
    switch (in.op) {
    case Op::MFC1:
    case Op::MTC1:
    case Op::BC1F:
    case Op::BC1T:
    case Op::BC1FL:
    case Op::BC1TL:
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::ABS_S:
    case Op::MOV_S:
    case Op::NEG_S:
    case Op::CVT_W_S:
    case Op::CVT_S_W:
    case Op::MAX_S:
    case Op::MIN_S:
    case Op::C_F_S:
    case Op::C_EQ_S:
    case Op::C_LT_S:
    case Op::C_LE_S:
        return true;
    case Op::DIV_S:
    case Op::SQRT_S:
        return quotients;
    default:
        return false; // the reciprocal root rounds twice; the accumulator forms are left alone
    }
}

// Whether the instruction is a sum of r with another register into r.
bool own_sum(const Instruction& in, int r) {
    return (in.op == Op::ADD_S || in.op == Op::SUB_S) && in.fd() == r && (in.fs() == r) != (in.ft() == r);
}

} // namespace

bool rounding_free(const ProgramAnalysis& analysis, uint32_t from, uint32_t to, bool quotients) {
    for (uint32_t a = from; a < to; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || !any_rounding(*in, quotients)) return false;
    }
    return true;
}

uint32_t zero_rounding_sums(const ProgramAnalysis& analysis, uint32_t head, uint32_t end,
                            const std::vector<LoopPlan::Detour>& detours, uint32_t sums) {
    if (!sums) return 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges{{head, end}};
    for (const LoopPlan::Detour& d : detours)
        ranges.emplace_back(d.start, d.end);
    uint32_t held = sums;
    for (const auto& [from, to] : ranges)
        for (uint32_t a = from; a < to; a += 4) {
            const Instruction* in = analysis.instruction_at(a);
            if (!in || !any_rounding(*in, false)) return 0;
            const OpFacts& facts = op_facts(in->op);
            const uint32_t touched = float_registers(*in, facts.reads) | float_registers(*in, facts.writes);
            for (int r = 0; r < 32; ++r)
                if ((touched >> r) & 1 && !own_sum(*in, r)) held &= ~(1u << r);
        }
    return held;
}

} // namespace kiro
