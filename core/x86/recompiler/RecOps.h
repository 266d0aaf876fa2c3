#pragma once
// The native instruction compilers, one per table row they replace; each compiles eerec::g.code.

// clang-format off
#define EE_REC_BRANCH_OPS(X) \
    X(J) X(JAL) X(JR) X(JALR) X(BEQ) X(BNE) X(BLEZ) X(BGTZ) X(BEQL) X(BNEL) X(BLEZL) X(BGTZL) \
    X(BLTZ) X(BGEZ) X(BLTZL) X(BGEZL) X(BLTZAL) X(BGEZAL) X(BLTZALL) X(BGEZALL) \
    X(BC0F) X(BC0T) X(BC0FL) X(BC0TL) X(BC1F) X(BC1T) X(BC1FL) X(BC1TL) X(COP2)
#define EE_REC_ALU_OPS(X) \
    X(ADDU) X(SUBU) X(DADDU) X(DSUBU) X(AND) X(OR) X(XOR) X(NOR) X(SLT) X(SLTU) X(SLTI) X(SLTIU) X(ADDIU) \
    X(DADDIU) X(ANDI) X(ORI) X(XORI) X(LUI) X(ADD) X(ADDI) X(SUB) X(DADD) X(DADDI) X(DSUB) X(SLL) X(SRL) X(SRA) \
    X(SLLV) X(SRLV) X(SRAV) X(DSLL) X(DSRL) X(DSRA) X(DSLL32) X(DSRL32) X(DSRA32) X(DSLLV) X(DSRLV) X(DSRAV) \
    X(MOVZ) X(MOVN) X(MFHI) X(MFLO) X(MTHI) X(MTLO)
// clang-format on

namespace eerec::ops {
#define EE_REC_DECLARE(name) void name();
EE_REC_BRANCH_OPS(EE_REC_DECLARE)
EE_REC_ALU_OPS(EE_REC_DECLARE)
#undef EE_REC_DECLARE
// A branch of the COP2 group (BC2x) is told from its other words at compile time.
bool is_cop2_branch();
} // namespace eerec::ops
