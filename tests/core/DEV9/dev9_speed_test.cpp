// The speed chip through the IOP's register routines: its capability and status registers, the interrupt
// mask's scheduling rule and the DMA FIFO filled and emptied by IOP DMA channel 8.
#include "tests/core/DEV9/dev9_fixture.h"

#include "core/ee/memory/EeMemory.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>
#include <vector>

namespace {

using namespace dev9_test;

TEST(Dev9Speed, CapabilitiesFollowTheEnabledDevices) {
    const struct {
        bool eth, hdd;
        // Bit 0 of the capabilities follows Ethernet: 0x23 whenever it is on, 0x22 with the disk
        // alone. The type reads the same 0x32 for either device, and everything is 0 with neither.
        u16 caps, type;
    } cases[] = {{true, false, 0x23, 0x32}, {true, true, 0x23, 0x32}, {false, true, 0x22, 0x32}, {false, false, 0, 0}};
    for (const auto& c : cases) {
        ASSERT_TRUE(reset_dev9(c.eth, c.hdd));
        EXPECT_EQ(spd(SPD_R_CAPS), c.caps) << c.eth << c.hdd;
        EXPECT_EQ(IopMemRead16(0x1F80146E), c.type) << c.eth << c.hdd;
        EXPECT_EQ(IopMemRead8(0x1F80146E), c.type) << c.eth << c.hdd;
        EXPECT_EQ(spd(SPD_R_ID_1), c.eth || c.hdd ? 0x11 : 0);
    }
}

TEST(Dev9Speed, TheEeReachesTheSameRegistersThroughItsWindow) {
    ASSERT_TRUE(reset_dev9(true, false));
    SysMemoryReset();
    // Holds only while nothing earlier in the process has called Dev9InstallEe, since the last
    // check below shows that installed operations outlive SysMemoryReset.
    EXPECT_EQ(VtlbRead16(0x14000004), 0) << "a quiet window until the device gives its operations";
    Dev9InstallEe();
    EXPECT_EQ(VtlbRead16(0x14000004), 0x23);
    VtlbWrite16(0x14000000 + 0x4900, 0x5A5A);
    EXPECT_EQ(IopMemRead16(kSpeed + 0x4900), 0x5A5A) << "one register file for both processors";
    SysMemoryReset();
    EXPECT_EQ(VtlbRead16(0x14000004), 0x23) << "kept for every later map";
}

TEST(Dev9Speed, EverythingReadsZeroWithBothDevicesOff) {
    ASSERT_TRUE(reset_dev9(true, false));
    IopMemWrite16(kSpeed + 0x4900, 0xBEEF); // an unknown register keeps its value while the device is on
    EXPECT_EQ(IopMemRead16(kSpeed + 0x4900), 0xBEEF);
    // The disk is already off, so this turns off the last device. The setting is flipped without a
    // reset, which would leave nothing to prove: the 0xBEEF read at the end has to come from a
    // register file that was hidden, not cleared.
    EmuConfig.DEV9.EthEnable = false;
    for (u32 a : {kSpeed + SPD_R_ID_1, kSpeed + SPD_R_CAPS, kSpeed + SPD_R_DBUF_STAT, kSpeed + 0x4900, kSpeed + 0x4814})
        EXPECT_EQ(IopMemRead16(a), 0) << std::hex << a;
    EXPECT_EQ(IopMemRead32(kSpeed + 0x4900), 0u);
    IopMemWrite16(kSpeed + 0x4900, 0x1111);
    EmuConfig.DEV9.EthEnable = true;
    EXPECT_EQ(IopMemRead16(kSpeed + 0x4900), 0xBEEF) << "writes are dropped while both are off";
}

TEST(Dev9Speed, WideningTheMaskOverAPendingCauseSchedulesTheEvent) {
    ASSERT_TRUE(reset_dev9(false, true));
    spd(SPD_R_DBUF_STAT, 3); // an empty FIFO: IRQ_FIFO_EMPTY pending
    ASSERT_EQ(spd(SPD_R_INTR_STAT) & IRQ_FIFO_EMPTY, IRQ_FIFO_EMPTY);
    // Forgets whatever the setup scheduled, so that the checks below see only what the mask writes
    // do.
    iopRegs.pendingEvents = 0;

    spd(SPD_R_INTR_MASK, IRQ_ATA);
    EXPECT_FALSE(dev9_event_pending()) << "the new mask misses the pending cause";
    spd(SPD_R_INTR_MASK, IRQ_ATA | IRQ_FIFO_EMPTY);
    ASSERT_TRUE(dev9_event_pending());
    EXPECT_EQ(iopRegs.eventDelta[IopEventDev9], 1);
    iopRegs.pendingEvents = 0;
    spd(SPD_R_INTR_MASK, IRQ_ATA | IRQ_FIFO_EMPTY);
    EXPECT_FALSE(dev9_event_pending()) << "the same mask again schedules nothing";

    // The event raises interrupt 13 once its cycle has come.
    IopMemWrite32(kIStat, 0);
    // The mask has to differ from the last one, as repeating it schedules nothing. Dropping
    // IRQ_ATA changes it and still covers the pending cause, so the event is set one cycle ahead
    // and moving the clock by 2 passes it.
    spd(SPD_R_INTR_MASK, IRQ_FIFO_EMPTY);
    iopRegs.cycle += 2;
    IopTestEvents();
    EXPECT_EQ(IopMemRead32(kIStat) & (1u << 13), 1u << 13);
}

TEST(Dev9Speed, TheFifoFillsFromTheIopAndEmptiesBackIntoIt) {
    ASSERT_TRUE(reset_dev9(false, true));
    std::vector<u8> data(kDev9FifoSize);
    // i * 7 alone repeats every 256 bytes, so the sector number is added to tell sectors apart:
    // byte 0 is 0, while byte 512 is 3584 + 1, stored as 1. A block that is swapped or read twice
    // then fails the final comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<u8>(i * 7 + (i >> 9));
    IopMemWriteBytes(0x20000, data.data(), static_cast<u32>(data.size()));

    spd(SPD_R_XFR_CTRL, 0x81); // towards the device, IOP DMA on
    spd(SPD_R_DBUF_STAT, 3);
    // The low five bits fit a count of 512-byte blocks the IOP can move next. Writing, that is
    // free room: 16 in 0x30 when empty, 0 in 0xC0 when full. Reading, it is data held: 16 in 0x90,
    // 8 in 0x28 after 4096 bytes, 0 in 0x60.
    EXPECT_EQ(spd(SPD_R_DBUF_STAT), 0x30) << "empty, write direction";
    start_dma8(0x20000, kDev9FifoSize, true);
    EXPECT_FALSE(dma8_busy()) << "the whole block fits the ring";
    EXPECT_TRUE(dma8_flagged());
    EXPECT_EQ(spd(SPD_R_DBUF_STAT), 0xC0) << "full, write direction";
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & (IRQ_FIFO_FULL | IRQ_FIFO_DATA | IRQ_FIFO_EMPTY), IRQ_FIFO_FULL | IRQ_FIFO_DATA);

