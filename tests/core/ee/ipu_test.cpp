// The IPU's front end and the commands without variable-length decoding, through its registers and FIFO
// ports: CSC and PACK fed in pieces of every size give the same output as the kernels, with the output FIFO
// drained as a channel would; FDEC after a bit skip; the undefined codes end instead of hanging; and the
// register rules for an empty FIFO, an invalid DC precision and a 64-bit reset write.
#include "core/ee/ipu/Ipu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

int g_interrupts = 0;

struct Lcg {
    u32 s;
    u32 next() { return s = s * 1664525u + 1013904223u; }
};

class Ipu : public ::testing::Test {
protected:
    void SetUp() override {
        IpuHooks h;
        h.raise_interrupt = [] { g_interrupts++; };
        // The worker's event, as the EE's event slot runs it once its delay has passed.
        h.schedule_worker = [](u32) { IpuWorker(); };
        IpuSetHooks(h);
        IpuReset();
        g_interrupts = 0;
    }
    void TearDown() override { IpuSetHooks({}); }

    static bool busy() { return IpuRead32(0x10) & kIpuCtrlBusy; }
    // Feeds the bytes in pieces of the given quadword counts (cycled), draining the output after each piece;
    // then drains and resumes the worker until the command ends.
    static std::vector<u8> run(const std::vector<u8>& input, const std::vector<u32>& pieces) {
        std::vector<u8> out;
        const auto drain = [&out] {
            u8 q[16];
            while (IpuOutFifoReadSingle(q)) out.insert(out.end(), q, q + 16);
        };
        size_t at = 0, piece = 0;
        while (at < input.size()) {
            const u32 n = pieces[piece++ % pieces.size()];
            for (u32 i = 0; i < n && at < input.size(); i++, at += 16) {
                // As a channel does, the feeder waits while the input FIFO is full.
                for (int guard = 0; (IpuRead32(0x10) & 0xF) == kIpuFifoQuadwords && guard < 100; guard++) {
                    drain();
                    IpuWorker();
                }
                IpuInFifoWriteSingle(input.data() + at);
            }
            drain();
        }
        for (int guard = 0; busy() && guard < 1000; guard++) {
            drain();
            IpuWorker();
        }
        drain();
        return out;
    }
};

std::vector<u8> random_bytes(size_t n, u32 seed) {
    Lcg lcg{seed};
    std::vector<u8> v(n);
    for (u8& b : v) b = static_cast<u8>(lcg.next() >> 24);
    return v;
}

TEST_F(Ipu, CscGivesTheKernelsOutputInAnyPieces) {
    const std::vector<u8> input = random_bytes(2 * sizeof(IpuMacroblock8), 5);
    // The expected bytes straight from the kernels, with thresholds 0x40 and 0x80.
    std::vector<u8> expected;
    for (int m = 0; m < 2; m++) {
        IpuMacroblock8 mb;
        std::memcpy(&mb, input.data() + m * sizeof mb, sizeof mb);
        IpuRgb32 rgb;
        IpuActiveKernels().yuv_to_rgb32(mb, rgb);
        IpuApplyThresholds(rgb, 0x40, 0x80);
        IpuRgb16 rgb16;
        IpuActiveKernels().rgb32_to_rgb16(rgb, rgb16, true);
        expected.insert(expected.end(), reinterpret_cast<u8*>(&rgb16), reinterpret_cast<u8*>(&rgb16) + sizeof rgb16);
    }
    const std::vector<std::vector<u32>> piece_sets = {{1}, {8}, {3, 5, 1}, {2, 7}};
    for (const auto& pieces : piece_sets) {
        SCOPED_TRACE(pieces[0]);
        IpuReset();
        g_interrupts = 0;
        IpuWrite32(0x00, 0x90800040); // SETTH: TH0 0x40, TH1 0x80
        EXPECT_EQ(g_interrupts, 1);
        IpuWrite32(0x00, 0x7C000002); // CSC, RGB16 with dither, two macroblocks
        EXPECT_TRUE(busy());
        EXPECT_TRUE(IpuStalls().input_wait) << "nothing to read yet";
        EXPECT_EQ(run(input, pieces), expected);
        EXPECT_FALSE(busy());
        EXPECT_EQ(g_interrupts, 2);
    }
}

