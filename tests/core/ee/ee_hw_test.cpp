// The register pages: every width turned into the 32-bit access of the page's owner, and the last page's
// registers.
#include <gtest/gtest.h>

#include "core/ee/dmac/Dmac.h"
#include "core/ee/ipu/Ipu.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>
#include <vector>

namespace {

class EeHw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(EeMachineReset(false)); }
};

TEST_F(EeHw, WiderAccessesAreTheirLowWord) {
    VtlbWrite128(0x10003100, u128{0x1122334455667788ull, 0x99AABBCCDDEEFF00ull});
    EXPECT_EQ(VtlbRead32(0x10003100), 0x55667788u);
    EXPECT_EQ(VtlbRead32(0x10003104), 0u) << "the upper bits are dropped";
    EXPECT_EQ(VtlbRead64(0x10003100), 0x55667788ull);
    const u128 q = VtlbRead128(0x10003100);
    EXPECT_EQ(q.lo, 0x55667788ull);
    EXPECT_EQ(q.hi, 0x55667788ull) << "in both halves";
    EXPECT_EQ(VtlbRead8(0x10003101), 0x77u);
    EXPECT_EQ(VtlbRead16(0x10003102), 0x5566u);
    VtlbWrite8(0x10003101, 0xAB);
    EXPECT_EQ(VtlbRead32(0x10003100), 0x5566AB88u) << "a byte replaces its place in the word";
}

TEST_F(EeHw, ANarrowWriteOfTheInterruptRegistersIsTheByteAlone) {
    VtlbWrite8(DmacReg::INTC_MASK + 1, 0x01);
    EXPECT_EQ(DmacHw32(DmacReg::INTC_MASK), 0x100u) << "toggles bit 8 only";
    VtlbWrite16(DmacReg::INTC_MASK, 0x0101);
    EXPECT_EQ(DmacHw32(DmacReg::INTC_MASK), 0x001u);
}

TEST_F(EeHw, TheFifoPagesStoreNothing) {
    VtlbWrite32(0x10006000, 0x12345678);
    EXPECT_EQ(VtlbRead32(0x10006000), 0u);
}

TEST_F(EeHw, TheGifControlAndModeShowInItsStatus) {
    VtlbWrite32(0x10003000, 0xE);
    EXPECT_EQ(VtlbRead32(0x10003000), 8u);
    VtlbWrite32(0x10003010, 5);
    EXPECT_EQ(VtlbRead32(0x10003020), 0xDu);
    // The reset bit clears all three, PSE with them.
    VtlbWrite32(0x10003000, 0x9);
    EXPECT_EQ(VtlbRead32(0x10003000), 0u);
    EXPECT_EQ(VtlbRead32(0x10003010), 0u);
    EXPECT_EQ(VtlbRead32(0x10003020), 0u);
}

TEST_F(EeHw, TheSbusAndMemoryControllerRegisters) {
    EXPECT_EQ(VtlbRead32(0x1000F260), 0x1D000060u);
    EXPECT_EQ(VtlbRead32(DmacReg::D_ENABLER), 0x1201u);
    VtlbWrite32(0x1000F220, 0x10);
    VtlbWrite32(0x1000F220, 0x20);
    EXPECT_EQ(VtlbRead32(0x1000F220), 0x30u) << "a write sets its bits";
    VtlbWrite32(0x1000F230, 0xFFFF);
    EXPECT_EQ(VtlbRead32(0x1000F230), 0u) << "the clear register only clears";
    VtlbWrite32(0x1000F240, 0xFFFFFFFF);
    EXPECT_EQ(VtlbRead32(0x1000F240), 0xF0000102u | 0x100u);
    // RAM initialisation: two answers of 0x1F, then 0.
    VtlbWrite32(0x1000F430, 0x210040);
    VtlbWrite32(0x1000F430, 0x210000);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0x1Fu);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0x1Fu);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0u);
    VtlbWrite32(0x1000F430, 0x400000 | 0x15);
    EXPECT_EQ(VtlbRead32(0x1000F440), 0x15u);
}

} // namespace

