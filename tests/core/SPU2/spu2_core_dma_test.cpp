// The core's SPU2 on IOP DMA channels 4 and 7: transfers started through the channel registers, paced by
// the SPU2 slot of the root counters, with their completions and interrupts.
#include "tests/core/SPU2/spu2_core_fixture.h"

#include <cstring>

namespace spu2_core_test {
namespace {

constexpr u32 kChannel4 = 0x1F8010C0, kChannel7 = 0x1F801500;
constexpr u32 kDpcr = 0x1F8010F0, kDpcr2 = 0x1F801570, kDicr = 0x1F8010F4, kDicr2 = 0x1F801574;

class Spu2CoreDma : public Spu2Core {
protected:
    void SetUp() override {
        Spu2Core::SetUp();
        IopMemWrite32(kDpcr, 1u << 19);
        IopMemWrite32(kDpcr2, 1u << 3);
        IopMemWrite32(kDicr, 1u << 20);
        IopMemWrite32(kDicr2, 1u << 16);
    }
    static u32 channel(u32 core) { return core == 0 ? kChannel4 : kChannel7; }
    void start(u32 core, u32 madr, u32 bcr, bool toSpu2) {
        IopMemWrite32(channel(core), madr);
        IopMemWrite32(channel(core) + 4, bcr);
        IopMemWrite32(channel(core) + 8, toSpu2 ? 0x01000201 : 0x01000200);
    }
    bool busy(u32 core) { return IopMemRead32(channel(core) + 8) & kIopChcrBusy; }
    void fillIop(u32 address, u32 halfwords, u16 seed) {
        for (u32 k = 0; k < halfwords; ++k) IopMemWrite16(address + 2 * k, static_cast<u16>(seed + 7 * k));
    }
};

// 1,000 halfwords to core 0: 297 in the first step (256 + 1000 / 24), the rest in later ones, 24 cycles a
// halfword in all; then MADR at TADR, DICR's flag and I_STAT bit 3.
TEST_F(Spu2CoreDma, AManualWriteMovesInStepsAndCompletesOnTime) {
    runTo(1000);
    fillIop(0x10000, 1000, 0x100);
    setTsa(0, 0x5000);
    const u64 started = iopRegs.cycle;
    start(0, 0x10000, (10u << 16) | 50, true);
    EXPECT_EQ(peek(0x5000 + 296), u16(0x100 + 7 * 296));
    EXPECT_EQ(peek(0x5000 + 297), 0u) << "only the first step has moved";
    EXPECT_TRUE(busy(0));
    u64 doneAt = 0;
    ASSERT_TRUE(runUntil([&] { return !busy(0) && (doneAt = iopRegs.cycle) != 0; }, 100000));
    // A step's end brings the counters' SPU2 tick forward only when it comes before the tick's own time as
    // the slot keeps it, while the counters count the tick from their last update: a step may end up to a
    // tick late.
    EXPECT_GE(doneAt, started + 24000);
    EXPECT_LE(doneAt, started + 24000 + 2 * 768);
    for (u32 k = 0; k < 1000; ++k) ASSERT_EQ(peek(0x5000 + k), u16(0x100 + 7 * k)) << k;
    EXPECT_EQ(IopMemRead32(kChannel4), 0x10000u + 2000);
    EXPECT_NE(IopMemRead32(kDicr) & (1u << 28), 0u);
    EXPECT_NE(IopHwRead32(kIopIStat) & (1u << 3), 0u);
    EXPECT_EQ(read(0x1AA), 0x5000u + 1000) << "TSA at the transfer's end";
    EXPECT_EQ(read(kStatx) & 0x400, 0u);
}

// 100 halfwords from core 1: nothing reaches IOP RAM for 2,400 cycles, then all of it, completing 24 later.
TEST_F(Spu2CoreDma, AManualReadDeliversAfterItsTime) {
    for (u32 k = 0; k < 100; ++k) poke(0x7000 + k, static_cast<int16_t>(0x4000 + k));
    runTo(2000);
    setTsa(1, 0x7000);
    const u64 started = iopRegs.cycle;
    start(1, 0x20000, (1u << 16) | 50, false);
    runTo(started + 2399);
    EXPECT_EQ(IopMemRead16(0x20000), 0u);
    u64 doneAt = 0;
    ASSERT_TRUE(runUntil([&] { return !busy(1) && (doneAt = iopRegs.cycle) != 0; }, 100000));
    for (u32 k = 0; k < 100; ++k) ASSERT_EQ(IopMemRead16(0x20000 + 2 * k), 0x4000u + k) << k;
    EXPECT_GE(doneAt, started + 2400 + 24);
    EXPECT_LT(doneAt, started + 2400 + 24 + 768);
    EXPECT_NE(IopMemRead32(kDicr2) & (1u << 24), 0u);
}

// An interrupt address inside the transfer fires when the step that passed it has run its time, not before.
TEST_F(Spu2CoreDma, AWriteThatCrossesIrqaRaisesAtTheStepsEnd) {
    struct Case {
        u32 tsa, irqa, halfwords;
        bool raised;
    };
    const Case cases[] = {
        {0x5000, 0x5010, 1000, true},
        {0x5000, 0x6000, 1000, false},
        {0xFFF00, 0x00010, 0x200, true}, // wraps to 0 and passes it there
        {0xFFF00, 0xFFF80, 0x200, true},
    };
    for (const Case& c : cases) {
        SetUp();
        runTo(1000);
        write(kIrqaH, static_cast<u16>(c.irqa >> 16));
        write(kIrqaL, static_cast<u16>(c.irqa));
        write(kAttr, 0x0040);
        setTsa(0, c.tsa);
        start(0, 0x10000, (1u << 16) | (c.halfwords / 2), true);
        EXPECT_EQ(IopHwRead32(kIopIStat) & (1u << 9), 0u);
        ASSERT_TRUE(runUntil([&] { return !busy(0); }, 100000));
        EXPECT_EQ((IopHwRead32(kIopIStat) & (1u << 9)) != 0, c.raised) << std::hex << c.irqa;
        EXPECT_EQ((read(kSpdifIrqInfo) & 4) != 0, c.raised);
        TearDown();
    }
}

// The counters' SPU2 slot comes forward to the step's end: the CPU's next event is no later than it.
TEST_F(Spu2CoreDma, ATransferBringsTheSpu2SlotForward) {
    runTo(768 * 5 + 100);
    fillIop(0x10000, 8, 1);
    start(0, 0x10000, (1u << 16) | 4, true); // 8 halfwords: 192 cycles, before the tick's 668
    EXPECT_EQ(iopCounters[6].deltaCycles, 8 * 24);
    EXPECT_EQ(iopCounters[6].startCycle, iopRegs.cycle);
    EXPECT_LE(iopRegs.nextEventCycle, iopRegs.cycle + 8 * 24);
    u64 doneAt = 0;
    ASSERT_TRUE(runUntil([&] { return !busy(0) && (doneAt = iopRegs.cycle) != 0; }, 100000));
    EXPECT_EQ(doneAt, 768u * 5 + 100 + 8 * 24);
}

// A BCR as large as it goes and an address at the end of IOP RAM: the transfer is bounded on both sides and
// still completes.
TEST_F(Spu2CoreDma, AHugeTransferStaysInsideBothMemories) {
    struct Case {
        u32 madr, bcr;
        bool toSpu2;
    };
    const Case cases[] = {
        {0x1FFFF0, 0xFFFFFFFF, true},
        {0x1FFFF0, 0xFFFFFFFF, false},
        {0x00FFFFFE, 0x0001FFFF, true}, // an address past IOP RAM wraps inside it
    };
    for (const Case& c : cases) {
        SetUp();
        runTo(1000);
        setTsa(0, 0xFFFF0);
        IopMemWrite32(0x1FFFF0, 0xCAFEBABE);
        start(0, c.madr, c.bcr, c.toSpu2);
        ASSERT_TRUE(runUntil([&] { return !busy(0); }, 1ull << 32)) << std::hex << c.madr;
        if (c.toSpu2 && c.madr == 0x1FFFF0) {
            EXPECT_EQ(peek(0xFFFF0), 0xBABEu);
            EXPECT_EQ(peek(0xFFFF1), 0xCAFEu);
        }
        TearDown();
    }
}

// Streaming input: 512 halfwords fill the left and the right part of the half the input is at.
TEST_F(Spu2CoreDma, AStreamingWriteFillsBothPartsOfAHalf) {
    write(kAdmas, 1);
    fillIop(0x10000, 512, 0x300);
    start(0, 0x10000, (1u << 16) | 256, true);
    const u32 half = 0x100; // the input starts at the second half
    EXPECT_EQ(peek(0x2000 + half), 0x300u);
    EXPECT_EQ(peek(0x2000 + half + 255), u16(0x300 + 7 * 255));
    EXPECT_EQ(peek(0x2200 + half), u16(0x300 + 7 * 256));
    ASSERT_TRUE(runUntil([&] { return !busy(0); }, 768 * 2000));
    EXPECT_EQ(IopMemRead32(kChannel4), 0x10000u + 1024);
}

} // namespace
} // namespace spu2_core_test
