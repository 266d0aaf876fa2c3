// GIF decoding on the host and the rasterizer's rules, on small pictures read back pixel by pixel.
#include "runtime/gscpu/gs_cpu_backend.h"
#include "runtime/gscpu/gs_frontend.h"

#include "tests/support/gif_builder.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace qor_runtime;
using namespace gif_test;

namespace {

struct Frontend : ::testing::Test {
    std::vector<uint8_t> mem = std::vector<uint8_t>(kGsLocalMemorySize);
    uint64_t priv[kGsPrivilegedSlots] = {};
    GSFrontend fe;

    void SetUp() override {
        fe.bind_memory(mem.data(), kGsLocalMemorySize, priv);
        // 64-pixel PSMCT32 frame at page 0, Z (PSMZ32) at page 16, depth test ALWAYS.
        send(Gif().regs({{0x4C, frame(0, 1, PSMCT32)},
                         {0x40, scissor(0, 63, 0, 63)},
                         {0x4E, 16 | (1ull << 32)},
                         {0x47, kZtstAlways}}));
    }
    void send(const Gif& g) { fe.process_gif_packet(g.data(), g.size()); }
    uint32_t px(uint32_t x, uint32_t y) { return gs_read_function(PSMCT32)(mem.data(), 0, 1, x, y); }
    uint32_t zpx(uint32_t x, uint32_t y) { return gs_read_function(PSMZ32)(mem.data(), 16 * 32, 1, x, y); }
    // Coverage of the top-left w x h pixels as rows of '#' (non-zero) and '.'.
    std::string picture(uint32_t w, uint32_t h) {
        std::string s;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x)
                s += px(x, y) ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    void sprite(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, uint64_t colour, uint64_t prim = 6) {
        send(Gif().regs({{0x00, prim}, {0x01, colour}, {0x05, xyz(x0, y0)}, {0x05, xyz(x1, y1)}}));
    }
};

} // namespace

TEST_F(Frontend, SpritesExcludeTheirRightAndBottomEdges) {
    sprite(0, 0, 16, 16, rgbaq(255, 0, 0, 0x80));
    uint32_t n = 0;
    for (uint32_t y = 0; y < 20; ++y)
        for (uint32_t x = 0; x < 20; ++x)
            n += px(x, y) != 0;
    EXPECT_EQ(n, 256u);
    EXPECT_EQ(px(15, 15), 0x800000FFu);
    EXPECT_EQ(px(16, 15), 0u);
    std::fill(mem.begin(), mem.end(), 0);
    sprite(5, 5, 5, 9, rgbaq(1, 1, 1, 1));
    EXPECT_EQ(picture(8, 10), "........\n........\n........\n........\n........\n"
                              ".....#..\n.....#..\n.....#..\n.....#..\n........\n");
}

TEST_F(Frontend, LineIncludesBothEndsAndFlatColourIsTheLastVertex) {
    send(Gif().regs({{0x00, 1},
                     {0x01, rgbaq(10, 0, 0, 0)},
                     {0x05, xyz(0, 0)},
                     {0x01, rgbaq(20, 0, 0, 0)},
                     {0x05, xyz(3, 1)}}));
    EXPECT_EQ(picture(5, 2), "##...\n..##.\n");
    EXPECT_EQ(px(0, 0), 20u);
}

