#include "core/Gif/GifUnit.h"

#include "tests/core/core_test_machine.h"

#include "GS/GS/GS.h"
#include "core/MTGS/MTGS.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace gs_test;

int g_irqs = 0;

struct GifUnitTest : ::testing::Test {
    Gif::GifUnit unit;
    void SetUp() override {
        g_irqs = 0;
        std::memset(GSPrivRegs::Page(), 0, 8192);
        Gif::Machine gm;
        gm.raise_gs_interrupt = [] { ++g_irqs; };
        unit.SetMachine(gm);
        GSPrivRegs::Machine pm;
        pm.raise_gs_interrupt = [] { ++g_irqs; };
        pm.signal = &unit.Signal();
        static Gif::GifUnit* current;
        current = &unit;
        pm.gif_execute = [] { current->Execute(false); };
        GSPrivRegs::SetMachine(pm);
        ASSERT_TRUE(core_test::start_gs_thread(unit));
    }
    void TearDown() override { MTGS::ShutdownThread(); }
    u32 pixel(u32 x, u32 y, u32 bp) { return core_test::gs_pixel(x, y, bp); }
    u64 priv(u32 offset) {
        u64 v;
        std::memcpy(&v, GSPrivRegs::Page() + offset, 8);
        return v;
    }
};

TEST_F(GifUnitTest, APacketSplitAcrossTransfersReachesTheGsWhenWhole) {
    const std::vector<u8> px = pattern(8 * 8 * 4, 5);
    gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 8, 8, px);
    g.w[2 * 5] |= 1ull << 15; // EOP on the IMAGE tag (the sixth quadword)
    const u32 half = (g.size() / 2) & ~15u;
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), half), half);
    EXPECT_EQ(unit.APath(), 3u); // inside its packet, PATH3 keeps the bus
    EXPECT_EQ(pixel(0, 0, 0), 0u);
    unit.TransferPacketData(Gif::kPath3Dma, g.data() + half, g.size() - half);
    EXPECT_EQ(unit.APath(), 0u);
    EXPECT_EQ(pixel(0, 0, 0), px[0] | px[1] << 8 | px[2] << 16 | u32(px[3]) << 24);
    EXPECT_EQ(unit.Path(2).InFlight().load(), 0);
}

TEST_F(GifUnitTest, ASecondSignalWaitsUntilCsrSignalIsWritten) {
    gif_test::Gif g;
    g.regs({{0x60, 0xFFFFFFFF00000011ull}, {0x60, 0xFFFFFFFF00000022ull}, {0x62, 0x0000FFFF00000077ull}});
    unit.TransferPacketData(Gif::kPath2Direct, g.data(), g.size());
    EXPECT_EQ(priv(0x1080) & 0xFFFFFFFF, 0x11u);
    EXPECT_EQ(priv(0x1000) & 1, 1u);
    EXPECT_TRUE(unit.Signal().queued);
    EXPECT_EQ(priv(0x1080) >> 32, 0u); // LABEL not reached yet
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath2Direct, g.data(), 16), 0u); // the unit is stopped
    GSPrivRegs::Write32(0x12001000, 1);
    EXPECT_EQ(priv(0x1080) & 0xFFFFFFFF, 0x22u);
    EXPECT_EQ(priv(0x1080) >> 32, 0x77u);
    EXPECT_EQ(g_irqs, 2);
}

TEST_F(GifUnitTest, FinishRaisesTheInterruptOnceWhenTheUnitIsIdle) {
    gif_test::Gif g;
    g.regs({{0x61, 0}});
    unit.TransferPacketData(Gif::kPath2Direct, g.data(), g.size());
    EXPECT_EQ(priv(0x1000) & 2, 2u);
    EXPECT_EQ(g_irqs, 1);
    unit.CheckFinish();
    EXPECT_EQ(g_irqs, 1);
}

TEST_F(GifUnitTest, MaskedPath3AndDownloadSizes) {
    unit.SetStat(Gif::M3R);
    gif_test::Gif g;
    g.regs({{0x50, bitbltbuf(0, 1, PSMCT16, 0, 0, 0)}, {0x52, trxreg(16, 4)}, {0x53, 1}});
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), g.size()), 0u);
    EXPECT_EQ(unit.Stat() & Gif::P3Q, 0u); // masked between packets: not even queued
    unit.SetStat(Gif::PSE);
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), g.size()), 0u);
    EXPECT_EQ(unit.Stat() & Gif::P3Q, Gif::P3Q);
    unit.SetStat(0);
    EXPECT_EQ(unit.TransferPacketData(Gif::kPath3Dma, g.data(), g.size()), g.size());
    EXPECT_EQ(unit.DownloadQwc(), 16u * 16 * 4 / 128);
}

} // namespace
