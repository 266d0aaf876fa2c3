// The memory map, the vtlb and the debugger's view of EE memory.
#include <gtest/gtest.h>

#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/Dve.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

namespace {

// Checks address translation through the Vtlb calls, reading eeMem, vtlbdata and cpuRegs directly
// to confirm what an access did. The machine is reset with 32 MiB of RAM before and after each
// test, so mappings, the RAM size and memory contents changed by one test do not reach the next.
// Tests that need further pages add them with VtlbVMap over the map the reset built. Debug
// accesses report failure by return value or flag, and BadVAddr staying 0 shows that no guest
// exception was recorded.
class EeMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EeMachineReset(false)); }
    void TearDown() override { EeMachineReset(false); }
};

TEST_F(EeMemoryTest, TheSegmentsMirrorRam) {
    VtlbWrite32(0x00001000, 0xCAFEF00D);
    for (u32 a : {0x00001000u, 0x80001000u, 0xA0001000u}) {
        SCOPED_TRACE(a);
        EXPECT_EQ(VtlbRead32(a), 0xCAFEF00Du);
    }
    EXPECT_EQ(VtlbGetHostPtr(0x1000), eeMem.Main + 0x1000);
    EXPECT_EQ(VtlbGetHostPtr(0x1FC00010), eeMem.ROM + 16);
    // An unmapped page and a register page both give null, so a null pointer alone does not tell
    // the two apart.
    EXPECT_EQ(VtlbGetHostPtr(0x20000000), nullptr);
    EXPECT_EQ(VtlbGetHostPtr(0x10000000), nullptr) << "a register page";
}

TEST_F(EeMemoryTest, TheExtendedRamWindow) {
    VtlbWrite32(0x02000000, 0x11223344);
    EXPECT_EQ(VtlbRead32(0x02000000), 0u) << "past 32 MiB: reads 0, writes are dropped";
    // The reset also rebuilds the map for 128 MiB and clears memory, so the value has to be
    // written again before it can be read.
    ASSERT_TRUE(EeMachineReset(true));
    EXPECT_EQ(eeRamSize, 0x8000000u);
    VtlbWrite32(0x02000000, 0x11223344);
    EXPECT_EQ(VtlbRead32(0x82000000), 0x11223344u);
    EXPECT_EQ(VtlbRead32(0x08000000), 0u) << "past 128 MiB";
}

TEST_F(EeMemoryTest, AResetClearsMemory) {
    VtlbWrite32(0x00100000, 7);
    VtlbWrite32(0x11004000, 9); // VU0 data
    ASSERT_TRUE(EeMachineReset(false));
    EXPECT_EQ(VtlbRead32(0x00100000), 0u);
    EXPECT_EQ(VtlbRead32(0x11004000), 0u);
}

TEST_F(EeMemoryTest, VuZeroDataRepeatsOverItsWindow) {
    VtlbWrite32(0x11004010, 0xABCD);
    // These addresses lie 0x1000 and 0x3000 past the one written, whole multiples of the 4 KiB
    // after which the data repeats.
    EXPECT_EQ(VtlbRead32(0x11005010), 0xABCDu);
    EXPECT_EQ(VtlbRead32(0x11007010), 0xABCDu);
}

TEST_F(EeMemoryTest, APageMappedPastPhysicalMemoryIsABusError) {
    // The virtual page does have a mapping, so this is not a TLB miss; it is the physical target
    // that has nothing behind it.
    VtlbVMap(0xC0000000, 0x20000000, 0x1000);
    EXPECT_EQ(VtlbRead32(0xC0000010), 0u);
    VtlbWrite32(0xC0000010, 5); // dropped, no guest exception
    EXPECT_EQ(cpuRegs.cp0[COP0_BadVAddr], 0u);
}

TEST_F(EeMemoryTest, MappingAHandlerOverNothingChangesNothing) {
    const s64 before = vtlbdata.pmap[0x100];
    // A size of 0 must cover no page at all. Entry 0x100 is the page of the start address,
    // 0x100000 >> 12.
    VtlbMapHandler(VtlbHandlerNull, 0x100000, 0);
    EXPECT_EQ(vtlbdata.pmap[0x100], before);
}

