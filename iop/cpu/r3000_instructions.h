// The R3000 instructions of the IOP, a row each, with what every reader of IOP code needs of them: the
// interpreter's block decoder and dispatch switch on the op, the translator's decoder, hazard checks and
// emitter read the facts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kiro::iop {

// How the operands sit in the word, as a listing writes them.
enum class R3000Format : uint8_t {
    Register,  // rd, rs, rt
    Shift,     // rd, rt, sa
    ShiftVar,  // rd, rt, rs
    Immediate, // rt, rs, imm
    Upper,     // rt, imm
    Memory,    // rt, imm(rs)
    Branch2,   // rs, rt, offset
    Branch1,   // rs, offset
    Jump,      // target
    JumpReg,   // rs (jalr: rd, rs)
    MulDiv,    // rs, rt
    MoveFrom,  // rd
    MoveTo,    // rs
    Code,      // the code field
    Cop0Move,  // rt, rd of coprocessor 0
    None,
};

// The registers an instruction reads and writes, as fields of the word and the fixed ones.
namespace r3000_reg {
inline constexpr uint8_t None = 0, Rs = 1, Rt = 2, Rd = 4, R31 = 8, Hi = 16, Lo = 32;
}

enum class R3000Access : uint8_t {
    None,
    Load8,
    Load8U,
    Load16,
    Load16U,
    Load32,
    LoadLeft,
    LoadRight,
    Store8,
    Store16,
    Store32,
    StoreLeft,
    StoreRight,
};

enum class R3000Flow : uint8_t {
    Next,
    Branch,       // conditional, to pc + 4 + offset * 4
    BranchLink,   // the same, r31 = pc + 8 whether taken or not
    Jump,         // to the 256 MiB region of the delay slot
    JumpLink,
    JumpReg,      // to a register
    JumpLinkReg,
    Exception,    // syscall, break: always enters the exception vector
    ExceptionEnd, // rfe
};

// What the next instruction sees: a branch's delay slot, or the load delay of a load or a move from
// coprocessor 0 (the next instruction still reads the register's old value).
enum class R3000Delay : uint8_t { None, Branch, Load };

