/*
 * Feeds hand-built GIF packets to a recording GS and checks how tags are split into loops, formats
 * and register writes. Progress through a tag lives in m_path[3], whose nloop counts the loops
 * left and whose reg is the next descriptor, so a packet may be cut between two send calls.
 */
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace gs_test;

TEST(GSStateParser, EmptyTagsAreConsumedOneQuadwordEach) {
    GSRendererRecording gs;
    gs.m_q = 0.5f;
    Gif g;
    g.tag(0, 0, 1, 0xE, false, true, 6).tag(0, 1, 1, 0).regs({{0x0F, 0}});
    send(gs, g);
    EXPECT_EQ(gs.m_env.PRIM & 7, 0u); // PRE of an empty tag is not applied
    EXPECT_EQ(gs.m_path[3].nloop, 0u);
}

TEST(GSStateParser, NineRegisterVertexListsFoldIntoThreeRegisterLoops) {
    GSRendererRecording gs;
    Gif g;
    // Read from the low nibble, the nine descriptors are ST, RGBAQ, XYZF2 three times over: 5
    // loops of 9 become 15 loops of 3.
    g.tag(5, 0, 9, 0x412412412ull);
    send(gs, g);
    EXPECT_EQ(gs.m_path[3].nreg, 3u);
    EXPECT_EQ(gs.m_path[3].nloop, 15u);
    EXPECT_EQ(gs.m_path[3].kind, GIFPathKind::StRgbaXyzf2);
}

TEST(GSStateParser, SixteenAddressDataRegistersTakeTheAddressDataPath) {
    GSRendererRecording gs;
    Gif g;
    // A register count of 0 means 16.
    g.tag(1, 0, 0, 0xEEEEEEEEEEEEEEEEull);
    // 0x81 drops its top bit and becomes 1; the last value written is 0x40 + 15 = 0x4F.
    for (int i = 0; i < 16; ++i) g.ad(0x81, 0x40 + i); // 0x81 is RGBAQ
    send(gs, g);
    EXPECT_EQ(gs.m_v.R, 0x4F);
}

TEST(GSStateParser, AnOddReglistEndsOnALowHalf) {
    GSRendererRecording gs;
    Gif g;
    g.tag(3, 1, 1, 0x1); // three RGBAQ values: two quadwords, the last high half is padding
    g.qw(0x11, 0x22).qw(0x33, 0xDEAD);
    g.regs({{0x0A, 0x5600000000000000ull}});
    send(gs, g);
    EXPECT_EQ(gs.m_v.R, 0x33);
    EXPECT_EQ(gs.m_v.FOG, 0x56u);
}

TEST(GSStateParser, APackedLoopResumesAtItsDescriptorInTheNextCall) {
    GSRendererRecording gs;
    Gif g;
    g.tag(1, 0, 3, 0xA31); // RGBAQ, UV, FOG
    g.qw(0x7, 0).qw(0x12 | 0x34ull << 32, 0).qw(0, 0x99ull << 36);
    // 48 bytes are the tag, RGBAQ and UV, so index 2, FOG, is left for the next call.
    send(gs, g.data(), 48);
    EXPECT_EQ(gs.m_path[3].reg, 2u);
    send(gs, g.data() + 48, 16);
    EXPECT_EQ(gs.m_v.R, 7);
    EXPECT_EQ(gs.m_v.U, 0x12);
    EXPECT_EQ(gs.m_v.V, 0x34);
    EXPECT_EQ(gs.m_v.FOG, 0x99u);
    EXPECT_EQ(gs.m_path[3].nloop, 0u);
}

TEST(GSStateParser, ImageDataWithoutAnUploadIsDropped) {
    GSRendererRecording gs;
    Gif g;
    g.regs({{0x53, 3}});
    g.tag(2, 3, 0, 0).qw(~0ull, ~0ull).qw(~0ull, ~0ull); // FLG 3 is IMAGE too
    send(gs, g);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(gs.m_mem.vm8()[i], 0);
    // The data is dropped but still counted off, or the next tag would be taken for image data.
    EXPECT_EQ(gs.m_path[3].nloop, 0u);
}

TEST(GSStateParser, VertexRunsDrawAsTheirRegistersWould) {
    GSRendererRecording a, b;
    Gif setup;
    setup.regs({{0x40, gif_test::scissor(0, 639, 0, 447)}, {0x00, 3}});
    send(a, setup);
    send(b, setup);
    Gif run;
    run.tag(3, 0, 3, 0x512);
    for (int i = 0; i < 3; ++i)
        run.qw(0, 0x3F800000).qw(10 + i, 0).qw(16 * (5 + 10 * i) | (16ull * (7 + 9 * (i % 2))) << 32, 0);
    send(a, run);
    for (size_t q = 2; q < run.w.size() / 2; ++q) {
        Gif one;
        // (q - 1) % 3 is the place within the loop: q = 3 gives 2, the XYZ2 descriptor 5.
        one.tag(1, 0, 1, (q - 1) % 3 == 0 ? 2 : (q - 1) % 3 == 1 ? 1 : 5);
        one.qw(run.w[2 * q], run.w[2 * q + 1]);
        send(b, one);
    }
    a.Flush(GSFlushContextChange);
    b.Flush(GSFlushContextChange);
    ASSERT_EQ(a.Draws().size(), 1u);
    ASSERT_EQ(b.Draws().size(), 1u);
    EXPECT_EQ(a.Draws()[0].rect, b.Draws()[0].rect);
    EXPECT_EQ(a.m_vertex.buff[2].R, 12);
}

} // namespace