TEST_F(Frontend, TrianglesShareTheirEdgesAndCollinearOnesDrawNothing) {
    // Two triangles sharing the diagonal, blended additively: the GS samples each pixel at its integer
    // position and an edge belongs to one side only, so every pixel of the square is drawn exactly once.
    // Additive: A = Cs, B = 0, C = FIX (0x80), D = Cd.
    send(Gif().regs({{0x42, (2ull << 2) | (2ull << 4) | (1ull << 6) | (0x80ull << 32)}}));
    const uint64_t prim = 3 | (1 << 6);
    send(Gif().regs({{0x00, prim},
                     {0x01, rgbaq(10, 0, 0, 0x80)},
                     {0x05, xyz(0, 0)},
                     {0x05, xyz(4, 0)},
                     {0x05, xyz(0, 4)},
                     {0x05, xyz(4, 0)},
                     {0x05, xyz(4, 4)},
                     {0x05, xyz(0, 4)}}));
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(px(x, y) & 0xFF, 10u) << x << "," << y;
    EXPECT_EQ(px(4, 0), 0u) << "the right edge is not drawn";
    EXPECT_EQ(px(0, 4), 0u) << "the bottom edge is not drawn";
    std::fill(mem.begin(), mem.end(), 0);
    send(Gif().regs({{0x00, 3}, {0x05, xyz(0, 0)}, {0x05, xyz(4, 4)}, {0x05, xyz(8, 8)}}));
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(px(i, i), 0u);
}

TEST_F(Frontend, GouraudTriangleInterpolatesItsColours) {
    send(Gif().regs({{0x00, 3 | 8},
                     {0x01, rgbaq(0, 0, 0, 0x80)},
                     {0x05, xyz(0, 0)},
                     {0x01, rgbaq(160, 0, 0, 0x80)},
                     {0x05, xyz(16, 0)},
                     {0x01, rgbaq(0, 160, 0, 0x80)},
                     {0x05, xyz(0, 16)}}));
    // Weights at the pixel's integer position: w1 = x / 16, w2 = y / 16.
    EXPECT_EQ(px(0, 0), 0x80000000u);
    EXPECT_EQ(px(7, 3) & 0xFF, 70u);        // 7 * 10
    EXPECT_EQ((px(7, 3) >> 8) & 0xFF, 30u); // 3 * 10
    EXPECT_EQ(px(15, 15), 0u);              // outside the triangle
}

TEST_F(Frontend, DepthTests) {
    const uint64_t geq = (1ull << 16) | (2ull << 17), gt = (1ull << 16) | (3ull << 17);
    sprite(0, 0, 4, 1, rgbaq(1, 1, 1, 0), 6);
    send(Gif().regs(
        {{0x4E, 16}, {0x47, kZtstAlways}, {0x00, 6}, {0x05, xyz(0, 0, 100)}, {0x05, xyz(4, 1, 100)}}));
    EXPECT_EQ(zpx(0, 0), 100u);
    send(
        Gif().regs({{0x47, geq}, {0x01, rgbaq(2, 0, 0, 0)}, {0x05, xyz(0, 0, 100)}, {0x05, xyz(1, 1, 100)}}));
    EXPECT_EQ(px(0, 0) & 0xFF, 2u);
    send(Gif().regs({{0x47, gt}, {0x01, rgbaq(3, 0, 0, 0)}, {0x05, xyz(1, 0, 100)}, {0x05, xyz(2, 1, 100)}}));
    EXPECT_EQ(px(1, 0) & 0xFF, 1u);
    send(Gif().regs({{0x47, 0}, {0x01, rgbaq(4, 0, 0, 0)}, {0x05, xyz(2, 0, 200)}, {0x05, xyz(3, 1, 200)}}));
    EXPECT_EQ(px(2, 0) & 0xFF, 1u); // NEVER
}

