// The pipeline model: stalls of FMAC, FDIV, EFU and integer loads, and flags, Q and P published late.

#include <gtest/gtest.h>

#include "tests/core/vu/vu_encode.h"
#include "tests/core/vu/vu_machine.h"

namespace {

using namespace vu_test;
using namespace vu_encode;

using Program = std::vector<std::pair<u32, u32>>;

struct StallCase {
    const char* name;
    Program program;
    u32 cycles;  // cycles run to the end of the program, pipelines flushed
};

const StallCase kStallCases[] = {
    // Pairs issue at cycles 1, 2, 3; the last FMAC entry completes 4 cycles after its start.
    {"independent FMAC", {{LNOP, ADDx(XYZW, 5, 1, 1)}, {LNOP, ADD(XYZW, 6, 7, 0) | kE}, {LNOP, NOP}}, 6},
    // The reader of VF5 waits until cycle 1 + 4.
    {"FMAC read after write", {{LNOP, ADDx(XYZW, 5, 1, 1)}, {LNOP, ADD(XYZW, 6, 5, 0) | kE}, {LNOP, NOP}}, 9},
    {"component not written does not stall",
     {{LNOP, ADDx(X, 5, 1, 1)}, {LNOP, ADD(Y, 6, 5, 0) | kE}, {LNOP, NOP}}, 6},
    // ILW at cycle 1 with latency 4: the branch on VI3 waits to cycle 5.
    {"branch waits for ILW", {{ILW(X, 3, 0, 0), NOP}, {IBEQ(3, 0, 0), NOP | kE}, {LNOP, NOP}}, 6},
    // DIV at cycle 1, latency 7: WAITQ's pair runs at cycle 8.
    {"WAITQ waits for DIV", {{DIV(1, 0, 2, 0), NOP}, {WAITQ, NOP | kE}, {LNOP, NOP}}, 9},
    // ESIN at 1 (29), the second waits until 1 + 28.
    {"EFU back to back", {{ESIN(1, 0), NOP}, {ESIN(1, 0), NOP | kE}, {LNOP, NOP}}, 29 + 29},
    {"no FMAC work", {{IADDIU(1, 0, 1), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}}, 3},
};

class Stalls : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stalls, CountTheCycles) {
    const StallCase& c = GetParam();
    VuMachine m;
    m.vu1.VF[1].f[0] = m.vu1.VF[2].f[0] = 1.0f;
    m.load(1, c.program);
    EXPECT_EQ(m.run(1), c.cycles) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Vu, Stalls, ::testing::ValuesIn(kStallCases));

TEST(VuPipeline, QIsTheOldValueUntilTheDivisionCompletes) {
    Mxcsr control(kVuWord);
    VuMachine m;
    VuState& vu = m.vu1;
    vu.VF[1] = VuVector{{6.0f, 1.0f, 1.0f, 1.0f}};
    vu.VF[2].f[0] = 3.0f;
    vu.VI[REG_Q].f[0] = 10.0f;
    m.load(1, {{DIV(1, 0, 2, 0), NOP},
               {LNOP, MULq(X, 3, 1)},  // the pair right after: old Q
               {WAITQ, NOP},
               {LNOP, MULq(X, 4, 1) | kE},
               {LNOP, NOP}});
    m.run(1);
    EXPECT_EQ(vu.VF[3].f[0], 60.0f);
    EXPECT_EQ(vu.VF[4].f[0], 12.0f);
    EXPECT_EQ(vu.VI[REG_Q].f[0], 2.0f);
}

TEST(VuPipeline, FlagTestsSeeFlagsFourCyclesLate) {
    VuMachine m;
    VuState& vu = m.vu1;
    vu.VI[1].u[0] = 0xFFFF;
    // ADD gives zero in x: MAC 0x8. FMAND right after reads the previous MAC; four pairs later the new one.
    m.load(1, {{LNOP, ADD(X, 5, 0, 0)},
               {FMAND(2, 1), NOP},
               {LNOP, NOP},
               {LNOP, NOP},
               {FMAND(3, 1), NOP | kE},
               {LNOP, NOP}});
    m.run(1);
    EXPECT_EQ(vu.VI[2].u[0], 0u);
    EXPECT_EQ(vu.VI[3].u[0], 0x8u);
    EXPECT_EQ(vu.VI[REG_STATUS_FLAG].u[0] & 0x41, 0x41u) << "Z and its sticky copy";
}

TEST(VuPipeline, PublishedQCarriesTheDivisionFlags) {
    VuMachine m;
    m.vu1.VF[1].f[0] = 1.0f;
    m.load(1, {{DIV(1, 0, 2, 0), NOP | kE}, {LNOP, NOP}});
    m.run(1);
    EXPECT_EQ(m.vu1.VI[REG_Q].u[0], 0x7F7FFFFFu);
    EXPECT_EQ(m.vu1.VI[REG_STATUS_FLAG].u[0] & 0x30, 0x20u);
}

TEST(VuPipeline, MoveToVf0AndPairsWithoutFmacMakeNoEntry) {
    VuMachine m;
    m.load(1, {{LNOP, NOP}, {IADDIU(1, 0, 1), NOP}});
    m.start(1);
    m.vu1.VI[REG_TPC].u[0] = 0;
    vu_step(m.vu1);
    vu_step(m.vu1);
    EXPECT_EQ(m.vu1.fmac_count, 0u);
    EXPECT_EQ(m.vu1.fmac_write_pos, 0u);
}

TEST(VuPipeline, PIsPublishedAfterTheLatency) {
    Mxcsr control(kVuWord);
    VuMachine m;
    VuState& vu = m.vu1;
    vu.VF[1] = VuVector{{1.0f, 2.0f, 3.0f, 0.0f}};
    m.load(1, {{ESADD(1), NOP}, {MFP(X, 3), NOP}, {WAITP, NOP}, {MFP(X, 4), NOP | kE}, {LNOP, NOP}});
    m.run(1);
    EXPECT_EQ(vu.VF[3].f[0], 0.0f);
    EXPECT_EQ(vu.VF[4].f[0], 14.0f);
}

}  // namespace
