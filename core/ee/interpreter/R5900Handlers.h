/*
 * Names the interpreter's instruction handlers in grouped lists and expands each list into
 * prototypes in EeInterp. The inline helpers below the lists cut operand fields out of the
 * instruction word and write results to the general registers. Everything works on the shared
 * cpuRegs, so cpuRegs.code must hold the current instruction before a handler or a field helper
 * runs. A handler takes no arguments and returns nothing; its effects show only in the machine
 * state.
 */
#pragma once
// The interpreter's handlers, one per row of the opcode tables; each decodes its operands from cpuRegs.code.

#include "core/ee/state/R5900.h"

// clang-format off
#define EE_INTEGER_HANDLERS(X) \
    X(J) X(JAL) X(BEQ) X(BNE) X(BLEZ) X(BGTZ) X(ADDI) X(ADDIU) X(SLTI) X(SLTIU) X(ANDI) X(ORI) X(XORI) X(LUI) \
    X(BEQL) X(BNEL) X(BLEZL) X(BGTZL) X(DADDI) X(DADDIU) \
    X(SLL) X(SRL) X(SRA) X(SLLV) X(SRLV) X(SRAV) X(JR) X(JALR) X(MOVZ) X(MOVN) X(MFHI) X(MTHI) X(MFLO) X(MTLO) \
    X(DSLLV) X(DSRLV) X(DSRAV) X(MULT) X(MULTU) X(DIV) X(DIVU) X(ADD) X(ADDU) X(SUB) X(SUBU) X(AND) X(OR) X(XOR) \
    X(NOR) X(MFSA) X(MTSA) X(SLT) X(SLTU) X(DADD) X(DADDU) X(DSUB) X(DSUBU) X(DSLL) X(DSRL) X(DSRA) X(DSLL32) \
    X(DSRL32) X(DSRA32) \
    X(BLTZ) X(BGEZ) X(BLTZL) X(BGEZL) X(BLTZAL) X(BGEZAL) X(BLTZALL) X(BGEZALL) X(MTSAB) X(MTSAH)
#define EE_LOADSTORE_HANDLERS(X) \
    X(LDL) X(LDR) X(LQ) X(SQ) X(LB) X(LH) X(LWL) X(LW) X(LBU) X(LHU) X(LWR) X(LWU) X(SB) X(SH) X(SWL) X(SW) X(SDL) \
    X(SDR) X(SWR) X(CACHE) X(PREF) X(LD) X(SD)
#define EE_SYSTEM_HANDLERS(X) \
    X(SYSCALL) X(BREAK) X(SYNC) X(TGE) X(TGEU) X(TLT) X(TLTU) X(TEQ) X(TNE) X(TGEI) X(TGEIU) X(TLTI) X(TLTIU) \
    X(TEQI) X(TNEI) X(Unknown) X(MMI_Unknown) X(COP0_Unknown) X(COP1_Unknown) \
    X(MFC0) X(MTC0) X(BC0F) X(BC0T) X(BC0FL) X(BC0TL) X(TLBR) X(TLBWI) X(TLBWR) X(TLBP) X(ERET) X(EI) X(DI)
#define EE_MMI_HANDLERS(X) \
    X(MADD) X(MADDU) X(PLZCW) X(MFHI1) X(MTHI1) X(MFLO1) X(MTLO1) X(MULT1) X(MULTU1) X(DIV1) X(DIVU1) X(MADD1) \
    X(MADDU1) X(PMFHL) X(PMTHL) X(PSLLH) X(PSRLH) X(PSRAH) X(PSLLW) X(PSRLW) X(PSRAW) \
    X(PADDW) X(PSUBW) X(PCGTW) X(PMAXW) X(PADDH) X(PSUBH) X(PCGTH) X(PMAXH) X(PADDB) X(PSUBB) X(PCGTB) X(PADDSW) \
    X(PSUBSW) X(PEXTLW) X(PPACW) X(PADDSH) X(PSUBSH) X(PEXTLH) X(PPACH) X(PADDSB) X(PSUBSB) X(PEXTLB) X(PPACB) \
    X(PEXT5) X(PPAC5) \
    X(PABSW) X(PCEQW) X(PMINW) X(PADSBH) X(PABSH) X(PCEQH) X(PMINH) X(PCEQB) X(PADDUW) X(PSUBUW) X(PEXTUW) \
    X(PADDUH) X(PSUBUH) X(PEXTUH) X(PADDUB) X(PSUBUB) X(PEXTUB) X(QFSRV) \
    X(PMADDW) X(PSLLVW) X(PSRLVW) X(PMSUBW) X(PMFHI) X(PMFLO) X(PINTH) X(PMULTW) X(PDIVW) X(PCPYLD) X(PMADDH) \
    X(PHMADH) X(PAND) X(PXOR) X(PMSUBH) X(PHMSBH) X(PEXEH) X(PREVH) X(PMULTH) X(PDIVBW) X(PEXEW) X(PROT3W) \
    X(PMADDUW) X(PSRAVW) X(PMTHI) X(PMTLO) X(PINTEH) X(PMULTUW) X(PDIVUW) X(PCPYUD) X(POR) X(PNOR) X(PEXCH) \
    X(PCPYH) X(PEXCW)
