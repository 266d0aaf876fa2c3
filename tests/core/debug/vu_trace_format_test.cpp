// The VU trace formatters' exact lines: VU0's always with VU0's register values, VU1's with VU1's values
// while VU1 runs on its interpreter and with register names alone otherwise; and both formatters' tables
// against the rows that the VU interpreter's own decoder runs.
#include "core/debug/vutrace/VuTraceFormat.h"

#include "core/vu/vu_ops.h"
#include "core/vu_glue/VuExec.h"

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

namespace {

using qor::vu::vu0Regs;
using qor::vu::vu1Regs;
using qor::vu::VuRegisterFile;

// Takes the components in storage order, x first, while the trace lines print them from w down to
// x.
void set_vector(VuRegisterFile& r, u32 reg, float x, float y, float z, float w) {
    r.VF[reg].f[0] = x;
    r.VF[reg].f[1] = y;
    r.VF[reg].f[2] = z;
    r.VF[reg].f[3] = w;
}

// The register values every case below reads, the same in both units.
void load_registers(VuRegisterFile& r) {
    // The register files are global and other tests overwrite them, so everything is cleared
    // first. The values then differ between registers, so that a line naming or reading the wrong
    // one does not match.
    for (auto& v : r.VF) v = {};
    for (auto& v : r.VI) v = {};
    r.ACC = {};
    set_vector(r, 1, 1.0f, 2.0f, -0.5f, 0.0f);
    set_vector(r, 2, 1.0f, 2.0f, 3.0f, 4.0f);
    set_vector(r, 3, 0.5f, 0.5f, 0.5f, 0.5f);
    set_vector(r, 4, 0.0f, 2.5f, 0.0f, 0.0f);
    set_vector(r, 5, 0.0f, 0.0f, 4.0f, 0.0f);
    r.VI[1].u[0] = 0x11;
    r.VI[2].u[0] = 5;
    r.VI[3].u[0] = 7;
    r.VI[qor::vu::REG_STATUS_FLAG].u[0] = 0x41;
    r.VI[qor::vu::REG_CLIP_FLAG].u[0] = 0xABC;
    // REG_I is set as a float and printed as 1.250000. REG_P is set by its bits, and MFP prints
    // those bits as 3f800000 rather than as 1.0.
    r.VI[qor::vu::REG_I].f[0] = 1.25f;
    r.VI[qor::vu::REG_P].u[0] = 0x3F800000;
}

// Chooses VU1's back end for one test and puts the one it found back.
class Vu1Backend {
public:
    // The old pointer is saved in the initialiser, before the body replaces it. The destructor
    // restores it however the test ends, so a failed assertion cannot leave the choice to later
    // tests.
    explicit Vu1Backend(qor::vu::BaseVUmicroCPU* chosen) : saved_(qor::vu::CpuVU1) { qor::vu::CpuVU1 = chosen; }
    ~Vu1Backend() { qor::vu::CpuVU1 = saved_; }
    // A copy would restore the pointer a second time, possibly over a newer choice.
    Vu1Backend(const Vu1Backend&) = delete;
    Vu1Backend& operator=(const Vu1Backend&) = delete;

private:
    // Borrowed, never deleted here; it may be null.
    qor::vu::BaseVUmicroCPU* saved_;
};

// One instruction word with its address and the exact line expected; upper selects which of the
// two formatters receives it.
struct Case {
    bool upper;
    u32 code, pc;
    const char* line;
};

// Runs each case through the formatter it names. The result is copied into a string at once, so
// the comparison does not depend on what a later call does to the returned text.
void expect_lines(const char* (*upper)(u32, u32), const char* (*lower)(u32, u32), const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        const std::string line = c.upper ? upper(c.code, c.pc) : lower(c.code, c.pc);
        EXPECT_EQ(line, c.line) << std::hex << c.code;
    }
}

constexpr bool U = true, L = false;