TEST_F(Frontend, AlphaTestFailureModes) {
    // ATST LESS, AREF 0x80, alpha 0x80 fails; FB_ONLY writes colour and keeps Z.
    const uint64_t less_fb = 1 | (2 << 1) | (0x80 << 4) | (1 << 12) | kZtstAlways;
    send(Gif().regs({{0x4E, 16}, {0x47, less_fb}}));
    sprite(0, 0, 1, 1, rgbaq(9, 9, 9, 0x80));
    send(Gif().regs({{0x05, xyz(0, 0, 55)}, {0x05, xyz(1, 1, 55)}}));
    EXPECT_EQ(px(0, 0), 0x80090909u);
    EXPECT_EQ(zpx(0, 0), 0u);
    // RGB_ONLY in PSMCT32 keeps the destination alpha.
    const uint64_t less_rgb = 1 | (2 << 1) | (0x80 << 4) | (3 << 12) | kZtstAlways;
    send(Gif().regs({{0x47, less_rgb}}));
    sprite(0, 0, 1, 1, rgbaq(7, 7, 7, 0xF0));
    EXPECT_EQ(px(0, 0), 0x80070707u);
    // KEEP drops the pixel.
    send(Gif().regs({{0x47, 1 | (2 << 1) | (0x10 << 4) | kZtstAlways}}));
    sprite(0, 0, 1, 1, rgbaq(1, 1, 1, 0x20));
    EXPECT_EQ(px(0, 0), 0x80070707u);
}

TEST_F(Frontend, BlendingWithFixAndPabe) {
    // A = Cs, B = Cd, C = FIX, D = Cd.
    auto alpha = [](uint64_t fix) { return 0 | (1 << 2) | (2 << 4) | (1 << 6) | (fix << 32); };
    sprite(0, 0, 2, 1, rgbaq(100, 50, 0, 0x80));
    send(Gif().regs({{0x42, alpha(0x80)}}));
    sprite(0, 0, 1, 1, rgbaq(201, 3, 255, 0x80), 6 | (1 << 6));
    EXPECT_EQ(px(0, 0) & 0xFFFFFF, 0xFF03C9u); // source exactly
    send(Gif().regs({{0x42, alpha(0x40)}}));
    sprite(1, 0, 2, 1, rgbaq(201, 3, 255, 0x80), 6 | (1 << 6));
    // (201 - 100) * 64 >> 7 = 50 (+100); (3 - 50) * 64 >> 7 = -24 (+50); (255 - 0) * 64 >> 7 = 127
    EXPECT_EQ(px(1, 0) & 0xFFFFFF, 0x7F1A96u);
    // PABE with alpha below 0x80 writes the source unblended.
    send(Gif().regs({{0x49, 1}}));
    sprite(1, 0, 2, 1, rgbaq(1, 2, 3, 0x7F), 6 | (1 << 6));
    EXPECT_EQ(px(1, 0), 0x7F030201u);
}

TEST_F(Frontend, FogMixesTowardsFogColour) {
    send(Gif().regs({{0x3D, 0x0000FF},
                     {0x00, 6 | (1 << 5)},
                     {0x01, rgbaq(200, 0, 0, 0x80)},
                     {0x04, xyz(0, 0) | (uint64_t(255) << 56)},
                     {0x04, xyz(1, 1) | (uint64_t(64) << 56)}}));
    // (200 * 64 >> 8) + (255 * 191 >> 8) = 50 + 190
    EXPECT_EQ(px(0, 0) & 0xFF, 240u);
}

TEST_F(Frontend, SixteenBitFrameMask) {
    send(Gif().regs({{0x4C, frame(0, 1, PSMCT16)}}));
    gs_write_function(PSMCT16)(mem.data(), 0, 1, 0, 0, 0x8000);
    send(Gif().regs({{0x4C, frame(0, 1, PSMCT16, 0x80000000)}}));
    sprite(0, 0, 1, 1, rgbaq(0xF8, 0, 0, 0));
    EXPECT_EQ(gs_read_function(PSMCT16)(mem.data(), 0, 1, 0, 0), 0x801Fu);
}