#define EE_FPU_HANDLERS(X) \
    X(LWC1) X(SWC1) X(MFC1) X(CFC1) X(MTC1) X(CTC1) X(BC1F) X(BC1T) X(BC1FL) X(BC1TL) X(ADD_S) X(SUB_S) X(MUL_S) \
    X(DIV_S) X(SQRT_S) X(ABS_S) X(MOV_S) X(NEG_S) X(RSQRT_S) X(ADDA_S) X(SUBA_S) X(MULA_S) X(MADD_S) X(MSUB_S) \
    X(MADDA_S) X(MSUBA_S) X(CVT_W) X(MAX_S) X(MIN_S) X(C_F) X(C_EQ) X(C_LT) X(C_LE) X(CVT_S)
// COP2 is a single entry for the moves, the branches and the macro instructions, and sorts them
// out itself; only the quadword load and store have handlers of their own.
#define EE_COP2_HANDLERS(X) X(COP2) X(LQC2) X(SQC2)
// clang-format on

namespace EeInterp {
// Adding a name to a list declares it here, but its body still has to be defined in one of the
// source files.
#define EE_DECLARE_HANDLER(name) void name();
EE_INTEGER_HANDLERS(EE_DECLARE_HANDLER)
EE_LOADSTORE_HANDLERS(EE_DECLARE_HANDLER)
EE_SYSTEM_HANDLERS(EE_DECLARE_HANDLER)
EE_MMI_HANDLERS(EE_DECLARE_HANDLER)
EE_FPU_HANDLERS(EE_DECLARE_HANDLER)
EE_COP2_HANDLERS(EE_DECLARE_HANDLER)
#undef EE_DECLARE_HANDLER

// Operand fields of the current instruction word.
inline u32 Rs() { return (cpuRegs.code >> 21) & 0x1F; }
inline u32 Rt() { return (cpuRegs.code >> 16) & 0x1F; }
inline u32 Rd() { return (cpuRegs.code >> 11) & 0x1F; }
// The same bits hold fd in the FPU instructions and pick the form in PMFHL and PMTHL.
inline u32 Sa() { return (cpuRegs.code >> 6) & 0x1F; }
// Sign-extended through s16, while ImmU zero-extends: 0xFFFC gives -4 here and 65532 there.
inline s32 Imm() { return static_cast<s16>(cpuRegs.code & 0xFFFF); }
inline u32 ImmU() { return cpuRegs.code & 0xFFFF; }
// A word index; the jump shifts it left by two to get bytes.
inline u32 Target() { return cpuRegs.code & 0x03FFFFFF; }
// A bare reference with no check for register 0. Results should go through set32 or set64, or test
// the number first, or register 0 would stop reading as zero.
inline GPR_reg& gpr(u32 r) { return cpuRegs.gpr[r]; }
// A 32-bit result, sign-extended into the low doubleword.
inline void set32(u32 r, u32 v) {
    // 0x80000000 is stored as 0xFFFFFFFF80000000. Bits 64-127 of the register stay as they were.
    if (r) cpuRegs.gpr[r].SD[0] = static_cast<s32>(v);
}
// Like set32, this drops writes to register 0 and leaves the upper doubleword alone.
inline void set64(u32 r, u64 v) {
    if (r) cpuRegs.gpr[r].UD[0] = v;
}
} // namespace EeInterp