// Each line starts with the address and the word in hex, then the mnemonic padded to seven
// characters and a comma. In 0x01e31068, bits 21 to 24 are all set, giving xyzw; bits 16 to 20
// hold 3, bits 11 to 15 hold 2 and bits 6 to 10 hold 1, giving vf03, vf02 and vf01, printed
// destination first.
TEST(VuTraceFormat, Vu0LinesCarryEveryValue) {
    load_registers(vu0Regs);
    // An empty mask keeps its dot, as in "ADD.". A MOVE between two zero register fields prints as
    // NOP, while 0x8103133c, with fields 3 and 2, stays MOVE. For DIV, bits 21 to 24 of 0x812523bc
    // hold binary 1001: the low pair, 1, picks y of vf04 and the high pair, 2, picks z of vf05.
    expect_lines(Vu0TraceUpper, Vu0TraceLower, {
        {U, 0x01e31068, 8, "00000008 01e31068: ADD.xyzw, w=0.000000 z=-0.500000 y=2.000000 x=1.000000 (vf01), "
                           "w=4.000000 z=3.000000 y=2.000000 x=1.000000 (vf02), "
                           "w=0.500000 z=0.500000 y=0.500000 x=0.500000 (vf03),"},
        {U, 0x00031068, 8, "00000008 00031068: ADD.   , w=0.000000 z=-0.500000 y=2.000000 x=1.000000 (vf01), "
                           "w=4.000000 z=3.000000 y=2.000000 x=1.000000 (vf02), "
                           "w=0.500000 z=0.500000 y=0.500000 x=0.500000 (vf03),"},
        {L, 0x800003bf, 16, "00000010 800003bf: WAITQ  ,"},
        {L, 0x8100033c, 0x18, "00000018 8100033c: NOP.x  ,"},
        {L, 0x8103133c, 0x18, "00000018 8103133c: MOVE.x , w=0.500000 z=0.500000 y=0.500000 x=0.500000 (vf03), "
                              "w=4.000000 z=3.000000 y=2.000000 x=1.000000 (vf02),"},
        {U, 0xffffffff, 32, "00000020 ffffffff: *** Bad OP ***,"},
        {L, 0xffffffff, 32, "00000020 ffffffff: *** Bad OP ***,"},
        {U, 0x01e002ff, 0, "00000000 01e002ff: NOP    ,"},
        // SUBAx takes the ACC layout of ADDAx; SUBx puts fd first.
        {U, 0x0103107c, 0, "00000000 0103107c: SUBAx.x, w=0.000000 z=0.000000 y=0.000000 x=0.000000 (ACC), "
                           "w=4.000000 z=3.000000 y=2.000000 x=1.000000 (vf02), x=0.500000 (vf03),"},
        {U, 0x01031044, 0, "00000000 01031044: SUBx.x , w=0.000000 z=-0.500000 y=2.000000 x=1.000000 (vf01), "
                           "w=4.000000 z=3.000000 y=2.000000 x=1.000000 (vf02), x=0.500000 (vf03),"},
        {U, 0x01e311ff, 0, "00000000 01e311ff: CLIP.xyzw, w=4.000000 z=3.000000 y=2.000000 x=1.000000 (vf02), "
                           "w=0.500000 (vf03),"},
        {U, 0x0100223f, 0, "00000000 0100223f: MADDAi.x, w=0.000000 z=0.000000 y=0.000000 x=0.000000 (ACC), "
                           "w=0.000000 z=0.000000 y=2.500000 x=0.000000 (vf04), 1.250000 (I),"},
        // Immediates are the fields' unsigned values.
        {L, 0x01e117ff, 0, "00000000 01e117ff: LQ.xyzw, w=0.000000 z=-0.500000 y=2.000000 x=1.000000 (vf01), "
                           "00000005 (vi02), 2047,"},
        {L, 0x800117f2, 0, "00000000 800117f2: IADDI  , 00000011 (vi01), 00000005 (vi02), 31,"},
        {L, 0x11e00000, 0, "00000000 11e00000: IADDIU , 00000000 (vi00), 00000000 (vi00), 30720,"},
        {L, 0x400007ff, 0, "00000000 400007ff: B      , 2047,"},
        // A VI field of 17 names vi01.
        {L, 0x80038870, 0, "00000000 80038870: IADD   , 00000011 (vi01), 00000011 (vi01), 00000007 (vi03),"},
        {L, 0x812523bc, 0, "00000000 812523bc: DIV    , Q y=2.500000 (vf04), Q z=4.000000 (vf05),"},
        {L, 0x81e3067c, 0, "00000000 81e3067c: MFP.xyzw, w=0.500000 z=0.500000 y=0.500000 x=0.500000 (vf03), "
                           "3f800000 (c2c23),"},
        {L, 0x20ffffff, 0, "00000000 20ffffff: FCEQ   , 00000011 (vi01), 00000abc (ClipFlag),"},
        {L, 0x26ffffff, 0, "00000000 26ffffff: FCOR   , 00000011 (vi01), 00000abc (ClipFlag),"},
        {L, 0x24123456, 0, "00000000 24123456: FCAND  , 00000011 (vi01), 00123456,"},
        {L, 0x2200abcd, 0, "00000000 2200abcd: FCSET  , 00000abc (ClipFlag), 00abcd,"},
        {L, 0x2aff0fff, 0, "00000000 2aff0fff: FSSET  , 00000041 (Status),"},
        {L, 0x2c220fff, 0, "00000000 2c220fff: FSAND  , 00000005 (vi02), 00000041 (Status), fff,"},
    });
}

