/*
 * Drives GS memory transfers by GIF packets and by direct Write and ReadFIFO calls, then checks
 * local memory, transfer state and the transfer log. Registers 0x50 to 0x52 describe a transfer
 * and the write to 0x53 starts it: 0 into local memory, 1 out of it, 2 within it. When the last
 * byte has moved, the low two bits of TRXDIR read 3, which the tests take as the mark of
 * completion.
 */
#include "runtime/gscpu/gs_frontend.h"
#include "runtime/gscpu/gs_local_memory.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using namespace gs_test;

std::vector<u8> memory_of(GSState& s) { return {s.m_mem.vm8(), s.m_mem.vm8() + GSLocalMemory::kSize}; }

TEST(GSStateTransfer, AnUploadAndAFifoReadOf8192Bytes) {
    GSRendererRecording gs;
    const std::vector<u8> pixels = pattern(8192, 1);
    send(gs, upload(0, 1, PSMCT32, 0, 0, 64, 32, pixels));
    EXPECT_EQ(gs.m_env.TRXDIR & 3, 3u); // arrived whole: written and ended
    Gif rd;
    rd.regs({{0x50, bitbltbuf(0, 1, PSMCT32, 0, 0, 0)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(64, 32)}, {0x53, 1}});
    send(gs, rd);
    std::vector<u8> back(8192);
    // 64 * 32 texels of 4 bytes make 8192 bytes, or 512 quadwords, so two reads of 256 drain the
    // transfer. The second pair goes on at byte 4096, where the first stopped.
    gs.InitReadFIFO(back.data(), 256);
    gs.ReadFIFO(back.data(), 256);
    gs.InitReadFIFO(back.data() + 4096, 256);
    gs.ReadFIFO(back.data() + 4096, 256);
    EXPECT_EQ(back, pixels);
    EXPECT_EQ(gs.m_env.TRXDIR & 3, 3u);
    std::vector<u8> extra(16, 0xEE);
    gs.ReadFIFO(extra.data(), 1);
    EXPECT_EQ(extra, std::vector<u8>(16, 0xEE)); // a third read yields nothing
}

TEST(GSStateTransfer, TheSamePacketCutAnywhereGivesTheSameMemory) {
    // Uploads in several formats, partial rows included, with register writes between them.
    Gif whole;
    const u32 formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMT8, PSMT4, PSMCT16S, PSMZ32};
    u32 seed = 3;
    for (u32 psm : formats) {
        const u32 bits = GSLocalMemory::m_psm[psm].texelBits;
        const u32 w = 37, h = 23;
        // The odd size gives 851 texels: PSMT4 needs 3404 bits, which the + 7 rounds up to 426
        // bytes. seed++ takes effect before the next line, so the bases start at 256 and lie 64
        // blocks apart, which keeps the uploads from overwriting each other.
        const std::vector<u8> px = pattern((w * h * bits + 7) / 8, seed++);
        const Gif part = upload(64 * seed, 2, psm, 5, 3, w, h, px);
        whole.w.insert(whole.w.end(), part.w.begin(), part.w.end());
    }
    GSRendererRecording reference;
    send(reference, whole);
    const std::vector<u8> expected = memory_of(reference);
    std::mt19937 rng(11);
    const u32 qwc = whole.size() / 16;
    for (int trial = 0; trial < 12; ++trial) {
        // A new GS for each trial, as memory left by an earlier one would hide a lost write.
        GSRendererRecording gs;
        u32 at = 0;
        while (at < qwc) {
            const u32 n = std::min<u32>(qwc - at, 1 + rng() % 40);
            send(gs, whole.data() + 16 * at, 16 * n);
            at += n;
        }
        ASSERT_EQ(memory_of(gs), expected) << "trial " << trial;
    }
}

