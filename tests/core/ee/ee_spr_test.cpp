// Scratchpad DMA started through the DMAC's registers and run by the event test.
#include <gtest/gtest.h>

#include "core/ee/dmac/Dmac.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {

// Moves data between main memory and the 16 KiB scratchpad on DMA channels 8 (from it) and 9 (to
// it). A test fills in the channel's registers, then start writes CHCR through the Vtlb so that
// the DMAC itself begins the transfer. That write already performs the first step, which is why
// some tests look at the registers before calling run_to_end. The remaining steps run from the
// event test until STR clears.
constexpr u32 kSpr0 = 8, kSpr1 = 9;

class EeSpr : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        VtlbWrite32(DmacReg::D_CTRL, 1);
        for (u32 i = 0; i < 0x4000; i++) eeMem.Scratch[i] = static_cast<u8>(i * 3 + 1);
        for (u32 i = 0; i < 0x100000; i++) eeMem.Main[0x200000 + i] = static_cast<u8>(i * 5 + 7);
    }
    // Runs event tests until the channel's STR clears.
    static void run_to_end(u32 n) {
        // The bound turns a channel that never finishes into a failed assertion instead of an
        // endless loop.
        for (int i = 0; i < 10000 && DmacChannel(n).str(); i++) {
            // Jumping to the next event's cycle makes it due at once, however long its delay.
            cpuRegs.cycle = cpuRegs.nextEventCycle;
            EeCpuEventTest();
        }
        ASSERT_FALSE(DmacChannel(n).str());
        EXPECT_NE(DmacHw32(DmacReg::D_STAT) & (1u << n), 0u) << "the channel's interrupt status";
    }
    static void start(u32 n, u32 chcr) { VtlbWrite32(kDmacChannelBase[n], chcr | 0x100); }
};

TEST_F(EeSpr, NormalFromTheScratchpadWrapsAtItsEnd) {
    DMACh& ch = DmacChannel(kSpr0);
    ch.madr = 0x00100000;
    ch.sadr = 0x3FF0;
    ch.qwc = 4;
    start(kSpr0, 0);
    // From 0x3FF0 only one quadword fits below 0x4000, so 4 becomes 3 and the address returns to
    // 0.
    EXPECT_EQ(ch.qwc, 3u) << "the first step stops at the scratchpad's end";
    EXPECT_EQ(ch.sadr, 0u);
    run_to_end(kSpr0);
    EXPECT_EQ(std::memcmp(eeMem.Main + 0x100000, eeMem.Scratch + 0x3FF0, 16), 0);
    EXPECT_EQ(std::memcmp(eeMem.Main + 0x100010, eeMem.Scratch, 48), 0);
}

TEST_F(EeSpr, ALongCopyToTheScratchpadMovesAtMostItsSizeAStep) {
    DMACh& ch = DmacChannel(kSpr1);
    ch.madr = 0x00200000;
    ch.sadr = 0;
    ch.qwc = 2000;
    start(kSpr1, 0);
    EXPECT_EQ(ch.qwc, 2000u - 1024);
    run_to_end(kSpr1);
    // The first step fills all 1024 quadwords; the other 976 overwrite the scratchpad from its
    // start.
    EXPECT_EQ(std::memcmp(eeMem.Scratch, eeMem.Main + 0x200000 + 1024 * 16, 976 * 16), 0) << "the ring wrapped";
}

TEST_F(EeSpr, InterleaveWithoutATransferSizeMovesOneBlockAndSkips) {
    DMACh& ch = DmacChannel(kSpr1);
    DmacHw32(DmacReg::D_SQWC) = 5; // skip 5, transfer size 0
    ch.madr = 0x00200000;
    ch.sadr = 0x100;
    ch.qwc = 3;
    start(kSpr1, 2u << 2);
    run_to_end(kSpr1);
    // Three quadwords moved plus five skipped advance the address by 8 * 16 = 0x80 bytes.
    EXPECT_EQ(ch.madr, 0x00200000u + 16 * (5 + 3));
    EXPECT_EQ(std::memcmp(eeMem.Scratch + 0x100, eeMem.Main + 0x200000, 48), 0);
}

TEST_F(EeSpr, AChainWithTteWritesEachTagBeforeItsData) {
    // An end tag: its 2 quadwords of data follow it.
    const u32 tag[4] = {0x70000002, 0, 0xAAAAAAAA, 0xBBBBBBBB};
    // In 0x70000002 the low half is the count of 2 and bits 28-30 hold 7, the end tag.
    std::memcpy(eeMem.Main + 0x300000, tag, 16);
    for (u32 i = 0; i < 32; i++) eeMem.Main[0x300010 + i] = static_cast<u8>(0xC0 + i);
    DMACh& ch = DmacChannel(kSpr1);
    ch.tadr = 0x00300000;
    ch.sadr = 0;
    ch.qwc = 0;
    start(kSpr1, (1u << 2) | 0x40);
    run_to_end(kSpr1);
    EXPECT_EQ(std::memcmp(eeMem.Scratch, tag, 16), 0);
    EXPECT_EQ(std::memcmp(eeMem.Scratch + 16, eeMem.Main + 0x300010, 32), 0);
}

TEST_F(EeSpr, AnUnmappableTagEndsTheTransfer) {
    DMACh& ch = DmacChannel(kSpr1);
    ch.tadr = 0x12000000;
    ch.qwc = 0;
    start(kSpr1, 1u << 2);
    // A bad tag must still clear STR and raise the channel's own status; the bus error bit comes
    // on top of those.
    run_to_end(kSpr1);
    EXPECT_NE(DmacHw32(DmacReg::D_STAT) & 0x8000, 0u) << "the bus error";
}

} // namespace
