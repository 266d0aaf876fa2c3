#pragma once
// The native instruction compilers, one per table row they replace; each compiles eerec::g.code.

// clang-format off
#define EE_REC_BRANCH_OPS(X) \
    X(J) X(JAL) X(JR) X(JALR) X(BEQ) X(BNE) X(BLEZ) X(BGTZ) X(BEQL) X(BNEL) X(BLEZL) X(BGTZL) \
    X(BLTZ) X(BGEZ) X(BLTZL) X(BGEZL) X(BLTZAL) X(BGEZAL) X(BLTZALL) X(BGEZALL) \
    X(BC0F) X(BC0T) X(BC0FL) X(BC0TL) X(BC1F) X(BC1T) X(BC1FL) X(BC1TL) X(COP2)
#define EE_REC_ALU_OPS(X) \
    X(ADDU) X(SUBU) X(DADDU) X(DSUBU) X(AND) X(OR) X(XOR) X(NOR) X(SLT) X(SLTU) X(SLTI) X(SLTIU) X(ADDIU) \
    X(DADDIU) X(ANDI) X(ORI) X(XORI) X(LUI) X(SLL) X(SRL) X(SRA) \
    X(SLLV) X(SRLV) X(SRAV) X(DSLL) X(DSRL) X(DSRA) X(DSLL32) X(DSRL32) X(DSRA32) X(DSLLV) X(DSRLV) X(DSRAV) \
    X(MOVZ) X(MOVN) X(MFHI) X(MFLO) X(MTHI) X(MTLO)
#define EE_REC_TRAP_OPS(X) X(ADD) X(ADDI) X(SUB) X(DADD) X(DADDI) X(DSUB)
#define EE_REC_MMI_OPS(X) \
    X(PADDW) X(PSUBW) X(PADDH) X(PSUBH) X(PADDB) X(PSUBB) X(PADDSH) X(PSUBSH) X(PADDSB) X(PSUBSB) X(PADDUH) \
    X(PSUBUH) X(PADDUB) X(PSUBUB) X(PCGTW) X(PCGTH) X(PCGTB) X(PCEQW) X(PCEQH) X(PCEQB) X(PMAXH) X(PMINH) \
    X(PAND) X(POR) X(PXOR) X(PNOR) X(PEXTLW) X(PEXTUW) X(PEXTLH) X(PEXTUH) X(PEXTLB) X(PEXTUB) X(PCPYLD) X(PCPYUD) \
    X(PADDUW) X(PSUBUW) X(PSLLW) X(PSRLW) X(PSRAW) X(PSLLH) X(PSRLH) X(PSRAH) X(PMFHI) X(PMFLO) X(PMTHI) X(PMTLO) \
    X(PMULTW) X(PMULTUW) X(PMADDW) X(PMADDUW) X(PMSUBW) X(PMULTH) X(PMADDH) X(PMSUBH) X(PHMADH) X(PHMSBH) \
    X(PMFHL) X(PMTHL) X(PMAXW) X(PMINW) X(PABSW) X(PABSH) X(PPACW) X(PINTH) X(PINTEH) X(PCPYH) X(PEXEH) X(PREVH) \
    X(PEXCH) X(PEXEW) X(PEXCW) X(PROT3W)
#define EE_REC_FPU_MOVE_OPS(X) X(MFC1) X(MTC1) X(MOV_S)
#define EE_REC_FPU_XMM_OPS(X) X(ADD_S) X(SUB_S) X(MUL_S) X(MAX_S) X(MIN_S) X(ABS_S) X(NEG_S) X(C_EQ) X(C_LT) X(C_LE)
#define EE_REC_FPU_OPS(X) X(C_F)
#define EE_REC_FPU_CALL_OPS(X) \
    X(DIV_S) X(SQRT_S) X(RSQRT_S) X(ADDA_S) X(SUBA_S) X(MULA_S) X(MADD_S) X(MSUB_S) \
    X(MADDA_S) X(MSUBA_S) X(CVT_W) X(CVT_S)
#define EE_REC_MULDIV_OPS(X) \
    X(MULT) X(MULTU) X(DIV) X(DIVU) X(MULT1) X(MULTU1) X(DIV1) X(DIVU1) X(MADD) X(MADDU) X(MADD1) X(MADDU1)
#define EE_REC_COP0_MOVE_OPS(X) X(MFC0) X(MTC0)
#define EE_REC_SYSTEM_OPS(X) \
    X(DI) X(MFSA) X(MTSA) X(MTSAB) X(MTSAH) X(Unknown) X(MMI_Unknown) X(COP0_Unknown) X(COP1_Unknown)
#define EE_REC_EXCEPTION_OPS(X) \
    X(SYSCALL) X(EI) X(ERET) X(TGE) X(TGEU) X(TLT) X(TLTU) X(TEQ) X(TNE) X(TGEI) X(TGEIU) X(TLTI) X(TLTIU) X(TEQI) X(TNEI)
#define EE_REC_LOAD_STORE_OPS(X) \
    X(LB) X(LBU) X(LH) X(LHU) X(LW) X(LWU) X(LD) X(LQ) X(SB) X(SH) X(SW) X(SD) X(SQ) X(LWC1) X(SWC1)
// clang-format on

namespace eerec::ops {
#define EE_REC_DECLARE(name) void name();
EE_REC_BRANCH_OPS(EE_REC_DECLARE)
EE_REC_ALU_OPS(EE_REC_DECLARE)
EE_REC_TRAP_OPS(EE_REC_DECLARE)
EE_REC_LOAD_STORE_OPS(EE_REC_DECLARE)
EE_REC_MULDIV_OPS(EE_REC_DECLARE)
EE_REC_COP0_MOVE_OPS(EE_REC_DECLARE)
EE_REC_SYSTEM_OPS(EE_REC_DECLARE)
EE_REC_EXCEPTION_OPS(EE_REC_DECLARE)
EE_REC_MMI_OPS(EE_REC_DECLARE)
EE_REC_FPU_MOVE_OPS(EE_REC_DECLARE)
EE_REC_FPU_OPS(EE_REC_DECLARE)
EE_REC_FPU_XMM_OPS(EE_REC_DECLARE)
#undef EE_REC_DECLARE
// The current word's FPU handler called with only its word stored.
void fpu_handler_call();
// Whether what the block knows of the FPU registers' exponents (CompileState::fpr_ordinary) holds past a
// word compiled natively or not: the FPU words that keep it up to date themselves, and the words outside
// the FPU but LWC1, MOV.S among the former.
bool keeps_fpr_facts(u32 w, bool native);
// A branch of the COP2 group (BC2x) is told from its other words at compile time.
bool is_cop2_branch();
// The other COP2 words, LQC2 and SQC2 go to the VU recompiler's macro mode; these are its 128-bit
// accesses at the word's address, to or from 16 bytes of VU0 state (a load to null drops its value).
void cop2_word();
void LQC2();
void SQC2();
void lqc2_access(void* to);
void sqc2_access(const void* from);
// Every block starts with no interlocked COP2 transfer compiled.
void cop2_block_start();
} // namespace eerec::ops