TEST(GSStateTransfer, UploadsLandWhereTheHostCpuBackEndPutsThem) {
    const u32 formats[] = {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMT8, PSMT4, PSMT8H, PSMT4HL, PSMT4HH, PSMZ32, PSMZ16};
    Gif all;
    u32 seed = 20;
    for (u32 psm : formats) {
        const u32 bits = GSLocalMemory::m_psm[psm].texelBits;
        // With seed starting at 20 the bases are 128, 256 and so on up to 1408. A width of 64 from
        // x = 2 ends at x = 65, so the upload crosses a page edge in the 32 bit formats.
        const Gif part = upload(128 * (seed - 19), 2, psm, 2, 1, 64, 16, pattern(64 * 16 * bits / 8, seed));
        all.w.insert(all.w.end(), part.w.begin(), part.w.end());
        ++seed;
    }
    GSRendererRecording gs;
    send(gs, all);
    std::vector<u8> host_mem(kGsLocalMemorySize);
    uint64_t priv[19] = {};
    qor_runtime::GSFrontend fe;
    fe.bind_memory(host_mem.data(), kGsLocalMemorySize, priv);
    fe.process_gif_packet(all.data(), all.size());
    EXPECT_TRUE(memory_of(gs) == host_mem);
}

TEST(GSStateTransfer, TransferSizesAndTheirEnd) {
    GSRendererRecording gs;
    Gif g;
    g.regs({{0x50, bitbltbuf(0, 0, 0, 0, 1, PSMT4)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(3, 1)}, {0x53, 0}});
    send(gs, g);
    // Three 4 bit texels are 12 bits, rounded up to a total of 2 bytes. The low nibble comes
    // first: 0x21, 0x03 hold 1, 2, 3, and the last nibble belongs to no texel.
    const u8 data[16] = {0x21, 0x03, 0xFF, 0xFF};
    gs.Write(data, 16);
    EXPECT_EQ(gs.m_tr.total, 2);
    EXPECT_EQ(gs.m_env.TRXDIR & 3, 3u);
    EXPECT_EQ(gs.m_mem.ReadPixelOf(PSMT4, 2, 0, 0, 1), 3u);
    const u32 before = gs.m_mem.vm8()[0];
    gs.Write(data, 16); // after the last byte, data is dropped
    EXPECT_EQ(gs.m_mem.vm8()[0], before);
}

TEST(GSStateTransfer, ATransferRegisterWriteFlushesOnlyWhenItChanges) {
    GSRendererRecording gs;
    Gif g;
    g.regs({{0x50, bitbltbuf(0, 0, 0, 0, 1, PSMCT32)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(8, 8)}, {0x53, 0}});
    send(gs, g);
    const std::vector<u8> px = pattern(64, 5);
    gs.Write(px.data(), 64);
    EXPECT_EQ(gs.m_tr.start, 0);
    Gif same;
    same.regs({{0x51, trxpos(0, 0, 0, 0)}});
    send(gs, same);
    EXPECT_EQ(gs.m_tr.start, 0);
    Gif other;
    // A new destination row first forces out the 64 held bytes, hence start = 64. They must land
    // at the old position: with the new one, texel (0, 0) would not receive the first four bytes.
    other.regs({{0x51, trxpos(0, 0, 0, 1)}});
    send(gs, other);
    EXPECT_EQ(gs.m_tr.start, 64);
    EXPECT_EQ(gs.m_mem.ReadPixelOf(PSMCT32, 0, 0, 0, 1), px[0] | px[1] << 8 | px[2] << 16 | u32(px[3]) << 24);
}

TEST(GSStateTransfer, TwoUploadsToOneBufferMakeOneLogEntry) {
    GSRendererRecording gs;
    send(gs, upload(0, 1, PSMCT32, 0, 0, 8, 8, pattern(256, 1)));
    send(gs, upload(0, 1, PSMCT32, 16, 8, 8, 8, pattern(256, 2)));
    ASSERT_EQ(gs.m_transfer_log.size(), 1u);
    // The union of (0, 0, 8, 8) and (16, 8, 24, 16), which also covers texels neither upload
    // wrote.
    EXPECT_EQ(gs.m_transfer_log[0].rect, (GSVector4i{0, 0, 24, 16}));
}

