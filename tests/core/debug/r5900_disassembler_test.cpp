// The disassembler's exact texts: plain and simplified forms, blank-padded displacements, targets from the
// instruction's own address, the rows that name no instruction, and the COP2 forms.
#include "core/debug/disassembler/R5900Disassembler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Small encoders build instruction words from their fields, and a table pairs each word and
// address with the exact text expected. The tests run the table through R5900Disassemble with
// simplification on and off, then probe undefined rows, appending to a filled string, and the
// narrower instruction set of R3000Disassemble. The encoders don't mask register numbers or
// function codes, so a value too wide for its field would spill into its neighbour. The text is
// compared whole, which makes the uneven spacing after commas part of what is checked.
constexpr uint32_t R(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | funct;
}
constexpr uint32_t I(uint32_t op, uint32_t rs, uint32_t rt, int32_t imm) {
    // The mask keeps a negative immediate from setting the register and opcode bits. I(9, sp, sp,
    // -16) keeps only 0xFFF0 of the -16 and gives 0x27BDFFF0. For opcode 1 the rt argument holds
    // the number that selects the instruction, as in the tgeiu row with 9.
    return (op << 26) | (rs << 21) | (rt << 16) | (static_cast<uint32_t>(imm) & 0xFFFF);
}
constexpr uint32_t Mmi(uint32_t rs, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    // Opcode 28 over the register layout of R. For some function codes sa picks the instruction:
    // with funct 9, sa 0 is pmaddw, 8 is pmfhi and 13 is pdivw.
    return (28u << 26) | R(rs, rt, rd, sa, funct);
}
constexpr uint32_t Cop(uint32_t cop, uint32_t fmt, uint32_t rt, uint32_t rd, uint32_t sa, uint32_t funct) {
    // Coprocessor 0 to 2 becomes opcode 16 to 18, and fmt takes the place of rs. For FPU
    // arithmetic the arguments run ft, fs, fd, while the text prints fd first: Cop(1, 16, 2, 1, 3,
    // 0) is add.s f03, f01, f02.
    return ((16u + cop) << 26) | R(fmt, rt, rd, sa, funct);
}
// A VU0 macro word: dest mask (x in bit 3), ft, fs, fd and the low six bits.
constexpr uint32_t Vu(uint32_t dest, uint32_t ft, uint32_t fs, uint32_t fd, uint32_t funct) {
    // Bit 25 marks a macro operation, and dest fills bits 21 to 24 just below it, so 0xF is the
    // largest mask that leaves the bit alone. A mask of 0x9 sets x and w and prints as .xw. COP2
    // moves and branches need bit 25 clear and are therefore built from R or by hand.
    return (18u << 26) | (1u << 25) | (dest << 21) | (ft << 16) | (fs << 11) | (fd << 6) | funct;
}
// A SPEC2 row: index = bits 6-10 times 4 plus bits 0-1.
constexpr uint32_t Vu2(uint32_t dest, uint32_t ft, uint32_t fs, uint32_t index) {
    // Splits the index the way the decoder joins it: 46 puts 11 in the fd field and 2 in the low
    // bits, and 11 * 4 + 2 is 46 again. The 0x3C sets the other four function bits, which lead to
    // this second table. The largest index that fits is 127.
    return Vu(dest, ft, fs, index >> 2, 0x3C | (index & 3));
}

// MIPS register numbers under their usual names. The enum is unscoped so that they pass straight
// into the uint32_t parameters of the encoders.
enum : uint32_t { zero = 0, v0 = 2, v1 = 3, a0 = 4, a1 = 5, s0 = 16, t9 = 25, sp = 29, ra = 31 };
// Tells which setting of the simplify flag a row is for: Plain without it, Simple with it, Both
// when the text must be the same either way.
enum Mode { Plain, Simple, Both };

// The R3000 test at the end uses this type too, with the same meaning of mode.
struct Case {
    uint32_t word, address;
    Mode mode;
    const char* text;
};

