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

// 0: the instruction leaves fd alone; 1: it writes fd first; -1: it reads fd in a form that wants its bits.
int touch(const Instruction& in, int fd) {
    const OpFacts& f = op_facts(in.op);
    if ((float_registers(in, f.reads) >> fd) & 1) return float_reader(in.op) ? 0 : -1;
    return (float_registers(in, f.writes) >> fd) & 1 ? 1 : 0;
}

} // namespace

bool read_as_float(const ProgramAnalysis& analysis, uint32_t at, int fd, uint32_t end) {
    for (uint32_t a = at + 4; a < end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        if (in->has_delay_slot()) {
            // Past the branch the readers are other places': their own tests move the bits off their paths.
            const Instruction* slot = a + 4 < end ? analysis.instruction_at(a + 4) : nullptr;
            return !slot || touch(*slot, fd) >= 0;
        }
        if (const int t = touch(*in, fd); t != 0) return t > 0;
    }
    return true;
}

} // namespace kiro
