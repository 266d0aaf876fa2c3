#include "iop/translator/iop_instruction.h"

#include <array>
#include <string_view>

namespace kiro::iop {
namespace {

// The MIPS I encodings the translator knows; an empty name is no instruction.
constexpr std::array<std::string_view, 64> kSpecialMnemonics = [] {
    std::array<std::string_view, 64> t{};
    t[0] = "sll", t[2] = "srl", t[3] = "sra", t[4] = "sllv", t[6] = "srlv", t[7] = "srav";
    t[8] = "jr", t[9] = "jalr", t[12] = "syscall", t[13] = "break";
    t[16] = "mfhi", t[17] = "mthi", t[18] = "mflo", t[19] = "mtlo";
    t[24] = "mult", t[25] = "multu", t[26] = "div", t[27] = "divu";
    t[32] = "add", t[33] = "addu", t[34] = "sub", t[35] = "subu";
    t[36] = "and", t[37] = "or", t[38] = "xor", t[39] = "nor", t[42] = "slt", t[43] = "sltu";
    return t;
}();

constexpr std::array<std::string_view, 32> kRegimmMnemonics = [] {
    std::array<std::string_view, 32> t{};
    t[0] = "bltz", t[1] = "bgez", t[16] = "bltzal", t[17] = "bgezal";
    return t;
}();

constexpr std::array<std::string_view, 64> kPrimaryMnemonics = [] {
    std::array<std::string_view, 64> t{};
    t[2] = "j", t[3] = "jal", t[4] = "beq", t[5] = "bne", t[6] = "blez", t[7] = "bgtz";
    t[8] = "addi", t[9] = "addiu", t[10] = "slti", t[11] = "sltiu", t[12] = "andi", t[13] = "ori", t[14] = "xori";
    t[15] = "lui", t[32] = "lb", t[33] = "lh", t[35] = "lw", t[36] = "lbu", t[37] = "lhu";
    t[40] = "sb", t[41] = "sh", t[43] = "sw";
    return t;
}();

bool one_of(const std::string& mnemonic, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (mnemonic == name) return true;
    return false;
}

uint32_t bit(uint32_t reg) {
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
    const uint32_t opcode = word >> 26;
    std::string_view name = opcode == 0   ? kSpecialMnemonics[word & 0x3F]
                            : opcode == 1 ? kRegimmMnemonics[in.rt]
                                          : kPrimaryMnemonics[opcode];
    in.mnemonic = name.empty() ? "bad" : std::string(name);
    return in;
}

bool is_load_mnemonic(const std::string& mnemonic) {
    return one_of(mnemonic, {"lb", "lbu", "lh", "lhu", "lw"});
}

bool is_load(const IopInstruction& instr) {
    return is_load_mnemonic(instr.mnemonic);
}

bool is_conditional_branch(const std::string& mnemonic) {
    return one_of(mnemonic, {"beq", "bne", "blez", "bgtz", "bltz", "bgez", "bltzal", "bgezal"});
}

bool is_control_transfer(const IopInstruction& instr) {
    return is_conditional_branch(instr.mnemonic) || one_of(instr.mnemonic, {"j", "jal", "jr", "jalr"});
}

StaticTarget static_branch_target(const IopInstruction& instr) {
    if (is_conditional_branch(instr.mnemonic))
        return {instr.address + 4 + uint32_t(instr.simm) * 4, true};
    if (instr.mnemonic == "j" || instr.mnemonic == "jal")
        return {((instr.address + 4) & 0xF0000000u) | ((instr.word & 0x03FFFFFFu) * 4), true};
    return {};
}

uint32_t registers_read_mask(const IopInstruction& instr) {
    const std::string& m = instr.mnemonic;
    if (one_of(m, {"sll", "srl", "sra"})) return bit(instr.rt);
    if (one_of(m, {"sllv", "srlv", "srav", "add", "addu", "sub", "subu", "and", "or", "xor", "nor", "slt", "sltu",
                   "mult", "multu", "div", "divu", "beq", "bne", "sb", "sh", "sw"}))
        return bit(instr.rs) | bit(instr.rt);
    if (one_of(m, {"jr", "jalr", "mthi", "mtlo", "blez", "bgtz", "bltz", "bgez", "bltzal", "bgezal", "addi",
                   "addiu", "slti", "sltiu", "andi", "ori", "xori"}) ||
        is_load_mnemonic(m))
        return bit(instr.rs);
    return 0;
}

} // namespace kiro::iop
