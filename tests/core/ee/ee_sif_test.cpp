// The SIF with a stand-in IOP: SIF0's padding words and its IOP event's cycles, a tag that waits for
// room in the FIFO, SIF1's tag words under TTE and its stall on D_STADR, SIF2's data register, and the
// freeze block.
#include <gtest/gtest.h>

#include "core/ee/dmac/Dmac.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/sif/Sif.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>
#include <vector>

namespace {

constexpr u32 kD5 = 0x1000C000, kD6 = 0x1000C400;
constexpr u32 kChcrChain = 0x4, kChcrTte = 0x40, kChcrStr = 0x100;
constexpr u32 kIopTag = 0x1000, kIopData = 0x2000, kEeDest = 0x100000;

struct IopEvent {
    int slot;
    s32 cycles;
};
std::vector<IopEvent> g_iop_events;

void iop_write(u32 address, u32 value) {
    std::memcpy(IopMemory() + address, &value, 4);
}
u32 ee_word(u32 address) {
    return VtlbRead32(address);
}

class EeSif : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        g_iop_events.clear();
        sifIop.schedule_event = [](int slot, s32 cycles) { g_iop_events.push_back({slot, cycles}); };
        VtlbWrite32(DmacReg::D_CTRL, 1);
    }
    // Runs the event test once the EE side's event is due.
    static void run_ee_events() {
        cpuRegs.cycle += 100000;
        EeCpuEventTest();
    }
};

// An IOP block of some words with its tag, which hands the EE a chain-end tag of the block's quadwords.
void iop_block(u32 words) {
    const u32 qwc = (words + 3) / 4;
    iop_write(kIopTag + 0, kIopData | 0x80000000u);
    iop_write(kIopTag + 4, words);
    iop_write(kIopTag + 8, qwc | (7u << 28));
    iop_write(kIopTag + 12, kEeDest);
    for (u32 i = 0; i < words; i++) iop_write(kIopData + 4 * i, 0xA0000000u + i);
    sifIop.dma9.tadr = kIopTag;
}

TEST_F(EeSif, Sif0PadsABlockToWholeQuadwordsAndTimesItsIopEvent) {
    struct Case {
        u32 words, iop_cycles, padding;
    };
    const Case cases[] = {
        {5, 5, 3},       // three padding words make two whole quadwords
        {8, 8, 0},
        {2000, 1000, 0}, // above 1000 the IOP's cycles are halved
        {0, 1, 0},       // and none become one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        SetUp();
        iop_block(c.words);
        VtlbWrite32(kD5, kChcrChain | kChcrStr);
        SifDma0FromIop();
        ASSERT_EQ(g_iop_events.size(), 1u);
        EXPECT_EQ(g_iop_events[0].slot, kIopEventSif0);
        EXPECT_EQ(g_iop_events[0].cycles, static_cast<s32>(c.iop_cycles));
        for (u32 i = 0; i < c.words; i++) ASSERT_EQ(ee_word(kEeDest + 4 * i), 0xA0000000u + i) << i;
        EXPECT_EQ(sif0.fifo.size, 0) << "the padding went to the EE with the block";
        EXPECT_EQ(DmacChannel(5).madr, kEeDest + 16 * ((c.words + c.padding) / 4));
        EXPECT_FALSE(sif0.ee.busy);
        run_ee_events();
        EXPECT_TRUE(DmacHw32(DmacReg::D_STAT) & (1u << 5)) << "the EE side's event raised channel 5";
        EXPECT_FALSE(DmacChannel(5).str());
    }
}

TEST_F(EeSif, Sif0TagWaitsUntilItsWordsFit) {
    iop_block(4);
    // 126 words held: the tag's four EE words do not fit beside them.
    sif0.fifo.size = 126;
    sif0.fifo.writePos = 126;
    sif0.fifo.data[0] = 0x5AFE;
    SifDma0FromIop();
    EXPECT_EQ(sif0.fifo.size, 126);
    EXPECT_EQ(sif0.fifo.data[0], 0x5AFEu) << "no unread word was overwritten";
    EXPECT_EQ(sifIop.dma9.tadr, kIopTag) << "the tag was not taken";
    EXPECT_TRUE(g_iop_events.empty());
}