// A word whose text depends on the mode can appear twice, once per mode. Branch targets count from
// the following instruction: offset 3 at 0x00100000 gives 0x00100000 + 4 + 12 = 0x00100010, and
// sums wrap in 32 bits. Jumps take the top four bits from the address, so index 1 at 0x90000000
// gives 0x90000004. Load and store displacements are signed and padded with blanks to four digits,
// hence 0x  10 for 16 and -0x   8 for -8.
const Case kCases[] = {
    {0, 0, Both, "nop"},
    {R(0, a0, v0, 0, 0), 0, Both, "sll\tv0, a0, 0x00"},
    {I(4, zero, zero, 3), 0x00100000, Simple, "b\t->$0x00100010"},
    {I(4, zero, zero, 3), 0x00100000, Plain, "beq\tzero, zero, ->$0x00100010"},
    {I(20, v0, v0, 3), 0x00100000, Simple, "bl\t->$0x00100010"},
    {I(5, v0, zero, -1), 0x00100000, Simple, "bnez\tv0, ->$0x00100000"},
    {I(4, zero, a0, 1), 0x100, Simple, "beqz\ta0, ->$0x00000108"},
    {I(21, zero, a0, 1), 0x100, Simple, "bnezl\ta0, ->$0x00000108"},
    {I(5, v0, v0, 1), 0x100, Simple, "bne\tv0, v0, ->$0x00000108"},
    {I(5, v0, v1, -2), 0, Both, "bne\tv0, v1, ->$0xFFFFFFFC"},
    {I(1, v0, 0, 0x7FFF) | (1u << 16), 0xFFFFFFF0, Both, "bgez\tv0, ->$0x0001FFF0"},
    {I(9, sp, sp, -16), 0, Simple, "addiu\tsp, -0x10"},
    {I(9, sp, sp, -16), 0, Plain, "addiu\tsp,sp, -0x10"},
    {I(9, zero, v0, 5), 0, Simple, "li\tv0, 0x5"},
    {I(8, sp, sp, -16), 0, Both, "addi\tsp, sp, 0xFFF0"},
    {I(13, zero, a0, 0x1234), 0, Simple, "li\ta0, 0x1234"},
    {I(13, zero, a0, 0x1234), 0, Plain, "ori\ta0,zero, 0x1234"},
    {I(10, a0, v0, -1), 0, Both, "slti\tv0,a0, 0xFFFF"},
    {I(15, 0, v0, 0x11), 0, Both, "lui\tv0, 0x0011"},
    {I(35, sp, ra, 16), 0, Both, "lw\tra, 0x  10(sp)"},
    {I(43, sp, s0, -8), 0, Both, "sw\ts0, -0x   8(sp)"},
    {I(35, a0, v0, 0), 0, Simple, "lw\tv0,(a0)"},
    {I(35, a0, v0, 0), 0, Plain, "lw\tv0, 0x   0(a0)"},
    {I(31, a0, v0, 0x1234), 0, Both, "sq\tv0, 0x1234(a0)"},
    {I(63, a0, v0, -0x8000), 0, Both, "sd\tv0, -0x8000(a0)"},
    {I(49, a0, 2, 4), 0, Both, "lwc1\tf02, 0x   4(a0)"},
    {I(62, a0, 3, 16), 0, Both, "sqc2\tvf03, 0x  10(a0)"},
    {R(zero, a1, v0, 0, 33), 0, Simple, "move\tv0, a1"},
    {R(a0, zero, v0, 0, 45), 0, Simple, "dmove\tv0, a0"},
    {R(v0, a1, v0, 0, 33), 0, Simple, "addu\tv0, a1"},
    {R(v0, a1, v0, 0, 33), 0, Plain, "addu\tv0, v0, a1"},
    {R(a1, v0, v0, 0, 32), 0, Simple, "add\tv0, a1"},
    {R(a1, a0, v0, 0, 35), 0, Simple, "subu\tv0,a1, a0"},
    {R(v0, a0, v0, 0, 37), 0, Simple, "or\tv0, a0"},
    {R(0, v0, v0, 2, 2), 0, Simple, "srl\tv0, 0x02"},
    {R(0, v0, v0, 2, 2), 0, Plain, "srl\tv0,v0, 0x02"},
    {R(a0, v1, v0, 0, 4), 0, Plain, "sllv\tv0,v1, a0"},
    {R(a0, a1, v0, 7, 24), 0, Both, "mult\tv0, a0, a1"},
    {R(a0, a1, 0, 0, 26), 0, Both, "div\ta0, a1"},
    {R(0, 0, v0, 0, 16), 0, Both, "mfhi\tv0"},
    {R(a0, 0, 0, 0, 41), 0, Both, "mtsa\ta0"},
    {R(t9, 0, ra, 0, 9), 0, Both, "jalr\t->t9"},
    {R(t9, 0, v0, 0, 9), 0, Both, "jalr\tv0, ->t9"},
    {R(ra, 0, 0, 0, 8), 0, Both, "jr\t->ra"},
    {(2u << 26) | 0x40000, 0x00200000, Both, "j\t->$0x00100000"},
    {(2u << 26) | 0x3FFFFFF, 0x1FFFFFFC, Both, "j\t->$0x1FFFFFFC"},
    {(3u << 26) | 0x1, 0x90000000, Both, "jal\t->$0x90000004"},
    {R(0, 0, 0, 0, 12), 0, Both, "syscall ---"},
    {R(0, 0, 0, 0, 13), 0, Both, "break   ---"},
    {I(47, a0, 0x18, 0), 0, Both, "cache   ---"},
    {I(51, a0, 0, 0), 0, Both, "pref ---"},
    {R(0, 0, 0, 0, 15), 0, Both, "SYNC"},
    {I(1, v0, 9, 5), 0, Both, "tgeiu\tv0,0x0005"},
    {I(1, v0, 11, 5), 0, Both, "tltiu\tv0,0x0005"},
    {I(1, v0, 8, 5), 0, Both, "tgei\tv0, 0x0005"},
    {I(1, v0, 24, 5), 0, Both, "mtsab\tv0, 0x0005"},
    // MMI, COP0 and the FPU.
    {Cop(0, 0, v0, 12, 0, 0), 0, Both, "mfc0\tv0, Status"},
    {Cop(0, 4, v0, 7, 0, 0), 0, Both, "mtc0\tv0, C0r7"},
    {Cop(0, 4, v0, 14, 0, 0), 0, Both, "mtc0\tv0, EPC"},
    {Cop(0, 0, v0, 30, 0, 0), 0, Both, "mfc0\tv0, ErrorPC"},
    {Cop(1, 2, v0, 31, 0, 0), 0, Both, "cfc1\tv0, fcr31"},
    {Cop(1, 0, v0, 4, 0, 0), 0, Both, "mfc1\tv0, f04"},
    {Mmi(0, 0, v0, 2, 48), 0, Both, "pmfhl.slw \tv0"},
    {Mmi(0, 0, v0, 5, 48), 0, Both, "pmfhl.?? \tv0"},
    {Mmi(0, 0, v0, 7, 48), 0, Both, "pmfhl.?? \tv0"},
    {Mmi(a0, 0, 0, 2, 49), 0, Both, "pmthl.slw \ta0"},
    {Mmi(0, v1, v0, 3, 52), 0, Both, "psllh   \tv0, v1, 0x03"},
    {Mmi(a0, a1, v0, 0, 41), 0, Both, "pmadduw\tv0, a1, a0"},
    {Mmi(a0, a1, v0, 0, 9), 0, Both, "pmaddw\tv0, a0, a1"},
    {Mmi(a0, a1, v0, 3, 41) , 0, Both, "psravw\tv0, a1, a0"},
    {Mmi(a0, a1, v0, 27, 40), 0, Both, "qfsrv\tv0, a0, a1"},
    {Mmi(0, a1, v0, 30, 8), 0, Both, "pext5\tv0, a1"},
    {Mmi(a0, 0, v0, 0, 4), 0, Both, "plzcw\tv0, a0"},
    {Mmi(a0, a1, 0, 13, 9), 0, Both, "pdivw\ta0, a1"},
    {Mmi(0, 0, v0, 8, 9), 0, Both, "pmfhi\tv0"},
    {Mmi(a0, 0, 0, 8, 41), 0, Both, "pmthi\ta0"},
    {Mmi(a0, a1, v0, 0, 32), 0, Both, "madd1\tv0, a0, a1"},
    {Cop(1, 16, 2, 1, 0, 4), 0, Both, "sqrt.s\tf00, f02"},
    {Cop(1, 16, 2, 1, 0, 5), 0, Both, "abs.s\tf00, f01"},
    {Cop(1, 16, 2, 1, 3, 0), 0, Both, "add.s\tf03, f01, f02"},
    {Cop(1, 16, 2, 1, 0, 52), 0, Both, "c.lt.s\tf01, f02"},
    {Cop(1, 20, 0, 1, 3, 32), 0, Both, "cvt.s.w\tf03, f01"},
    {Cop(0, 8, 0, 0, 0, 1), 0x100, Both, "bc0f\t->$0x00000108"},
    {Cop(0, 8, 5, 0, 0, 1), 0x100, Both, "bc0t\t->$0x00000108"},
    {Cop(1, 8, 3, 0, 0, 1), 0x100, Both, "bc1tl\t->$0x00000108"},
    {Cop(1, 8, 5, 0, 0, 1), 0x100, Both, "FPU ??"},
    {Mmi(0, 0, 0, 0, 2), 0, Both, "MMI ??"},
    {Mmi(0, 0, 0, 0, 40), 0, Both, "MMI ??"},
    {Cop(0, 16, 0, 0, 0, 0), 0, Both, "COP0 ??"},
    {Cop(1, 20, 0, 0, 0, 0), 0, Both, "FPU ??"},
    {Cop(0, 1, 0, 0, 0, 0), 0, Both, "COP0 ??"},
    {Cop(1, 1, 0, 0, 0, 0), 0, Both, "FPU ??"},
    {Cop(0, 16, 0, 0, 0, 24), 0, Both, "eret"},
    {Cop(0, 16, 0, 0, 0, 56), 0, Both, "ei"},
    {Cop(0, 16, 0, 0, 0, 57), 0, Both, "di"},
    // COP2.
    {Vu(0xF, 3, 2, 1, 40), 0, Both, "vadd.xyzw vf01, vf02, vf03"},
    {Vu(0, 3, 2, 1, 40), 0, Both, "vadd. vf01, vf02, vf03"},
    {Vu(0x9, 3, 2, 1, 40), 0, Both, "vadd.xw vf01, vf02, vf03"},
    {Vu(0x8, 6, 5, 4, 24), 0, Both, "vmulx.x vf04,vf05,vf06x"},
    {Vu(0xF, 6, 5, 4, 3), 0, Both, "vaddw.xyzw vf04, vf05, vf06w"},
    {Vu(0xF, 6, 5, 4, 28), 0, Both, "vmulq.xyzw vf04,vf05,Q"},
    {Vu(0xF, 6, 5, 4, 31), 0, Both, "vminii.xyzw vf04,vf05,I"},
    {Vu(0xF, 6, 5, 4, 46), 0, Both, "vopmsub.xyz vf04, vf05, vf06"},
    {Vu2(0xE, 6, 5, 46), 0, Both, "vopmula.xyz vf05xyz, vf06xyz"},
    {Vu2(0xF, 6, 5, 1), 0, Both, "vadday.xyzw ACC,vf05,vf06y"},
    {Vu2(0xF, 6, 5, 28), 0, Both, "vmulaq.xyzw ACC vf05, Q"},
    {Vu2(0xF, 6, 5, 30), 0, Both, "vmulai.xyzw ACC vf05, I"},
    {Vu2(0xF, 6, 5, 40), 0, Both, "vadda.xyzw ACC vf05, vf06"},
    {Vu2(0xF, 6, 5, 16), 0, Both, "vitof0.xyzw vf06, vf05"},
    {Vu2(0xF, 6, 5, 48), 0, Both, "vmove.xyzw, vf06, vf05"},
    {Vu2(0xE, 6, 5, 31), 0, Both, "vclip vf05xyz, vf06w"},
    {(18u << 26) | R(1, v0, 3, 0, 1), 0, Both, "qmfc2.i\tv0, vf03"},
    {(18u << 26) | R(5, v0, 3, 0, 0), 0, Both, "qmtc2\tv0, vf03"},
    {(18u << 26) | R(2, v0, 22, 0, 0), 0, Both, "cfc2\tv0, Q"},
    {(18u << 26) | R(6, v0, 16, 0, 0), 0, Both, "ctc2\tv0, Status"},
    {(18u << 26) | R(6, v0, 31, 0, 1), 0, Both, "ctc2.i\tv0, CMSAR1"},
    {Vu(0, 1, 2, 31, 50), 0, Both, "viaddi vi01, vi02, 0x1f"},
    {Vu(0, 3, 2, 20, 48), 0, Both, "viadd R, vi02, vi03"},
    {(18u << 26) | (8u << 21) | (1u << 16) | 0xFFFF, 0x2000, Both, "bc2t\t->$0x00002000"},
    {(18u << 26) | (8u << 21) | (6u << 16) | 0xFFFE, 0, Both, "bc2fl\t->$0xFFFFFFFC"},
    {Vu2(0x1 << 2 | 0x3, 2, 1, 56), 0, Both, "vdiv Q, vf01w, vf02y"},
    {Vu2(0x1 << 2 | 0x3, 2, 1, 57), 0, Both, "vsqrt Q, vf02y"},
    {Vu2(0x2 << 2 | 0x3, 2, 1, 60), 0, Both, "vmtir vi02, vf01w"},
    {Vu2(0xF, 1, 2, 52), 0, Both, "vlqi vf01xyzw, (vi02++)"},
    {Vu2(0x8, 3, 1, 55), 0, Both, "vsqd vf01x, (--vi03)"},
    {Vu2(0xF, 1, 2, 61), 0, Both, "vmfir vf01xyzw, vi02"},
    {Vu2(0x8, 1, 2, 62), 0, Both, "vilwr vi01, (vi02)x"},
    {Vu2(0xF, 7, 0, 64), 0, Both, "vrnext vf07xyzw, R"},
    {Vu2(0x1, 0, 7, 66), 0, Both, "vrinit R, vf07w"},
    {Vu(0, 0, 0, 0, 57), 0, Both, "callmsr"},
    {Vu(0, 0, 0, 0, 56), 0, Both, "vcallms"},
    {Vu2(0, 0, 0, 47), 0, Both, "vnop"},
    {Vu2(0, 0, 0, 59), 0, Both, "vwaitq"},
};

