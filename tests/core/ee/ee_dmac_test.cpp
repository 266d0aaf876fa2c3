// The DMAC and INTC: register writes through the vtlb, queued starts, tags and chains, DMA addresses, the
// MFIFO ring and the interrupts that reach the processor.
#include <gtest/gtest.h>

#include "core/ee/dmac/Dmac.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {

constexpr u32 kGif = 2;
int g_starts = 0;

class EeDmac : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        g_starts = 0;
        DmacSetChannelStart(kGif, [] { g_starts++; });
    }
    void TearDown() override { DmacSetChannelStart(kGif, nullptr); }
    static DMACh& gif() { return DmacChannel(kGif); }
};

TEST_F(EeDmac, AChcrStoreWithStrStartsTheChannel) {
    VtlbWrite32(DmacReg::D_CTRL, 1);
    VtlbWrite32(0xB000A000, 0x100); // CHCR through the uncached segment: normal mode, STR
    EXPECT_EQ(g_starts, 1);
    EXPECT_EQ(gif().qwc, 0x10000u) << "QWC 0 means 0x10000";
    EXPECT_EQ(VtlbRead32(0x1000A020), 0x10000u);
}

TEST_F(EeDmac, AStartWhileDisabledWaitsForTheEnable) {
    VtlbWrite32(0x1000A020, 4);
    VtlbWrite32(0x1000A000, 0x100);
    EXPECT_EQ(g_starts, 0);
    EXPECT_EQ(DmacQueuedStarts(), 1u << kGif);
    VtlbWrite32(DmacReg::D_CTRL, 1);
    EXPECT_EQ(g_starts, 1) << "the D_CTRL write releases the queued start";
    EXPECT_EQ(DmacQueuedStarts(), 0u);
    // Suspended through D_ENABLEW: released when bit 16 clears.
    gif().chcr = 0;
    VtlbWrite32(DmacReg::D_ENABLEW, 0x11201);
    VtlbWrite32(0x1000A000, 0x100);
    EXPECT_EQ(g_starts, 1);
    VtlbWrite32(DmacReg::D_ENABLEW, 0x1201);
    EXPECT_EQ(g_starts, 2);
}

TEST_F(EeDmac, ARunningChannelOnlyStops) {
    VtlbWrite32(DmacReg::D_CTRL, 1);
    VtlbWrite32(0x1000A000, 0x104 | 0x80); // chain, TIE, STR
    ASSERT_EQ(g_starts, 1);
    VtlbWrite32(0x1000A000, 0x100); // STR still set: ignored
    EXPECT_EQ(gif().chcr, 0x184u);
    VtlbWrite32(0x1000A000, 0); // stops, the other bits stay
    EXPECT_EQ(gif().chcr, 0x84u);
}

TEST_F(EeDmac, ModThreeIsChain) {
    VtlbWrite32(DmacReg::D_CTRL, 1);
    VtlbWrite32(0x1000A000, 0x10C);
    EXPECT_EQ(gif().mod(), 1u);
}

TEST_F(EeDmac, DStatClearsStatusAndTogglesMasks) {
    DmacHw32(DmacReg::D_STAT) = 0x0000A3FF;
    VtlbWrite32(DmacReg::D_STAT, 0xFFFFFFFF);
    EXPECT_EQ(DmacHw32(DmacReg::D_STAT), 0xFFFF0000u);
    VtlbWrite32(DmacReg::D_STAT, 0x00040000);
    EXPECT_EQ(DmacHw32(DmacReg::D_STAT), 0xFFFB0000u);
}

TEST_F(EeDmac, TagChainsWithTheCallStack) {
    DMACh& ch = gif();
    ch.tadr = 0x1000;
    ch.qwc = 2;
    ch.madr = 0x2000; // the call's target, as the channel moves ADDR into MADR
    EXPECT_FALSE(DmaChannelFollowTag(ch, 5));
    EXPECT_EQ(ch.asr0, 0x1010u + 32) << "return past the call's data";
    EXPECT_EQ(ch.tadr, 0x2000u);
    ch.madr = 0x3000;
    EXPECT_FALSE(DmaChannelFollowTag(ch, 5));
    EXPECT_EQ(ch.asp(), 2u);
    ch.madr = 0x4000;
    EXPECT_TRUE(DmaChannelFollowTag(ch, 5)) << "a third call overflows the stack";
    EXPECT_FALSE(DmaChannelFollowTag(ch, 6));
    EXPECT_EQ(ch.tadr, 0x2010u + 32) << "back past the second call's data";
    EXPECT_FALSE(DmaChannelFollowTag(ch, 6));
    EXPECT_EQ(ch.tadr, 0x1030u);
    EXPECT_TRUE(DmaChannelFollowTag(ch, 6)) << "ret with an empty stack ends the chain";
    EXPECT_TRUE(DmaChannelFollowTagNoStack(ch, 5));
    EXPECT_TRUE(DmaChannelFollowTag(ch, 7));
}