TEST_F(EeSif, Sif1SendsATagsWordsTwoAndThreeUnderTte) {
    // Two cnt tags of one quadword each, then their data, ending with an end tag.
    const u32 tags[][4] = {{1u | (1u << 28), 0, 0x11, 0x12}, {1u | (7u << 28), 0, 0x21, 0x22}};
    u32 at = kEeDest;
    for (const auto& t : tags) {
        for (u32 k = 0; k < 4; k++) VtlbWrite32(at + 4 * k, t[k]);
        for (u32 k = 0; k < 4; k++) VtlbWrite32(at + 16 + 4 * k, 0xD0 + k);
        at += 32;
    }
    DmacChannel(6).tadr = kEeDest;
    VtlbWrite32(kD6, kChcrChain | kChcrTte | kChcrStr);
    EXPECT_EQ(sif1.fifo.size, 2 * (2 + 4)) << "two words of each tag beside its quadword";
    EXPECT_EQ(sif1.fifo.data[0], 0x11u);
    EXPECT_EQ(sif1.fifo.data[1], 0x12u);
    EXPECT_EQ(sif1.fifo.data[6], 0x21u);
    run_ee_events();
    EXPECT_TRUE(DmacHw32(DmacReg::D_STAT) & (1u << 6));
}

TEST_F(EeSif, Sif1StallsOnTheStallAddressAndResumesPastIt) {
    VtlbWrite32(DmacReg::D_CTRL, 1 | (3u << 6)); // STD: SIF1 drains behind the stall address
    for (u32 i = 0; i < 16; i++) VtlbWrite32(kEeDest + 4 * i, 0xC0 + i);
    VtlbWrite32(kD6 + 0x10, kEeDest);
    VtlbWrite32(kD6 + 0x20, 4);
    VtlbWrite32(DmacReg::D_STADR, kEeDest + 0x20);
    VtlbWrite32(kD6, kChcrStr);
    EXPECT_TRUE(DmacHw32(DmacReg::D_STAT) & (1u << 13)) << "the stall interrupt";
    EXPECT_EQ(sif1.fifo.size, 0);
    EXPECT_TRUE(sif1.eeStalled);

    // The IOP takes a block of 16 words at IOP 0x3000: still stalled, nothing moves.
    SifDma1FromIop();
    EXPECT_EQ(sif1.fifo.size, 0);
    VtlbWrite32(DmacReg::D_STADR, kEeDest + 0x40);
    SifDma1FromIop();
    EXPECT_FALSE(sif1.eeStalled);
    EXPECT_EQ(DmacChannel(6).qwc, 0u);
    // The IOP read the first quadword as its tag: the block's words land at its address.
    EXPECT_EQ(sif1.iop.data.data, 0xC0u);
}

TEST_F(EeSif, TheSif2DataRegisterTakesWordsFromTheFifo) {
    sif2.fifo.data[0] = 0x1111;
    sif2.fifo.data[1] = 0x2222;
    sif2.fifo.writePos = 2;
    sif2.fifo.size = 2;
    EXPECT_EQ(VtlbRead64(0x1000F3E0), 0x0000222200001111ull);
    EXPECT_EQ(sif2.fifo.size, 0);
    EXPECT_TRUE(sifIop.sif2Status & 4) << "the FIFO-empty bit";
    EXPECT_EQ(VtlbRead64(0x1000F3E0), 0x0000222200002222ull) << "an empty FIFO keeps the register";
}

TEST_F(EeSif, TheFreezeBlockHoldsSif0AndSif1) {
    sif0.fifo.size = 3;
    sif0.fifo.writePos = 3;
    sif0.fifo.data[2] = 0x77;
    sif1.iop.counter = 12;
    u8 block[kSifFreezeSize];
    SifFreeze(block);
    SetUp();
    ASSERT_TRUE(SifDefrost(block, sizeof block));
    EXPECT_EQ(sif0.fifo.size, 3);
    EXPECT_EQ(sif0.fifo.data[2], 0x77u);
    EXPECT_EQ(sif1.iop.counter, 12);
    // A ring position outside the ring is no channel's state.
    s32 bad = 200;
    std::memcpy(block + 528, &bad, sizeof bad);
    EXPECT_FALSE(SifDefrost(block, sizeof block));
    EXPECT_FALSE(SifDefrost(block, sizeof block - 1));
    EXPECT_EQ(sif0.fifo.size, 3) << "a refused block changes nothing";
}

} // namespace
