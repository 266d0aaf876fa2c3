// Division unit and elementary functions: values and the invalid / divide flags.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/vu/console_efu_cases.h"
#include "tests/core/vu/vu_encode.h"
#include "tests/core/vu/vu_machine.h"

namespace {

using namespace vu_test;
using namespace vu_encode;

// One row per division: raw operand bits in, the expected quotient and flag bits out. SQRT reads
// only t, so its rows leave s at 0.
struct DivCase {
    const char* name;
    u32 word;  // fs VF1.x, ft VF2.x
    u32 s, t;
    u32 q;
    u32 flags;  // bits 4 (I) and 5 (D) of the internal status
};

// Division by zero gives the largest finite value, signed by the xor of both operand signs: 0/-0
// gives 0xFF7FFFFF. A nonzero dividend raises D, 0/0 raises I, and RSQRT of 0 over 0 raises both.
// A negative root is taken of the magnitude and raises I, so SQRT of -4 gives 2.0.
const DivCase kDivCases[] = {
    {"1/0", DIV(1, 0, 2, 0), 0x3F800000, 0, 0x7F7FFFFF, 0x20},
    {"-1/+0", DIV(1, 0, 2, 0), 0xBF800000, 0, 0xFF7FFFFF, 0x20},
    {"0/0", DIV(1, 0, 2, 0), 0, 0, 0x7F7FFFFF, 0x10},
    {"0/-0", DIV(1, 0, 2, 0), 0, 0x80000000, 0xFF7FFFFF, 0x10},
    {"denormal divisor is zero", DIV(1, 0, 2, 0), 0x3F800000, 0x00000001, 0x7F7FFFFF, 0x20},
    {"6/3", DIV(1, 0, 2, 0), 0x40C00000, 0x40400000, 0x40000000, 0},
    // The divider rounds to nearest where the FMAC truncates: one unit above the truncated result.
    {"1/3 rounds up", DIV(1, 0, 2, 0), 0x3F800000, 0x40400000, 0x3EAAAAAB, 0},
    {"SQRT of 2 rounds down", SQRT(2, 0), 0, 0x40000000, 0x3FB504F3, 0},
    {"SQRT of 5 rounds up", SQRT(2, 0), 0, 0x40A00000, 0x400F1BBD, 0},
    {"RSQRT 1/sqrt(6) rounds up once", RSQRT(1, 0, 2, 0), 0x3F800000, 0x40C00000, 0x3ED105EC, 0},
    {"RSQRT 1/sqrt(9) rounds up once", RSQRT(1, 0, 2, 0), 0x3F800000, 0x41100000, 0x3EAAAAAB, 0},
    {"SQRT of -4", SQRT(2, 0), 0, 0xC0800000, 0x40000000, 0x10},
    {"SQRT of -0", SQRT(2, 0), 0, 0x80000000, 0, 0},
    {"RSQRT 0/sqrt(0)", RSQRT(1, 0, 2, 0), 0, 0, 0, 0x30},
    {"RSQRT 1/sqrt(0)", RSQRT(1, 0, 2, 0), 0x3F800000, 0, 0x7F7FFFFF, 0x20},
    {"RSQRT 1/sqrt(-4)", RSQRT(1, 0, 2, 0), 0x3F800000, 0xC0800000, 0x3F000000, 0x10},
};

class Division : public ::testing::TestWithParam<DivCase> {};

// The control word is set before the instruction runs, since the expected last bits depend on
// rounding. The quotient is read from pending_q, where the instruction leaves it. Starting with
// both flags set makes a row with flags 0 prove that they are cleared.
TEST_P(Division, GivesQAndFlags) {
    const DivCase& c = GetParam();
    Mxcsr control(kVuWord);
    VuMachine m;
    m.vu1.VF[1].u[0] = c.s;
    m.vu1.VF[2].u[0] = c.t;
    m.vu1.statusflag = 0x30;  // cleared by every division first
    run_lower(m.vu1, c.word);
    EXPECT_EQ(m.vu1.pending_q.u[0], c.q) << c.name;
    EXPECT_EQ(m.vu1.statusflag & 0x30, c.flags) << c.name;
}

// Makes a separate test of each row, so a new row in the table needs no other change.
INSTANTIATE_TEST_SUITE_P(Vu, Division, ::testing::ValuesIn(kDivCases));

struct EfuCase {
    const char* name;
    u32 word;  // fs VF1
    VuVector fs;
    u32 p;
};

// Zero gives ERCPR 0x7FFFFFFF, not the 0x7F7FFFFF of DIV. ESADD ignores w: 1 + 4 + 9 = 14, despite
// the 100 there. ERLENG of (3, 4, 0) is 1/5 with the last bit cut off, 0x3E4CCCCC where rounding
// to nearest would end in D.
const EfuCase kEfuCases[] = {
    {"ESQRT of -4 is that of 4", lower_sub_f(60, 30, 0, 0, 0, 1), {{-4.0f, 0, 0, 0}}, 0x40000000},
    {"ERSQRT of -4 is that of 4", lower_sub_f(61, 30, 0, 0, 0, 1), {{-4.0f, 0, 0, 0}}, 0x3F000000},
    {"ERSQRT of 4", lower_sub_f(61, 30, 0, 0, 0, 1), {{4.0f, 0, 0, 0}}, 0x3F000000},
    {"ERCPR of 0 is the largest value", lower_sub_f(62, 30, 0, 0, 0, 1), {{0.0f, 0, 0, 0}}, 0x7FFFFFFF},
    {"ERCPR of -0 is the largest negative value", lower_sub_f(62, 30, 0, 0, 0, 1), {{-0.0f, 0, 0, 0}}, 0xFFFFFFFF},
    {"ERCPR of 3 rounds to nearest", lower_sub_f(62, 30, 0, 0, 0, 1), {{3.0f, 0, 0, 0}}, 0x3EAAAAAB},
    {"ERCPR of 4 on w", lower_sub_f(62, 30, 0, 3, 0, 1), {{0, 0, 0, 4.0f}}, 0x3E800000},
    {"EATANxy with y = x is pi/4", lower_sub(60, 29, XYZW, 0, 1), {{5.0f, 5.0f, 0, 0}}, 0x3F490FDA},
    {"EATAN of 1 is pi/4", lower_sub_f(61, 31, 0, 0, 0, 1), {{1.0f, 0, 0, 0}}, 0x3F490FDA},
    {"ESIN of 0", ESIN(1, 0), {{0.0f, 0, 0, 0}}, 0},
    {"ESADD", ESADD(1), {{1.0f, 2.0f, 3.0f, 100.0f}}, 0x41600000},
    {"ESUM", lower_sub(62, 29, XYZW, 0, 1), {{1.0f, 2.0f, 3.0f, 4.0f}}, 0x41200000},
    {"ELENG", lower_sub(62, 28, XYZW, 0, 1), {{3.0f, 4.0f, 0.0f, 0}}, 0x40A00000},
    {"ERLENG", lower_sub(63, 28, XYZW, 0, 1), {{3.0f, 4.0f, 0.0f, 0}}, 0x3E4CCCCC},
};

class Elementary : public ::testing::TestWithParam<EfuCase> {};

// Runs on VU0 and reads P from pending_p. The final check masks out the low six bits of the
// control register, the sticky exception flags, which ordinary arithmetic may set; the rounding
// and mode bits must be unchanged.
TEST_P(Elementary, GivesP) {
    const EfuCase& c = GetParam();
    Mxcsr control(kVuWord);
    VuMachine m;
    m.vu0.VF[1] = c.fs;
    run_lower(m.vu0, c.word);
    EXPECT_EQ(m.vu0.pending_p.u[0], c.p) << c.name;
    // The unit's control word outlives the function: what follows still rounds toward zero.
    EXPECT_EQ(_mm_getcsr() & 0xFFC0, kVuWord) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Vu, Elementary, ::testing::ValuesIn(kEfuCases));

// The series give the console's own results where their steps reach them, and stay near the functions.
TEST(VuElementary, SeriesGiveTheConsolesResults) {
    // One control word covers the whole test, so every series is computed with the VU's rounding.
    Mxcsr control(kVuWord);
    struct Case {
        const char* name;
        u32 word, input, p;
    };
    const Case cases[] = {
        {"ESIN of 1", ESIN(1, 0), 0x3F800000, 0x3F576AA4},
        {"ESIN of pi/2", ESIN(1, 0), 0x3FC90FDB, 0x3F800000},
        {"EEXP of 0", lower_sub_f(62, 31, 0, 0, 0, 1), 0, 0x3F800000},
        {"EATAN of 1", lower_sub_f(61, 31, 0, 0, 0, 1), 0x3F800000, 0x3F490FDA},
    };
    // A new machine for each case keeps any pending result of the previous one out of the
    // comparison.
    for (const Case& c : cases) {
        VuMachine m;
        m.vu1.VF[1].u[0] = c.input;
        run_lower(m.vu1, c.word);
        EXPECT_EQ(m.vu1.pending_p.u[0], c.p) << c.name;
    }
    // Both approximate checks share this machine: the second run still finds 0.5 in VF1.x. They
    // allow a tolerance because a short series only comes near the library's value.
    VuMachine m;
    m.vu1.VF[1].f[0] = 0.5f;
    run_lower(m.vu1, ESIN(1, 0));
    EXPECT_NEAR(m.vu1.pending_p.f[0], std::sin(0.5f), 1e-5);
    run_lower(m.vu1, lower_sub_f(62, 31, 0, 0, 0, 1));  // EEXP: about e^-a
    EXPECT_NEAR(m.vu1.pending_p.f[0], std::exp(-0.5f), 1e-4);
}

// The cases are read from a directory fixed at build time. When none are found the test is skipped
// rather than passed, so a missing data set stays visible.
TEST(VuConsolePrograms, ElementaryFunctionsGiveTheConsolesResults) {
    const std::vector<vu_console_efu::Case> cases = vu_console_efu::console_cases(QOR_PS2AUTOTESTS_NEXT_DIR);
    if (cases.empty()) GTEST_SKIP() << "the console test programs are absent (../shared/testdata/ps2autotests-next)";
    Mxcsr control(kVuWord);
    for (const vu_console_efu::Case& c : cases) {
        // A case without an instruction word ends the whole test here, even if it is marked as
        // still different, because this check comes first.
        ASSERT_NE(c.word, 0u) << c.function;
        // Cases marked this way are passed over without a comparison, so a pass says nothing about
        // them.
        if (c.still_different) continue;
        VuMachine m;
        // The operands are copied as raw bits, so NaN patterns and denormals reach the unit
        // unchanged.
        std::copy(c.fields, c.fields + 4, m.vu1.VF[1].u);
        run_lower(m.vu1, c.word);
        EXPECT_EQ(m.vu1.pending_p.u[0], c.p) << c.function << " " << c.operand;
    }
}

}  // namespace