namespace {

// The IPU through the EE's own accesses: a CSC of one macroblock whose quadwords arrive at the input port
// while the command waits, its worker run by event slot 19 as the EE's event test would, and the result
// taken from the output port; the IPU's interrupt reaches INTC when the command ends.
TEST_F(EeHw, TheIpuRunsThroughItsRegisterAndFifoPages) {
    VtlbWrite32(0x10002000, 0x70000001); // CSC, RGB32, one macroblock
    EXPECT_NE(VtlbRead32(0x10002010) & (1u << 31), 0u) << "busy";
    IpuMacroblock8 mb;
    for (int i = 0; i < 256; i++) mb.y[i] = static_cast<u8>(16 + i % 200);
    std::memset(mb.cb, 100, sizeof mb.cb);
    std::memset(mb.cr, 160, sizeof mb.cr);
    IpuRgb32 expected;
    IpuActiveKernels().yuv_to_rgb32(mb, expected);
    const u8* bytes = reinterpret_cast<const u8*>(&mb);
    std::vector<u8> out;
    size_t fed = 0;
    for (int guard = 0; guard < 1000 && (VtlbRead32(0x10002010) & (1u << 31)); guard++) {
        // Room in the input FIFO takes the next quadword; the event slot runs the worker it asked for.
        if (fed < sizeof mb && (VtlbRead32(0x10002010) & 0xF) < 8) {
            u128 q;
            std::memcpy(&q, bytes + fed, 16);
            VtlbWrite128(0x10007010, q);
            fed += 16;
        }
        // The event test runs slot 19 (the worker asked for it, or the output side would have).
        if (cpuRegs.pendingEvents & (1u << EeEventIpuCommand)) EeClearEvent(EeEventIpuCommand);
        eeEventNeighbours.slot_handler[EeEventIpuCommand]();
        while (VtlbRead32(0x10002010) & 0xF0) {
            const u128 q = VtlbRead128(0x10007000);
            out.insert(out.end(), reinterpret_cast<const u8*>(&q), reinterpret_cast<const u8*>(&q) + 16);
        }
    }
    ASSERT_EQ(out.size(), sizeof expected);
    EXPECT_EQ(std::memcmp(out.data(), &expected, sizeof expected), 0);
    EXPECT_EQ(VtlbRead32(0x10002010) & (1u << 31), 0u);
    EXPECT_NE(DmacHw32(DmacReg::INTC_STAT) & (1u << 8), 0u) << "INTC 8";
}

} // namespace

namespace {

// Runs the pending IPU slots as the event test does once their delays have passed, until none is left.
void run_ipu_events() {
    for (int guard = 0; guard < 10000; guard++) {
        bool ran = false;
        for (int slot : {EeEventIpuTo, EeEventIpuCommand, EeEventIpuFrom}) {
            if (!(cpuRegs.pendingEvents & (1u << slot))) continue;
            EeClearEvent(slot);
            eeEventNeighbours.slot_handler[slot]();
            ran = true;
        }
        if (!ran) return;
    }
}

// A CSC fed by IPU1 from RAM and drained by IPU0 into RAM: the channels end, the DMAC and the IPU raise
// their interrupts, and the picture in memory is the kernels' own.
TEST_F(EeHw, TheIpuChannelsCarryACommandFromMemoryToMemory) {
    IpuMacroblock8 mb;
    for (int i = 0; i < 256; i++) mb.y[i] = static_cast<u8>(i);
    std::memset(mb.cb, 60, sizeof mb.cb);
    std::memset(mb.cr, 200, sizeof mb.cr);
    std::memcpy(eeMem.Main + 0x100000, &mb, sizeof mb);
    IpuRgb32 expected;
    IpuActiveKernels().yuv_to_rgb32(mb, expected);

    VtlbWrite32(DmacReg::D_CTRL, 1);
    VtlbWrite32(0x10002000, 0x70000001); // CSC, RGB32, one macroblock
    VtlbWrite32(0x1000B010, 0x200000);   // IPU0 MADR
    VtlbWrite32(0x1000B020, 64);         // QWC
    VtlbWrite32(0x1000B000, 0x100);      // to memory, normal mode, start
    VtlbWrite32(0x1000B410, 0x100000);   // IPU1 MADR
    VtlbWrite32(0x1000B420, 24);
    VtlbWrite32(0x1000B400, 0x101);      // from memory, normal mode, start
    run_ipu_events();

    EXPECT_EQ(VtlbRead32(0x10002010) & (1u << 31), 0u) << "the command ended";
    EXPECT_EQ(std::memcmp(eeMem.Main + 0x200000, &expected, sizeof expected), 0);
    EXPECT_EQ(VtlbRead32(0x1000B000) & 0x100, 0u) << "IPU0 ended";
    EXPECT_EQ(VtlbRead32(0x1000B400) & 0x100, 0u) << "IPU1 ended";
    EXPECT_EQ(DmacHw32(DmacReg::D_STAT) & 0x18, 0x18u) << "channels 3 and 4";
    EXPECT_NE(DmacHw32(DmacReg::INTC_STAT) & (1u << 8), 0u);
}

} // namespace
