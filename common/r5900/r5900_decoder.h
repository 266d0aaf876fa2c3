// Decoding of one R5900 instruction word into its operation and fields.
#pragma once

#include "common/r5900/r5900_ops.h"

#include <cstdint>
#include <string_view>

namespace kiro {

enum class Op : uint16_t {
#define KIRO_OP_ENUM(name, text, format, reads, writes, access, control, width) name,
    KIRO_R5900_OPS(KIRO_OP_ENUM)
#undef KIRO_OP_ENUM
};

std::string_view op_mnemonic(Op op);
// The operation's row of the instruction table.
const OpFacts& op_facts(Op op);

// How an instruction changes the flow of control.
enum class Flow : uint8_t {
    None,
    Branch,       // conditional, pc-relative
    Jump,         // j: absolute, in-region
    Call,         // jal
    JumpRegister, // jr
    CallRegister, // jalr
    Eret,
};

struct Instruction {
    uint32_t address = 0;
    uint32_t word = 0;
    Op op = Op::Unknown;
    uint8_t rs = 0, rt = 0, rd = 0, sa = 0;
    Flow flow = Flow::None;
    bool likely = false; // the delay slot runs only when the branch is taken
    bool link = false;   // writes the return address (ra, or rd for jalr)
    uint32_t target = 0; // absolute target of Branch, Jump and Call

    int32_t simm() const { return static_cast<int16_t>(word & 0xFFFF); }
    uint32_t uimm() const { return word & 0xFFFF; }
    uint8_t funct() const { return word & 0x3F; }
    // COP1 register fields.
    uint8_t ft() const { return rt; }
    uint8_t fs() const { return rd; }
    uint8_t fd() const { return sa; }
    // VU0 macro fields: destination mask xyzw in bits 24..21, broadcast field in bits 1..0.
    uint8_t vdest() const { return (word >> 21) & 0xF; }
    uint8_t vbc() const { return word & 3; }
    bool has_delay_slot() const { return flow != Flow::None && flow != Flow::Eret; }
};

// A jump whose target is a register's value, known only as it runs.
inline bool jumps_by_register(const Instruction& in) {
    return in.flow == Flow::JumpRegister || in.flow == Flow::CallRegister;
}

Instruction decode_instruction(uint32_t address, uint32_t word);
// The general registers that the operand fields in fields name (a column of the instruction table).
uint32_t general_registers(const Instruction& in, uint16_t fields);
// The FPU registers that the operand fields name, for the formats that have them (COP1 and its loads and
// stores); 0 for the others.
uint32_t float_registers(const Instruction& in, uint16_t fields);

} // namespace kiro