TEST_F(Frontend, TexturedSpriteWithClutAndRepeat) {
    // 16 x 16 PSMT8 texture at block 256 with a PSMCT32 CLUT at block 300 (CSM1).
    std::vector<uint8_t> texels(256);
    for (uint32_t i = 0; i < 256; ++i)
        texels[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> clut(256 * 4);
    for (uint32_t i = 0; i < 256; ++i) {
        clut[i * 4 + 0] = static_cast<uint8_t>(i);
        clut[i * 4 + 1] = static_cast<uint8_t>(255 - i);
        clut[i * 4 + 3] = 0x80;
    }
    Gif g;
    upload(g, 256, 2, PSMT8, 0, 0, 16, 16, texels);
    upload(g, 300, 1, PSMCT32, 0, 0, 16, 16, clut); // CSM1 lays entries out in 16 x 16... via the swizzle
    send(g);
    // The CLUT's CSM1 arrangement: entry i sits at x = (i & 7) | ((i >> 1) & 8), y = ((i >> 5) * 2) | ((i >>
    // 3) & 1); the plain 16 x 16 upload puts entry i at (i % 16, i / 16), so look the colour up the way the
    // GS does.
    send(Gif().regs({{0x06, tex0(256, 1, PSMT8, 4, 4, 1, 1, 300, PSMCT32, 0, 0, 1)},
                     {0x00, 6 | (1 << 4) | (1 << 8)},
                     {0x03, uv(0, 0)},
                     {0x05, xyz(0, 0)},
                     {0x03, uv(16 * 16, 16 * 16)},
                     {0x05, xyz(16, 16)}}));
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            uint32_t idx = y * 16 + x;
            uint32_t cx = (idx & 7) | ((idx >> 1) & 8), cy = ((idx >> 5) * 2) | ((idx >> 3) & 1);
            uint32_t e = cy * 16 + cx;
            ASSERT_EQ(px(x, y), 0x80000000u | ((255 - e) << 8) | e) << x << "," << y;
        }
    // REPEAT at u = -0.25 without bilinear reads texel 0 (truncation toward zero).
    std::fill(mem.begin(), mem.begin() + 8192, 0);
    send(Gif().regs({{0x08, 0},
                     {0x00, 6 | (1 << 4)},
                     {0x02, 0xBC800000ull},
                     {0x05, xyz(0, 0)},
                     {0x02, 0xBC800000ull},
                     {0x05, xyz(1, 1)}}));
    const uint32_t e0 = 0;
    EXPECT_EQ(px(0, 0), 0x80000000u | ((255 - e0) << 8) | e0);
}

TEST_F(Frontend, DecodingEdgeCases) {
    // 15 bytes are ignored.
    Gif small;
    small.regs({{0x4C, frame(5, 1, 0)}});
    fe.process_gif_packet(small.data(), 15);
    EXPECT_EQ(fe.context(0).fbp, 0u);
    // PACKED NLOOP 2 NREG 3 with only 4 quadwords of data: four writes, and the next packet's first two
    // quadwords are the tag's last two writes.
    Gif p;
    p.tag(2, 0, 3, 0xEEE).ad(0x18, 1).ad(0x19, 2).ad(0x18, 3).ad(0x19, 4);
    send(p);
    EXPECT_EQ(fe.context(0).ofx, 3u);
    EXPECT_EQ(fe.context(1).ofx, 4u);
    send(Gif().ad(0x18, 5).ad(0x19, 6));
    EXPECT_EQ(fe.context(0).ofx, 5u);
    EXPECT_EQ(fe.context(1).ofx, 6u);
    // REGLIST NLOOP 1 NREG 3 takes 24 bytes plus 8 of padding, then the next tag follows.
    Gif r;
    r.tag(1, 1, 3, 0x1 | (0x3 << 4) | (0x1 << 8), false)
        .d64(rgbaq(1, 2, 3, 4))
        .d64(uv(5, 6))
        .d64(rgbaq(7, 8, 9, 10));
    r.d64(0xDEAD);
    r.regs({{0x18, 77}});
    send(r);
    EXPECT_EQ(fe.context(0).ofx, 77u);
    // NREG 0 means 16 descriptors, FLG 3 is followed directly by a tag, EOP does not stop decoding.
    Gif n;
    n.tag(1, 0, 0, 0xEEEEEEEEEEEEEEEEull);
    for (int i = 0; i < 16; ++i)
        n.ad(0x18, 100 + i);
    n.tag(0, 3, 1, 0).regs({{0x19, 9}});
    send(n);
    EXPECT_EQ(fe.context(0).ofx, 115u);
    EXPECT_EQ(fe.context(1).ofx, 9u);
    // PRE on a REGLIST tag loads PRIM; every tag resets Q.
    Gif pre;
    pre.tag(0, 1, 1, 0, true, true, 4);
    pre.regs({{0x01, (rgbaq(1, 1, 1, 1) & 0xFFFFFFFF) | (0x40000000ull << 32)}});
    send(pre);
    EXPECT_EQ(fe.effective_prim().type, 4u);
    EXPECT_FLOAT_EQ(fe.current_q(), 2.0f);
    send(Gif().tag(0, 1, 1, 0));
    EXPECT_FLOAT_EQ(fe.current_q(), 1.0f);
    // ST in PACKED with a Q word of 0x80000000 gives Q 1.
    send(Gif().tag(1, 0, 1, 0x2).qw(0, 0x80000000ull));
    EXPECT_FLOAT_EQ(fe.current_q(), 1.0f);
}