TEST(VuTraceFormat, Vu1LinesNameRegistersOffTheInterpreter) {
    // No expected line below shows a value; with the registers loaded, a formatter that printed
    // one would fail the comparison.
    load_registers(vu1Regs);
    // No back end chosen: the flag reads clear rather than through a null back end.
    Vu1Backend none(nullptr);
    // These lines have no address or word: a space, the mnemonic padded to twelve characters, then
    // the operands. Immediates are signed here, unlike VU0's: the LQ field 0x7ff prints as -1 and
    // 0x400 as -1024, and the IADDI field 16 as -16. IADDIU stays unsigned, joining bits 21 to 24
    // above the low eleven, so 0x11e007ff gives 0x7fff, or 32767. Setting bits 25 to 31 of the ADD
    // word adds nothing to its line.
    expect_lines(Vu1TraceUpper, Vu1TraceLower, {
        {U, 0x01e31068, 8, " ADD.xyzw     vf01, vf02, vf03,"},
        {U, 0xfe031068, 8, " ADD.         vf01, vf02, vf03,"},
        {U, 0x0100223f, 0, " MADDAi.x     ACC, vf04, I,"},
        {U, 0x0103107c, 0, " SUBAx.x      ACC, vf02, vf03,"},
        {U, 0x01031044, 0, " SUBx.x       vf01, vf02, vf03,"},
        {U, 0x01e311ff, 0, " CLIP.xyzw    vf02, vf03,"},
        {U, 0x01e002ff, 0, " NOP         "},
        {U, 0xffffffff, 0, " *** Bad OP ***"},
        {L, 0xffffffff, 0, " *** Bad OP ***"},
        {L, 0x8000033c, 0, " NOP.        "},
        {L, 0x8000033d, 0, " MR32.        vf00, vf00,"},
        {L, 0x000117ff, 0, " LQ.          vf01, vi02, -1,"},
        {L, 0x00011400, 0, " LQ.          vf01, vi02, -1024,"},
        {L, 0x800117f2, 0, " IADDI        vi01, vi02, -1,"},
        {L, 0x80011432, 0, " IADDI        vi01, vi02, -16,"},
        {L, 0x11e00000, 0, " IADDIU       vi00, vi00, 30720,"},
        {L, 0x11e007ff, 0, " IADDIU       vi00, vi00, 32767,"},
        {L, 0x80038870, 0, " IADD         vi01, vi01, vi03,"},
        {L, 0x5e0007ff, 0, " IBEZ         -1, vi00, vi00,"},
        {L, 0x812523bc, 0, " DIV          vf04y, vf05z,"},
        {L, 0x81e3067c, 0, " MFP.xyzw     vf03, c2c23,"},
        {L, 0x20ffffff, 0, " FCEQ         vi01, ClipFlag,"},
        {L, 0x2200abcd, 0, " FCSET        ClipFlag, 00abcd,"},
        {L, 0x24123456, 0, " FCAND        vi01, 00123456,"},
        {L, 0x2aff0fff, 0, " FSSET        Status,"},
        {L, 0x2c220fff, 0, " FSAND        vi02, Status, fff,"},
        {L, 0x800003bf, 0, " WAITQ       "},
    });
}

