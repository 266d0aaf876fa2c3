// The GIF channel of the EE machine: a chain started by a CHCR store through the vtlb runs the landed GIF
// DMA into the GIF unit and on to a running GS thread, and ends with the channel's interrupt.
#include <gtest/gtest.h>

#include "core/Gif/GifUnit.h"
#include "core/MTGS/MTGS.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/gif/EeGif.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "tests/GS/gs_test_support.h"
#include "tests/core/core_test_machine.h"

#include <cstring>
#include <string>

namespace {
using namespace gs_test;

constexpr u32 kGifChcr = 0x1000A000, kGifMadr = 0x1000A010, kGifQwc = 0x1000A020, kGifTadr = 0x1000A030;
constexpr u32 kGifCtrl = 0x10003000, kGifMode = 0x10003010, kGifStat = 0x10003020, kVif1Stat = 0x10003C00;

u32 word_at(const std::vector<u8>& px, u32 i) {
    return u32(px[4 * i]) | px[4 * i + 1] << 8 | px[4 * i + 2] << 16 | u32(px[4 * i + 3]) << 24;
}

class EeGif : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        EeGifReset();
        std::memset(GSPrivRegs::Page(), 0, 8192);
        ASSERT_TRUE(core_test::start_gs_thread(EeGifUnit()));
        VtlbWrite32(DmacReg::D_CTRL, 1);
    }
    void TearDown() override { MTGS::ShutdownThread(); }

    static void put(u32 address, const void* data, u32 bytes) {
        ASSERT_TRUE(VtlbDebugWriteBytes(address, data, bytes));
    }
    // Event tests until the channel has ended.
    static void run_channel() {
        for (int i = 0; i < 1000 && (DmacChannel(2).chcr & 0x100); i++) {
            cpuRegs.cycle += 4096;
            EeCpuEventTest();
        }
    }
};

TEST_F(EeGif, AChainStartedThroughTheVtlbReachesTheGs) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 5);
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 16, 16, px);
    g.w[2 * 5] |= 1ull << 15; // EOP on the IMAGE tag
    const u32 qwc = g.size() / 16, first = 10;
    // A call into a cnt of the first quadwords that returns, then an end tag with the rest.
    constexpr u32 kChain = 0x200000, kCalled = 0x300000;
    const u32 call[4] = {0u | 5u << 28, kCalled, 0, 0};
    put(kChain, call, 16);
    const u32 ret[4] = {first | 6u << 28, 0, 0, 0};
    put(kCalled, ret, 16);
    put(kCalled + 16, g.data(), first * 16);
    const u32 end[4] = {(qwc - first) | 7u << 28, 0, 0, 0};
    put(kChain + 16, end, 16);
    put(kChain + 32, g.data() + first * 16, (qwc - first) * 16);

    VtlbWrite32(kGifTadr, kChain);
    VtlbWrite32(kGifChcr, 0x100 | 0x4); // STR, chain
    run_channel();
    EXPECT_FALSE(DmacChannel(2).str());
    EXPECT_EQ(DmacChannel(2).qwc, 0u);
    EXPECT_TRUE(DmacHw32(DmacReg::D_STAT) & (1u << 2)) << "the channel's interrupt";
    EXPECT_EQ((DmacChannel(2).chcr >> 4) & 3, 0u) << "the call returned";
    EXPECT_EQ(core_test::gs_pixel(0, 0, 0), u32(px[0]) | px[1] << 8 | px[2] << 16 | u32(px[3]) << 24);
    EXPECT_EQ(core_test::gs_pixel(15, 15, 0),
              u32(px[1020]) | px[1021] << 8 | px[1022] << 16 | u32(px[1023]) << 24);
}

TEST_F(EeGif, AStartQueuedWhileDmaIsDisabledRunsAtTheEnable) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 6);
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 16, 16, px);
    g.w[2 * 5] |= 1ull << 15;
    put(0x200000, g.data(), g.size());
    VtlbWrite32(DmacReg::D_CTRL, 0);
    VtlbWrite32(0x1000A010, 0x200000);
    VtlbWrite32(0x1000A020, g.size() / 16);
    VtlbWrite32(kGifChcr, 0x100);
    EXPECT_EQ(DmacChannel(2).qwc, g.size() / 16) << "nothing moved while DMA is disabled";
    VtlbWrite32(DmacReg::D_CTRL, 1);
    run_channel();
    EXPECT_FALSE(DmacChannel(2).str());
    EXPECT_EQ(core_test::gs_pixel(7, 9, 0),
              u32(px[4 * 151]) | px[4 * 151 + 1] << 8 | px[4 * 151 + 2] << 16 | u32(px[4 * 151 + 3]) << 24);
}