TEST_F(Ipu, PackIndexesThroughThePalette) {
    // A palette of greys 0, 2, ... 30 in every field, loaded by SETVQ.
    std::vector<u8> palette(32);
    for (int i = 0; i < 16; i++) {
        const u16 v = static_cast<u16>(2 * i | (2 * i) << 5 | (2 * i) << 10);
        std::memcpy(palette.data() + 2 * i, &v, 2);
    }
    IpuWrite32(0x00, 0x60000000);
    run(palette, {2});
    EXPECT_FALSE(busy());
    std::vector<u8> rgb32(sizeof(IpuRgb32));
    for (size_t p = 0; p < 256; p++) {
        const u8 grey = static_cast<u8>((p % 16) * 16); // 5-bit value 2 x (p mod 16)
        rgb32[4 * p] = rgb32[4 * p + 1] = rgb32[4 * p + 2] = grey;
        rgb32[4 * p + 3] = 0x80;
    }
    IpuWrite32(0x00, 0x80000001); // PACK, INDX4, no dither, one macroblock
    const std::vector<u8> out = run(rgb32, {5});
    ASSERT_EQ(out.size(), sizeof(IpuIndx4));
    // Pixel p has the 5-bit grey 2 x (p mod 16), which is palette entry p mod 16.
    for (int y = 0; y < 16; y++)
        for (int k = 0; k < 8; k++) EXPECT_EQ(out[8 * y + k], static_cast<u8>((2 * k + 1) << 4 | 2 * k)) << y << "," << k;
}

TEST_F(Ipu, FdecPeeksAfterItsSkip) {
    std::vector<u8> q(16, 0);
    q[0] = 0x0F;
    q[1] = 0xF0;
    q[4] = 0xAB;
    IpuWrite32(0x00, 0x40000004); // FDEC, skip 4 bits
    EXPECT_TRUE(busy()) << "waiting for its input";
    EXPECT_NE(IpuRead64(0x30) & kIpuBusy64, 0u);
    IpuInFifoWriteSingle(q.data());
    EXPECT_FALSE(busy());
    EXPECT_EQ(IpuRead32(0x00), 0xFF00000Au);
    EXPECT_EQ(static_cast<u32>(IpuRead64(0x30)), 0xFF00000Au);
    EXPECT_EQ(IpuRead64(0x00) & kIpuBusy64, 0u);
    EXPECT_EQ(IpuRead32(0x20) & 0x7F, 4u) << "FDEC does not consume";
}

TEST_F(Ipu, UndefinedCodesEndWithAnError) {
    for (u32 code = 10; code <= 15; code++) {
        SCOPED_TRACE(code);
        g_interrupts = 0;
        IpuWrite32(0x00, code << 28);
        EXPECT_FALSE(busy()) << "never left busy";
        EXPECT_NE(IpuRead32(0x10) & kIpuCtrlEcd, 0u);
        EXPECT_EQ(g_interrupts, 1);
    }
}

TEST_F(Ipu, RegisterRules) {
    // An empty FIFO: the command register keeps its data and the reader waits for input.
    const u32 before = IpuRead32(0x00);
    EXPECT_EQ(before, 0u);
    EXPECT_TRUE(IpuStalls().input_wait);
    std::vector<u8> q(16, 0);
    q[0] = 0x12, q[1] = 0x34, q[2] = 0x56, q[3] = 0x78;
    IpuInFifoWriteSingle(q.data());
    EXPECT_EQ(IpuRead32(0x00), 0x12345678u);
    EXPECT_EQ(IpuRead32(0x20), 1u << 16) << "one quadword in the reader, none left in the FIFO";

    IpuWrite32(0x10, 3u << 16);
    EXPECT_EQ((IpuRead32(0x10) >> 16) & 3, 1u) << "an invalid DC precision becomes 9 bits";

    // A 64-bit write of IPU_CTRL is kept by the register page and resets nothing.
    EXPECT_TRUE(IpuWrite64(0x10, kIpuCtrlRst));
    EXPECT_EQ(IpuRead32(0x20) >> 16, 1u);
    EXPECT_FALSE(IpuWrite32(0x10, kIpuCtrlRst));
    EXPECT_EQ(IpuRead32(0x20), 0u) << "the reader is cleared by the reset";

    // The input port takes eight quadwords and no more.
    for (int i = 0; i < 9; i++) IpuInFifoWriteSingle(q.data());
    EXPECT_EQ(IpuRead32(0x10) & 0xF, 8u);
    u8 out[16];
    EXPECT_FALSE(IpuOutFifoReadSingle(out));
}

} // namespace