TEST(VuTraceFormat, Vu1LinesCarryValuesOnTheInterpreter) {
    load_registers(vu1Regs);
    // The formatters look at the chosen back end when called, so it has to be in place before the
    // first case runs.
    Vu1Backend interpreter(&qor::vu::InterpreterVU(1));
    // The address and word are back, and full vectors print each component's bits after its value.
    // ACC and single components go without the bits, DIV has no "Q" before its operands, and
    // immediates keep VU1's signed form, so the LQ offset is -1 where VU0 prints 2047.
    expect_lines(Vu1TraceUpper, Vu1TraceLower, {
        {L, 0x01e117ff, 0, "00000000 01e117ff: LQ.xyzw      w=0.000000 (00000000) z=-0.500000 (bf000000) "
                           "y=2.000000 (40000000) x=1.000000 (3f800000) (vf01), 00000005 (vi02), -1,"},
        {L, 0x80031070, 16, "00000010 80031070: IADD         00000011 (vi01), 00000005 (vi02), 00000007 (vi03),"},
        {L, 0x812523bc, 0, "00000000 812523bc: DIV          y=2.500000 (vf04), z=4.000000 (vf05),"},
        {U, 0x0100223f, 0, "00000000 0100223f: MADDAi.x     w=0.000000 z=0.000000 y=0.000000 x=0.000000 (ACC), "
                           "w=0.000000 (00000000) z=0.000000 (00000000) y=2.500000 (40200000) x=0.000000 (00000000) "
                           "(vf04), 1.250000 (I),"},
        {U, 0x01e311ff, 4, "00000004 01e311ff: CLIP.xyzw    w=4.000000 (40800000) z=3.000000 (40400000) "
                           "y=2.000000 (40000000) x=1.000000 (3f800000) (vf02), w=0.500000 (vf03),"},
        {U, 0xffffffff, 32, "00000020 ffffffff: *** Bad OP ***"},
    });
}

// The longest lines stay whole: every component at the most negative finite float.
TEST(VuTraceFormat, LongestLinesAreNotCut) {
    // 0xFF7FFFFF prints as a minus sign, 39 digits, a point and six decimals: 47 characters for
    // each component. This test leaves the values in the global registers, so a test that checks
    // values has to load its own.
    for (VuRegisterFile* r : {&vu0Regs, &vu1Regs}) {
        for (auto& v : r->VF) v.u[0] = v.u[1] = v.u[2] = v.u[3] = 0xFF7FFFFF;
        r->ACC.u[0] = r->ACC.u[1] = r->ACC.u[2] = r->ACC.u[3] = 0xFF7FFFFF;
    }
    Vu1Backend interpreter(&qor::vu::InterpreterVU(1));
    // MADD reads ACC as well, so its line carries four full vectors. With the bits that VU1 adds,
    // that comes to some 990 characters.
    const u32 madd = 0x01e31069; // MADD.xyzw vf01, ACC, vf02, vf03
    // Both lines are made before the loop reads either, so the two formatters must not return the
    // same buffer.
    for (const char* line : {Vu0TraceUpper(madd, 0), Vu1TraceUpper(madd, 0)}) {
        const std::string text = line;
        // The bound is strict, so a line cut to exactly 1,023 characters fails too. The final
        // comma and the last operand's name show that the end of the line survived.
        EXPECT_LT(text.size(), 1023u);
        EXPECT_EQ(text.back(), ',');
        EXPECT_NE(text.find("(vf03),"), std::string::npos) << text;
    }
}

