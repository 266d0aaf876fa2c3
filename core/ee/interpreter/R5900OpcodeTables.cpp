#include "core/ee/interpreter/R5900OpcodeTables.h"

#include "core/ee/interpreter/R5900Handlers.h"

#include <array>

namespace {
using namespace R5900Cycles;
using namespace EeInterp;

constexpr R5900OpcodeInfo leaf(const char* name, u8 cycles, u32 flags, void (*interpret)()) {
    R5900OpcodeInfo info{};
    for (int i = 0; i < 15 && name[i]; i++) info.name[i] = name[i];
    info.cycles = cycles;
    info.flags = flags;
    info.interpret = interpret;
    return info;
}
constexpr R5900OpcodeInfo selector(const char* name, const R5900OpcodeInfo& (*sub)(u32)) {
    R5900OpcodeInfo info = leaf(name, 0, 0, nullptr);
    info.getSubTable = sub;
    return info;
}

template <size_t N> using Table = std::array<R5900OpcodeInfo, N>;

template <size_t N> constexpr Table<N> filled(const char* unknown, void (*handler)()) {
    Table<N> t{};
    for (auto& e : t) e = leaf(unknown, Default, 0, handler);
    return t;
}

#define ROW(t, i, name, cycles, flags) t[i] = leaf(#name, cycles, flags, name)

const R5900OpcodeInfo& special(u32 w);
const R5900OpcodeInfo& regimm(u32 w);
const R5900OpcodeInfo& mmi(u32 w);
const R5900OpcodeInfo& mmi0(u32 w);
const R5900OpcodeInfo& mmi1(u32 w);
const R5900OpcodeInfo& mmi2(u32 w);
const R5900OpcodeInfo& mmi3(u32 w);
const R5900OpcodeInfo& cop0(u32 w);
const R5900OpcodeInfo& cop0_bc0(u32 w);
const R5900OpcodeInfo& cop0_c0(u32 w);
const R5900OpcodeInfo& cop1(u32 w);
const R5900OpcodeInfo& cop1_bc1(u32 w);
const R5900OpcodeInfo& cop1_s(u32 w);
const R5900OpcodeInfo& cop1_w(u32 w);

constexpr Table<64> make_main() {
    auto t = filled<64>("Unknown", Unknown);
    t[0] = selector("SPECIAL", special);
    t[1] = selector("REGIMM", regimm);
    t[16] = selector("COP0", cop0);
    t[17] = selector("COP1", cop1);
    t[28] = selector("MMI", mmi);
    ROW(t, 2, J, Default, 0x408);
    ROW(t, 3, JAL, Default, 0x1408);
    ROW(t, 4, BEQ, Branch, 0x411);
    ROW(t, 5, BNE, Branch, 0x412);
    ROW(t, 6, BLEZ, Branch, 0x413);
    ROW(t, 7, BGTZ, Branch, 0x414);
    ROW(t, 8, ADDI, Default, 0x20010);
    ROW(t, 9, ADDIU, Default, 0x20010);
    ROW(t, 10, SLTI, Default, 0);
    ROW(t, 11, SLTIU, Default, 0);
    ROW(t, 12, ANDI, Default, 0);
    ROW(t, 13, ORI, Default, 0);
    ROW(t, 14, XORI, Default, 0);
    ROW(t, 15, LUI, Default, 0);
    ROW(t, 18, COP2, Default, 0);
    ROW(t, 20, BEQL, Branch, 0x2411);
    ROW(t, 21, BNEL, Branch, 0x2412);
    ROW(t, 22, BLEZL, Branch, 0x2413);
    ROW(t, 23, BGTZL, Branch, 0x2414);
    ROW(t, 24, DADDI, Default, 0x60010);
    ROW(t, 25, DADDIU, Default, 0x60010);
    ROW(t, 26, LDL, Memory, 0x84104);
    ROW(t, 27, LDR, Memory, 0x104104);
    ROW(t, 30, LQ, Memory, 0x4105);
    ROW(t, 31, SQ, Memory, 0x4205);
    ROW(t, 32, LB, Memory, 0x4101);
    ROW(t, 33, LH, Memory, 0x4102);
    ROW(t, 34, LWL, Memory, 0x84103);
    ROW(t, 35, LW, Memory, 0x4103);
    ROW(t, 36, LBU, Memory, 0x4101);
    ROW(t, 37, LHU, Memory, 0x4102);
    ROW(t, 38, LWR, Memory, 0x104103);
    ROW(t, 39, LWU, Memory, 0x4103);
    ROW(t, 40, SB, Memory, 0x4201);
    ROW(t, 41, SH, Memory, 0x4202);
    ROW(t, 42, SWL, Memory, 0x84203);
    ROW(t, 43, SW, Memory, 0x4203);
    ROW(t, 44, SDL, Memory, 0x84204);
    ROW(t, 45, SDR, Memory, 0x104204);
    ROW(t, 46, SWR, Memory, 0x104203);
    ROW(t, 47, CACHE, Default, 0);
    ROW(t, 49, LWC1, Memory, 0x4103);
    ROW(t, 51, PREF, Default, 0);
    ROW(t, 54, LQC2, Memory, 0x4105);
    ROW(t, 55, LD, Memory, 0x4104);
    ROW(t, 57, SWC1, Memory, 0x4203);
    ROW(t, 62, SQC2, Memory, 0x4205);
    ROW(t, 63, SD, Memory, 0x4204);
    return t;
}

constexpr Table<64> make_special() {
    auto t = filled<64>("Unknown", Unknown);
    ROW(t, 0, SLL, Default, 0);
    ROW(t, 2, SRL, Default, 0);
    ROW(t, 3, SRA, Default, 0);
    ROW(t, 4, SLLV, Default, 0);
    ROW(t, 6, SRLV, Default, 0);
    ROW(t, 7, SRAV, Default, 0);
    ROW(t, 8, JR, Default, 0x428);
    ROW(t, 9, JALR, Default, 0x1428);
    ROW(t, 10, MOVZ, Default, 0x20021);
    ROW(t, 11, MOVN, Default, 0x20022);
    ROW(t, 12, SYSCALL, Default, 0x418);
    ROW(t, 13, BREAK, Default, 0);
    ROW(t, 15, SYNC, Default, 0);
    ROW(t, 16, MFHI, Default, 0);
    ROW(t, 17, MTHI, Default, 0);
    ROW(t, 18, MFLO, Default, 0);
    ROW(t, 19, MTLO, Default, 0);
    ROW(t, 20, DSLLV, Default, 0);
    ROW(t, 22, DSRLV, Default, 0);
    ROW(t, 23, DSRAV, Default, 0);
    ROW(t, 24, MULT, Mult, 0);
    ROW(t, 25, MULTU, Mult, 0);
    ROW(t, 26, DIV, Div, 0);
    ROW(t, 27, DIVU, Div, 0);
    ROW(t, 32, ADD, Default, 0x20008);
    ROW(t, 33, ADDU, Default, 0x20008);
    ROW(t, 34, SUB, Default, 0x20018);
    ROW(t, 35, SUBU, Default, 0x20018);
    ROW(t, 36, AND, Default, 0);
    ROW(t, 37, OR, Default, 0);
    ROW(t, 38, XOR, Default, 0);
    ROW(t, 39, NOR, Default, 0);
    ROW(t, 40, MFSA, Default, 0);
    ROW(t, 41, MTSA, Default, 0);
    ROW(t, 42, SLT, Default, 0);
    ROW(t, 43, SLTU, Default, 0);
    ROW(t, 44, DADD, Default, 0x60008);
    ROW(t, 45, DADDU, Default, 0x60008);
    ROW(t, 46, DSUB, Default, 0x60018);
    ROW(t, 47, DSUBU, Default, 0x60018);
    ROW(t, 48, TGE, Branch, 0);
    ROW(t, 49, TGEU, Branch, 0);
    ROW(t, 50, TLT, Branch, 0);
    ROW(t, 51, TLTU, Branch, 0);
    ROW(t, 52, TEQ, Branch, 0);
    ROW(t, 54, TNE, Branch, 0);
    ROW(t, 56, DSLL, Default, 0);
    ROW(t, 58, DSRL, Default, 0);
    ROW(t, 59, DSRA, Default, 0);
    ROW(t, 60, DSLL32, Default, 0);
    ROW(t, 62, DSRL32, Default, 0);
    ROW(t, 63, DSRA32, Default, 0);
    return t;
}

constexpr Table<32> make_regimm() {
    auto t = filled<32>("Unknown", Unknown);
    ROW(t, 0, BLTZ, Branch, 0x415);
    ROW(t, 1, BGEZ, Branch, 0x416);
    ROW(t, 2, BLTZL, Branch, 0x2415);
    ROW(t, 3, BGEZL, Branch, 0x2416);
    ROW(t, 8, TGEI, Branch, 0);
    ROW(t, 9, TGEIU, Branch, 0);
    ROW(t, 10, TLTI, Branch, 0);
    ROW(t, 11, TLTIU, Branch, 0);
    ROW(t, 12, TEQI, Branch, 0);
    ROW(t, 14, TNEI, Branch, 0);
    ROW(t, 16, BLTZAL, Branch, 0x1415);
    ROW(t, 17, BGEZAL, Branch, 0x1416);
    ROW(t, 18, BLTZALL, Branch, 0x3415);
    ROW(t, 19, BGEZALL, Branch, 0x3416);
    ROW(t, 24, MTSAB, Default, 0);
    ROW(t, 25, MTSAH, Default, 0);
    return t;
}

constexpr Table<64> make_mmi() {
    auto t = filled<64>("MMI_Unknown", MMI_Unknown);
    t[8] = selector("MMI0", mmi0);
    t[9] = selector("MMI2", mmi2);
    t[40] = selector("MMI1", mmi1);
    t[41] = selector("MMI3", mmi3);
    ROW(t, 0, MADD, Mult, 0);
    ROW(t, 1, MADDU, Mult, 0);
    ROW(t, 4, PLZCW, Memory, 0);
    ROW(t, 16, MFHI1, Default, 0);
    ROW(t, 17, MTHI1, Default, 0);
    ROW(t, 18, MFLO1, Default, 0);
    ROW(t, 19, MTLO1, Default, 0);
    ROW(t, 24, MULT1, Mult, 0);
    ROW(t, 25, MULTU1, Mult, 0);
    ROW(t, 26, DIV1, Div, 0);
    ROW(t, 27, DIVU1, Div, 0);
    ROW(t, 32, MADD1, Mult, 0);
    ROW(t, 33, MADDU1, Mult, 0);
    ROW(t, 48, PMFHL, Memory, 0);
    ROW(t, 49, PMTHL, Memory, 0);
    ROW(t, 52, PSLLH, Memory, 0);
    ROW(t, 54, PSRLH, Memory, 0);
    ROW(t, 55, PSRAH, Memory, 0);
    ROW(t, 60, PSLLW, Memory, 0);
    ROW(t, 62, PSRLW, Memory, 0);
    ROW(t, 63, PSRAW, Memory, 0);
    return t;
}

// The parallel operations without a multiply take the load/store charge.
#define PROW(t, i, name) ROW(t, i, name, Memory, 0)

constexpr Table<32> make_mmi0() {
    auto t = filled<32>("MMI_Unknown", MMI_Unknown);
    PROW(t, 0, PADDW); PROW(t, 1, PSUBW); PROW(t, 2, PCGTW); PROW(t, 3, PMAXW);
    PROW(t, 4, PADDH); PROW(t, 5, PSUBH); PROW(t, 6, PCGTH); PROW(t, 7, PMAXH);
    PROW(t, 8, PADDB); PROW(t, 9, PSUBB); PROW(t, 10, PCGTB);
    PROW(t, 16, PADDSW); PROW(t, 17, PSUBSW); PROW(t, 18, PEXTLW); PROW(t, 19, PPACW);
    PROW(t, 20, PADDSH); PROW(t, 21, PSUBSH); PROW(t, 22, PEXTLH); PROW(t, 23, PPACH);
    PROW(t, 24, PADDSB); PROW(t, 25, PSUBSB); PROW(t, 26, PEXTLB); PROW(t, 27, PPACB);
    PROW(t, 30, PEXT5); PROW(t, 31, PPAC5);
    return t;
}

constexpr Table<32> make_mmi1() {
    auto t = filled<32>("MMI_Unknown", MMI_Unknown);
    PROW(t, 1, PABSW); PROW(t, 2, PCEQW); PROW(t, 3, PMINW); PROW(t, 4, PADSBH);
    PROW(t, 5, PABSH); PROW(t, 6, PCEQH); PROW(t, 7, PMINH); PROW(t, 10, PCEQB);
    PROW(t, 16, PADDUW); PROW(t, 17, PSUBUW); PROW(t, 18, PEXTUW);
    PROW(t, 20, PADDUH); PROW(t, 21, PSUBUH); PROW(t, 22, PEXTUH);
    PROW(t, 24, PADDUB); PROW(t, 25, PSUBUB); PROW(t, 26, PEXTUB); PROW(t, 27, QFSRV);
    return t;
}

constexpr Table<32> make_mmi2() {
    auto t = filled<32>("MMI_Unknown", MMI_Unknown);
    ROW(t, 0, PMADDW, MmiMult, 0);
    PROW(t, 2, PSLLVW); PROW(t, 3, PSRLVW);
    ROW(t, 4, PMSUBW, MmiMult, 0);
    ROW(t, 8, PMFHI, MmiMult, 0);
    ROW(t, 9, PMFLO, MmiMult, 0);
    PROW(t, 10, PINTH);
    ROW(t, 12, PMULTW, MmiMult, 0);
    ROW(t, 13, PDIVW, MmiDiv, 0);
    PROW(t, 14, PCPYLD);
    ROW(t, 16, PMADDH, MmiMult, 0);
    ROW(t, 17, PHMADH, MmiMult, 0);
    PROW(t, 18, PAND); PROW(t, 19, PXOR);
    ROW(t, 20, PMSUBH, MmiMult, 0);
    ROW(t, 21, PHMSBH, MmiMult, 0);
    PROW(t, 26, PEXEH); PROW(t, 27, PREVH);
    ROW(t, 28, PMULTH, MmiMult, 0);
    ROW(t, 29, PDIVBW, MmiDiv, 0);
    PROW(t, 30, PEXEW); PROW(t, 31, PROT3W);
    return t;
}

constexpr Table<32> make_mmi3() {
    auto t = filled<32>("MMI_Unknown", MMI_Unknown);
    ROW(t, 0, PMADDUW, MmiMult, 0);
    PROW(t, 3, PSRAVW); PROW(t, 8, PMTHI); PROW(t, 9, PMTLO); PROW(t, 10, PINTEH);
    ROW(t, 12, PMULTUW, MmiMult, 0);
    ROW(t, 13, PDIVUW, MmiDiv, 0);
    PROW(t, 14, PCPYUD); PROW(t, 18, POR); PROW(t, 19, PNOR);
    PROW(t, 26, PEXCH); PROW(t, 27, PCPYH); PROW(t, 30, PEXCW);
    return t;
}

constexpr Table<32> make_cop0() {
    auto t = filled<32>("COP0_Unknown", COP0_Unknown);
    ROW(t, 0, MFC0, Cop, 0);
    ROW(t, 4, MTC0, Cop, 0);
    t[8] = selector("COP0_BC0", cop0_bc0);
    t[16] = selector("COP0_C0", cop0_c0);
    return t;
}

constexpr Table<4> make_cop0_bc0() {
    auto t = filled<4>("COP0_Unknown", COP0_Unknown);
    ROW(t, 0, BC0F, Branch, 0x441);
    ROW(t, 1, BC0T, Branch, 0x442);
    ROW(t, 2, BC0FL, Branch, 0x2441);
    ROW(t, 3, BC0TL, Branch, 0x2442);
    return t;
}

constexpr Table<64> make_cop0_c0() {
    auto t = filled<64>("COP0_Unknown", COP0_Unknown);
    ROW(t, 1, TLBR, Cop, 0);
    ROW(t, 2, TLBWI, Cop, 0);
    ROW(t, 6, TLBWR, Cop, 0);
    ROW(t, 8, TLBP, Cop, 0);
    ROW(t, 24, ERET, Cop, 0x420);
    ROW(t, 56, EI, Cop, 0);
    ROW(t, 57, DI, Cop, 0);
    return t;
}

constexpr Table<32> make_cop1() {
    auto t = filled<32>("COP1_Unknown", COP1_Unknown);
    ROW(t, 0, MFC1, Cop, 0);
    ROW(t, 2, CFC1, Cop, 0);
    ROW(t, 4, MTC1, Cop, 0);
    ROW(t, 6, CTC1, Cop, 0);
    t[8] = selector("COP1_BC1", cop1_bc1);
    t[16] = selector("COP1_S", cop1_s);
    t[20] = selector("COP1_W", cop1_w);
    return t;
}

constexpr Table<32> make_cop1_bc1() {
    auto t = filled<32>("COP1_Unknown", COP1_Unknown);
    ROW(t, 0, BC1F, Branch, 0x431);
    ROW(t, 1, BC1T, Branch, 0x432);
    ROW(t, 2, BC1FL, Branch, 0x2431);
    ROW(t, 3, BC1TL, Branch, 0x2432);
    return t;
}

constexpr Table<64> make_cop1_s() {
    auto t = filled<64>("COP1_Unknown", COP1_Unknown);
    ROW(t, 0, ADD_S, Cop, 0);
    ROW(t, 1, SUB_S, Cop, 0);
    ROW(t, 2, MUL_S, FpuMult, 0);
    ROW(t, 3, DIV_S, FpuDiv, 0);
    ROW(t, 4, SQRT_S, FpuDiv, 0);
    ROW(t, 5, ABS_S, Cop, 0);
    ROW(t, 6, MOV_S, Cop, 0);
    ROW(t, 7, NEG_S, Cop, 0);
    ROW(t, 22, RSQRT_S, FpuRsqrt, 0);
    ROW(t, 24, ADDA_S, Cop, 0);
    ROW(t, 25, SUBA_S, Cop, 0);
    ROW(t, 26, MULA_S, FpuMult, 0);
    ROW(t, 28, MADD_S, FpuMult, 0);
    ROW(t, 29, MSUB_S, FpuMult, 0);
    ROW(t, 30, MADDA_S, FpuMult, 0);
    ROW(t, 31, MSUBA_S, FpuMult, 0);
    ROW(t, 36, CVT_W, Cop, 0);
    ROW(t, 40, MAX_S, Cop, 0);
    ROW(t, 41, MIN_S, Cop, 0);
    ROW(t, 48, C_F, Cop, 0);
    ROW(t, 50, C_EQ, Cop, 0);
    ROW(t, 52, C_LT, Cop, 0);
    ROW(t, 54, C_LE, Cop, 0);
    return t;
}

constexpr Table<64> make_cop1_w() {
    auto t = filled<64>("COP1_Unknown", COP1_Unknown);
    ROW(t, 32, CVT_S, Cop, 0);
    return t;
}

#undef PROW
#undef ROW

constexpr Table<64> kMain = make_main();
constexpr Table<64> kSpecial = make_special();
constexpr Table<32> kRegimm = make_regimm();
constexpr Table<64> kMmi = make_mmi();
constexpr Table<32> kMmi0 = make_mmi0();
constexpr Table<32> kMmi1 = make_mmi1();
constexpr Table<32> kMmi2 = make_mmi2();
constexpr Table<32> kMmi3 = make_mmi3();
constexpr Table<32> kCop0 = make_cop0();
constexpr Table<4> kCop0Bc0 = make_cop0_bc0();
constexpr Table<64> kCop0C0 = make_cop0_c0();
constexpr Table<32> kCop1 = make_cop1();
constexpr Table<32> kCop1Bc1 = make_cop1_bc1();
constexpr Table<64> kCop1S = make_cop1_s();
constexpr Table<64> kCop1W = make_cop1_w();

const R5900OpcodeInfo& special(u32 w) { return kSpecial[w & 0x3F]; }
const R5900OpcodeInfo& regimm(u32 w) { return kRegimm[(w >> 16) & 0x1F]; }
const R5900OpcodeInfo& mmi(u32 w) { return kMmi[w & 0x3F]; }
const R5900OpcodeInfo& mmi0(u32 w) { return kMmi0[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& mmi1(u32 w) { return kMmi1[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& mmi2(u32 w) { return kMmi2[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& mmi3(u32 w) { return kMmi3[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& cop0(u32 w) { return kCop0[(w >> 21) & 0x1F]; }
const R5900OpcodeInfo& cop0_bc0(u32 w) { return kCop0Bc0[(w >> 16) & 0x3]; }
const R5900OpcodeInfo& cop0_c0(u32 w) { return kCop0C0[w & 0x3F]; }
const R5900OpcodeInfo& cop1(u32 w) { return kCop1[(w >> 21) & 0x1F]; }
const R5900OpcodeInfo& cop1_bc1(u32 w) { return kCop1Bc1[(w >> 16) & 0x1F]; }
const R5900OpcodeInfo& cop1_s(u32 w) { return kCop1S[w & 0x3F]; }
const R5900OpcodeInfo& cop1_w(u32 w) { return kCop1W[w & 0x3F]; }
} // namespace

const R5900OpcodeInfo& R5900GetOpcodeInfo(u32 word) {
    const R5900OpcodeInfo* info = &kMain[word >> 26];
    while (info->getSubTable) info = &info->getSubTable(word);
    return *info;
}

const R5900OpcodeInfo& R5900GetCurrentOpcodeInfo() {
    return R5900GetOpcodeInfo(cpuRegs.code);
}
