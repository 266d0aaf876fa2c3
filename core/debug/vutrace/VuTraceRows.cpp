/*
 * Maps a VU micro word to the row that tells a trace formatter its mnemonic and operands. Two
 * builders fill the upper and lower tables at compile time, and UpperRow and LowerRow then pick a
 * row from the word's bit fields. A row that no builder fills keeps a null name, which marks a
 * word with no instruction. The tables are constant, so the references handed out stay valid for
 * the whole run. SlotOf stands apart from the tables and turns a fixed-slot operand into its VI
 * number.
 */
#include "core/debug/vutrace/VuTraceRows.h"

#include <array>

namespace VuTrace {
namespace {

using O = Operand;

// Operands are listed in the order they print. Unused places stay O::End, which ends the list
// early.
constexpr Row plain(const char* name, O a = O::End, O b = O::End, O c = O::End, O d = O::End) {
    return Row{name, false, false, 0, {a, b, c, d}};
}
// The same as plain, but the mnemonic is followed by the dest letters taken from the word.
constexpr Row dest(const char* name, O a = O::End, O b = O::End, O c = O::End, O d = O::End) {
    return Row{name, true, false, 0, {a, b, c, d}};
}
// A form with one component of ft: the component is the mnemonic's last letter.
constexpr Row broadcast(const char* name, u8 component, O a, O b, O c, O d = O::End) {
    return Row{name, true, false, component, {a, b, c, d}};
}

// main is indexed by funct (bits 0-5). For funct 60-63 the row comes from special instead, indexed
// by funct - 60 and then by bits 6-10, so main[60] to main[63] are not reached.
struct Upper {
    std::array<Row, 64> main{};
    std::array<std::array<Row, 32>, 4> special{};
};

constexpr Upper make_upper() {
    Upper t{};
    const char* const fd_forms[7][4] = {
        {"ADDx", "ADDy", "ADDz", "ADDw"},     {"SUBx", "SUBy", "SUBz", "SUBw"},
        {"MADDx", "MADDy", "MADDz", "MADDw"}, {"MSUBx", "MSUBy", "MSUBz", "MSUBw"},
        {"MAXx", "MAXy", "MAXz", "MAXw"},     {"MINIx", "MINIy", "MINIz", "MINIw"},
        {"MULx", "MULy", "MULz", "MULw"},
    };
    // Seven groups of four fill functs 0 to 27, the low two bits being the component: group 2 with
    // component 1 gives main[9], MADDy.
    for (u8 g = 0; g < 7; g++) {
        // MADD and MSUB read the accumulator as well, so their rows name Acc as a source between
        // fd and fs.
        const bool madd = g == 2 || g == 3;
        for (u8 c = 0; c < 4; c++) {
            t.main[g * 4 + c] = madd ? broadcast(fd_forms[g][c], c, O::VecFd, O::Acc, O::VecFs, O::Component)
                                     : broadcast(fd_forms[g][c], c, O::VecFd, O::VecFs, O::Component);
        }
    }
    t.main[28] = dest("MULq", O::VecFd, O::VecFs, O::FloatQ);
    t.main[29] = dest("MAXi", O::VecFd, O::VecFs, O::FloatI);
    t.main[30] = dest("MULi", O::VecFd, O::VecFs, O::FloatI);
    t.main[31] = dest("MINIi", O::VecFd, O::VecFs, O::FloatI);
    t.main[32] = dest("ADDq", O::VecFd, O::VecFs, O::FloatQ);
    t.main[33] = dest("MADDq", O::VecFd, O::Acc, O::VecFs, O::FloatQ);
    t.main[34] = dest("ADDi", O::VecFd, O::VecFs, O::FloatI);
    t.main[35] = dest("MADDi", O::VecFd, O::Acc, O::VecFs, O::FloatI);
    t.main[36] = dest("SUBq", O::VecFd, O::VecFs, O::FloatQ);
    t.main[37] = dest("MSUBq", O::VecFd, O::Acc, O::VecFs, O::FloatQ);
    t.main[38] = dest("SUBi", O::VecFd, O::VecFs, O::FloatI);
    t.main[39] = dest("MSUBi", O::VecFd, O::Acc, O::VecFs, O::FloatI);
    t.main[40] = dest("ADD", O::VecFd, O::VecFs, O::VecFt);
    t.main[41] = dest("MADD", O::VecFd, O::Acc, O::VecFs, O::VecFt);
    t.main[42] = dest("MUL", O::VecFd, O::VecFs, O::VecFt);
    t.main[43] = dest("MAX", O::VecFd, O::VecFs, O::VecFt);
    t.main[44] = dest("SUB", O::VecFd, O::VecFs, O::VecFt);
    t.main[45] = dest("MSUB", O::VecFd, O::Acc, O::VecFs, O::VecFt);
    t.main[46] = dest("OPMSUB", O::VecFd, O::VecFs, O::VecFt);
    t.main[47] = dest("MINI", O::VecFd, O::VecFs, O::VecFt);

    const char* const acc_forms[5][4] = {
        {"ADDAx", "ADDAy", "ADDAz", "ADDAw"},     {"SUBAx", "SUBAy", "SUBAz", "SUBAw"},
        {"MADDAx", "MADDAy", "MADDAz", "MADDAw"}, {"MSUBAx", "MSUBAy", "MSUBAz", "MSUBAw"},
        {"MULAx", "MULAy", "MULAz", "MULAw"},
    };
    // Gives the special row of each acc_forms group. Rows 4 and 5 belong to the ITOF and FTOI
    // conversions, so the fifth group, MULA, lands on row 6: MULAz is special[2][6].
    constexpr u8 kAccRows[5] = {0, 1, 2, 3, 6};
    const char* const itof[4] = {"ITOF0", "ITOF4", "ITOF12", "ITOF15"};
    const char* const ftoi[4] = {"FTOI0", "FTOI4", "FTOI12", "FTOI15"};
    for (u8 c = 0; c < 4; c++) {
        auto& s = t.special[c];
        // Acc is the destination here. The MADDA and MSUBA rows list it once, unlike MADD and MSUB
        // above, which show it as a source beside fd.
        for (u8 g = 0; g < 5; g++) s[kAccRows[g]] = broadcast(acc_forms[g][c], c, O::Acc, O::VecFs, O::Component);
        s[4] = dest(itof[c], O::VecFt, O::VecFs);
        s[5] = dest(ftoi[c], O::VecFt, O::VecFs);
    }
    // From row 7 on, the low two funct bits no longer stand for a component but choose between
    // unrelated instructions, so these rows are set one by one.
    t.special[0][7] = dest("MULAq", O::Acc, O::VecFs, O::FloatQ);
    t.special[1][7] = dest("ABS", O::VecFt, O::VecFs);
    t.special[2][7] = dest("MULAi", O::Acc, O::VecFs, O::FloatI);
    // CLIP compares against ft's w, hence the fixed component 3. The closing O::End is there
    // because broadcast takes at least three operands.
    t.special[3][7] = broadcast("CLIP", 3, O::VecFs, O::Component, O::End);
    t.special[0][8] = dest("ADDAq", O::Acc, O::VecFs, O::FloatQ);
    t.special[1][8] = dest("MADDAq", O::Acc, O::VecFs, O::FloatQ);
    t.special[2][8] = dest("ADDAi", O::Acc, O::VecFs, O::FloatI);
    t.special[3][8] = dest("MADDAi", O::Acc, O::VecFs, O::FloatI);
    t.special[0][9] = dest("SUBAq", O::Acc, O::VecFs, O::FloatQ);
    t.special[1][9] = dest("MSUBAq", O::Acc, O::VecFs, O::FloatQ);
    t.special[2][9] = dest("SUBAi", O::Acc, O::VecFs, O::FloatI);
    t.special[3][9] = dest("MSUBAi", O::Acc, O::VecFs, O::FloatI);
    t.special[0][10] = dest("ADDA", O::Acc, O::VecFs, O::VecFt);
    t.special[1][10] = dest("MADDA", O::Acc, O::VecFs, O::VecFt);
    t.special[2][10] = dest("MULA", O::Acc, O::VecFs, O::VecFt);
    t.special[0][11] = dest("SUBA", O::Acc, O::VecFs, O::VecFt);
    t.special[1][11] = dest("MSUBA", O::Acc, O::VecFs, O::VecFt);
    t.special[2][11] = dest("OPMULA", O::Acc, O::VecFs, O::VecFt);
    t.special[3][11] = plain("NOP");
    return t;
}

// main is indexed by the top seven bits. Opcode 0x40 leads on to op, indexed by funct, or for
// funct 60-63 to special, indexed as in Upper.
struct Lower {
    std::array<Row, 128> main{};
    std::array<Row, 64> op{};
    std::array<std::array<Row, 32>, 4> special{};
};

constexpr Lower make_lower() {
    Lower t{};
    auto& m = t.main;
    // For LQ the base register is is and the data register ft; SQ swaps the fields, with its base
    // in it and its data in fs. SQI and SQD below follow SQ.
    m[0x00] = dest("LQ", O::VecFt, O::IntIs, O::Imm11);
    m[0x01] = dest("SQ", O::VecFs, O::IntIt, O::Imm11);
    // The integer loads and stores print the offset before the base register, the other way round
    // from LQ and SQ.
    m[0x04] = dest("ILW", O::IntIt, O::Imm11, O::IntIs);
    m[0x05] = dest("ISW", O::IntIt, O::Imm11, O::IntIs);
    m[0x08] = plain("IADDIU", O::IntIt, O::IntIs, O::Imm15);
    m[0x09] = plain("ISUBIU", O::IntIt, O::IntIs, O::Imm15);
    // FCEQ, FCAND and FCOR put their result in VI01, which no field of the word encodes, so the
    // row has to name it as a fixed slot.
    m[0x10] = plain("FCEQ", O::SlotVi01, O::SlotClip);
    m[0x11] = plain("FCSET", O::SlotClip, O::Imm24Short);
    m[0x12] = plain("FCAND", O::SlotVi01, O::Imm24Long);
    m[0x13] = plain("FCOR", O::SlotVi01, O::SlotClip);
    m[0x14] = plain("FSEQ", O::IntIt, O::SlotStatus, O::Imm12);
    m[0x15] = plain("FSSET", O::SlotStatus);
    m[0x16] = plain("FSAND", O::IntIt, O::SlotStatus, O::Imm12);
    m[0x17] = plain("FSOR", O::IntIt, O::SlotStatus, O::Imm12);
    m[0x18] = plain("FMEQ", O::IntIt, O::SlotMac, O::IntIs);
    m[0x1A] = plain("FMAND", O::IntIt, O::SlotMac, O::IntIs);
    m[0x1B] = plain("FMOR", O::IntIt, O::SlotMac, O::IntIs);
    m[0x1C] = plain("FCGET", O::IntIt, O::SlotClip);
    m[0x20] = plain("B", O::Imm11);
    m[0x21] = plain("BAL", O::Imm11, O::IntIt);
    m[0x24] = plain("JR", O::IntIs);
    m[0x25] = plain("JALR", O::IntIt, O::IntIs);
    // The null entries leave 0x2A and 0x2B without a name, so those opcodes read as no
    // instruction.
    const char* const branches[8] = {"IBEQ", "IBNE", nullptr, nullptr, "IBLTZ", "IBGTZ", "IBLEZ", "IBEZ"};
    for (u32 i = 0; i < 8; i++)
        if (branches[i]) m[0x28 + i] = plain(branches[i], O::Imm11, O::IntIt, O::IntIs);

    t.op[0x30] = plain("IADD", O::IntId, O::IntIs, O::IntIt);
    t.op[0x31] = plain("ISUB", O::IntId, O::IntIs, O::IntIt);
    t.op[0x32] = plain("IADDI", O::IntIt, O::IntIs, O::Imm5);
    t.op[0x34] = plain("IAND", O::IntId, O::IntIs, O::IntIt);
    t.op[0x35] = plain("IOR", O::IntId, O::IntIs, O::IntIt);

    auto& s = t.special;
    // Built by hand because neither helper sets the move flag. The word 0x8000033C lands here with
    // ft and fs both 0 and so prints as NOP.
    s[0][12] = Row{"MOVE", true, true, 0, {O::VecFt, O::VecFs}};
    s[1][12] = dest("MR32", O::VecFt, O::VecFs);
    s[0][13] = dest("LQI", O::VecFt, O::IntIs);
    s[1][13] = dest("SQI", O::VecFs, O::IntIt);
    s[2][13] = dest("LQD", O::VecFt, O::IntIs);
    s[3][13] = dest("SQD", O::VecFs, O::IntIt);
    s[0][14] = plain("DIV", O::ScalarFs, O::ScalarFt);
    s[1][14] = plain("SQRT", O::ScalarFt);
    s[2][14] = plain("RSQRT", O::ScalarFs, O::ScalarFt);
    s[3][14] = plain("WAITQ");
    s[0][15] = dest("MTIR", O::IntIt, O::ScalarFs);
    s[1][15] = dest("MFIR", O::VecFt, O::IntIs);
    s[2][15] = dest("ILWR", O::IntIt, O::IntIs);
    s[3][15] = dest("ISWR", O::IntIt, O::IntIs);
    s[0][16] = dest("RNEXT", O::SlotR, O::VecFt);
    s[1][16] = dest("RGET", O::SlotR, O::VecFt);
    s[2][16] = dest("RINIT", O::SlotR, O::ScalarFs);
    s[3][16] = dest("RXOR", O::SlotR, O::ScalarFs);
    s[0][25] = dest("MFP", O::VecFt, O::SlotP);
    s[0][26] = plain("XTOP", O::IntIt);
    s[1][26] = plain("XITOP", O::IntIt);
    s[0][27] = plain("XGKICK", O::IntIs);
    // Each row of names fills one special row across the four funct values: ESUM, at r 1 and c 2,
    // becomes s[2][29]. The null name leaves s[3][29] empty.
    const char* const vectors[2][4] = {
        {"ESADD", "ERSADD", "ELENG", "ERLENG"}, {"EATANxy", "EATANxz", "ESUM", nullptr}};
    for (u32 r = 0; r < 2; r++)
        for (u32 c = 0; c < 4; c++)
            if (vectors[r][c]) s[c][28 + r] = plain(vectors[r][c], O::VecFs);
    s[0][30] = plain("ESQRT", O::ScalarFs);
    s[1][30] = plain("ERSQRT", O::ScalarFs);
    s[2][30] = plain("ERCPR", O::ScalarFs);
    s[3][30] = plain("WAITP");
    s[0][31] = plain("ESIN", O::ScalarFs);
    s[1][31] = plain("EATAN", O::ScalarFs);
    s[2][31] = plain("EEXP", O::ScalarFs);
    return t;
}

// Being constexpr, both tables are built by the compiler, so a lookup made during static
// initialization already finds them filled. An index outside an array in a builder fails the
// build.
constexpr Upper kUpper = make_upper();
constexpr Lower kLower = make_lower();

} // namespace

// The masks keep both indices in range for any word, so a row always comes back; callers test its
// name for null. Low bits 0x1FD give funct 61 and row 7, which is ABS.
const Row& UpperRow(u32 code) {
    const u32 funct = code & 0x3F;
    if (funct >= 60) return kUpper.special[funct - 60][(code >> 6) & 0x1F];
    return kUpper.main[funct];
}

const Row& LowerRow(u32 code) {
    // code is unsigned, so the shift leaves 0 to 127, exactly the size of main.
    const u32 opcode = code >> 25;
    if (opcode != 0x40) return kLower.main[opcode];
    const u32 funct = code & 0x3F;
    if (funct >= 60) return kLower.special[funct - 60][(code >> 6) & 0x1F];
    return kLower.op[funct];
}

// Operands that are not fixed slots also give 0, which is a valid VI number, so the result cannot
// be used to tell the two kinds apart.
u32 SlotOf(Operand op) {
    switch (op) {
    case Operand::SlotVi01: return 1;
    case Operand::SlotStatus: return 16;
    case Operand::SlotMac: return 17;
    case Operand::SlotClip: return 18;
    case Operand::SlotR: return 20;
    case Operand::SlotP: return 23;
    default: return 0;
    }
}

} // namespace VuTrace