TEST_F(Frontend, PrimModeControlAndStrips) {
    // AC = 0: PRIM sets only the type, the rest comes from PRMODE.
    send(Gif().regs({{0x1A, 0}, {0x1B, 1 << 3}, {0x00, 3 | (1 << 4)}}));
    EXPECT_EQ(fe.effective_prim().type, 3u);
    EXPECT_EQ(fe.effective_prim().iip, 1u);
    EXPECT_EQ(fe.effective_prim().tme, 0u);
    send(Gif().regs({{0x1A, 1}, {0x00, 4}}));
    // A strip of 5 vertices draws 3 triangles; with the third vertex as XYZ3 it draws 2.
    auto strip = [&](uint8_t third) {
        std::fill(mem.begin(), mem.begin() + 65536, 0);
        send(Gif().regs({{0x00, 4},
                         {0x01, rgbaq(1, 1, 1, 1)},
                         {0x05, xyz(0, 0)},
                         {0x05, xyz(0, 10)},
                         {third, xyz(10, 0)},
                         {0x05, xyz(10, 10)},
                         {0x05, xyz(20, 0)}}));
        return std::make_pair(px(1, 1) != 0, px(12, 2) != 0);
    };
    EXPECT_EQ(strip(0x05), std::make_pair(true, true));
    EXPECT_EQ(strip(0x0D), std::make_pair(false, true));
    // Type 7 never draws and cycles its vertices.
    send(Gif().regs({{0x00, 7},
                     {0x05, xyz(1, 1)},
                     {0x05, xyz(2, 2)},
                     {0x05, xyz(3, 3)},
                     {0x05, xyz(4, 4)},
                     {0x05, xyz(5, 5)},
                     {0x05, xyz(6, 6)},
                     {0x05, xyz(7, 7)}}));
    EXPECT_EQ(fe.vertex_count(), 7);
}

TEST_F(Frontend, RegistersAndPrivilegedMirror) {
    send(Gif().regs({{0x06, tex0(10, 2, 19, 3, 4, 1, 1, 20, 0, 0, 0, 0)},
                     {0x16, tex0(99, 9, 20, 9, 9, 0, 0, 30, 2, 1, 5, 0)},
                     {0x4E, 0x2ull << 24}}));
    const GSTex0& t = fe.context(0).tex0;
    EXPECT_EQ(t.tbp0, 10u);
    EXPECT_EQ(t.tbw, 2u);
    EXPECT_EQ(t.tw, 3u);
    EXPECT_EQ(t.psm, 20u);
    EXPECT_EQ(t.cbp, 30u);
    EXPECT_EQ(t.cpsm, 2u);
    EXPECT_EQ(t.csa, 5u);
    EXPECT_EQ(fe.context(0).zbuf_psm, 0x32u);
    priv[kGsSiglblid] = 0xAAAA0000BBBBCCCCull;
    send(Gif().regs({{0x60, 0x12345678}, {0x62, 0xFFFF000012345678ull}, {0x5A, 0x1234}, {0x61, 0}}));
    EXPECT_EQ(priv[kGsSiglblid], 0x12340000BBBBCCCCull);
    EXPECT_EQ(priv[kGsCsr], 3u);
    EXPECT_EQ(priv[kGsDisplay1], 0x1234u);
}

