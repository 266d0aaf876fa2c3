/*
 * Drives the PGIF from both ends: the IOP writes words to GP0 and commands to GP1, or sends words
 * by DMA on channel 2, and the EE takes them from its data port at 0x1000F3E0 and command port at
 * 0x1000F3C0. The FIFOs and status are shared state, so every test begins with a reset. The DMA
 * tests first write the EE's request, then the channel's address, and last the control word whose
 * bit 24 starts the transfer. Tests of log lines collect them in g_errors through a host callback.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/dma/IopDma.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/pgif/IopPgif.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/vtlb/Vtlb.h"

#include "common/Console.h"

namespace {
constexpr u32 kGp0 = 0x1F801810, kGp1 = 0x1F801814;

bool reset_pgif() {
    if (!IopCoreReset(kIopRamSize)) return false;
    PgifReset();
    return true;
}

TEST(IopPgif, InfoCommandsAnswerWithoutTheFifos) {
    ASSERT_TRUE(reset_pgif());
    PgifEeWrite32(0x1000F310, 0xFFF12345);
    // The low bits pick the answer, here the register the EE filled at 0x1000F310. The next GP0
    // read returns it: 0xFFF12345 & 0xFFFFF = 0x12345.
    IopMemWrite32(kGp1, 0x10000002);
    EXPECT_EQ(PgifCommandFifo().count, 0u);
    EXPECT_EQ(IopMemRead32(kGp0), 0x12345u) << "masked to 20 bits";
    EXPECT_EQ(PgifDataFifo().count, 0u);
}

TEST(IopPgif, InterruptWordAndItsAcknowledge) {
    ASSERT_TRUE(reset_pgif());
    IopMemWrite32(kGp0, 0x1F000000);
    EXPECT_EQ(PgifEeRead32(0x1000F3E0), 0x1F000000u);
    EXPECT_NE(IopHwRead32(kIopIStat) & 2, 0u);
    EXPECT_NE(PgifGpuStatus() & (1u << 24), 0u);
    // The acknowledge still passes through the command FIFO, so the EE sees it as well as status
    // bit 24 going clear.
    IopMemWrite32(kGp1, 0x02000000);
    EXPECT_EQ(PgifEeRead32(0x1000F3C0), 0x02000000u);
    EXPECT_EQ(PgifGpuStatus() & (1u << 24), 0u);
}

std::vector<std::string> g_errors;
void keep(LogLevel, LogColour, std::string_view m) {
    // The view is copied into a string because the list is read after the logging call has
    // returned.
    g_errors.emplace_back(m);
}

TEST(IopPgif, TheNinthCommandOverflowsWithOneLine) {
    ASSERT_TRUE(reset_pgif());
    g_errors.clear();
    SetHostLogCallback(LogLevel::Info, keep); // errors are written at the information level in their colour
    for (u32 i = 0; i < 9; ++i) IopMemWrite32(kGp1, 0x01000000 + i);
    SetHostLogCallback(LogLevel::None, nullptr);
    EXPECT_EQ(PgifCommandFifo().count, 8u);
    EXPECT_EQ(g_errors, (std::vector<std::string>{"PGIF FIFO overflow! sz= 8"}));
    for (u32 i = 0; i < 40; ++i) IopMemWrite32(kGp0, i);
    // The data count is held at its field's maximum: cut to five bits, 40 would show as 8 and 32
    // as 0. The command count below is cut instead, 8 & 7 = 0.
    EXPECT_EQ((PgifEeRead32(0x1000F380) >> 8) & 0x1F, 31u);
    EXPECT_EQ((PgifEeRead32(0x1000F380) >> 16) & 7, 0u) << "eight commands show as 0 in three bits";
}

TEST(IopPgif, BlockDmaToTheGpu) {
    ASSERT_TRUE(reset_pgif());
    for (u32 i = 0; i < 32; ++i) IopMemWrite32(0x4000 + 4 * i, 0x100 + i);
    PgifEeWrite32(0x1000F380, 8); // the EE asks for data
    IopMemWrite32(0x1F8010A0, 0x4000);
    // Two blocks of 0x10 words, which makes the 32 words expected in the FIFO.
    IopMemWrite32(0x1F8010A4, 0x00020010);
    IopMemWrite32(0x1F8010A8, 0x01000201);
    EXPECT_EQ(PgifDataFifo().count, 32u);
    EXPECT_EQ(IopMemRead32(0x1F8010A4), 0x00000010u) << "two blocks counted down";
    EXPECT_EQ(IopMemRead32(0x1F8010A8) & (1u << 24), 0u);
    for (u32 i = 0; i < 32; ++i) ASSERT_EQ(PgifEeRead32(0x1000F3E0), 0x100 + i);
}

TEST(IopPgif, LinkedListOnChannelTwo) {
    ASSERT_TRUE(reset_pgif());
    IopMemWrite32(0x1F8010F4, 1u << 18); // channel 2's interrupt enabled
    // Two packets: two words at 0x5000, then one at 0x6000, then the end mark.
    IopMemWrite32(0x5000, (2u << 24) | 0x6000);
    IopMemWrite32(0x5004, 0xAA);
    IopMemWrite32(0x5008, 0xBB);
    IopMemWrite32(0x6000, (1u << 24) | 0xFFFFFF);
    IopMemWrite32(0x6004, 0xCC);
    PgifEeWrite32(0x1000F380, 8);
    IopMemWrite32(0x1F8010A0, 0x5000);
    IopMemWrite32(0x1F8010A8, 0x01000401);
    // A header holds the word count in its top 8 bits and the next address in the low 24. Headers
    // are not queued, so the count is 2 + 1, and the address register ends on the last header's
    // end mark.
    EXPECT_EQ(PgifDataFifo().count, 3u);
    EXPECT_EQ(IopMemRead32(0x1F8010A0), 0xFFFFFFu);
    EXPECT_NE(IopHwRead32(kIopDicr) & (1u << 26), 0u) << "channel 2's flag";
    EXPECT_EQ(PgifEeRead32(0x1000F3E0), 0xAAu);
    EXPECT_EQ(PgifEeRead32(0x1000F3E0), 0xBBu);
    EXPECT_EQ(PgifEeRead32(0x1000F3E0), 0xCCu);
}

TEST(IopPgif, ALoopingListEndsTheFill) {
    ASSERT_TRUE(reset_pgif());
    IopMemWrite32(0x5000, 0x5000); // a header with no words that points at itself
    PgifEeWrite32(0x1000F380, 8);
    IopMemWrite32(0x1F8010A0, 0x5000);
    // The list is walked inside this write, so the test would hang here if the walk did not give
    // up on a header that leads back to itself.
    IopMemWrite32(0x1F8010A8, 0x01000401);
    EXPECT_EQ(PgifDataFifo().count, 0u);
}

TEST(IopPgif, UnknownLocationsAreNamedAsAddresses) {
    ASSERT_TRUE(reset_pgif());
    g_errors.clear();
    SetHostLogCallback(LogLevel::Dev, keep);
    PgifEeRead32(0x1000F3F0);
    SetHostLogCallback(LogLevel::None, nullptr);
    ASSERT_FALSE(g_errors.empty());
    // Only the last line is compared, since the callback may receive other lines logged at this
    // level.
    EXPECT_EQ(g_errors.back(), "PGIF read from unknown location 0x1000F3F0");
}


// The EE reaches the interface through its own address map: the status it writes is what the IOP reads,
// words the IOP sends come out of the data port one at a time or four at once, and commands out of the
// command port.
TEST(IopPgif, TheEeSeesTheInterfaceAtItsRegisterPage) {
    ASSERT_TRUE(EeMachineReset(false));
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    VtlbWrite32(0x1000F300, 0x1C000001);
    // Bits 26 to 28 were written as ones; the control register's bit 4 is clear after the reset,
    // so bit 27 reads as 0.
    EXPECT_EQ(IopMemRead32(kGp1), 0x14000001u) << "bit 27 follows the control register's bit 4";
    for (u32 w = 1; w <= 5; ++w) IopMemWrite32(kGp0, w);
    EXPECT_EQ(VtlbRead32(0x1000F3E0), 1u);
    // Four words leave the FIFO at once, the oldest in the lowest bits: 2 and 3 in lo, 4 and 5 in
    // hi.
    const u128 q = VtlbRead128(0x1000F3E0);
    EXPECT_EQ(q.lo, 0x0000000300000002ull);
    EXPECT_EQ(q.hi, 0x0000000500000004ull);
    IopMemWrite32(kGp1, 0x01000000);
    EXPECT_EQ(VtlbRead32(0x1000F3C0), 0x01000000u);
    // The IOP's five words have all been taken, so the FIFO is empty when the EE sends four the
    // other way.
    VtlbWrite128(0x1000F3E0, u128{0x0000000B0000000Aull, 0x0000000D0000000Cull});
    for (u32 w = 0xA; w <= 0xD; ++w) EXPECT_EQ(IopMemRead32(kGp0), w);
    for (u32 i = 0; i < 40; ++i) IopMemWrite32(kGp0, i);
    EXPECT_EQ((VtlbRead32(0x1000F380) >> 8) & 0x1F, 31u);
}
} // namespace