// Starts from an empty string on each call, because the disassembler appends and an earlier text
// would otherwise stay in front.
std::string text(uint32_t word, uint32_t address, bool simplify) {
    std::string out;
    R5900Disassemble(out, word, address, simplify);
    return out;
}

// Goes through the table once; a mismatch is reported and the remaining rows still run.
TEST(R5900Disassembler, GivesTheTextOfEachForm) {
    for (const Case& c : kCases) {
        // A Both row passes this test and the next one, so it is checked twice against the same
        // text.
        if (c.mode != Plain) {
            // On failure the instruction word is printed in hex, which is how to find the row when
            // its encoder call doesn't show the value.
            EXPECT_EQ(text(c.word, c.address, true), c.text) << std::hex << c.word;
        }
        // Without simplification the full operands must appear, such as beq zero, zero where the
        // simplified text says b.
        if (c.mode != Simple) {
            EXPECT_EQ(text(c.word, c.address, false), c.text) << std::hex << c.word;
        }
    }
}

// Undefined encodings have to give a fixed text that tells the main tables, which share the
// question marks, from COP2.
TEST(R5900Disassembler, RowsThatNameNoInstructionSayWhichTable) {
    struct Rows {
        // Places a row number in the field that indexes the table under test. A plain function
        // pointer is enough because the lambdas capture nothing.
        uint32_t (*word)(uint32_t row);
        // An initializer_list only refers to its numbers. They live as long as tables because it
        // is a named array initialised directly with braces; a Rows returned from a function would
        // refer to numbers already gone.
        std::initializer_list<uint32_t> rows;
        const char* text;
    };
    // The entries index, in order, the major opcode, the function code of opcode 0, the rt field
    // of opcode 1, the COP2 function code, the second COP2 table and the COP2 format field. Row 19
    // of the first becomes 0x4C000000. The format rows stop at 15, since 16 would set bit 25 and
    // turn the word into a macro operation.
    const Rows tables[] = {
        {[](uint32_t r) { return r << 26; }, {19, 29, 48, 50, 52, 53, 56, 58, 59, 60, 61}, "?????"},
        {[](uint32_t r) { return r; }, {1, 5, 14, 21, 28, 29, 30, 31, 53, 55, 57, 61}, "?????"},
        {[](uint32_t r) { return (1u << 26) | (r << 16); }, {4, 5, 6, 7, 13, 15, 20, 21, 22, 23, 26, 31}, "?????"},
        {[](uint32_t r) { return Vu(0, 0, 0, 0, r); }, {51, 54, 55, 58, 59}, "COP2 ??"},
        {[](uint32_t r) { return Vu2(0, 0, 0, r); }, {43, 50, 51, 68, 100, 127}, "COP2 ??"},
        {[](uint32_t r) { return (18u << 26) | (r << 21); }, {0, 3, 4, 7, 9, 12, 15}, "COP2 ??"},
    };
    // Both modes are tried, as simplification must not turn an undefined word into something
    // readable. A failure names the row number, not the whole word.
    for (const Rows& t : tables)
        for (uint32_t row : t.rows)
            for (bool simplify : {false, true}) EXPECT_EQ(text(t.word(row), 0, simplify), t.text) << row;
}

