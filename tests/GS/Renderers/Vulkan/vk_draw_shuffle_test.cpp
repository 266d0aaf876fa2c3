// Channel shuffles: a 32-bit target drawn as 16-bit pixels, red-green one pixel and blue-alpha the next,
// with halves of each texel moved into halves of the target; and the destination-alpha test of such a draw.

#include "tests/GS/Renderers/Vulkan/vk_draw_fixture.h"

namespace {

using namespace vk_draw;

constexpr u32 rgba(u32 r, u32 g, u32 b, u32 a) { return r | (g << 8) | (b << 16) | (a << 24); }
constexpr u32 byte_of(u32 c, int i) { return (c >> (8 * i)) & 0xFF; }

// The 16-bit value of a texel held as 5:5:5:1 channels widened to bytes.
u32 pack16(u32 t) {
    return (byte_of(t, 0) >> 3) | ((byte_of(t, 1) >> 3) << 5) | ((byte_of(t, 2) >> 3) << 10) |
           ((byte_of(t, 3) >> 7) << 15);
}

TEST_F(DeviceDraw, AChannelShuffleMovesTheHalvesItsSelectorNames) {
    std::vector<u32> texels(kW * kH);
    for (int i = 0; i < kW * kH; ++i)
        texels[i] = rgba(0x10 + i, 0x80 + i, 0x40 + 2 * i, 0xF0 - i);
    std::unique_ptr<GSTextureVK> tex(GSTextureVK::Create(GSTexture::Texture, Format::Color, kW, kH, 1));
    ASSERT_TRUE(tex);
    ASSERT_TRUE(tex->Update({0, 0, kW, kH}, texels.data(), kW * 4));
    const u32 dst = 0xA5B6C7D8;
    struct Case {
        const char* name;
        u8 colormask;
        u8 process_rg, process_ba;
        bool across, same, real16;
        std::function<u32(u32)> expect;
    } cases[] = {
        {"red-green as it stands", 0x3, 3, 0, false, false, false,
         [&](u32 t) { return (t & 0xFFFF) | (dst & 0xFFFF0000u); }},
        {"blue-alpha into red-green", 0x3, 2, 1, true, false, false,
         [&](u32 t) { return (t >> 16) | (dst & 0xFFFF0000u); }},
        {"red-green into blue-alpha", 0xC, 1, 2, true, false, false,
         [&](u32 t) { return (t << 16) | (dst & 0xFFFF); }},
        {"halves swapped, red and blue written", 0x5, 3, 3, true, false, false,
         [&](u32 t) { return rgba(byte_of(t, 2), byte_of(dst, 1), byte_of(t, 0), byte_of(dst, 3)); }},
        {"alpha from green", 0x8, 1, 2, true, false, false, [&](u32 t) { return (dst & 0xFFFFFF) | (byte_of(t, 1) << 24); }},
        {"one half into both", 0xF, 3, 2, false, true, false, [](u32 t) { return (t & 0xFFFF) * 0x10001u; }},
        {"a 16-bit texel into red-green", 0x3, 3, 0, false, false, true,
         [&](u32 t) { return pack16(t) | (dst & 0xFFFF0000u); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<GSTextureVK> rt = Target(Format::Color, dst);
        ASSERT_TRUE(rt);
        const std::vector<Vertex> v = textured_quad(0, 0, kW, kH, kW, kH);
        Config c = base_config(rt.get(), v, kQuadIndices);
        sample_decal(c, tex.get(), kW, kH);
        c.colormask = k.colormask;
        c.ps.shuffle = 1;
        c.ps.process_rg = k.process_rg;
        c.ps.process_ba = k.process_ba;
        c.ps.shuffle_across = k.across;
        c.ps.shuffle_same = k.same;
        c.ps.real16src = k.real16;
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [&](int x, int y) { return k.expect(texels[y * kW + x]); });
    }
}

// Left half: green's top bit set, alpha's clear; right half the other way. A draw into the red-green half
// tests the bit of that 16-bit pixel, which is green's.
TEST_F(DeviceDraw, ADestinationAlphaTestOfTheRedGreenHalfReadsGreensTopBit) {
    if (!dev()->Features().texture_barrier) GTEST_SKIP() << "the GPU has no texture barriers to read its target";
    const u32 left = rgba(0x30, 0x90, 0x50, 0x10), right = rgba(0x30, 0x10, 0x50, 0x90), colour = 0x40C08020;
    std::vector<u32> start(kW * kH);
    for (int i = 0; i < kW * kH; ++i) start[i] = i % kW < kW / 2 ? left : right;
    for (const bool write_rg : {false, true}) {
        SCOPED_TRACE(write_rg ? "red-green half" : "whole pixel");
        std::unique_ptr<GSTextureVK> rt = FilledTarget(GSTexture::RenderTarget | GSTexture::Feedback, start);
        ASSERT_TRUE(rt);
        const std::vector<Vertex> v = quad(0, 0, kW, kH, colour);
        Config c = base_config(rt.get(), v, kQuadIndices);
        c.ps.date = 5; // draws where the tested bit is clear
        c.ps.write_rg = write_rg;
        c.require_one_barrier = true;
        dev()->RenderHW(c);
        ExpectPixels(ReadBack(rt.get()), [&](int x, int) {
            const bool is_left = x < kW / 2;
            const bool bit_clear = write_rg ? !is_left : is_left;
            return bit_clear ? colour : (is_left ? left : right);
        });
    }
}

} // namespace
