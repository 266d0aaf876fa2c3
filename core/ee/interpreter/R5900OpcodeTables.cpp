/*
 * Builds the tables that turn an EE instruction word into its name, cycle charge, flags and
 * handler, and walks them on each lookup. kRows states what the core knows of each operation,
 * rows_by_op indexes those rows by operation number, and decoded fills a table by running the
 * shared decoder on one sample word per index. build then lays selectors over the entries that
 * lead to a sub-table. A lookup starts from the top six bits of the word and follows selectors
 * until it meets an entry without one. The finished tables are constant, and results are
 * references into them.
 */
#include "core/ee/interpreter/R5900OpcodeTables.h"

#include "common/r5900/r5900_decoder.h"
#include "core/ee/interpreter/R5900Handlers.h"

#include <array>
#include <cstddef>

// Where each instruction sits comes from the one R5900 instruction table (common/r5900): every index of every
// table is decoded there, and the core adds what only it knows of each operation: its row name, cycle charge,
// flags and interpreter handler. The sub-table selectors are the tables' own structure.

namespace {
using namespace R5900Cycles;
using namespace EeInterp;

// Makes an entry that ends a lookup: getSubTable stays null from the value initialisation, and
// that null is what stops the loop in R5900GetOpcodeInfo. It is constexpr so that kRows can be
// built at compile time; decoded also calls it for indexes without a row.
constexpr R5900OpcodeInfo leaf(const char* name, u8 cycles, u32 flags, void (*interpret)()) {
    R5900OpcodeInfo info{};
    // Copying stops after 15 characters, so the sixteenth byte keeps its zero and the text stays
    // terminated; a longer name would be cut.
    for (int i = 0; i < 15 && name[i]; i++) info.name[i] = name[i];
    info.cycles = cycles;
    info.flags = flags;
    info.interpret = interpret;
    return info;
}
// Makes an entry that hands the lookup on to sub. It has no handler and charges nothing, so it
// must not be the result of a lookup; R5900GetOpcodeInfo keeps to that by going on while
// getSubTable is set.
constexpr R5900OpcodeInfo selector(const char* name, const R5900OpcodeInfo& (*sub)(u32)) {
    R5900OpcodeInfo info = leaf(name, 0, 0, nullptr);
    info.getSubTable = sub;
    return info;
}

// Ties a shared operation number to the core's entry for it; rows_by_op uses op as an array index.
struct Row {
    kiro::Op op;
    R5900OpcodeInfo info;
};

// The one name serves as the shared enumerator, as the entry's text and as the handler found
// through EeInterp, so a row can use this form only where all three agree.
#define ROW(name, cycles, flags) Row{kiro::Op::name, leaf(#name, cycles, flags, name)}
// A shared operation the core keeps under another row: the FPU's one-format names, PMFHL's and PMTHL's forms.
#define AS(op, name, cycles, flags) Row{kiro::Op::op, leaf(#name, cycles, flags, name)}

// The order of rows does not matter, since rows_by_op places them by op; if an op appeared twice,
// the later row would win. The flags are the R5900Flags bits added up: BNEL's 0x2412 is Likely
// 0x2000, ControlTransfer 0x400, branch kind 0x10 and sub-code 2, and LWL's 0x84103 is
// UnalignedLeft 0x80000, MemoryAccess 0x4000, Load 0x100 and sub-code 3.
constexpr Row kRows[] = {
    // main
    ROW(J, Default, 0x408), ROW(JAL, Default, 0x1408), ROW(BEQ, Branch, 0x411), ROW(BNE, Branch, 0x412),
    ROW(BLEZ, Branch, 0x413), ROW(BGTZ, Branch, 0x414), ROW(ADDI, Default, 0x20010), ROW(ADDIU, Default, 0x20010),
    ROW(SLTI, Default, 0), ROW(SLTIU, Default, 0), ROW(ANDI, Default, 0), ROW(ORI, Default, 0), ROW(XORI, Default, 0),
    ROW(LUI, Default, 0), ROW(BEQL, Branch, 0x2411), ROW(BNEL, Branch, 0x2412), ROW(BLEZL, Branch, 0x2413),
    ROW(BGTZL, Branch, 0x2414), ROW(DADDI, Default, 0x60010), ROW(DADDIU, Default, 0x60010),
    ROW(LDL, Memory, 0x84104), ROW(LDR, Memory, 0x104104), ROW(LQ, Memory, 0x4105), ROW(SQ, Memory, 0x4205),
    ROW(LB, Memory, 0x4101), ROW(LH, Memory, 0x4102), ROW(LWL, Memory, 0x84103), ROW(LW, Memory, 0x4103),
    ROW(LBU, Memory, 0x4101), ROW(LHU, Memory, 0x4102), ROW(LWR, Memory, 0x104103), ROW(LWU, Memory, 0x4103),
    ROW(SB, Memory, 0x4201), ROW(SH, Memory, 0x4202), ROW(SWL, Memory, 0x84203), ROW(SW, Memory, 0x4203),
    ROW(SDL, Memory, 0x84204), ROW(SDR, Memory, 0x104204), ROW(SWR, Memory, 0x104203), ROW(CACHE, Default, 0),
    ROW(LWC1, Memory, 0x4103), ROW(PREF, Default, 0), ROW(LQC2, Memory, 0x4105), ROW(LD, Memory, 0x4104),
    ROW(SWC1, Memory, 0x4203), ROW(SQC2, Memory, 0x4205), ROW(SD, Memory, 0x4204),
    // SPECIAL
    ROW(SLL, Default, 0), ROW(SRL, Default, 0), ROW(SRA, Default, 0), ROW(SLLV, Default, 0), ROW(SRLV, Default, 0),
    ROW(SRAV, Default, 0), ROW(JR, Default, 0x428), ROW(JALR, Default, 0x1428), ROW(MOVZ, Default, 0x20021),
    ROW(MOVN, Default, 0x20022), ROW(SYSCALL, Default, 0x418), ROW(BREAK, Default, 0), ROW(SYNC, Default, 0),
    ROW(MFHI, Default, 0), ROW(MTHI, Default, 0), ROW(MFLO, Default, 0), ROW(MTLO, Default, 0),
    ROW(DSLLV, Default, 0), ROW(DSRLV, Default, 0), ROW(DSRAV, Default, 0), ROW(MULT, Mult, 0), ROW(MULTU, Mult, 0),
    ROW(DIV, Div, 0), ROW(DIVU, Div, 0), ROW(ADD, Default, 0x20008), ROW(ADDU, Default, 0x20008),
    ROW(SUB, Default, 0x20018), ROW(SUBU, Default, 0x20018), ROW(AND, Default, 0), ROW(OR, Default, 0),
    ROW(XOR, Default, 0), ROW(NOR, Default, 0), ROW(MFSA, Default, 0), ROW(MTSA, Default, 0), ROW(SLT, Default, 0),
    ROW(SLTU, Default, 0), ROW(DADD, Default, 0x60008), ROW(DADDU, Default, 0x60008), ROW(DSUB, Default, 0x60018),
    ROW(DSUBU, Default, 0x60018), ROW(TGE, Branch, 0), ROW(TGEU, Branch, 0), ROW(TLT, Branch, 0),
    ROW(TLTU, Branch, 0), ROW(TEQ, Branch, 0), ROW(TNE, Branch, 0), ROW(DSLL, Default, 0), ROW(DSRL, Default, 0),
    ROW(DSRA, Default, 0), ROW(DSLL32, Default, 0), ROW(DSRL32, Default, 0), ROW(DSRA32, Default, 0),
    // REGIMM
    ROW(BLTZ, Branch, 0x415), ROW(BGEZ, Branch, 0x416), ROW(BLTZL, Branch, 0x2415), ROW(BGEZL, Branch, 0x2416),
    ROW(TGEI, Branch, 0), ROW(TGEIU, Branch, 0), ROW(TLTI, Branch, 0), ROW(TLTIU, Branch, 0), ROW(TEQI, Branch, 0),
    ROW(TNEI, Branch, 0), ROW(BLTZAL, Branch, 0x1415), ROW(BGEZAL, Branch, 0x1416), ROW(BLTZALL, Branch, 0x3415),
    ROW(BGEZALL, Branch, 0x3416), ROW(MTSAB, Default, 0), ROW(MTSAH, Default, 0),
    // MMI
    ROW(MADD, Mult, 0), ROW(MADDU, Mult, 0), ROW(PLZCW, Memory, 0), ROW(MFHI1, Default, 0), ROW(MTHI1, Default, 0),
    ROW(MFLO1, Default, 0), ROW(MTLO1, Default, 0), ROW(MULT1, Mult, 0), ROW(MULTU1, Mult, 0), ROW(DIV1, Div, 0),
    ROW(DIVU1, Div, 0), ROW(MADD1, Mult, 0), ROW(MADDU1, Mult, 0), AS(PMFHL_LW, PMFHL, Memory, 0),
    AS(PMFHL_UW, PMFHL, Memory, 0), AS(PMFHL_SLW, PMFHL, Memory, 0), AS(PMFHL_LH, PMFHL, Memory, 0),
    AS(PMFHL_SH, PMFHL, Memory, 0), AS(PMFHL_NONE, PMFHL, Memory, 0), AS(PMTHL_LW, PMTHL, Memory, 0),
    AS(PMTHL_NONE, PMTHL, Memory, 0), ROW(PSLLH, Memory, 0), ROW(PSRLH, Memory, 0), ROW(PSRAH, Memory, 0),
    ROW(PSLLW, Memory, 0), ROW(PSRLW, Memory, 0), ROW(PSRAW, Memory, 0),
    // MMI0-MMI3: the parallel operations without a multiply take the load/store charge.
    // MMI0
    ROW(PADDW, Memory, 0), ROW(PSUBW, Memory, 0), ROW(PCGTW, Memory, 0), ROW(PMAXW, Memory, 0), ROW(PADDH, Memory, 0),
    ROW(PSUBH, Memory, 0), ROW(PCGTH, Memory, 0), ROW(PMAXH, Memory, 0), ROW(PADDB, Memory, 0), ROW(PSUBB, Memory, 0),
    ROW(PCGTB, Memory, 0), ROW(PADDSW, Memory, 0), ROW(PSUBSW, Memory, 0), ROW(PEXTLW, Memory, 0),
    ROW(PPACW, Memory, 0), ROW(PADDSH, Memory, 0), ROW(PSUBSH, Memory, 0), ROW(PEXTLH, Memory, 0),
    ROW(PPACH, Memory, 0), ROW(PADDSB, Memory, 0), ROW(PSUBSB, Memory, 0), ROW(PEXTLB, Memory, 0),
    ROW(PPACB, Memory, 0), ROW(PEXT5, Memory, 0), ROW(PPAC5, Memory, 0),
    // MMI1
    ROW(PABSW, Memory, 0), ROW(PCEQW, Memory, 0), ROW(PMINW, Memory, 0), ROW(PADSBH, Memory, 0),
    ROW(PABSH, Memory, 0), ROW(PCEQH, Memory, 0), ROW(PMINH, Memory, 0), ROW(PCEQB, Memory, 0),
    ROW(PADDUW, Memory, 0), ROW(PSUBUW, Memory, 0), ROW(PEXTUW, Memory, 0), ROW(PADDUH, Memory, 0),
    ROW(PSUBUH, Memory, 0), ROW(PEXTUH, Memory, 0), ROW(PADDUB, Memory, 0), ROW(PSUBUB, Memory, 0),
    ROW(PEXTUB, Memory, 0), ROW(QFSRV, Memory, 0),
    // MMI2
    ROW(PMADDW, MmiMult, 0), ROW(PSLLVW, Memory, 0), ROW(PSRLVW, Memory, 0), ROW(PMSUBW, MmiMult, 0),
    ROW(PMFHI, MmiMult, 0), ROW(PMFLO, MmiMult, 0), ROW(PINTH, Memory, 0), ROW(PMULTW, MmiMult, 0),
    ROW(PDIVW, MmiDiv, 0), ROW(PCPYLD, Memory, 0), ROW(PMADDH, MmiMult, 0), ROW(PHMADH, MmiMult, 0),
    ROW(PAND, Memory, 0), ROW(PXOR, Memory, 0), ROW(PMSUBH, MmiMult, 0), ROW(PHMSBH, MmiMult, 0),
    ROW(PEXEH, Memory, 0), ROW(PREVH, Memory, 0), ROW(PMULTH, MmiMult, 0), ROW(PDIVBW, MmiDiv, 0),
    ROW(PEXEW, Memory, 0), ROW(PROT3W, Memory, 0),
    // MMI3
    ROW(PMADDUW, MmiMult, 0), ROW(PSRAVW, Memory, 0), ROW(PMTHI, Memory, 0), ROW(PMTLO, Memory, 0),
    ROW(PINTEH, Memory, 0), ROW(PMULTUW, MmiMult, 0), ROW(PDIVUW, MmiDiv, 0), ROW(PCPYUD, Memory, 0),
    ROW(POR, Memory, 0), ROW(PNOR, Memory, 0), ROW(PEXCH, Memory, 0), ROW(PCPYH, Memory, 0), ROW(PEXCW, Memory, 0),
    // COP0
    ROW(MFC0, Cop, 0), ROW(MTC0, Cop, 0),
    // BC0
    ROW(BC0F, Branch, 0x441), ROW(BC0T, Branch, 0x442), ROW(BC0FL, Branch, 0x2441), ROW(BC0TL, Branch, 0x2442),
    // C0
    ROW(TLBR, Cop, 0), ROW(TLBWI, Cop, 0), ROW(TLBWR, Cop, 0), ROW(TLBP, Cop, 0), ROW(ERET, Cop, 0x420),
    ROW(EI, Cop, 0), ROW(DI, Cop, 0),
    // COP1
    ROW(MFC1, Cop, 0), ROW(CFC1, Cop, 0), ROW(MTC1, Cop, 0), ROW(CTC1, Cop, 0),
    // BC1
    ROW(BC1F, Branch, 0x431), ROW(BC1T, Branch, 0x432), ROW(BC1FL, Branch, 0x2431), ROW(BC1TL, Branch, 0x2432),
    // S
    ROW(ADD_S, Cop, 0), ROW(SUB_S, Cop, 0), ROW(MUL_S, FpuMult, 0), ROW(DIV_S, FpuDiv, 0), ROW(SQRT_S, FpuDiv, 0),
    ROW(ABS_S, Cop, 0), ROW(MOV_S, Cop, 0), ROW(NEG_S, Cop, 0), ROW(RSQRT_S, FpuRsqrt, 0), ROW(ADDA_S, Cop, 0),
    ROW(SUBA_S, Cop, 0), ROW(MULA_S, FpuMult, 0), ROW(MADD_S, FpuMult, 0), ROW(MSUB_S, FpuMult, 0),
    ROW(MADDA_S, FpuMult, 0), ROW(MSUBA_S, FpuMult, 0), AS(CVT_W_S, CVT_W, Cop, 0), ROW(MAX_S, Cop, 0),
    ROW(MIN_S, Cop, 0), AS(C_F_S, C_F, Cop, 0), AS(C_EQ_S, C_EQ, Cop, 0), AS(C_LT_S, C_LT, Cop, 0),
    AS(C_LE_S, C_LE, Cop, 0),
    // W
    AS(CVT_S_W, CVT_S, Cop, 0),
};

#undef AS
#undef ROW

// Turns each entry of the shared operation list into +1, so the list itself yields the count and a
// new operation needs no edit here.
#define KIRO_OP_COUNT(name, text, format, reads, writes, access, control, width) +1
// Sizes the array that is indexed by operation number, so every kiro::Op value used as an index
// must stay below it.
constexpr size_t kOpCount = 0 KIRO_R5900_OPS(KIRO_OP_COUNT);
#undef KIRO_OP_COUNT

// The core's row of each shared operation; null for one the EE has not (ll, sc) or the COP2 set, which the
// VU0 macro unit decodes itself.
constexpr std::array<const R5900OpcodeInfo*, kOpCount> rows_by_op() {
    // Value initialisation sets every pointer to null, which is how decoded recognises an
    // operation without a row.
    std::array<const R5900OpcodeInfo*, kOpCount> t{};
    // The loop variable has to be a reference: the address kept is that of the element in kRows,
    // which lives as long as the program, and a copy would be gone after each pass.
    for (const Row& r : kRows) t[static_cast<size_t>(r.op)] = &r.info;
    return t;
}
// Computed at compile time, so it is ready before kTables is built from it.
constexpr std::array<const R5900OpcodeInfo*, kOpCount> kRowsByOp = rows_by_op();

template <size_t N> using Table = std::array<R5900OpcodeInfo, N>;

// Index i of a table holds the core's row of the operation the word reaching it decodes to, else the table's
// row for no instruction.
template <size_t N> Table<N> decoded(u32 (*word)(u32 index), const char* unknown, void (*handler)()) {
    Table<N> t{};
    for (u32 i = 0; i < N; i++) {
        const R5900OpcodeInfo* row = kRowsByOp[static_cast<size_t>(kiro::decode_instruction(0, word(i)).op)];
        // Copies the row into the table, so a lookup needs no second pointer. Without a row the
        // entry still gets a name, the Default charge and a callable handler, so each index of the
        // table can be executed.
        t[i] = row ? *row : leaf(unknown, Default, 0, handler);
    }
    return t;
}

// Declared ahead because build stores the addresses of these functions, while their bodies read
// kTables, which is defined from build's result. build must only store them, never call them.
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

// Each size matches the width of the field that indexes the table: 64 for six bits, 32 for five
// and 4 for two. The masks in the accessors below therefore cannot reach past the end.
struct Tables {
    Table<64> main, special, mmi, cop0_c0, cop1_s, cop1_w;
    Table<32> regimm, mmi0, mmi1, mmi2, mmi3, cop0, cop1, cop1_bc1;
    Table<4> cop0_bc0;
};

Tables build() {
    // The members start without values, so a table added to Tables needs its own decoded call here
    // before any entry is read.
    Tables t;
    t.main = decoded<64>([](u32 i) { return i << 26; }, "Unknown", Unknown);
    // Selectors go in after decoded, which writes all 64 entries, these indexes included; in the
    // other order they would be overwritten.
    t.main[0] = selector("SPECIAL", special);
    t.main[1] = selector("REGIMM", regimm);
    t.main[16] = selector("COP0", cop0);
    t.main[17] = selector("COP1", cop1);
    // Ends the lookup for the whole of major opcode 18: every such word gets this one name, charge
    // and handler, with no flags.
    t.main[18] = leaf("COP2", Default, 0, COP2);
    t.main[28] = selector("MMI", mmi);
    t.special = decoded<64>([](u32 i) { return i; }, "Unknown", Unknown);
    // The shifts bind tighter than the bitwise or. Index 17 gives 0x04000000 | 0x00110000 =
    // 0x04110000, major opcode 1 with 17 in bits 16 to 20, which is BGEZAL.
    t.regimm = decoded<32>([](u32 i) { return 1u << 26 | i << 16; }, "Unknown", Unknown);
    t.mmi = decoded<64>([](u32 i) { return 28u << 26 | i; }, "MMI_Unknown", MMI_Unknown);
    // The function values do not follow the group numbers: 8 and 9 lead to MMI0 and MMI2, 40 and
    // 41 to MMI1 and MMI3. The samples for the four group tables below must end in the same
    // values.
    t.mmi[8] = selector("MMI0", mmi0);
    t.mmi[9] = selector("MMI2", mmi2);
    t.mmi[40] = selector("MMI1", mmi1);
    t.mmi[41] = selector("MMI3", mmi3);
    // Two fields choose the operation here: the low six bits stay at 8 to reach the group, and the
    // index goes into bits 6 to 10. Index 1 gives 0x70000048.
    t.mmi0 = decoded<32>([](u32 i) { return 28u << 26 | i << 6 | 8; }, "MMI_Unknown", MMI_Unknown);
    t.mmi1 = decoded<32>([](u32 i) { return 28u << 26 | i << 6 | 40; }, "MMI_Unknown", MMI_Unknown);
    t.mmi2 = decoded<32>([](u32 i) { return 28u << 26 | i << 6 | 9; }, "MMI_Unknown", MMI_Unknown);
    t.mmi3 = decoded<32>([](u32 i) { return 28u << 26 | i << 6 | 41; }, "MMI_Unknown", MMI_Unknown);
    t.cop0 = decoded<32>([](u32 i) { return 16u << 26 | i << 21; }, "COP0_Unknown", COP0_Unknown);
    // Index 8 of the field at bit 21 leads to the branches and index 16 to the operations chosen
    // by the low six bits; cop1 below uses the same two places, and 20 as well.
    t.cop0[8] = selector("COP0_BC0", cop0_bc0);
    t.cop0[16] = selector("COP0_C0", cop0_c0);
    t.cop0_bc0 = decoded<4>([](u32 i) { return 16u << 26 | 8u << 21 | i << 16; }, "COP0_Unknown", COP0_Unknown);
    t.cop0_c0 = decoded<64>([](u32 i) { return 16u << 26 | 16u << 21 | i; }, "COP0_Unknown", COP0_Unknown);
    t.cop1 = decoded<32>([](u32 i) { return 17u << 26 | i << 21; }, "COP1_Unknown", COP1_Unknown);
    t.cop1[8] = selector("COP1_BC1", cop1_bc1);
    t.cop1[16] = selector("COP1_S", cop1_s);
    t.cop1[20] = selector("COP1_W", cop1_w);
    t.cop1_bc1 = decoded<32>([](u32 i) { return 17u << 26 | 8u << 21 | i << 16; }, "COP1_Unknown", COP1_Unknown);
    t.cop1_s = decoded<64>([](u32 i) { return 17u << 26 | 16u << 21 | i; }, "COP1_Unknown", COP1_Unknown);
    t.cop1_w = decoded<64>([](u32 i) { return 17u << 26 | 20u << 21 | i; }, "COP1_Unknown", COP1_Unknown);
    return t;
}

// This is not constexpr, so it may be filled while the program's static objects are being set up.
// A static initialiser in another source file must not count on lookups working yet.
const Tables kTables = build();

// Each accessor takes out the same bits that the matching sample in build sets; change the shift
// or mask in one and the other has to follow.
const R5900OpcodeInfo& special(u32 w) { return kTables.special[w & 0x3F]; }
const R5900OpcodeInfo& regimm(u32 w) { return kTables.regimm[(w >> 16) & 0x1F]; }
const R5900OpcodeInfo& mmi(u32 w) { return kTables.mmi[w & 0x3F]; }
const R5900OpcodeInfo& mmi0(u32 w) { return kTables.mmi0[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& mmi1(u32 w) { return kTables.mmi1[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& mmi2(u32 w) { return kTables.mmi2[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& mmi3(u32 w) { return kTables.mmi3[(w >> 6) & 0x1F]; }
const R5900OpcodeInfo& cop0(u32 w) { return kTables.cop0[(w >> 21) & 0x1F]; }
// Uses two bits of the field, where cop1_bc1 uses all five, in line with its four entries.
const R5900OpcodeInfo& cop0_bc0(u32 w) { return kTables.cop0_bc0[(w >> 16) & 0x3]; }
const R5900OpcodeInfo& cop0_c0(u32 w) { return kTables.cop0_c0[w & 0x3F]; }
const R5900OpcodeInfo& cop1(u32 w) { return kTables.cop1[(w >> 21) & 0x1F]; }
const R5900OpcodeInfo& cop1_bc1(u32 w) { return kTables.cop1_bc1[(w >> 16) & 0x1F]; }
const R5900OpcodeInfo& cop1_s(u32 w) { return kTables.cop1_s[w & 0x3F]; }
const R5900OpcodeInfo& cop1_w(u32 w) { return kTables.cop1_w[w & 0x3F]; }
} // namespace

// The result refers to an entry of kTables, so it stays valid for the rest of the run. PADDW,
// 0x70000008, goes from main[28] to mmi[8] to mmi0[0], where the walk ends. No path holds more
// than two selectors, so the loop always finishes.
const R5900OpcodeInfo& R5900GetOpcodeInfo(u32 word) {
    // The word is unsigned, so the shift leaves 0 to 63 and needs no mask.
    const R5900OpcodeInfo* info = &kTables.main[word >> 26];
    while (info->getSubTable) info = &info->getSubTable(word);
    return *info;
}

const R5900OpcodeInfo& R5900GetCurrentOpcodeInfo() {
    // Reads the word last stored in cpuRegs.code, so that has to be the instruction in question
    // before this is called.
    return R5900GetOpcodeInfo(cpuRegs.code);
}
