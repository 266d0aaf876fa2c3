/*
 * Drives the FW registers by address between the Open and Close the fixture puts around each test.
 * Its hooks, set before Open, gather raised interrupts as a bit mask and count the requested event
 * tests.
 */
#include "core/FW/FW.h"

#include <gtest/gtest.h>

namespace {

u32 g_raised = 0;
int g_tests = 0;

struct FwStub : ::testing::Test {
    void SetUp() override {
        g_raised = 0;
        g_tests = 0;
        FW::SetIopHooks({[](u32 bit) { g_raised |= 1u << bit; }, [] { ++g_tests; }});
        ASSERT_EQ(FW::Open(), 0);
    }
    void TearDown() override { FW::Close(); }
};

TEST_F(FwStub, FixedAnswersAndWriteRules) {
    EXPECT_EQ(FW::Read32(0x1F808400), 0xFFC00001u);
    EXPECT_EQ(FW::Read32(0x1F80847C), 0x10000001u);
    // All bits stick except bit 23, hence 0xFF7FFFFF.
    FW::Write32(0x1F808408, 0xFFFFFFFF);
    EXPECT_EQ(FW::Read32(0x1F808408), 0xFF7FFFFFu);
    FW::Write32(0x1F808410, 0x1234);
    EXPECT_EQ(FW::Read32(0x1F808410), 8u);
    FW::Write32(0x1F808428, 0xF0);
    FW::Write32(0x1F808428, 0x30);
    EXPECT_EQ(FW::Read32(0x1F808428), 0u); // write-one-to-clear of a zero word
    FW::Write32(0x1F8084B8, 0x55);
    EXPECT_EQ(FW::Read32(0x1F8084B8), 0x55u);
}

TEST_F(FwStub, APhyWriteThenReadCompletesWithTheInterrupt) {
    FW::Write32(0x1F808414, (1u << 30) | (5u << 8) | 0xAB); // PHY write of register 5
    EXPECT_EQ(FW::Read32(0x1F808414), 0u);
    // Has to precede the read request, which completes at once and raises its interrupt then. The
    // answer repeats register 5 at bits 24 and 8, above the stored 0xAB.
    FW::Write32(0x1F808424, 1u << 30); // unmask PHY-read completion
    FW::Write32(0x1F808414, (1u << 31) | (5u << 24));
    EXPECT_EQ(FW::Read32(0x1F808414), (5u << 24) | (5u << 8) | 0xAB);
    EXPECT_EQ(FW::Read32(0x1F808420) & (1u << 30), 1u << 30);
    EXPECT_EQ(g_raised, 1u << 24);
    EXPECT_EQ(g_tests, 1);
}

} // namespace
