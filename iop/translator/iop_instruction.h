// One decoded word of IOP (MIPS I) code, as the translator reasons on it: by its op and the op's facts in
// the R3000 instruction table, not by opcode number.
#pragma once

#include "iop/cpu/r3000_instructions.h"

#include <cstdint>
#include <string>

namespace kiro::iop {

struct IopInstruction {
    uint32_t address = 0;
    uint32_t word = 0;
    R3000Op op = R3000Op::Bad; // Bad also for what the translator does not emit
    std::string mnemonic;      // lower case, or "bad"
    uint32_t rs = 0;
    uint32_t rt = 0;
    uint32_t rd = 0;
    uint32_t sa = 0;
    uint32_t uimm = 0;
    int32_t simm = 0;
};

struct StaticTarget {
    uint32_t target = 0;
    bool found = false;
};

IopInstruction decode_instruction(uint32_t address, uint32_t word);

const R3000Facts& facts_of(const IopInstruction& instr);
bool is_load(const IopInstruction& instr);
bool is_store(const IopInstruction& instr);
bool is_conditional_branch(const IopInstruction& instr);
bool is_control_transfer(const IopInstruction& instr);
StaticTarget static_branch_target(const IopInstruction& instr);
// Bit n set when the instruction reads general register n; never bit 0.
uint32_t registers_read_mask(const IopInstruction& instr);

} // namespace kiro::iop
