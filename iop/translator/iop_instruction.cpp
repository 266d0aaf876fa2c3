/*
 * Splits a word into its fields once and answers the translator's questions about it from the
 * R3000 fact table, keyed by the decoded op.
 */
#include "iop/translator/iop_instruction.h"

namespace kiro::iop {
namespace {

uint32_t bit(uint32_t reg) {
    // Register 0 is constant, so reading it can never be a hazard and it gets no bit.
    return reg == 0 ? 0 : 1u << reg;
}

} // namespace

IopInstruction decode_instruction(uint32_t address, uint32_t word) {
    IopInstruction in;
    in.address = address;
    in.word = word;
    in.rs = (word >> 21) & 0x1F;
    in.rt = (word >> 16) & 0x1F;
    in.rd = (word >> 11) & 0x1F;
    in.sa = (word >> 6) & 0x1F;
    in.uimm = word & 0xFFFF;
    in.simm = int32_t(int16_t(word & 0xFFFF));
    const R3000Op op = r3000_op(word);
    // An op the table marks as not translated becomes Bad here, so later checks need only test for
    // Bad; word keeps the original bits for messages.
    in.op = r3000_facts(op).translated ? op : R3000Op::Bad;
    in.mnemonic = in.op == R3000Op::Bad ? "bad" : std::string(r3000_facts(in.op).mnemonic);
    return in;
}

const R3000Facts& facts_of(const IopInstruction& instr) {
    return r3000_facts(instr.op);
}

bool is_load(const IopInstruction& instr) {
    return r3000_is_load(facts_of(instr).access);
}

bool is_store(const IopInstruction& instr) {
    return r3000_is_store(facts_of(instr).access);
}

bool is_conditional_branch(const IopInstruction& instr) {
    const R3000Flow flow = facts_of(instr).flow;
    return flow == R3000Flow::Branch || flow == R3000Flow::BranchLink;
}

bool is_control_transfer(const IopInstruction& instr) {
    // True means that the word at address + 4 is a delay slot, which callers rely on.
    return facts_of(instr).delay == R3000Delay::Branch;
}

StaticTarget static_branch_target(const IopInstruction& instr) {
    // The offset counts words from the delay slot: at 0x1000 with simm -3 the target is 0x1004 -
    // 12 = 0xFF8.
    if (is_conditional_branch(instr)) return {instr.address + 4 + uint32_t(instr.simm) * 4, true};
    const R3000Flow flow = facts_of(instr).flow;
    if (flow == R3000Flow::Jump || flow == R3000Flow::JumpLink)
        return {((instr.address + 4) & 0xF0000000u) | ((instr.word & 0x03FFFFFFu) * 4), true};
    return {};
}

uint32_t registers_read_mask(const IopInstruction& instr) {
    const uint8_t reads = facts_of(instr).reads;
    return ((reads & r3000_reg::Rs) ? bit(instr.rs) : 0) | ((reads & r3000_reg::Rt) ? bit(instr.rt) : 0);
}

} // namespace kiro::iop