TEST_F(Frontend, XyzKeepsZExactlyThroughAdAndRoundsThroughPacked) {
    send(Gif().regs({{0x4E, 16}, {0x00, 0}, {0x05, xyz(0, 0) | (0xFFFFFFFFull << 32)}}));
    EXPECT_EQ(zpx(0, 0), 0xFFFFFFFFu);
    send(Gif().tag(1, 0, 1, 0x5).qw(0 | (uint64_t(16) << 32), 0xFFFFFFFFull));
    EXPECT_EQ(zpx(0, 1), 0xFFFFFFFFu); // 4294967296.0 saturates in the 32-bit buffer
}

TEST_F(Frontend, ImageUploadShortcutMatchesTheGeneralDecoder) {
    std::vector<uint8_t> data(64);
    for (uint32_t i = 0; i < 64; ++i)
        data[i] = static_cast<uint8_t>(i * 3 + 1);
    Gif g;
    upload(g, 64, 1, PSMCT32, 0, 0, 4, 4, data);
    ASSERT_EQ(g.size(), 96u + 64u);
    send(g);
    std::vector<uint8_t> fast(mem.begin() + 64 * 256, mem.begin() + 64 * 256 + 8192);
    std::fill(mem.begin() + 64 * 256, mem.begin() + 64 * 256 + 8192, 0);
    std::vector<uint8_t> bytes(g.data(), g.data() + g.size());
    bytes.push_back(0);
    fe.process_gif_packet(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::vector<uint8_t> general(mem.begin() + 64 * 256, mem.begin() + 64 * 256 + 8192);
    EXPECT_EQ(fast, general);
    EXPECT_EQ(gs_read_function(PSMCT32)(mem.data(), 64, 1, 1, 0), 0x1613100Du);
}

TEST_F(Frontend, ATagCutBetweenPacketsGoesOnInTheNext) {
    // PACKED, an odd REGLIST with its padding, an IMAGE upload and a last PACKED tag, cut at every
    // quadword: each cut stream decodes as the whole one does.
    std::vector<uint8_t> image(80);
    for (uint32_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + 3);
    Gif g;
    g.tag(2, 0, 2, 0xEE, false).ad(0x18, 11).ad(0x19, 12).ad(0x18, 13).ad(0x19, 14);
    g.tag(3, 1, 1, 0x8, false).d64(21).d64(22).d64(23).d64(0xDEAD); // CLAMP_1 three times, then padding
    upload(g, 64, 1, PSMCT32, 0, 0, 4, 5, image);
    g.regs({{0x19, 31}, {0x18, 32}});
    const uint32_t total = g.size();
    auto run = [&](uint32_t cut) {
        std::fill(mem.begin(), mem.end(), 0);
        fe.reset();
        if (cut) fe.process_gif_packet(g.data(), cut);
        fe.process_gif_packet(g.data() + cut, total - cut);
        return std::tuple{fe.context(0).ofx, fe.context(1).ofx, fe.context(0).clamp,
                          std::vector<uint8_t>(mem.begin() + 64 * 256, mem.begin() + 64 * 256 + 8192)};
    };
    const auto whole = run(0);
    EXPECT_EQ(std::get<0>(whole), 32u);
    EXPECT_EQ(std::get<1>(whole), 31u);
    EXPECT_EQ(std::get<2>(whole), 23u);
    EXPECT_EQ(gs_read_function(PSMCT32)(mem.data(), 64, 1, 1, 0), 0x342D261Fu);
    for (uint32_t cut = 16; cut < total; cut += 16)
        EXPECT_EQ(run(cut), whole) << "cut at byte " << cut;
}

TEST_F(Frontend, LocalToHostThroughTheFrontEnd) {
    sprite(0, 0, 2, 1, rgbaq(1, 2, 3, 4));
    send(Gif().regs(
        {{0x50, bitbltbuf(0, 1, 0, 0, 0, 0)}, {0x51, trxpos(0, 0, 0, 0)}, {0x52, trxreg(2, 1)}, {0x53, 1}}));
    uint8_t out[16] = {};
    EXPECT_EQ(fe.read_transfer_data(out, 16), 8u);
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[7], 4);
}

