#include "core/debug/disassembler/MipsMemoryAccess.h"

#include "common/r5900/r5900_decoder.h"

MipsMemoryAccess MipsInstructionMemoryAccess(u32 word, bool iop) {
    using kiro::Op;
    const Op op = kiro::decode_instruction(0, word).op;
    const kiro::OpFacts& facts = kiro::op_facts(op);
    if (iop) {
        switch (op) {
        case Op::LB: case Op::LH: case Op::LWL: case Op::LW: case Op::LBU: case Op::LHU: case Op::LWR:
        case Op::SB: case Op::SH: case Op::SWL: case Op::SW: case Op::SWR:
            break;
        default:
            return {};
        }
    } else if (op == Op::LL || op == Op::SC || facts.format == kiro::Format::Vu) {
        return {}; // no EE memory operand: LL and SC are not the EE's, VU0's own memory is not the EE's
    }
    return {kiro::access_bytes(facts.access), kiro::access_stores(facts.access)};
}