struct MoveCase {
    u32 psm;
    int sx, sy, dx, dy, w, h;
    u32 dir;
};

// A move within one buffer equals a copy of the source through a temporary.
TEST(GSStateTransfer, OverlappingMovesEqualACopyThroughATemporary) {
    const MoveCase cases[] = {
        {PSMCT32, 0, 0, 1, 0, 16, 1, 0},   {PSMCT32, 1, 0, 0, 0, 16, 1, 2},  {PSMCT32, 0, 0, 3, 5, 40, 30, 0},
        {PSMCT32, 3, 5, 0, 0, 40, 30, 3},  {PSMCT32, 0, 0, 0, 40, 64, 64, 0}, {PSMCT16, 2, 2, 9, 1, 70, 20, 1},
        {PSMT8, 0, 0, 5, 5, 100, 70, 0},   {PSMT4, 10, 3, 4, 9, 130, 40, 0}, {PSMCT24, 0, 0, 1, 1, 20, 20, 0},
    };
    for (const MoveCase& c : cases) {
        GSRendererRecording gs;
        const u32 bits = GSLocalMemory::m_psm[c.psm].texelBits;
        send(gs, upload(0, 4, c.psm, 0, 0, 256, 128, pattern(256 * 128 * bits / 8, 9)));
        // The source has to be read before the move. In the first case 16 texels shift right by
        // one, where a plain left to right copy would spread texel 0 along the row.
        std::vector<u32> temp(static_cast<size_t>(c.w) * c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) temp[y * c.w + x] = gs.m_mem.ReadPixelOf(c.psm, c.sx + x, c.sy + y, 0, 4);
        Gif g;
        g.regs({{0x50, bitbltbuf(0, 4, c.psm, 0, 4, c.psm)}, {0x51, trxpos(c.sx, c.sy, c.dx, c.dy, c.dir)},
                {0x52, trxreg(c.w, c.h)}, {0x53, 2}});
        send(gs, g);
        EXPECT_EQ(gs.m_env.TRXDIR & 3, 3u);
        bool same = true;
        for (int y = 0; y < c.h && same; ++y)
            for (int x = 0; x < c.w && same; ++x)
                same = gs.m_mem.ReadPixelOf(c.psm, c.dx + x, c.dy + y, 0, 4) == temp[y * c.w + x];
        EXPECT_TRUE(same) << GSPsmName(c.psm) << " (" << c.sx << "," << c.sy << ") -> (" << c.dx << "," << c.dy << ")";
    }
}

TEST(GSStateTransfer, MovesBetweenFormatsKeepTheirRules) {
    GSRendererRecording gs;
    gs.m_mem.WritePixelOf(PSMCT32, 0, 0, 0x11223344, 0, 1);
    gs.m_mem.WritePixelOf(PSMCT32, 0, 0, 0xAA000000, 32, 1);
    Gif g;
    g.regs({{0x50, bitbltbuf(0, 1, PSMCT32, 32, 1, PSMCT24)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(1, 1)}, {0x53, 2}});
    send(gs, g);
    EXPECT_EQ(gs.m_mem.ReadPixelOf(PSMCT32, 0, 0, 32, 1), 0xAA223344u); // the destination's alpha stays
    Gif h;
    // A 16 bit destination takes the low half of the word as it is, without colour conversion.
    h.regs({{0x50, bitbltbuf(0, 1, PSMCT32, 64, 1, PSMCT16)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(1, 1)}, {0x53, 2}});
    send(gs, h);
    EXPECT_EQ(gs.m_mem.ReadPixelOf(PSMCT16, 0, 0, 64, 1), 0x3344u);
}

} // namespace