//   op       mnemonic   kind        format     reads              writes        access      flow         delay translated
#define QOR_R3000_INSTRUCTIONS(X)                                                                                      \
    X(J,      "j",       2,          Jump,      None,              None,         None,       Jump,        Branch, true) \
    X(JAL,    "jal",     3,          Jump,      None,              R31,          None,       JumpLink,    Branch, true) \
    X(BEQ,    "beq",     4,          Branch2,   Rs | Rt,           None,         None,       Branch,      Branch, true) \
    X(BNE,    "bne",     5,          Branch2,   Rs | Rt,           None,         None,       Branch,      Branch, true) \
    X(BLEZ,   "blez",    6,          Branch1,   Rs,                None,         None,       Branch,      Branch, true) \
    X(BGTZ,   "bgtz",    7,          Branch1,   Rs,                None,         None,       Branch,      Branch, true) \
    X(ADDI,   "addi",    8,          Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(ADDIU,  "addiu",   9,          Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(SLTI,   "slti",    10,         Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(SLTIU,  "sltiu",   11,         Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(ANDI,   "andi",    12,         Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(ORI,    "ori",     13,         Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(XORI,   "xori",    14,         Immediate, Rs,                Rt,           None,       Next,        None,   true) \
    X(LUI,    "lui",     15,         Upper,     None,              Rt,           None,       Next,        None,   true) \
    X(LB,     "lb",      32,         Memory,    Rs,                Rt,           Load8,      Next,        Load,   true) \
    X(LH,     "lh",      33,         Memory,    Rs,                Rt,           Load16,     Next,        Load,   true) \
    X(LWL,    "lwl",     34,         Memory,    Rs | Rt,           Rt,           LoadLeft,   Next,        Load,   false) \
    X(LW,     "lw",      35,         Memory,    Rs,                Rt,           Load32,     Next,        Load,   true) \
    X(LBU,    "lbu",     36,         Memory,    Rs,                Rt,           Load8U,     Next,        Load,   true) \
    X(LHU,    "lhu",     37,         Memory,    Rs,                Rt,           Load16U,    Next,        Load,   true) \
    X(LWR,    "lwr",     38,         Memory,    Rs | Rt,           Rt,           LoadRight,  Next,        Load,   false) \
    X(SB,     "sb",      40,         Memory,    Rs | Rt,           None,         Store8,     Next,        None,   true) \
    X(SH,     "sh",      41,         Memory,    Rs | Rt,           None,         Store16,    Next,        None,   true) \
    X(SWL,    "swl",     42,         Memory,    Rs | Rt,           None,         StoreLeft,  Next,        None,   false) \
    X(SW,     "sw",      43,         Memory,    Rs | Rt,           None,         Store32,    Next,        None,   true) \
    X(SWR,    "swr",     46,         Memory,    Rs | Rt,           None,         StoreRight, Next,        None,   false) \
    X(SLL,    "sll",     0x40 + 0,   Shift,     Rt,                Rd,           None,       Next,        None,   true) \
    X(SRL,    "srl",     0x40 + 2,   Shift,     Rt,                Rd,           None,       Next,        None,   true) \
    X(SRA,    "sra",     0x40 + 3,   Shift,     Rt,                Rd,           None,       Next,        None,   true) \
    X(SLLV,   "sllv",    0x40 + 4,   ShiftVar,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(SRLV,   "srlv",    0x40 + 6,   ShiftVar,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(SRAV,   "srav",    0x40 + 7,   ShiftVar,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(JR,     "jr",      0x40 + 8,   JumpReg,   Rs,                None,         None,       JumpReg,     Branch, true) \
    X(JALR,   "jalr",    0x40 + 9,   JumpReg,   Rs,                Rd,           None,       JumpLinkReg, Branch, true) \
    X(SYSCALL, "syscall", 0x40 + 12, Code,      None,              None,         None,       Exception,   None,   true) \
    X(BREAK,  "break",   0x40 + 13,  Code,      None,              None,         None,       Exception,   None,   true) \
    X(MFHI,   "mfhi",    0x40 + 16,  MoveFrom,  Hi,                Rd,           None,       Next,        None,   true) \
    X(MTHI,   "mthi",    0x40 + 17,  MoveTo,    Rs,                Hi,           None,       Next,        None,   true) \
    X(MFLO,   "mflo",    0x40 + 18,  MoveFrom,  Lo,                Rd,           None,       Next,        None,   true) \
    X(MTLO,   "mtlo",    0x40 + 19,  MoveTo,    Rs,                Lo,           None,       Next,        None,   true) \
    X(MULT,   "mult",    0x40 + 24,  MulDiv,    Rs | Rt,           Hi | Lo,      None,       Next,        None,   true) \
    X(MULTU,  "multu",   0x40 + 25,  MulDiv,    Rs | Rt,           Hi | Lo,      None,       Next,        None,   true) \
    X(DIV,    "div",     0x40 + 26,  MulDiv,    Rs | Rt,           Hi | Lo,      None,       Next,        None,   true) \
    X(DIVU,   "divu",    0x40 + 27,  MulDiv,    Rs | Rt,           Hi | Lo,      None,       Next,        None,   true) \
    X(ADD,    "add",     0x40 + 32,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(ADDU,   "addu",    0x40 + 33,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(SUB,    "sub",     0x40 + 34,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(SUBU,   "subu",    0x40 + 35,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(AND,    "and",     0x40 + 36,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(OR,     "or",      0x40 + 37,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(XOR,    "xor",     0x40 + 38,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(NOR,    "nor",     0x40 + 39,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(SLT,    "slt",     0x40 + 42,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(SLTU,   "sltu",    0x40 + 43,  Register,  Rs | Rt,           Rd,           None,       Next,        None,   true) \
    X(BLTZ,   "bltz",    0x80 + 0,   Branch1,   Rs,                None,         None,       Branch,      Branch, true) \
    X(BGEZ,   "bgez",    0x80 + 1,   Branch1,   Rs,                None,         None,       Branch,      Branch, true) \
    X(BLTZAL, "bltzal",  0x80 + 16,  Branch1,   Rs,                R31,          None,       BranchLink,  Branch, true) \
    X(BGEZAL, "bgezal",  0x80 + 17,  Branch1,   Rs,                R31,          None,       BranchLink,  Branch, true) \
    X(MFC0,   "mfc0",    0xC0 + 0,   Cop0Move,  None,              Rt,           None,       Next,        Load,   false) \
    X(MTC0,   "mtc0",    0xC0 + 4,   Cop0Move,  Rt,                None,         None,       Next,        None,   false) \
    X(RFE,    "rfe",     0xC0 + 16,  None,      None,              None,         None,       ExceptionEnd, None,  false)

// The ops by name; each one's value is its interpreter index (iop_instruction_kind of its words).
enum class R3000Op : uint16_t {
#define QOR_R3000_OP(op, mnemonic, kind, format, reads, writes, access, flow, delay, translated) op = kind,
    QOR_R3000_INSTRUCTIONS(QOR_R3000_OP)
#undef QOR_R3000_OP
        Bad = 0x100, // no instruction of the IOP
};

struct R3000Facts {
    std::string_view mnemonic; // empty for no instruction
    R3000Format format = R3000Format::None;
    uint8_t reads = 0, writes = 0; // r3000_reg bits
    R3000Access access = R3000Access::None;
    R3000Flow flow = R3000Flow::Next;
    R3000Delay delay = R3000Delay::None;
    bool translated = false; // the IOP translator emits it; the interpreter runs every row
};

// The interpreter's index of a word: primary opcode, SPECIAL 0x40 + funct, REGIMM 0x80 + rt, COP0 0xC0 + rs.
constexpr uint16_t iop_instruction_kind(uint32_t word) {
    const uint32_t op = word >> 26;
    if (op == 0) return uint16_t(0x40 + (word & 0x3F));
    if (op == 1) return uint16_t(0x80 + ((word >> 16) & 0x1F));
    if (op == 16) return uint16_t(0xC0 + ((word >> 21) & 0x1F));
    return uint16_t(op);
}

inline constexpr std::array<R3000Facts, 0x100> kR3000Facts = [] {
    std::array<R3000Facts, 0x100> t{};
    using namespace r3000_reg;
#define QOR_R3000_ROW(op, mnemonic, kind, format, reads, writes, access, flow, delay, translated)                     \
    t[kind] = {mnemonic,           R3000Format::format, uint8_t(reads),      uint8_t(writes),                            \
               R3000Access::access, R3000Flow::flow,    R3000Delay::delay, translated};
    QOR_R3000_INSTRUCTIONS(QOR_R3000_ROW)
#undef QOR_R3000_ROW
    return t;
}();

// The op of a word, Bad where the IOP has no such instruction.
constexpr R3000Op r3000_op(uint32_t word) {
    const uint16_t kind = iop_instruction_kind(word);
    if (kR3000Facts[kind].mnemonic.empty()) return R3000Op::Bad;
    if (R3000Op(kind) == R3000Op::RFE && (word & 0x3F) != 0x10) return R3000Op::Bad; // the one CO op
    return R3000Op(kind);
}

constexpr const R3000Facts& r3000_facts(R3000Op op) {
    return op == R3000Op::Bad ? kR3000Facts[0x3F] : kR3000Facts[uint16_t(op)]; // index 0x3F holds no row
}

constexpr bool r3000_is_load(R3000Access a) {
    return a >= R3000Access::Load8 && a <= R3000Access::LoadRight;
}

constexpr bool r3000_is_store(R3000Access a) {
    return a >= R3000Access::Store8;
}

} // namespace kiro::iop
