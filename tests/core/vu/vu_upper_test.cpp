// Upper arithmetic, conversions and CLIP as bit patterns, under the control word each case sets.

#include <gtest/gtest.h>

#include "tests/core/vu/vu_encode.h"
#include "tests/core/vu/vu_machine.h"

namespace {

using namespace vu_test;
using namespace vu_encode;

// Drives one upper instruction word at a time through run_upper and compares the registers and
// flags it leaves with exact expected bits. Single-destination operations sit as rows in a table,
// and one parameterized test plays each row on both VU units. Cases that need a special register,
// two runs in a row or a changed setting have tests of their own below. Registers and flags are
// filled with marker values before a run, so a lane or flag wrongly left alone shows as clearly as
// one wrongly written. Machine state is local to each test, but EmuConfig is shared, so a test
// that changes it has to put it back.
constexpr u32 kRoundZero = 0x7F80;  // toward zero, no flushing
constexpr u32 kInf = 0x7F800000, kNegInf = 0xFF800000, kMax = 0x7F7FFFFF, kNegMax = 0xFF7FFFFF;
constexpr u32 kOne = 0x3F800000, kNegOne = 0xBF800000, kTwo = 0x40000000, kNegTwo = 0xC0000000;
constexpr u32 k1e38 = 0x7E967699, kTen = 0x41200000, k2m70 = 0x1C800000, kNaN = 0x7FC00000;
constexpr u32 kKeep = 0xDEADBEEF;  // a destination component that must not change

struct UpperCase {
    const char* name;
    u32 word;  // fd 3, fs 1, ft 2 (ABS, ITOF, FTOI: ft 3 from fs 1)
    u32 fs[4], ft[4];
    u32 acc_or_i[4];  // ACC, and I in the first word for the i forms
    bool clamp;
    u32 mxcsr;
    u32 expect[4];
    // MAC holds four groups of four bits, from the top overflow, underflow, sign and zero, with x
    // as the highest bit of a group and w as the lowest. Status has one bit per group: 8, 4, 2 and
    // 1. MULi below gives (4, 2, 0, -2): zero in z is 0x0002, sign in w is 0x0010, so MAC is
    // 0x0012 and status 3.
    u32 mac, status;  // flags after (MAC starts 0xFFFF, status 0xFFF); kKeep when they must not change
};

// Operands are picked so that a wrong path gives other bits. 2^-70 squared is 2^-140, below the
// normal range: it underflows to zero, but counts as a plain zero if the host flushed it first.
// The denormal 2^-127 times 2^100 would be 2^-27, a normal number, so a result of 0 proves the
// operand was dropped. 0x7FFFFFFF does not fit 24 bits of mantissa and becomes 2^31 or 2^31 - 128
// by rounding mode. FTOI0 turns -1.5 into -1 even under rounding to nearest.
const UpperCase kUpperCases[] = {
    {"MULx overflow clamps", MULx(X, 3, 1, 2), {k1e38, 0, 0, 0}, {kTen, 0, 0, 0}, {}, true, kNearest,
     {kMax, kKeep, kKeep, kKeep}, 0x8000, 0x8},
    {"MULx overflow unclamped", MULx(X, 3, 1, 2), {k1e38, 0, 0, 0}, {kTen, 0, 0, 0}, {}, false, kNearest,
     {kInf, kKeep, kKeep, kKeep}, 0x8000, 0x8},
    {"MULx negative overflow keeps sign", MULx(X, 3, 1, 2), {k1e38 | 0x80000000, 0, 0, 0}, {kTen, 0, 0, 0}, {},
     true, kNearest, {kNegMax, kKeep, kKeep, kKeep}, 0x8080, 0xA},
    {"ADD of opposites is +0", ADD(X, 3, 1, 2), {kOne, 0, 0, 0}, {kNegOne, 0, 0, 0}, {}, true, kNearest,
     {0, kKeep, kKeep, kKeep}, 0x0008, 0x1},
    {"ADD of -0 sets zero and sign", ADD(X, 3, 1, 2), {0x80000000, 0, 0, 0}, {0x80000000, 0, 0, 0}, {}, true,
     kNearest, {0x80000000, kKeep, kKeep, kKeep}, 0x0088, 0x3},
    {"MULx below normal range underflows", MULx(X, 3, 1, 2), {k2m70, 0, 0, 0}, {k2m70, 0, 0, 0}, {}, true,
     kNearest, {0, kKeep, kKeep, kKeep}, 0x0808, 0x5},
    {"MULx below normal range flushed by host", MULx(X, 3, 1, 2), {k2m70, 0, 0, 0}, {k2m70, 0, 0, 0}, {}, true,
     kVuWord, {0, kKeep, kKeep, kKeep}, 0x0008, 0x1},
    {"infinite operand clamps first", ADD(X, 3, 1, 2), {kInf, 0, 0, 0}, {kOne, 0, 0, 0}, {}, true, kNearest,
     {kMax, kKeep, kKeep, kKeep}, 0, 0},
    {"infinite operand unclamped", ADD(X, 3, 1, 2), {kInf, 0, 0, 0}, {kOne, 0, 0, 0}, {}, false, kNearest,
     {kInf, kKeep, kKeep, kKeep}, 0x8000, 0x8},
    {"denormal operand counts as zero", MULx(X, 3, 1, 2), {0x00400000, 0, 0, 0}, {0x71800000, 0, 0, 0}, {},
     true, kNearest, {0, kKeep, kKeep, kKeep}, 0x0008, 0x1},
    {"MADDx overflowing product", upper(8, X, 3, 1, 2), {k1e38, 0, 0, 0}, {kTen, 0, 0, 0}, {kOne, 0, 0, 0}, true,
     kNearest, {kMax, kKeep, kKeep, kKeep}, 0x8000, 0x8},
    {"toward zero an overflowing product stays finite", MULx(X, 3, 1, 2), {k1e38, 0, 0, 0}, {kTen, 0, 0, 0}, {},
     false, kVuWord, {kMax, kKeep, kKeep, kKeep}, 0, 0},
    {"dest 0 clears MAC and status", ADD(0, 3, 1, 2), {kOne, kOne, kOne, kOne}, {kOne, kOne, kOne, kOne}, {},
     true, kNearest, {kKeep, kKeep, kKeep, kKeep}, 0, 0},
    {"ADDy broadcasts y to all", upper(1, XYZW, 3, 1, 2), {kOne, kOne, kOne, kOne}, {0, kOne, 0, 0}, {}, true,
     kNearest, {kTwo, kTwo, kTwo, kTwo}, 0, 0},
    {"MULi uses I", MULi(XYZW, 3, 1), {kTwo, kOne, 0, kNegOne}, {}, {kTwo}, true, kNearest,
     {0x40800000, kTwo, 0, kNegTwo}, 0x0012, 0x3},
    {"MAX of +0 and -0", upper(43, X, 3, 1, 2), {0, 0, 0, 0}, {0x80000000, 0, 0, 0}, {}, true, kNearest,
     {0, kKeep, kKeep, kKeep}, kKeep, kKeep},
    {"MINI of +0 and -0", upper(47, X, 3, 1, 2), {0, 0, 0, 0}, {0x80000000, 0, 0, 0}, {}, true, kNearest,
     {0x80000000, kKeep, kKeep, kKeep}, kKeep, kKeep},
    {"MAX of negatives", upper(43, XYZW, 3, 1, 2), {kNegOne, kNaN, kNaN | 0x80000000, kOne},
     {kNegTwo, kTen, kTen, kOne}, {}, true, kNearest, {kNegOne, kNaN, kTen, kOne}, kKeep, kKeep},
    {"ABS of -infinity", upper_ext(61, 7, XYZW, 1, 3), {kNegInf, kNegOne, 0x80000000, kNaN | 0x80000000}, {}, {},
     true, kNearest, {kInf, kOne, 0, kNaN}, kKeep, kKeep},
    {"ITOF0 rounds to nearest", upper_ext(60, 4, X, 1, 3), {0x7FFFFFFF, 0, 0, 0}, {}, {}, true, kNearest,
     {0x4F000000, kKeep, kKeep, kKeep}, kKeep, kKeep},
    {"ITOF0 rounds toward zero", upper_ext(60, 4, X, 1, 3), {0x7FFFFFFF, 0, 0, 0}, {}, {}, true, kRoundZero,
     {0x4EFFFFFF, kKeep, kKeep, kKeep}, kKeep, kKeep},
    {"ITOF4 of 16", upper_ext(61, 4, X, 1, 3), {16, 0, 0, 0}, {}, {}, true, kNearest, {kOne, kKeep, kKeep, kKeep},
     kKeep, kKeep},
    {"ITOF15 of -32768", upper_ext(63, 4, X, 1, 3), {0xFFFF8000, 0, 0, 0}, {}, {}, true, kNearest,
     {kNegOne, kKeep, kKeep, kKeep}, kKeep, kKeep},
    {"ITOF12 of 4096", upper_ext(62, 4, X, 1, 3), {4096, 0, 0, 0}, {}, {}, true, kNearest,
     {kOne, kKeep, kKeep, kKeep}, kKeep, kKeep},
    {"FTOI0 edges", upper_ext(60, 5, XYZW, 1, 3), {0xBFC00000, 0x3F400000, 0x4F32D05E, kNaN}, {}, {}, true,
     kNearest, {0xFFFFFFFF, 0, 0x7FFFFFFF, 0x7FFFFFFF}, kKeep, kKeep},
    {"FTOI0 infinities and -3e9", upper_ext(60, 5, XYZ, 1, 3), {kInf, kNegInf, 0xCF32D05E, 0}, {}, {}, true,
     kNearest, {0x7FFFFFFF, 0x80000000, 0x80000000, kKeep}, kKeep, kKeep},
    {"FTOI4 and saturation", upper_ext(61, 5, XY, 1, 3), {kOne, 0x4EEE6B28, 0, 0}, {}, {}, true, kNearest,
     {16, 0x7FFFFFFF, kKeep, kKeep}, kKeep, kKeep},
    {"FTOI12 of 0.5", upper_ext(62, 5, X, 1, 3), {0x3F000000, 0, 0, 0}, {}, {}, true, kNearest,
     {2048, kKeep, kKeep, kKeep}, kKeep, kKeep},
};

class UpperPatterns : public ::testing::TestWithParam<UpperCase> {};

TEST_P(UpperPatterns, GivesTheResultAndFlags) {
    const UpperCase& c = GetParam();
    Mxcsr control(c.mxcsr);
    Clamp clamp(c.clamp);
    // Both units must give the same bits, each starting from a new machine.
    for (u32 unit : {0u, 1u}) {
        VuMachine m;
        VuState& vu = m.unit(unit);
        for (int i = 0; i < 4; i++) {
            vu.VF[1].u[i] = c.fs[i];
            vu.VF[2].u[i] = c.ft[i];
            // Lanes outside the destination mask must still hold this marker afterwards.
            vu.VF[3].u[i] = kKeep;
            vu.ACC.u[i] = c.acc_or_i[i];
        }
        vu.VI[REG_I].u[0] = c.acc_or_i[0];
        // All ones, so an instruction that sets flags must also clear the bits that do not apply.
        // The expected words are complete values, not bits added to the old ones.
        vu.macflag = 0xFFFF;
        vu.statusflag = 0xFFF;
        run_upper(vu, c.word);
        for (int i = 0; i < 4; i++) EXPECT_EQ(vu.VF[3].u[i], c.expect[i]) << c.name << " lane " << i << " unit " << unit;
        // kKeep in a row stands for the preset value here, not for a literal flag word.
        EXPECT_EQ(vu.macflag, c.mac == kKeep ? 0xFFFF : c.mac) << c.name;
        EXPECT_EQ(vu.statusflag, c.status == kKeep ? 0xFFF : c.status) << c.name;
    }
}

// The generated test names carry only the row's index, which is why the checks print the row's own
// name.
INSTANTIATE_TEST_SUITE_P(Vu, UpperPatterns, ::testing::ValuesIn(kUpperCases));

TEST(VuUpper, ResultMeantForVf0GoesNowhereButSetsFlags) {
    VuMachine m;
    m.vu1.VF[1].f[0] = -3.0f;
    // -3 + VF0.x is -3 + 0, so only the sign bit of lane x, 0x80, is due in MAC.
    run_upper(m.vu1, ADDx(X, 0, 1, 0));
    EXPECT_EQ(m.vu1.VF[0].u[0], 0u);
    EXPECT_EQ(m.vu1.VF[0].f[3], 1.0f);
    EXPECT_EQ(m.vu1.macflag, 0x80u);
}

// The lanes are ACC.x - fs.y * ft.z = 10 - 12 = -2, then 20 - 3 * 4 = 8 and 30 - 1 * 5 = 25. If x
// were stored before z was computed, z would read -2 in place of 1 and give 40, so the sources
// must be read before the first write.
TEST(VuUpper, OpmsubWithFdEqualFsMatchesDistinctFdAndLeavesW) {
    Mxcsr control(kNearest);
    VuMachine m;
    VuState& vu = m.vu1;
    const VuVector fs{{1.0f, 2.0f, 3.0f, 9.0f}}, ft{{4.0f, 5.0f, 6.0f, 7.0f}};
    vu.ACC = VuVector{{10.0f, 20.0f, 30.0f, 40.0f}};
    vu.VF[1] = fs;
    vu.VF[2] = ft;
    // Sets the w bit in all four flag groups, so a stale one would show.
    vu.macflag = 0x1111;
    // The run into VF3 comes first because it leaves VF1 intact for the second run, which
    // overwrites its own source.
    run_upper(vu, upper(46, 0, 3, 1, 2));
    const VuVector distinct = vu.VF[3];
    run_upper(vu, upper(46, 0, 1, 1, 2));
    EXPECT_EQ(vu.VF[1].f[0], distinct.f[0]);
    EXPECT_EQ(vu.VF[1].f[1], distinct.f[1]);
    EXPECT_EQ(vu.VF[1].f[2], distinct.f[2]);
    EXPECT_EQ(vu.VF[1].f[0], 10.0f - 2.0f * 6.0f);
    EXPECT_EQ(vu.VF[1].f[3], 9.0f);
    // x negative; w is not computed, so its flags are clear (as the recompiler and the host's unit give
    // them), whatever an earlier instruction left there.
    EXPECT_EQ(vu.macflag, 0x80u);
}

// The exponents of 1 and 2^-25 are 25 apart. Toward zero, 1 - 2^-25 drops to the next float below
// 1, 0x3F7FFFFF; with the mode on, the small operand is ignored and exactly 1 remains. The second
// case swaps the operands, so the small one is dropped from either side.
TEST(VuUpper, AddiExponentGapModeDropsTheFarOperand) {
    Mxcsr control(kRoundZero);
    const u32 saved = EmuConfig.Gamefixes.bitset;
    struct Case {
        u32 fs, i, expect;
    } cases[] = {{kOne, 0xB3000000 /* -2^-25 */, kOne}, {0x33000000 /* 2^-25 */, kOne, kOne}};
    for (bool on : {true, false}) {
        EmuConfig.Gamefixes.Set(11, on);
        for (const Case& c : cases) {
            VuMachine m;
            m.vu0.VF[1].u[0] = c.fs;
            m.vu0.VI[REG_I].u[0] = c.i;
            run_upper(m.vu0, upper(34, X, 3, 1, 0));
            if (on) {
                EXPECT_EQ(m.vu0.VF[3].u[0], c.expect);
            } else if (c.fs == kOne) {
                EXPECT_EQ(m.vu0.VF[3].u[0], 0x3F7FFFFFu);  // toward zero without the mode
            }
        }
    }
    // The checks above are EXPECTs, which do not leave the function on failure, so this restore is
    // reached.
    EmuConfig.Gamefixes.bitset = saved;
}

TEST(VuUpper, ClipKeepsTheLastFourJudgments) {
    VuMachine m;
    VuState& vu = m.vu1;
    vu.VF[2].u[3] = kOne;
    vu.VF[1] = VuVector{{2.0f, -2.0f, 0.5f, 100.0f}};
    run_upper(vu, CLIPw(1, 2));
    // Each judgment takes six bits, +x, -x, +y, -y, +z, -z from bit 0 up. Against w = 1, x = 2
    // sets bit 0, y = -2 sets bit 3 and z = 0.5 sets none; the 100 in VF1's own w is not judged.
    EXPECT_EQ(vu.clipflag, 0b001001u);
    // Five judgments in all, of which the 24-bit flag keeps four: the oldest is shifted out.
    for (int i = 0; i < 4; i++) run_upper(vu, CLIPw(1, 2));
    EXPECT_EQ(vu.clipflag, 0b001001'001001'001001'001001u);

    vu.clipflag = 0;
    // With a limit of 0 even 1e-30 lies outside, while -0 is not below it.
    vu.VF[2].u[3] = 0;
    vu.VF[1].u[0] = 0x0DA24260;  // 1e-30
    vu.VF[1].u[1] = 0x80000000;
    vu.VF[1].u[2] = 0x00000001;  // a denormal sets nothing
    run_upper(vu, CLIPw(1, 2));
    EXPECT_EQ(vu.clipflag, 0b000001u);
}

TEST(VuUpper, EmptySlotsAndNopChangeNothing) {
    VuMachine m;
    VuState& vu = m.vu1;
    vu.VF[1].f[0] = 1.0f;
    vu.macflag = 0x1234;
    // The machine is reused for all the words, so a change made by one would also fail the checks
    // after it.
    const VuState before = vu;
    for (u32 word : {NOP, upper(48, XYZW, 3, 1, 1), upper(59, XYZW, 3, 1, 1), upper_ext(60, 12, XYZW, 1, 3),
                     upper_ext(63, 10, XYZW, 1, 3), upper_ext(62, 31, XYZW, 1, 3)}) {
        run_upper(vu, word);
        // Compares bytes, not floats, so a change from +0 to -0 would be caught.
        EXPECT_EQ(std::memcmp(vu.VF, before.VF, sizeof(vu.VF)), 0);
        EXPECT_EQ(vu.macflag, 0x1234u);
    }
}

}  // namespace