    // Only the direction bit changes. Writing 3 to SPD_R_DBUF_STAT here, as before the fill, would
    // empty the FIFO and lose the data about to be read back.
    spd(SPD_R_XFR_CTRL, 0x80); // towards the IOP
    EXPECT_EQ(spd(SPD_R_DBUF_STAT), 0x90) << "full, read direction";
    IopMemWrite32(kDicr2, 0);
    start_dma8(0x30000, 4096, false);
    EXPECT_FALSE(dma8_busy());
    EXPECT_EQ(spd(SPD_R_DBUF_STAT), 0x28) << "half full";
    // Continues where the first half ended, both in the FIFO and in IOP RAM, so one read of the
    // full size from 0x30000 covers both transfers.
    start_dma8(0x31000, 4096, false);
    EXPECT_EQ(spd(SPD_R_DBUF_STAT), 0x60) << "empty, read direction";
    EXPECT_EQ(spd(SPD_R_INTR_STAT) & (IRQ_FIFO_FULL | IRQ_FIFO_DATA | IRQ_FIFO_EMPTY), IRQ_FIFO_EMPTY);
    std::vector<u8> back(kDev9FifoSize);
    IopMemReadBytes(0x30000, back.data(), static_cast<u32>(back.size()));
    EXPECT_TRUE(back == data);
}

TEST(Dev9Speed, ADmaAgainstTheChipsDirectionStaysPending) {
    ASSERT_TRUE(reset_dev9(false, true));
    spd(SPD_R_XFR_CTRL, 0x80); // towards the IOP
    start_dma8(0x20000, 1024, true);
    EXPECT_TRUE(dma8_busy());
    // Still busy is not enough: no RAM pointer may have been taken up either, so the transfer has
    // not begun.
    EXPECT_EQ(dev9.dmaIopPtr, nullptr);
}

TEST(Dev9Speed, ADmaBlockStopsAtTheEndOfIopRam) {
    ASSERT_TRUE(reset_dev9(false, true));
    spd(SPD_R_XFR_CTRL, 0x81);
    // Asks for 4096 bytes with only 1024 left before the end of RAM; the FIFO's count shows that
    // the copy was cut to those 1024.
    start_dma8(iopRamSize - 1024, 4096, true);
    EXPECT_EQ(dev9.fifoBytesWritten, 1024u);
}

} // namespace
