/*
 * Writes and reads the privileged GS registers by their bus addresses and checks what lands in the
 * 8192-byte page behind them and which machine hooks run. The hooks for the interrupt, the vsync
 * rate and the GIF only count their calls, and a fresh SignalState holds the queued signal. Some
 * tests set up a state by copying bytes straight into the page, which skips the write handling,
 * and the last one hands the same page to a GS thread.
 */
#include "core/GSPrivRegs/GSPrivRegs.h"

#include "GS/GS/GS.h"
#include "core/MTGS/MTGS.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int g_irqs = 0, g_rate_updates = 0, g_gif_runs = 0;

struct PrivRegs : ::testing::Test {
    GSPrivRegs::SignalState signal;
    void SetUp() override {
        g_irqs = g_rate_updates = g_gif_runs = 0;
        GSPrivRegs::Machine m;
        m.raise_gs_interrupt = [] { ++g_irqs; };
        m.update_vsync_rate = [](bool) { ++g_rate_updates; };
        m.gif_execute = [] { ++g_gif_runs; };
        m.signal = &signal;
        GSPrivRegs::SetMachine(m);
        std::memset(GSPrivRegs::Page(), 0, 8192);
    }
    static u64 csr() { return GSPrivRegs::Read64(0x12001000); }
    // IMR is taken from the page itself because a bus read at its address returns CSR.
    static u32 imr() {
        u32 v;
        std::memcpy(&v, GSPrivRegs::Page() + 0x1010, 4);
        return v;
    }
};

TEST_F(PrivRegs, AResetThroughCsrClearsThePageAndTheQueuedSignal) {
    GSPrivRegs::Write64(0x12000000, 7);
    signal.queued = true;
    GSPrivRegs::Write32(0x12001000, 1 << 9);
    EXPECT_EQ(csr(), GSPrivRegs::kCsrAfterReset);
    EXPECT_EQ(imr(), GSPrivRegs::kImrAfterReset);
    u64 pmode;
    std::memcpy(&pmode, GSPrivRegs::Page(), 8);
    EXPECT_EQ(pmode, 0u);
    EXPECT_FALSE(signal.queued);
    EXPECT_EQ(signal.finish_fired, 1);
    // The byte form: bit 1 of CSR byte 1.
    GSPrivRegs::Write64(0x12000000, 7);
    GSPrivRegs::Write8(0x12001001, 2);
    std::memcpy(&pmode, GSPrivRegs::Page(), 8);
    EXPECT_EQ(pmode, 0u);
}

TEST_F(PrivRegs, AQueuedSignalIsTakenWhenCsrSignalIsWritten) {
    GSPrivRegs::Write64(0x12001080, 0xAAAA0000FFFF0000ull);
    std::memcpy(GSPrivRegs::Page() + 0x1000, "\x01", 1); // CSR.SIGNAL set by the first SIGNAL
    signal = {true, 0x00001234, 0x0000FFFF, 0, 0};
    GSPrivRegs::Write32(0x12001000, 1);
    // Only the bits in the queued mask change: the low word 0xFFFF0000 with mask 0xFFFF and data
    // 0x1234 becomes 0xFFFF1234, and the high word stays.
    EXPECT_EQ(GSPrivRegs::Read64(0x12001080), 0xAAAA0000FFFF1234ull);
    // The bit is still set although a one was written to it, since the queued signal takes it
    // over.
    EXPECT_EQ(csr() & 1, 1u);
    EXPECT_EQ(g_irqs, 1);
    EXPECT_EQ(g_gif_runs, 1);
    EXPECT_FALSE(signal.queued);
    GSPrivRegs::Write32(0x12001000, 1); // nothing queued: the bit clears
    EXPECT_EQ(csr() & 1, 0u);
}

TEST_F(PrivRegs, ImrUnmaskingAPendingBitRaisesTheInterrupt) {
    GSPrivRegs::Write32(0x12001010, 0x7F00);
    const u64 finish = 2;
    std::memcpy(GSPrivRegs::Page() + 0x1000, &finish, 8);
    // Going from 0x7F00 to 0x7D00 drops bit 9, which masks CSR bit 1. That bit was put in the page
    // beforehand, so the unmasking alone must raise the interrupt.
    GSPrivRegs::Write32(0x12001010, 0x7D00); // FINISHMSK cleared
    EXPECT_EQ(g_irqs, 1);
    EXPECT_EQ(imr(), 0x7D00u);
    GSPrivRegs::Write16(0x12001010, 0x0100);
    // Bits 13 and 14 are forced on: 0x0100 | 0x6000 is 0x6100.
    EXPECT_EQ(imr(), 0x6100u);
    GSPrivRegs::Write32(0x12001000, 2 | 8); // FINISH and VSINT written as ones clear
    EXPECT_EQ(csr() & 0xA, 0u);
}

TEST_F(PrivRegs, IgnoredBytesMirrorsAndDisplayWrites) {
    const u64 before = 0x1234;
    std::memcpy(GSPrivRegs::Page() + 0x1000, &before, 8);
    GSPrivRegs::Write8(0x12001002, 0xFF);
    GSPrivRegs::Write16(0x12001002, 0xFFFF);
    EXPECT_EQ(csr(), before);
    EXPECT_EQ(GSPrivRegs::Read32(0x12001010), 0x1234u); // CSR mirrors over the whole range
    EXPECT_EQ(GSPrivRegs::Read8(0x12001001), 0x12);
    GSPrivRegs::Write64(0x12000010, 0x10);
    GSPrivRegs::Write64(0x12000010, 0x10);
    EXPECT_EQ(g_rate_updates, 1); // only a change of SMODE1 retimes the vsync
}

TEST_F(PrivRegs, TheVsyncTellsTheGsThreadWhetherDisplayRegistersWereWritten) {
    EmuConfig.GS = ZamrixConfig::GSOptions();
    EmuConfig.GS.Renderer = 13;
    MTGS::Machine m;
    m.priv_regs = GSPrivRegs::Page();
    MTGS::SetMachine(m);
    ASSERT_TRUE(MTGS::StartThread());
    GSPrivRegs::Write64(0x12000070, 0x1234); // DISPFB1
    GSPrivRegs::VSync();
    // No display register is written before this second vsync, yet both count as fields and the
    // earlier DISPFB1 value stays.
    GSPrivRegs::VSync();
    u64 fields = 0, dispfb = 0;
    MTGS::RunOnGSThread([&] {
        fields = g_gs_renderer->Fields();
        dispfb = g_gs_renderer->PrivReg(0x70);
    });
    MTGS::WaitGS(false);
    EXPECT_EQ(fields, 2u);
    EXPECT_EQ(dispfb, 0x1234u);
    MTGS::ShutdownThread();
}

} // namespace