TEST_F(EeDmac, DmaAddresses) {
    EXPECT_EQ(DmaAddressToHost(0x10002000, false), eeMem.Scratch + 0x2000);
    EXPECT_EQ(DmaAddressToHost(0x80001230, false), eeMem.Scratch + 0x1230);
    EXPECT_EQ(DmaAddressToHost(0x00100000, true), eeMem.Main + 0x100000);
    u8* dummy = DmaAddressToHost(0x04000000, false);
    ASSERT_NE(dummy, nullptr) << "past RAM: zeros";
    EXPECT_EQ(dummy[0], 0);
    EXPECT_EQ(DmaAddressToHost(0x12000000, false), nullptr);
    EXPECT_EQ(dmaGetAddr(gif(), 0x12000000, kGif, false), nullptr);
    EXPECT_EQ(DmacHw32(DmacReg::D_STAT) & 0x8004, 0x8004u) << "the channel's bit and the bus error";
}

TEST_F(EeDmac, TheMfifoRingWrapsAtItsEnd) {
    DmacHw32(DmacReg::D_RBOR) = 0x00300000;
    DmacHw32(DmacReg::D_RBSR) = 0x3F0; // 64 quadwords
    u8 data[4 * 16];
    for (u32 i = 0; i < sizeof data; i++) data[i] = static_cast<u8>(i + 1);
    ASSERT_TRUE(MfifoWrite(0x00300000 + 62 * 16, data, 4));
    EXPECT_EQ(std::memcmp(eeMem.Main + 0x300000 + 62 * 16, data, 32), 0);
    EXPECT_EQ(std::memcmp(eeMem.Main + 0x300000, data + 32, 32), 0) << "the rest at the ring's start";
    ASSERT_TRUE(MfifoWrite(0x00300000 + 60 * 16, data, 4)) << "ending exactly at the end";
}

TEST_F(EeDmac, AnMfifoRingOutsideRamIsABusError) {
    DmacHw32(DmacReg::D_RBOR) = 0x01FFF000;
    DmacHw32(DmacReg::D_RBSR) = 0xFFF0; // 64 KiB from 32 MiB - 4 KiB: past RAM
    u8 data[16] = {};
    EXPECT_FALSE(MfifoWrite(0x01FFF000, data, 1));
    EXPECT_NE(DmacHw32(DmacReg::D_STAT) & 0x8000, 0u);
}

TEST_F(EeDmac, InterruptsReachTheProcessor) {
    cpuRegs.cp0[COP0_Status] = 0x10401 | 0x800; // IE, IM2, IM3, EIE
    cpuRegs.pc = 0x00100000;
    VtlbWrite32(DmacReg::INTC_MASK, 1u << 2);
    // No other event due soon, so that the interrupt's own effect shows.
    cpuRegs.nextEventCycle = cpuRegs.cycle + 1000;
    IntcRaiseIrq(2);
    EXPECT_EQ(cpuRegs.nextEventCycle, cpuRegs.cycle + 4) << "the next event test within 4 cycles";
    EeCpuEventTest();
    EXPECT_EQ(cpuRegs.pc, 0x80000200u);
    EXPECT_EQ(cpuRegs.cp0[COP0_Cause] & 0x400, 0x400u) << "IP2";
    VtlbWrite32(DmacReg::INTC_STAT, 1u << 2);
    EXPECT_EQ(DmacHw32(DmacReg::INTC_STAT), 0u) << "a write of 1 clears";
    VtlbWrite32(DmacReg::INTC_MASK, 1u << 2);
    EXPECT_EQ(DmacHw32(DmacReg::INTC_MASK), 0u) << "a write of 1 toggles";
    // The DMAC: a channel's bit under its mask, with DMA enabled.
    VtlbWrite32(DmacReg::D_CTRL, 1);
    VtlbWrite32(DmacReg::D_STAT, 1u << (16 + kGif));
    DmacRaiseIrq(kGif);
    EXPECT_EQ(DmacPendingCause(), 0x800u);
}

} // namespace
