// The register pages: every width turned into the 32-bit access of the page's owner, and the last page's
// registers.
#include <gtest/gtest.h>

#include "core/ee/dmac/Dmac.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/vtlb/Vtlb.h"

namespace {

class EeHw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EeMachineReset(false)); }
};

TEST_F(EeHw, WiderAccessesAreTheirLowWord) {
    VtlbWrite128(0x10003100, u128{0x1122334455667788ull, 0x99AABBCCDDEEFF00ull});
    EXPECT_EQ(VtlbRead32(0x10003100), 0x55667788u);
    EXPECT_EQ(VtlbRead32(0x10003104), 0u) << "the upper bits are dropped";
    EXPECT_EQ(VtlbRead64(0x10003100), 0x55667788ull);
    const u128 q = VtlbRead128(0x10003100);
    EXPECT_EQ(q.lo, 0x55667788ull);
    EXPECT_EQ(q.hi, 0x55667788ull) << "in both halves";
    EXPECT_EQ(VtlbRead8(0x10003101), 0x77u);
    EXPECT_EQ(VtlbRead16(0x10003102), 0x5566u);
    VtlbWrite8(0x10003101, 0xAB);
    EXPECT_EQ(VtlbRead32(0x10003100), 0x5566AB88u) << "a byte replaces its place in the word";
}

TEST_F(EeHw, ANarrowWriteOfTheInterruptRegistersIsTheByteAlone) {
    VtlbWrite8(DmacReg::INTC_MASK + 1, 0x01);
    EXPECT_EQ(DmacHw32(DmacReg::INTC_MASK), 0x100u) << "toggles bit 8 only";
    VtlbWrite16(DmacReg::INTC_MASK, 0x0101);
    EXPECT_EQ(DmacHw32(DmacReg::INTC_MASK), 0x001u);
}

TEST_F(EeHw, TheFifoPagesStoreNothing) {
    VtlbWrite32(0x10006000, 0x12345678);
    EXPECT_EQ(VtlbRead32(0x10006000), 0u);
}

TEST_F(EeHw, TheGifControlAndModeShowInItsStatus) {
    VtlbWrite32(0x10003000, 0xE);
    EXPECT_EQ(VtlbRead32(0x10003000), 8u);
    VtlbWrite32(0x10003010, 5);
    EXPECT_EQ(VtlbRead32(0x10003020), 0xDu);
    // The reset bit clears all three, PSE with them.
    VtlbWrite32(0x10003000, 0x9);
    EXPECT_EQ(VtlbRead32(0x10003000), 0u);
    EXPECT_EQ(VtlbRead32(0x10003010), 0u);
    EXPECT_EQ(VtlbRead32(0x10003020), 0u);
}

TEST_F(EeHw, TheSbusAndMemoryControllerRegisters) {
    EXPECT_EQ(VtlbRead32(0x1000F260), 0x1D000060u);
    EXPECT_EQ(VtlbRead32(DmacReg::D_ENABLER), 0x1201u);
    VtlbWrite32(0x1000F220, 0x10);
    VtlbWrite32(0x1000F220, 0x20);
    EXPECT_EQ(VtlbRead32(0x1000F220), 0x30u) << "a write sets its bits";
    VtlbWrite32(0x1000F230, 0xFFFF);
    EXPECT_EQ(VtlbRead32(0x1000F230), 0u) << "the clear register only clears";
    VtlbWrite32(0x1000F240, 0xFFFFFFFF);
    EXPECT_EQ(VtlbRead32(0x1000F240), 0xF0000102u | 0x100u);
    // RAM initialisation: two answers of 0x1F, then 0.
    VtlbWrite32(0x1000F430, 0x210040);
    VtlbWrite32(0x1000F430, 0x210000);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0x1Fu);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0x1Fu);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0u);
    VtlbWrite32(0x1000F430, 0x400000 | 0x15);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0x15u);
}

} // namespace