TEST_F(EeMemoryTest, DebugAccessStopsAtTheFirstHandlerPage) {
    // The last 8 bytes of RAM's mirror at 0x0FFF... are not RAM: use the page below the register pages.
    VtlbVMap(0x00400000, 0x00400000, 0x1000);
    VtlbVMap(0x00401000, 0x10000000, 0x1000); // a register page behind RAM
    const u8 pattern[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // The write starts 8 bytes before the page boundary at 0x00401000: bytes 1 to 8 fall in RAM, 9
    // to 16 on the register page. False therefore means incomplete, not that nothing was written.
    EXPECT_FALSE(VtlbDebugWriteBytes(0x00400FF8, pattern, 16));
    u8 got[16] = {};
    EXPECT_FALSE(VtlbDebugReadBytes(0x00400FF8, got, 16));
    EXPECT_EQ(std::memcmp(got, pattern, 8), 0) << "the RAM page's part is copied";
    EXPECT_EQ(VtlbRead32(0x00401000), 0u) << "no handler was reached by the debug write";
    EXPECT_TRUE(VtlbDebugReadBytes(0x00400000, got, 0));
}

TEST_F(EeMemoryTest, TheDebuggerViewNeverReachesAHandler) {
    bool valid = true;
    EXPECT_EQ(r5900Debug.Read32(0x10000000, &valid), 0u);
    EXPECT_FALSE(valid);
    EXPECT_FALSE(r5900Debug.Write32(0x10000000, 1)) << "a handler page reports failure";
    EXPECT_FALSE(r5900Debug.Write32(0x20000000, 1)) << "an unmapped page too, without a guest exception";
    EXPECT_EQ(cpuRegs.cp0[COP0_BadVAddr], 0u);
    EXPECT_TRUE(r5900Debug.Write32(0x80100000, 0x5A5A5A5A));
    // The flag is still false from the failed read above, so this also shows that a good read sets
    // it to true.
    EXPECT_EQ(r5900Debug.Read32(0x00100000, &valid), 0x5A5A5A5Au);
    EXPECT_TRUE(valid);
    const u32 same = 0x5A5A5A5A;
    EXPECT_TRUE(r5900Debug.CompareBytes(0x00100000, &same, 4));
}

TEST_F(EeMemoryTest, TheDveTakesOnlyItsOwnIndices) {
    // Register 255 and a memory address of 300 lie past the 255-entry arrays: ignored.
    DveWrite16(0x1A0000FF, 0x7777);
    DveWrite16(0x1A000010, 300);       // the address register
    DveWrite16(0x1A000012, 0x4444);    // data register 18
    DveWrite16(0x1A000002, 'C');       // command: write
    DveWrite16(0x1A000000, 0x82);      // go, count 2
    DveWrite16(0x1A000010, 126);
    // This go leaves 126 as the position at which the read command below starts.
    DveWrite16(0x1A000000, 0x81);      // write with count 1: only the address is taken
    DveWrite16(0x1A000002, 'B');       // command: read
    DveWrite16(0x1A000000, 0x83);      // go, count 3
    EXPECT_EQ(DveRead16(0x1A000010), 28u) << "memory 126 after reset";
    EXPECT_EQ(DveRead16(0x1A000011), 28u);
    EXPECT_EQ(DveRead16(0x1A000012), 28u);
    // Successive status reads while busy: 0, 0, 2, 2.
    const u16 first = DveRead16(0x1A000006), second = DveRead16(0x1A000006), third = DveRead16(0x1A000006),
              fourth = DveRead16(0x1A000006);
    // Each status read moves the busy state on, so the four values are stored in order first and
    // compared afterwards.
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 0u);
    EXPECT_EQ(third, 2u);
    EXPECT_EQ(fourth, 2u);
}

} // namespace
