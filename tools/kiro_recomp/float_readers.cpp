#include "tools/kiro_recomp/float_readers.h"

namespace kiro {

namespace {

bool float_reader(Op op) {
    switch (op) {
    case Op::MUL_S:
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::RSQRT_S:
    case Op::SWC1:
    case Op::MFC1:
        return true;
    default:
        return false;
    }
}

// 0: the instruction leaves fd alone or reads it as a float without writing it; 1: it writes fd (after reading
// it as a float, if it does); -1: it reads fd in a form that wants its bits.
template <class Reader>
int touch(const Instruction& in, int fd, const Reader& as_float) {
    const OpFacts& f = op_facts(in.op);
    if ((float_registers(in, f.reads) >> fd) & 1 && !as_float(in)) return -1;
    return (float_registers(in, f.writes) >> fd) & 1 ? 1 : 0;
}

// `passed` sees each instruction the scan goes past.
template <class Reader, class Passed>
bool scan(const ProgramAnalysis& analysis, uint32_t at, int fd, uint32_t end, const Reader& as_float,
          const Passed& passed) {
    for (uint32_t a = at + 4; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        if (in->has_delay_slot()) {
            // Past the branch the readers are other places': their own tests move the bits off their paths.
            const Instruction* slot = a + 4 < end ? analysis.instruction_at(a + 4) : nullptr;
            return !slot || touch(*slot, fd, as_float) >= 0;
        }
        if (const int t = touch(*in, fd, as_float); t != 0) return t > 0;
        passed(*in);
    }
    return true;
}

} // namespace

bool read_as_float(const ProgramAnalysis& analysis, uint32_t at, int fd, uint32_t end) {
    return scan(
        analysis, at, fd, end, [](const Instruction& in) { return float_reader(in.op); }, [](const Instruction&) {});
}

bool sum_read_as_float(const ProgramAnalysis& analysis, uint32_t at, int fd, uint32_t end, const ValueFacts& facts) {
    // The facts each later instruction meets, as the straight run carries them.
    ValueFacts now = facts;
    if (const Instruction* sum = analysis.instruction_at(at)) update_facts(*sum, now);
    const auto as_float = [&](const Instruction& in) {
        // A compare takes the doubles as they are.
        return float_reader(in.op) || in.op == Op::C_EQ_S || in.op == Op::C_LT_S || in.op == Op::C_LE_S ||
               ((in.op == Op::ADD_S || in.op == Op::SUB_S) && same_sign_sum(in, now));
    };
    return scan(analysis, at, fd, end, as_float, [&](const Instruction& in) { update_facts(in, now); });
}

} // namespace kiro
