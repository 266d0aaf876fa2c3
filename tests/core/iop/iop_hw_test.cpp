/*
 * Writes the IOP's hardware registers over the bus and checks the DMA transfers, interrupt flags
 * and register rules that follow. IopMem accesses at 0x1F80xxxx take the guest's path, with its
 * side effects, while IopHwRead32 and IopHwWrite32 take page offsets and set up or inspect the
 * stored value. Each test or table row starts from a fresh reset, because flags left in DICR or
 * I_STAT would change the next result.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/dma/IopDma.h"
#include "core/iop/hw/IopHwPage1.h"

namespace {

TEST(IopHwPage1, OrderingTableClearOfFourWords) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopMemWrite32(0x1F8010F0, 1u << 27); // DPCR: channel 6 on
    IopMemWrite32(0x1F8010F4, 1u << 22); // DICR: channel 6's interrupt enabled
    IopMemWrite32(0x1F8010E0, 0x1000);
    IopMemWrite32(0x1F8010E4, 4);
    // Bits 24 and 28 start the channel and bit 1 makes it step backwards. Each of the four words
    // gets the address of the word below it, and the last gets the end mark 0xFFFFFF.
    IopMemWrite32(0x1F8010E8, 0x11000002);
    EXPECT_EQ(IopMemRead32(0x1000), 0x000FFCu);
    EXPECT_EQ(IopMemRead32(0x0FFC), 0x000FF8u);
    EXPECT_EQ(IopMemRead32(0x0FF8), 0x000FF4u);
    EXPECT_EQ(IopMemRead32(0x0FF4), 0xFFFFFFu);
    EXPECT_EQ(IopMemRead32(0x0FF0), 0u) << "nothing below the list";
    EXPECT_EQ(IopMemRead32(0x1F8010E8) & kIopChcrBusy, 0u);
    EXPECT_NE(IopMemRead32(0x1F801070) & 8, 0u) << "I_STAT bit 3";
    EXPECT_NE(IopMemRead32(0x1F8010F4) & (1u << 30), 0u) << "channel 6's flag";
}

TEST(IopHwPage1, DmaStartsOnlyWhenEnabledInDpcr) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopMemWrite32(0x1F8010E0, 0x1000);
    IopMemWrite32(0x1F8010E4, 4);
    IopMemWrite32(0x1F8010E8, 0x11000002);
    EXPECT_EQ(IopMemRead32(0x1000), 0u);
    EXPECT_EQ(IopMemRead32(0x1F8010E8), 0x11000002u) << "stored, nothing started";
}

TEST(IopHwPage1, DicrWordWriteRules) {
    // Bits 24 to 30 are flags that a written 1 clears. Bit 31 is never taken from the write: it is
    // set when bit 15 is set, or when bit 23 is set and a flag has its enable bit, 8 places lower.
    const struct {
        u32 before, write, after;
    } cases[] = {
        {0x01000000, 0x01810000, 0x00810000}, // flag 24 written as 1 is acknowledged; no master flag
        {0x01000000, 0x00810000, 0x81810000}, // flag kept, enabled, master enable: master flag
        {0x01000000, 0x00010000, 0x01010000}, // no master enable
        {0x80000000, 0x00000000, 0x00000000}, // the master flag follows the rule
        {0x00000000, 0x00008000, 0x80008000}, // forced
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(iop_test::reset_iop_hw());
        // Stored directly, since a bus write would acknowledge these flags rather than set them.
        IopHwWrite32(0x10F4, c.before);
        IopMemWrite32(0x1F8010F4, c.write);
        EXPECT_EQ(IopHwRead32(0x10F4), c.after) << std::hex << c.before << " <- " << c.write;
    }
}

TEST(IopHwPage1, DicrHalfwordWriteForcesTheInterrupt) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopHwWrite32(0x10F4, 0x7F7F0000);
    IopMemWrite16(0x1F8010F4, 0x8001);
    EXPECT_EQ(IopHwRead32(0x10F4), 0xFF008001u) << "flags kept, enables cleared, bit 31 from bit 15";
    EXPECT_NE(IopHwRead32(kIopIStat) & 8, 0u);
}

TEST(IopHwPage1, DicrHighHalfWrite) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopHwWrite32(0x10F4, 0x0F3F0000);
    // The high byte 0x05 clears flags 24 and 26, so 0x0F becomes 0x0A, and the low byte 0x01
    // replaces the enables 0x3F.
    IopMemWrite16(0x1F8010F6, 0x0501);
    EXPECT_EQ(IopHwRead32(0x10F4), 0x0A010000u) << "enables from the low byte, flags acknowledged by the high";
}

TEST(IopHwPage1, InterruptControlClearsOnRead) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopHwWrite32(kIopICtrl, 0x00010001);
    EXPECT_EQ(IopMemRead32(0x1F801078), 0x00010001u);
    EXPECT_EQ(IopMemRead32(0x1F801078), 0u);
    IopHwWrite32(kIopICtrl, 0x00020001);
    // A halfword read of the upper half returns 2, yet it clears the whole register.
    EXPECT_EQ(IopMemRead16(0x1F80107A), 2);
    EXPECT_EQ(IopHwRead32(kIopICtrl), 0u);
}

TEST(IopHwPage1, HalfwordStoresZeroTheNextTwoBytes) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopHwWrite32(0x1450, 0xFFFFFFFF);
    IopMemWrite16(0x1F801450, 0x0008);
    EXPECT_EQ(IopHwRead32(0x1450), 0x00000008u);
    IopHwWrite32(kIopIStat, 0x00050004);
    IopMemWrite16(0x1F801070, 0x0004);
    EXPECT_EQ(IopHwRead32(kIopIStat), 0x00000004u) << "the upper half is cleared as well";
}

TEST(IopHwPage1, InterruptControlWriteTakesThePendingInterrupt) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    // Bit 0 enables interrupts and bit 10 lets the hardware line through. I_STAT, I_MASK and
    // I_CTRL must be set as well before the CPU goes to the vector.
    iopRegs.cop0[IopCop0Status] = 0x401;
    iopRegs.pc = 0x2000;
    IopHwWrite32(kIopIStat, 1);
    IopMemWrite32(0x1F801074, 1);
    IopMemWrite32(0x1F801078, 1);
    IopTestEvents();
    EXPECT_EQ(iopRegs.pc, 0x80000080u);
}

TEST(IopDma, RaiseRules) {
    // n is a channel number, or kIopDmaMasterTest to set no flag and only test those already
    // there.
    struct Case {
        u32 dicr, dicr2;
        void (*raise)(u32);
        u32 n;
        u32 dicr_after, dicr2_after;
        bool istat;
    };
    // In DICR a raise needs the channel's enable: 0x00900000 has bits 23 and 20, so channel 4 sets
    // flag 28 and bit 31, giving 0x90900000. In DICR2 channel 3 sets flag 27 and interrupts with
    // no enable bit set.
    const Case cases[] = {
        {0x00900000, 0, IopDmaRaiseIrq, 4, 0x90900000, 0, true},
        {0x00800000, 0, IopDmaRaiseIrq, 4, 0x00800000, 0, false},
        {0, 0x04000000, IopDma2RaiseIrq, kIopDmaMasterTest, 0, 0x04000000, true},
        {0, 0, IopDma2RaiseIrq, 3, 0, 0x08000000, true},
        {0x40400000, 0, IopDmaRaiseIrq, kIopDmaMasterTest, 0x40400000, 0, false}, // channel 6 takes no part
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(iop_test::reset_iop_hw());
        IopHwWrite32(kIopDicr, c.dicr);
        IopHwWrite32(kIopDicr2, c.dicr2);
        c.raise(c.n);
        EXPECT_EQ(IopHwRead32(kIopDicr), c.dicr_after);
        EXPECT_EQ(IopHwRead32(kIopDicr2), c.dicr2_after);
        EXPECT_EQ((IopHwRead32(kIopIStat) & 8) != 0, c.istat);
    }
}

TEST(IopDma, Spu2CompletionFlagsOnce) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    IopHwWrite32(kIopDicr, 1u << 20);
    IopDmaSetReg(4, kIopDmaChcr, 0x01000201);
    IopDmaSpu2Core0Done();
    EXPECT_NE(IopHwRead32(kIopDicr) & (1u << 28), 0u);
    // Clears flag 28 so that a second raise would show. The channel was started once and must not
    // complete twice.
    IopHwWrite32(kIopDicr, 1u << 20);
    IopDmaSpu2Core0Done();
    EXPECT_EQ(IopHwRead32(kIopDicr) & (1u << 28), 0u) << "a second completion raises nothing";
}

u8 g_fifo[256];
int g_fifo_bytes = 0;
TEST(IopDma, Sio2InMovesItsBlocks) {
    ASSERT_TRUE(iop_test::reset_iop_hw());
    g_fifo_bytes = 0;
    // The lambda captures nothing, so it records into globals. The masked index stays inside the
    // buffer while the count runs on, so surplus bytes show up in the count.
    iopMemoryDevices.sio2_fifo_write = [](u8 v) { g_fifo[g_fifo_bytes++ & 0xFF] = v; };
    for (u32 i = 0; i < 64; ++i) IopMemWrite8(0x3000 + i, static_cast<u8>(i + 1));
    // One block of 16 words is 64 bytes, which moves the address from 0x3000 to 0x3040. The
    // completion is left pending as an event.
    IopDmaSio2In(0x3000, 0x00010010, 0x01000201);
    EXPECT_EQ(g_fifo_bytes, 64);
    EXPECT_EQ(g_fifo[63], 64);
    EXPECT_EQ(IopDmaReg(11, kIopDmaMadr), 0x3040u);
    EXPECT_EQ(iopRegs.eventDelta[IopEventSio2In], 4);
    EXPECT_NE(iopRegs.pendingEvents & (1u << IopEventSio2In), 0u);
}

} // namespace