// Every row that the VU interpreter runs an operation for has a mnemonic in the trace, and every row the trace
// names is one the interpreter runs, apart from the few it runs as nothing.
TEST(VuTraceFormat, RowsAreTheInterpretersRows) {
    using qor::vu::vu_empty;
    std::vector<std::string> disagree;
    // "unit mnemonic" of each disagreement.
    auto check = [&](bool named, qor::vu::VuOp op, const char* line, u32 unit) {
        if (named == (op != vu_empty)) return;
        // Skips the address, the word and their separators: 8 + 1 + 8 + 2 = 19 characters. VU1
        // lines have this prefix only while the interpreter is chosen; without it a short line
        // would make substr throw.
        const std::string text = std::string(line).substr(19);
        // The mnemonic ends at its padding or at the comma, so "WAITQ  ," on unit 0 is recorded as
        // "0 WAITQ".
        disagree.push_back(std::to_string(unit) + " " + text.substr(0, text.find_first_of(" ,")));
    };
    for (u32 unit = 0; unit < 2; unit++) {
        const char* (*upper)(u32, u32) = unit ? Vu1TraceUpper : Vu0TraceUpper;
        const char* (*lower)(u32, u32) = unit ? Vu1TraceLower : Vu0TraceLower;
        // Gives the VU1 lines the prefix that check cuts off.
        Vu1Backend interpreter(&qor::vu::InterpreterVU(1));
        auto named = [](const char* line) { return std::string(line).find("*** Bad OP ***") == std::string::npos; };
        // The low six bits pick an upper operation directly for values up to 59; 60 to 63 lead to
        // the extended rows walked next.
        for (u32 funct = 0; funct < 60; funct++)
            check(named(upper(funct, 0)), qor::vu::upper_op(funct), upper(funct, 0), unit);
        for (u32 t = 0; t < 4; t++)
            for (u32 row = 0; row < 32; row++) {
                // The row goes in bits 6 to 10. Row 14 with t = 3 gives 0x3bf, and adding bit 31
                // for the lower unit makes 0x800003bf, the WAITQ of the cases above.
                const u32 code = (row << 6) | (60 + t);
                // The upper extended table is asked for rows 0 to 11 only; from row 12 on, the
                // trace must report a bad operation.
                check(named(upper(code, 0)), row < 12 ? qor::vu::upper_ext_op(60 + t, row) : vu_empty, upper(code, 0),
                      unit);
                const u32 low = 0x80000000u | code;
                // The unit is passed because this table differs between the two: XTOP and XGKICK
                // are empty on VU0 alone.
                check(named(lower(low, 0)), qor::vu::lower_ext_sub_op(60 + t, row, unit), lower(low, 0), unit);
            }
        // The lower opcode is the top seven bits. Opcode 64 is 0x80000000 after the shift and only
        // selects the extended tables, which the loops before and after this one cover.
        for (u32 opcode = 0; opcode < 128; opcode++)
            if (opcode != 64) check(named(lower(opcode << 25, 0)), qor::vu::lower_op(opcode), lower(opcode << 25, 0), unit);
        // The remaining lower operations: opcode 64 with a low field below 60.
        for (u32 funct = 0; funct < 60; funct++)
            check(named(lower(0x80000000u | funct, 0)), qor::vu::lower_ext_op(funct), lower(0x80000000u | funct, 0),
                  unit);
    }
    // The waits and the upper NOP change nothing the interpreter keeps; VU0 has no GIF path or VIF TOP.
    const std::vector<std::string> run_as_nothing = {"0 XTOP", "0 XGKICK", "0 NOP", "0 WAITQ", "0 WAITP",
                                                     "1 NOP",  "1 WAITQ",  "1 WAITP"};
    // The order counts as well. It follows the loops: unit, then t, then row, so NOP at row 11
    // comes before WAITQ at row 14. A changed loop order needs the list changed to match.
    EXPECT_EQ(disagree, run_as_nothing);
}

} // namespace