// A caller may build a line piece by piece: existing text is kept, and no separator is put between
// two instructions.
TEST(R5900Disassembler, AppendsToWhatTheStringHolds) {
    std::string out = "> ";
    // The word 0 adds nop behind the prompt, and the second call adds its text directly after it.
    R5900Disassemble(out, 0, 0, false);
    R5900Disassemble(out, R(ra, 0, 0, 0, 8), 0, false);
    EXPECT_EQ(out, "> nopjr\t->ra");
}

// Feeds EE-only encodings to the IOP disassembler, which must refuse them, along with shared ones
// it must still print in the same style.
TEST(R3000Disassembler, ShowsOnlyWhatTheIopHas) {
    // Some words have a meaning on the EE but not here: opcode 28, lq, beql, daddu and the FPU
    // moves all give question marks. COP0 function 16 is the reverse, rfe here and undefined in
    // the EE table. The bnez row branches to itself: 0x100 + 4 - 4 is 0x100.
    const Case cases[] = {
        {0x4A180001, 0, Both, "?????"},                       // a GTE command, no VU0 operation
        {(18u << 26) | R(0, v0, 3, 0, 0), 0, Both, "?????"}, // a GTE move
        {Mmi(a0, a1, v0, 0, 9), 0, Both, "?????"},
        {I(30, a0, v0, 0), 0, Both, "?????"},                // lq
        {I(20, v0, v0, 3), 0, Both, "?????"},                // beql
        {R(a0, a1, v0, 0, 45), 0, Both, "?????"},            // daddu
        {Cop(1, 0, v0, 4, 0, 0), 0, Both, "?????"},
        {Cop(0, 16, 0, 0, 0, 16), 0, Both, "rfe"},
        {Cop(0, 16, 0, 0, 0, 24), 0, Both, "?????"},          // eret
        {R(a0, a1, 0, 0, 24), 0, Both, "mult\ta0, a1"},
        {I(9, sp, sp, -16), 0, Plain, "addiu\tsp,sp, -0x10"},
        {Cop(0, 0, v0, 12, 0, 0), 0, Both, "mfc0\tv0, Status"},
        {I(5, v0, zero, -1), 0x100, Simple, "bnez\tv0, ->$0x00000100"},
    };
    for (const Case& c : cases)
        for (bool simplify : {false, true}) {
            // Leaves out the mode a row is not meant for; a Both row runs twice.
            if ((c.mode == Plain && simplify) || (c.mode == Simple && !simplify)) continue;
            // Declared inside the loop so that the second mode doesn't append to the text of the
            // first.
            std::string out;
            R3000Disassemble(out, c.word, c.address, simplify);
            EXPECT_EQ(out, c.text) << std::hex << c.word;
        }
}

} // namespace
