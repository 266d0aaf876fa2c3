// Division unit and elementary functions: values and the invalid / divide flags.

#include <gtest/gtest.h>

#include <cmath>

#include "tests/core/vu/vu_encode.h"
#include "tests/core/vu/vu_machine.h"

namespace {

using namespace vu_test;
using namespace vu_encode;

struct DivCase {
    const char* name;
    u32 word;  // fs VF1.x, ft VF2.x
    u32 s, t;
    u32 q;
    u32 flags;  // bits 4 (I) and 5 (D) of the internal status
};

const DivCase kDivCases[] = {
    {"1/0", DIV(1, 0, 2, 0), 0x3F800000, 0, 0x7F7FFFFF, 0x20},
    {"-1/+0", DIV(1, 0, 2, 0), 0xBF800000, 0, 0xFF7FFFFF, 0x20},
    {"0/0", DIV(1, 0, 2, 0), 0, 0, 0x7F7FFFFF, 0x10},
    {"0/-0", DIV(1, 0, 2, 0), 0, 0x80000000, 0xFF7FFFFF, 0x10},
    {"denormal divisor is zero", DIV(1, 0, 2, 0), 0x3F800000, 0x00000001, 0x7F7FFFFF, 0x20},
    {"6/3", DIV(1, 0, 2, 0), 0x40C00000, 0x40400000, 0x40000000, 0},
    {"SQRT of -4", SQRT(2, 0), 0, 0xC0800000, 0x40000000, 0x10},
    {"SQRT of -0", SQRT(2, 0), 0, 0x80000000, 0, 0},
    {"RSQRT 0/sqrt(0)", RSQRT(1, 0, 2, 0), 0, 0, 0, 0x30},
    {"RSQRT 1/sqrt(0)", RSQRT(1, 0, 2, 0), 0x3F800000, 0, 0x7F7FFFFF, 0x20},
    {"RSQRT 1/sqrt(-4)", RSQRT(1, 0, 2, 0), 0x3F800000, 0xC0800000, 0x3F000000, 0x10},
};

class Division : public ::testing::TestWithParam<DivCase> {};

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

INSTANTIATE_TEST_SUITE_P(Vu, Division, ::testing::ValuesIn(kDivCases));

struct EfuCase {
    const char* name;
    u32 word;  // fs VF1
    VuVector fs;
    u32 p;
};

const EfuCase kEfuCases[] = {
    {"ESQRT of -4", lower_sub_f(60, 30, 0, 0, 0, 1), {{-4.0f, 0, 0, 0}}, 0xC0800000},
    {"ERSQRT of -4", lower_sub_f(61, 30, 0, 0, 0, 1), {{-4.0f, 0, 0, 0}}, 0xC0800000},
    {"ERSQRT of 4", lower_sub_f(61, 30, 0, 0, 0, 1), {{4.0f, 0, 0, 0}}, 0x3F000000},
    {"ERCPR of 0", lower_sub_f(62, 30, 0, 0, 0, 1), {{0.0f, 0, 0, 0}}, 0},
    {"ERCPR of 4 on w", lower_sub_f(62, 30, 0, 3, 0, 1), {{0, 0, 0, 4.0f}}, 0x3E800000},
    {"EATANxy with x = 0", lower_sub(60, 29, XYZW, 0, 1), {{0.0f, 5.0f, 0, 0}}, 0},
    {"EATAN of 0 is pi/4", lower_sub_f(61, 31, 0, 0, 0, 1), {{0.0f, 0, 0, 0}}, 0x3F490FDB},
    {"ESIN of 0", ESIN(1, 0), {{0.0f, 0, 0, 0}}, 0},
    {"ESADD", ESADD(1), {{1.0f, 2.0f, 3.0f, 100.0f}}, 0x41600000},
    {"ESUM", lower_sub(62, 29, XYZW, 0, 1), {{1.0f, 2.0f, 3.0f, 4.0f}}, 0x41200000},
    {"ELENG", lower_sub(62, 28, XYZW, 0, 1), {{3.0f, 4.0f, 0.0f, 0}}, 0x40A00000},
    {"ERLENG", lower_sub(63, 28, XYZW, 0, 1), {{3.0f, 4.0f, 0.0f, 0}}, 0x3E4CCCCC},
};

class Elementary : public ::testing::TestWithParam<EfuCase> {};

TEST_P(Elementary, GivesP) {
    const EfuCase& c = GetParam();
    Mxcsr control(kVuWord);
    VuMachine m;
    m.vu0.VF[1] = c.fs;
    run_lower(m.vu0, c.word);
    EXPECT_EQ(m.vu0.pending_p.u[0], c.p) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Vu, Elementary, ::testing::ValuesIn(kEfuCases));

// The sine series follows its double-precision steps exactly; the reference repeats them under the same rounding.
TEST(VuElementary, SeriesFollowTheirSteps) {
    Mxcsr control(kVuWord);
    volatile float input = 0.5f;  // computed at run time, under the control word set above
    const float a = input;
    const double d = a;
    double acc = std::pow(d, 3) * double(u2f(0xBE2AAAA4)) + d;
    acc = std::pow(d, 5) * double(u2f(0x3C08873E)) + acc;
    acc = std::pow(d, 7) * double(u2f(0xB94FB21F)) + acc;
    acc = std::pow(d, 9) * double(u2f(0x362E9C14)) + acc;
    VuMachine m;
    m.vu1.VF[1].f[0] = a;
    run_lower(m.vu1, ESIN(1, 0));
    EXPECT_EQ(m.vu1.pending_p.u[0], f2u(float(acc)));
    EXPECT_NEAR(m.vu1.pending_p.f[0], std::sin(0.5f), 1e-5);

    run_lower(m.vu1, lower_sub_f(62, 31, 0, 0, 0, 1));  // EEXP: about e^-a
    EXPECT_NEAR(m.vu1.pending_p.f[0], std::exp(-0.5f), 1e-4);
}

}  // namespace