namespace {
// Bytes between two inaccessible pages, flush against the second: a read or write past either end faults.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t size) : size_(size) {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        span_ = ((size + page - 1) / page + 2) * page;
        void* p = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<uint8_t*>(p);
        mprotect(base_, page, PROT_NONE);
        mprotect(base_ + span_ - page, page, PROT_NONE);
        data_ = base_ + span_ - page - size;
    }
    ~GuardedBytes() { munmap(base_, span_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* data() { return data_; }
    size_t size() const { return size_; }

private:
    uint8_t* base_ = nullptr;
    uint8_t* data_ = nullptr;
    size_t size_ = 0, span_ = 0;
};
} // namespace

TEST_F(Frontend, NonsensePacketsStayInsideTheirBuffers) {
    // Tags whose lengths point far past the packet, random words and huge transfers: every packet is read
    // only inside its bytes and local memory is written only inside its 4 MiB (both end at a guard page).
    GuardedBytes local(kGsLocalMemorySize);
    std::fill(local.data(), local.data() + local.size(), 0);
    fe.bind_memory(local.data(), kGsLocalMemorySize, priv);
    send(Gif().regs({{0x4C, frame(0, 1, PSMCT32)}, {0x40, scissor(0, 63, 0, 63)}, {0x47, kZtstAlways}}));
    std::vector<uint64_t> junk(128);
    uint64_t x = 88172645463325252ull;
    for (int round = 0; round < 200; ++round) {
        for (auto& w : junk) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        const size_t n = 16 + (round % 32) * 16 + round % 16;
        GuardedBytes packet(n);
        std::memcpy(packet.data(), junk.data(), n);
        fe.drop_pending_tag(); // a stream of its own: no tag of the last junk packet goes on in this one
        fe.process_gif_packet(packet.data(), static_cast<uint32_t>(n));
    }
    fe.drop_pending_tag();
    const size_t drawn =
        std::count_if(local.data(), local.data() + local.size(), [](uint8_t v) { return v != 0; });
    EXPECT_GT(drawn, 0u) << "the junk never reached local memory, so it showed nothing";
    send(Gif().regs({{0x50, bitbltbuf(0, 0, 0, 0x3FFF, 63, 0)},
                     {0x51, trxpos(0, 0, 2047, 2047)},
                     {0x52, trxreg(4095, 4095)},
                     {0x53, 0}}));
    const std::vector<uint8_t> before(local.data(), local.data() + local.size());
    Gif img;
    img.tag(0x7FFF, 2, 0, 0);
    GuardedBytes claim(img.size());
    std::memcpy(claim.data(), img.data(), img.size());
    fe.process_gif_packet(claim.data(), static_cast<uint32_t>(claim.size())); // claims 512 KiB, has none
    EXPECT_TRUE(std::equal(before.begin(), before.end(), local.data()))
        << "an image without data wrote pixels";
}

namespace {
struct HostSide {
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> packets;
    int flushes = 0;
    uint32_t fifo_bytes = 0;
};
} // namespace

