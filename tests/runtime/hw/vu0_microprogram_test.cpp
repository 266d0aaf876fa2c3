// VU0 microprogram calls from translated code: the context's VU0 registers go in, the program runs on the
// runtime's VU0, and the registers, flags and stop bits come back.
#include <cstring>

#include <gtest/gtest.h>

#include "runtime/core/ps2_runtime.h"
#include "tests/runtime/runtime_fixture.h"
#include "runtime/core/vu0_microprogram.h"
#include "tests/core/vu/vu_encode.h"

namespace {

using namespace vu_encode;

class Vu0Microprogram : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        std::memset(&c, 0, sizeof c);
    }
    void program(const std::vector<std::pair<u32, u32>>& pairs, u32 at = 0) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            runtime->memory().write32(0x11000000 + at + uint32_t(i) * 8, pairs[i].first);
            runtime->memory().write32(0x11000000 + at + uint32_t(i) * 8 + 4, pairs[i].second);
        }
    }
    void vf(int r, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        std::memcpy(c.vf[r], v, 16);
    }
    R5900Context c;
};

TEST_F(Vu0Microprogram, RunsOnTheContextsRegistersAndWritesThemBack) {
    program({{LNOP, upper(42, XYZW, 3, 1, 2)},      // MUL VF3 = VF1 * VF2
             {IADDIU(1, 1, 5), ADD(XYZW, 4, 1, 2)},  // VI1 += 5; VF4 = VF1 + VF2
             {DIV(1, 0, 2, 0), NOP},                 // Q = VF1.x / VF2.x
             {WAITQ, NOP},
             {SQ(XYZW, 3, 0, 0), NOP | kE},
             {LNOP, NOP}});
    vf(1, 2, 3, 4, 5);
    vf(2, 8, 0.5f, -1, 2);
    c.vi[1] = 10;
    c.vu0_mac = 0x1234;
    const uint32_t stat = vu0_call_microprogram(runtime.get(), nullptr, &c, 0);
    EXPECT_EQ(stat, 0u);
    EXPECT_EQ(c.vf[3][0], 16.0f);
    EXPECT_EQ(c.vf[3][2], -4.0f);
    EXPECT_EQ(c.vf[4][1], 3.5f);
    EXPECT_EQ(c.vi[1], 15);
    EXPECT_EQ(c.vu0_q, 0.25f);
    EXPECT_EQ(c.vu0_mac, 0u); // the last flags are the sum's: every field positive and not zero
    EXPECT_EQ(runtime->memory().read32(0x11004000), 0x41800000u);
    EXPECT_EQ(c.vu0_tpc, 6u);
    EXPECT_EQ(c.vf[0][3], 1.0f);
}

TEST_F(Vu0Microprogram, ADBitStopIsReportedInVpuStat) {
    program({{LNOP, NOP | kD}, {LNOP, NOP | kE}, {LNOP, NOP}});
    c.fbrst = 0x4; // VU0 D-bit enable
    c.vpu_stat = 0x0100;
    EXPECT_EQ(vu0_call_microprogram(runtime.get(), nullptr, &c, 0), 0x0102u);
    EXPECT_EQ(c.vpu_stat, 0x0102u);
}

TEST_F(Vu0Microprogram, AStartPastMicroMemoryDoesNotRun) {
    program({{IADDIU(1, 0, 7), NOP | kE}, {LNOP, NOP}}, 0xFF8);
    c.vu0_mac = 5;
    EXPECT_EQ(vu0_call_microprogram(runtime.get(), nullptr, &c, 0x1000), 0u);
    EXPECT_EQ(c.vu0_mac, 0u);
    EXPECT_EQ(c.vu0_q, 1.0f);
    EXPECT_EQ(vu0_call_microprogram(runtime.get(), nullptr, &c, 0xFFF), 0u); // runs from 0xFF8
    EXPECT_EQ(c.vi[1], 7);
}

} // namespace