TEST_F(EeGif, AChainOfManyPacketsEndsAfterItsLast) {
    constexpr u32 kChain = 0x100000, kPackets = 16;
    u32 at = kChain;
    std::vector<u8> last;
    for (u32 i = 0; i < kPackets; i++) {
        last = pattern(64 * 64 * 4, i + 1);
        gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 64, 64, last);
        g.w[2 * 5] |= 1ull << 15;
        const u32 tag[4] = {g.size() / 16 | ((i + 1 == kPackets ? 7u : 1u) << 28), 0, 0, 0};
        put(at, tag, 16);
        put(at + 16, g.data(), g.size());
        at += 16 + g.size();
    }
    VtlbWrite32(kGifTadr, kChain);
    VtlbWrite32(kGifChcr, 0x104);
    run_channel();
    EXPECT_FALSE(DmacChannel(2).str());
    EXPECT_EQ(DmacChannel(2).madr, at) << "the end tag's data ends the chain";
    MTGS::WaitGS(false);
    EXPECT_EQ(core_test::gs_pixel(63, 63, 0),
              u32(last[16380]) | last[16381] << 8 | last[16382] << 16 | u32(last[16383]) << 24);
}

// GIF_CTRL.RST drops a packet PATH3 was in the middle of: the next packet's tag is read as a tag, not as
// the rest of the old image. PSE alone resets nothing.
struct SoftResetCase {
    u32 ctrl;
    bool resets;
};
class EeGifSoftReset : public EeGif, public ::testing::WithParamInterface<SoftResetCase> {};

TEST_P(EeGifSoftReset, DropsAHalfPacket) {
    const SoftResetCase c = GetParam();
    Gif::GifUnit& unit = EeGifUnit();
    gif_test::Gif half = upload(0, 1, PSMCT32, 0, 0, 16, 16, pattern(16 * 16 * 4, 3));
    half.w[2 * 5] |= 1ull << 15;
    // The tags and the first quadwords of the image: PATH3 waits inside the packet.
    unit.TransferPacketData(Gif::kPath3Fifo, half.data(), 8 * 16);
    ASSERT_TRUE(unit.Path(2).InsidePacket());
    VtlbWrite32(kGifMode, 4);
    DmacHw32(kVif1Stat) = 8; // VIF1 waits for the GIF (its STAT is the VIF's own: the EE writes only FDR)
    cpuRegs.pendingEvents &= ~(1u << EeEventVif1);
    VtlbWrite32(kGifCtrl, c.ctrl);
    EXPECT_EQ(unit.Path(2).InsidePacket(), !c.resets);
    EXPECT_EQ(VtlbRead32(kGifMode), c.resets ? 0u : 4u);
    EXPECT_EQ(VtlbRead32(kGifCtrl), c.resets ? 0u : c.ctrl);
    EXPECT_EQ(VtlbRead32(kGifStat) & 0xF, c.resets ? 0u : 0xCu);
    EXPECT_EQ((cpuRegs.pendingEvents >> EeEventVif1) & 1, c.resets ? 1u : 0u) << "VIF1 looks again";
    if (!c.resets) return;
    EXPECT_EQ((*reinterpret_cast<const u64*>(GSPrivRegs::Page() + 0x1000) >> 14) & 3, 1u) << "the FIFO shows empty";
    const std::vector<u8> px = pattern(16 * 16 * 4, 4);
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 16, 16, px);
    g.w[2 * 5] |= 1ull << 15;
    put(0x200000, g.data(), g.size());
    VtlbWrite32(kGifMadr, 0x200000);
    VtlbWrite32(kGifQwc, g.size() / 16);
    VtlbWrite32(kGifChcr, 0x100);
    run_channel();
    EXPECT_FALSE(DmacChannel(2).str());
    MTGS::WaitGS(false);
    EXPECT_EQ(core_test::gs_pixel(15, 15, 0), word_at(px, 255));
}

INSTANTIATE_TEST_SUITE_P(Ctrl, EeGifSoftReset,
                         ::testing::Values(SoftResetCase{1, true}, SoftResetCase{9, true}, SoftResetCase{8, false}),
                         [](const auto& info) { return "ctrl_" + std::to_string(info.param.ctrl); });

// A chain held by the PATH3 mask moves nothing; clearing the mask brings its next step within 8 cycles.
TEST_F(EeGif, ClearingThePath3MaskRestartsAHeldChain) {
    const std::vector<u8> px = pattern(16 * 16 * 4, 7);
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 16, 16, px);
    g.w[2 * 5] |= 1ull << 15;
    put(0x200000, g.data(), g.size());
    VtlbWrite32(kGifMode, 1);
    EXPECT_EQ(VtlbRead32(kGifStat) & 1, 1u);
    VtlbWrite32(kGifMadr, 0x200000);
    VtlbWrite32(kGifQwc, g.size() / 16);
    VtlbWrite32(kGifChcr, 0x100);
    for (int i = 0; i < 8; i++) {
        cpuRegs.cycle += 4096;
        EeCpuEventTest();
    }
    EXPECT_TRUE(DmacChannel(2).str());
    EXPECT_EQ(DmacChannel(2).qwc, g.size() / 16) << "the mask holds the chain";
    ASSERT_GT(EeEventCyclesLeft(EeEventGif), 8);
    VtlbWrite32(kGifMode, 0);
    EXPECT_LE(EeEventCyclesLeft(EeEventGif), 8);
    EXPECT_EQ(VtlbRead32(kGifStat) & 1, 0u);
    run_channel();
    EXPECT_FALSE(DmacChannel(2).str());
    MTGS::WaitGS(false);
    EXPECT_EQ(core_test::gs_pixel(9, 3, 0), word_at(px, 3 * 16 + 9));
}

} // namespace