TEST_F(Frontend, RegisterWritesAndReadbackGoThroughAnInstalledHost) {
    HostSide side;
    GsHostCallbacks host;
    host.context = &side;
    host.read_fifo = [](void* c, void*, uint32_t n) {
        static_cast<HostSide*>(c)->fifo_bytes = n;
        return n / 2;
    };
    GSPacketPath path;
    path.user = &side;
    path.submit = [](void* u, uint32_t p, const uint8_t* d, uint32_t n) {
        static_cast<HostSide*>(u)->packets.emplace_back(p, std::vector<uint8_t>(d, d + n));
    };
    path.flush = [](void* u) { ++static_cast<HostSide*>(u)->flushes; };
    fe.set_host_link(&host, &path);
    gs_write_register_ad(fe, 0x18, 0x1234);
    ASSERT_EQ(side.packets.size(), 1u);
    EXPECT_EQ(side.packets[0].first, 3u);
    const Gif expect = Gif().tag(1, 0, 1, 0xE).ad(0x18, 0x1234);
    EXPECT_EQ(side.packets[0].second, std::vector<uint8_t>(expect.data(), expect.data() + 32));
    EXPECT_EQ(fe.context(0).ofx, 0u); // not decoded here
    uint8_t out[32];
    EXPECT_EQ(fe.read_transfer_data(out, 32), 16u);
    EXPECT_EQ(side.flushes, 1);
    EXPECT_EQ(side.fifo_bytes, 32u);
    EXPECT_EQ(fe.read_transfer_data(nullptr, 32), 0u);
    fe.set_host_link(nullptr, nullptr);
    gs_write_register_ad(fe, 0x18, 0x1234);
    EXPECT_EQ(fe.context(0).ofx, 0x1234u);
}

TEST_F(Frontend, TriangleCoverageFollowsTheGsRuleEverywhere) {
    // Random triangles, including thin and sub-pixel ones. A row y holds the pixels from the ceiling of its
    // left edge crossing up to, not including, the ceiling of its right one; an edge crosses the rows from
    // its upper end up to, not including, its lower end. Worked out here in exact 1/16 units.
    uint32_t s = 12345;
    auto rnd = [&s](uint32_t n) {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) % n;
    };
    // ceil(n / d) for d > 0.
    auto ceil_div = [](int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); };
    for (int t = 0; t < 300; ++t) {
        std::fill(mem.begin(), mem.begin() + 64 * 64 * 4, 0);
        int64_t xs[3], ys[3];
        for (int i = 0; i < 3; ++i) {
            xs[i] = rnd(64 * 16);
            ys[i] = rnd(64 * 16);
        }
        if (t % 5 == 0) xs[2] = xs[1] + rnd(3), ys[2] = ys[1] + rnd(3); // thin
        Gif g;
        g.regs({{0x00, 3}, {0x01, rgbaq(9, 9, 9, 9)}});
        g.tag(3, 0, 1, 0x5);
        for (int i = 0; i < 3; ++i)
            g.qw(uint64_t(xs[i]) | (uint64_t(ys[i]) << 32), 0);
        send(g);
        const int64_t area = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
        for (int y = 0; y < 64; ++y) {
            const int64_t py = 16 * y;
            int64_t bounds[2];
            int n = 0;
            for (int e = 0; e < 3 && area != 0; ++e) {
                int64_t ax = xs[e], ay = ys[e], bx = xs[(e + 1) % 3], by = ys[(e + 1) % 3];
                if (ay > by) std::swap(ax, bx), std::swap(ay, by);
                if (!(ay <= py && py < by) || n == 2) continue;
                // x = ax + (py - ay) (bx - ax) / (by - ay), in 1/16 units; its ceiling in pixels.
                bounds[n++] = ceil_div(ax * (by - ay) + (py - ay) * (bx - ax), 16 * (by - ay));
            }
            for (int x = 0; x < 64; ++x) {
                const bool in = n == 2 && x >= std::min(bounds[0], bounds[1]) && x < std::max(bounds[0], bounds[1]);
                ASSERT_EQ(px(x, y) != 0, in) << "triangle " << t << " pixel " << x << "," << y;
            }
        }
    }
}
