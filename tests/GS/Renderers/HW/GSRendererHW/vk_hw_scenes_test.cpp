// Small scenes written as GIF packets, drawn by the hardware renderer on the Vulkan device (the CPU driver)
// and by the software renderer, the reference for the console's rules: the hardware frame is read back
// through the texture cache into local memory and compared with the software one. Each scene states how
// far the two may be apart, and why.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/Renderers/Vulkan/vk_device_fixture.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

using namespace gif_test;

constexpr int kW = 64, kH = 64;
constexpr u64 kSprite = 6, kTriangle = 3, kGouraud = 1 << 3, kTextured = 1 << 4, kBlend = 1 << 6, kUV = 1 << 8;

u64 tex0_reg(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th, u32 tfx = 1, u32 cbp = 0, u32 cpsm = 0) {
    return tbp | u64{tbw} << 14 | u64{psm} << 20 | u64{tw} << 26 | u64{th} << 30 | u64{1} << 34 | u64{tfx} << 35 |
           u64{cbp} << 37 | u64{cpsm} << 51 | (cbp ? u64{1} << 61 : 0);
}
u64 test_reg(u32 ate, u32 atst, u32 aref, u32 afail = 0, u32 date = 0, u32 datm = 0, u32 zte = 0, u32 ztst = 0) {
    return ate | atst << 1 | aref << 4 | afail << 12 | date << 14 | datm << 15 | zte << 16 | u64{ztst} << 17;
}
u64 alpha_reg(u32 a, u32 b, u32 c, u32 d, u32 fix = 0) { return a | b << 2 | c << 4 | d << 6 | u64{fix} << 32; }

// One scene: the packets, then the frame's format and how far apart the pictures may be, per channel.
struct Scene {
    const char* name;
    u32 fpsm;
    int tolerance;
    const char* why;
    std::function<void(std::vector<Gif>&)> packets;
    // Options the hardware renderer draws the scene with.
    void (*options)() = nullptr;
    // Lines of memory compared from the frame's base on (past the frame: the buffers after it).
    int rows = kH;
};

// The frame at page 0 (64 wide), depth at page 0x40, the scissor over the frame, all tests off; the frame
// starts as a grey gradient with alpha varying by column so that blending and destination alpha see data.
void frame_setup(std::vector<Gif>& out, u32 fpsm, u32 zpsm = PSMZ32, bool zmsk = true) {
    std::vector<u8> px(kW * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            u8* p = &px[(y * kW + x) * 4];
            p[0] = static_cast<u8>(x * 4);
            p[1] = static_cast<u8>(y * 4);
            p[2] = 0x40;
            p[3] = static_cast<u8>(x < 32 ? 0x20 : 0x90);
        }
    if (fpsm == PSMCT32 || fpsm == PSMCT24) out.push_back(gs_test::upload(0, 1, PSMCT32, 0, 0, kW, kH, px));
    Gif g;
    g.regs({{0x4C, frame(0, 1, fpsm)}, {0x4E, 0x40ull | u64{zpsm & 0xF} << 24 | u64{zmsk} << 32},
            {0x40, scissor(0, kW - 1, 0, kH - 1)}, {0x18, 0}, {0x47, 0}, {0x42, 0}, {0x06, 0}, {0x14, 0}, {0x08, 0},
            {0x1A, 1}, {0x3B, 0x80ull << 32}, {0x49, 0}, {0x46, 1}});
    out.push_back(g);
}

Gif prim_with(u64 prim, std::initializer_list<std::array<u32, 5>> v) {
    // x, y, rgba, u, v (pixels and texels)
    Gif g;
    g.regs({{0x00, prim}});
    for (const auto& p : v)
        g.regs({{0x01, rgbaq(p[2] & 0xFF, (p[2] >> 8) & 0xFF, (p[2] >> 16) & 0xFF, p[2] >> 24)},
                {0x03, u64{p[3] * 16} | u64{p[4] * 16} << 16}, {0x05, xyz(p[0], p[1], 0)}});
    return g;
}

// Depth tested (ZTE) with the given ZTST.
Gif depth_test(u32 ztst) {
    Gif g;
    g.regs({{0x47, test_reg(0, 0, 0, 0, 0, 0, 1, ztst)}});
    return g;
}

// A flat sprite over (lo, lo)-(hi, hi) at depth z (colour as ABGR bytes of rgbaq).
Gif depth_sprite(u32 rgba, u32 lo, u32 hi, u32 z) {
    Gif g;
    g.regs({{0x00, kSprite}, {0x01, rgbaq(rgba & 0xFF, (rgba >> 8) & 0xFF, (rgba >> 16) & 0xFF, rgba >> 24)},
            {0x05, xyz(lo, lo, z)}, {0x05, xyz(hi, hi, z)}});
    return g;
}

// A depth target at page 0x40 under a Gouraud frame, at depth 0x1000 but for nearer depth 0x400 over lines
// 32..47; then the frame at its base and the depth buffer one page (32 lines) into the target, tested GEQUAL.
void depth_buffer_a_page_in(std::vector<Gif>& o) {
    frame_setup(o, PSMCT32, PSMZ32, false);
    o.push_back(depth_test(1));
    o.push_back(prim_with(kTriangle | kGouraud, {{0, 0, 0x80FF0000u, 0, 0}, {64, 0, 0x8000FF00u, 0, 0}, {0, 64, 0x800000FFu, 0, 0},
                                                 {64, 0, 0x8000FF00u, 0, 0}, {64, 64, 0x80FFFFFFu, 0, 0}, {0, 64, 0x800000FFu, 0, 0}}));
    o.push_back(depth_sprite(0x80808080u, 0, 64, 0x1000));
    // Colour masked.
    Gif near;
    near.regs({{0x4C, frame(0, 1, PSMCT32, 0xFFFFFFFFu)}, {0x00, kSprite}, {0x01, rgbaq(0, 0, 0, 0x80)},
               {0x05, xyz(0, 32, 0x400)}, {0x05, xyz(64, 48, 0x400)}});
    o.push_back(near);
    Gif g;
    g.regs({{0x4C, frame(0, 1, PSMCT32)}, {0x4E, 0x41ull}});
    o.push_back(g);
    o.push_back(depth_test(2));
}

// One sprite over the frame writing colour rgba and depth z (ZTST ALWAYS) into a depth buffer at page zbp.
void colour_and_depth_clear(std::vector<Gif>& o, u64 zbp, u32 rgba, u32 z) {
    frame_setup(o, PSMCT32, PSMZ32, false);
    Gif g;
    g.regs({{0x4E, zbp}});
    o.push_back(g);
    o.push_back(depth_test(1));
    o.push_back(depth_sprite(rgba, 0, 64, z));
}

std::vector<u8> checker(int w, int h, int bytes) {
    std::vector<u8> t(static_cast<size_t>(w) * h * bytes);
    for (int i = 0; i < w * h; ++i)
        for (int b = 0; b < bytes; ++b) t[i * bytes + b] = static_cast<u8>((i * 37 + b * 71 + (i / w) * 13) & 0xFF);
    return t;
}

// A texture whose left half fails GEQUAL 0x40 and whose right half passes, with exact texel alpha.
std::vector<u8> split_alpha_texture() {
    std::vector<u8> t = checker(kW, kH, 4);
    for (int i = 0; i < kW * kH; ++i) t[i * 4 + 3] = i % kW < 32 ? 0x30 : 0x50;
    return t;
}

// The alpha-tested sprite writes depth 0x1000 where its fail mode lets it; a flat sprite at depth 0x800 over
// the top half, tested GEQUAL, then shows in the frame where that depth was not written.
void alpha_fail_scene(std::vector<Gif>& o, u32 afail) {
    frame_setup(o, PSMCT32, PSMZ32, false);
    o.push_back(gs_test::upload(0x1000, 1, PSMCT32, 0, 0, kW, kH, split_alpha_texture()));
    Gif tested;
    tested.regs({{0x06, tex0_reg(0x1000, 1, PSMCT32, 6, 6, 1)}, {0x47, test_reg(1, 5, 0x40, afail, 0, 0, 1, 1)},
                 {0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, 0},
                 {0x05, xyz(0, 0, 0x1000)}, {0x03, u64{kW * 16} | u64{kH * 16} << 16}, {0x05, xyz(kW, kH, 0x1000)}});
    o.push_back(tested);
    Gif behind;
    behind.regs({{0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 2)}, {0x00, kSprite}, {0x01, rgbaq(0, 0xFF, 0, 0x80)},
                 {0x05, xyz(0, 0, 0x800)}, {0x05, xyz(kW, kH / 2, 0x800)}});
    o.push_back(behind);
}

// Three levels of a 64x64 texture at 0x1000, 0x1400 and 0x1800, each texel telling its level and place, and a
// triangle over the frame taking STQ with Q = 1 at the constant level of detail K (in sixteenths), MXL 2.
void mipmap_scene(std::vector<Gif>& o, u32 k, u32 mmin) {
    frame_setup(o, PSMCT32);
    for (u32 l = 0; l < 3; ++l) {
        const int n = kW >> l;
        std::vector<u8> t(static_cast<size_t>(n) * n * 4);
        for (int i = 0; i < n * n; ++i) {
            t[i * 4] = static_cast<u8>(i % n * 3);
            t[i * 4 + 1] = static_cast<u8>(i / n * 3);
            t[i * 4 + 2] = static_cast<u8>(0x10 + 0x40 * l);
            t[i * 4 + 3] = 0x80;
        }
        o.push_back(gs_test::upload(0x1000 + 0x400 * l, 1, PSMCT32, 0, 0, n, n, t));
    }
    const u64 tex1 = 1 | 2 << 2 | u64{mmin} << 6 | u64{k} << 32;
    const u64 miptbp1 = 0x1400 | u64{1} << 14 | u64{0x1800} << 20 | u64{1} << 34;
    Gif g;
    g.regs({{0x06, tex0_reg(0x1000, 1, PSMCT32, 6, 6)}, {0x14, tex1}, {0x34, miptbp1}, {0x00, kTriangle | kTextured}});
    auto bits = [](float f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        return u64{b};
    };
    const std::pair<int, int> corners[] = {{0, 0}, {128, 0}, {0, 128}};
    for (const auto& [x, y] : corners)
        g.regs({{0x02, bits(x / 64.0f) | bits(y / 64.0f) << 32}, {0x01, 0x80808080ull | bits(1.0f) << 32},
                {0x05, xyz(x, y, 0)}});
    o.push_back(g);
}

// A blend scene: the frame, the ALPHA (and COLCLAMP) registers, then the primitives.
void blend_scene(std::vector<Gif>& o, u64 alpha, bool clamp, Gif prims) {
    frame_setup(o, PSMCT32);
    Gif g;
    g.regs({{0x42, alpha}, {0x46, clamp ? 1u : 0u}});
    o.push_back(g);
    o.push_back(std::move(prims));
}

// The frame's red bytes read as PSMT8 indices, one 64x32 page per draw of 8x2 sprites, each sprite's texels
// the bytes that hold its pixels' red in the 8-bit view of the same memory; the palette's alpha is written.
void red_into_alpha_scene(std::vector<Gif>& o) {
    frame_setup(o, PSMCT32);
    // The frame is drawn over on the GPU before the copy reads it: what the copy reads is not in local memory.
    o.push_back(gs_test::upload(0x1000, 1, PSMCT32, 0, 0, kW, kH, checker(kW, kH, 4)));
    Gif texture;
    texture.regs({{0x06, tex0_reg(0x1000, 1, PSMCT32, 6, 6, 1)}});
    o.push_back(texture);
    o.push_back(prim_with(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {kW, kH, 0x80808080u, kW, kH}}));
    std::vector<u8> clut(16 * 16 * 4);
    for (int i = 0; i < 256; ++i) {
        clut[i * 4] = static_cast<u8>(i);
        clut[i * 4 + 1] = 0x40;
        clut[i * 4 + 2] = 0x80;
        clut[i * 4 + 3] = static_cast<u8>(255 - i);
    }
    o.push_back(gs_test::upload(0x2000, 1, PSMCT32, 0, 0, 16, 16, clut));
    const GSLocalMemory layouts; // fills the format tables the addresses come from
    (void)layouts;
    for (u32 page = 0; page < 2; ++page) {
        std::unordered_map<u32, std::pair<int, int>> texel;
        for (int v = 0; v < 64; ++v)
            for (int u = 0; u < 128; ++u) texel[GSLocalMemory::PixelAddress(PSMT8, u, v, page * 32, 2)] = {u, v};
        Gif g;
        g.regs({{0x4C, frame(page, 1, PSMCT32, 0x00FFFFFFu)}, {0x06, tex0_reg(page * 32, 2, PSMT8, 7, 6, 1, 0x2000, 0)},
                {0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        const auto red_at = [&](int x, int y) {
            return texel.at(4 * GSLocalMemory::PixelAddress(PSMCT32, x, y, page * 32, 1));
        };
        // An 8x2 sprite where the column's bytes run in pixel order, else two 4x2 halves (the odd columns
        // of a block hold their halves swapped).
        for (int y = 0; y < 32; y += 2)
            for (int x = 0; x < 64; x += 8) {
                const auto [u, v] = red_at(x, y);
                const bool in_order = red_at(x + 4, y) == std::make_pair(u + 4, v);
                for (int half = 0; half < (in_order ? 1 : 2); ++half) {
                    const int x0 = x + 4 * half, w = in_order ? 8 : 4;
                    const auto [hu, hv] = red_at(x0, y);
                    g.regs({{0x03, uv(hu * 16, hv * 16)}, {0x05, xyz(x0, y)}, {0x03, uv((hu + w) * 16, (hv + 2) * 16)},
                            {0x05, xyz(x0 + w, y + 2)}});
                }
            }
        o.push_back(g);
    }
}

// A 32-bit frame drawn from a texture (so that a target holds it), then moved as 16-bit pixels 8 along, each
// move {sx, sy, dx, w, h} (dy = sy).
void half_pixel_move_scene(std::vector<Gif>& o, std::initializer_list<std::array<u32, 5>> moves) {
    frame_setup(o, PSMCT32);
    o.push_back(gs_test::upload(0x1000, 1, PSMCT32, 0, 0, kW, kH, checker(kW, kH, 4)));
    Gif g;
    g.regs({{0x06, tex0_reg(0x1000, 1, PSMCT32, 6, 6)}});
    o.push_back(g);
    o.push_back(prim_with(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {kW, kH, 0x80808080u, kW, kH}}));
    for (const auto& [sx, sy, dx, w, h] : moves) {
        Gif m;
        m.regs({{0x50, gs_test::bitbltbuf(0, 1, PSMCT16, 0, 1, PSMCT16)}, {0x51, gs_test::trxpos(sx, sy, dx, sy)},
                {0x52, gs_test::trxreg(w, h)}, {0x53, 2}});
        o.push_back(m);
    }
}

// Within the first block: each moved 16-bit pixel is one half of a 32-bit pixel, taking the other half of the
// same pixel (rows 0-3 blue-alpha into red-green, rows 4-7 the other way).
void in_block_move_scene(std::vector<Gif>& o) { half_pixel_move_scene(o, {{8, 0, 0, 8, 4}, {0, 4, 8, 8, 4}}); }

// Across blocks and pages: half of the pixels moved land in another 32-bit pixel, in a block that lies
// transposed against its 16-bit place. The whole 16-bit view of the frame but its last 8 columns 8 to the left,
// then a rectangle on no block edge 8 to the right.
void across_blocks_move_scene(std::vector<Gif>& o) {
    half_pixel_move_scene(o, {{8, 0, 0, 56, 128}, {3, 5, 11, 40, 50}});
}

const Scene kScenes[] = {
    {"flat sprite", PSMCT32, 0, "flat colour is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(prim_with(kSprite, {{4, 4, 0x80104080u, 0, 0}, {60, 40, 0x80104080u, 0, 0}}));
     }},
    {"Gouraud triangle", PSMCT32, 2,
     "colours interpolated in float on the GPU, in fixed point on the console",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(prim_with(kTriangle | kGouraud,
                               {{0, 0, 0x80FF0000u, 0, 0}, {63, 8, 0x8000FF00u, 0, 0}, {8, 63, 0x800000FFu, 0, 0}}));
     }},
    {"flat triangles coloured by their last vertex", PSMCT32, 0, "flat colour is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(prim_with(kTriangle, {{0, 0, 0x80FF0000u, 0, 0}, {63, 4, 0x8000FF00u, 0, 0}, {4, 63, 0x800000FFu, 0, 0},
                                           {63, 10, 0x80FFFFFFu, 0, 0}, {63, 63, 0x80808000u, 0, 0}, {10, 63, 0x80004080u, 0, 0}}));
     }},
    {"textured sprite, 32-bit texels 1:1", PSMCT32, 0,
     "texel edges on pixel centres are taken as the console does",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(gs_test::upload(0x1000, 1, PSMCT32, 0, 0, 32, 32, checker(32, 32, 4)));
         Gif g;
         g.regs({{0x06, tex0_reg(0x1000, 1, PSMCT32, 5, 5)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite | kTextured | kUV, {{8, 8, 0x80808080u, 0, 0}, {40, 40, 0x80808080u, 32, 32}}));
     }},
    {"textured sprite, 8-bit indices through a CLUT", PSMCT32, 0, "palette look-up is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(gs_test::upload(0x1000, 1, PSMT8, 0, 0, 32, 32, checker(32, 32, 1)));
         o.push_back(gs_test::upload(0x2000, 1, PSMCT32, 0, 0, 16, 16, checker(16, 16, 4)));
         Gif g;
         g.regs({{0x06, tex0_reg(0x1000, 1, PSMT8, 5, 5, 1, 0x2000, 0)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite | kTextured | kUV,
                               {{8, 8, 0x80808080u, 0, 0}, {40, 40, 0x80808080u, 32, 32}}));
     }},
    {"blend (Cs - Cd) As + Cd", PSMCT32, 2, "device blending rounds where the console truncates",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(0, 1, 0, 1), true,
                     prim_with(kSprite | kBlend, {{0, 0, 0x40F02010u, 0, 0}, {64, 64, 0x40F02010u, 0, 0}}));
     }},
    {"blend (Cd - 0) As + Cd in the shader", PSMCT32, 1,
     "the shader's sum is the console's but for one step of rounding",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(1, 2, 0, 1), true,
                     prim_with(kSprite | kBlend, {{0, 0, 0x40F02010u, 0, 0}, {64, 64, 0x40F02010u, 0, 0}}));
     }},
    {"blend (Cs - Cd) FIX + Cd with FIX above 1.0, in the shader", PSMCT32, 1,
     "the shader's sum is the console's but for one step of rounding",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(0, 1, 2, 1, 0xFF), true,
                     prim_with(kSprite | kBlend, {{0, 0, 0x40602010u, 0, 0}, {64, 64, 0x40602010u, 0, 0}}));
     }},
    {"blend Cd FIX with FIX above 1.0: the source gives the part above one", PSMCT32, 1,
     "device blending rounds where the console truncates",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(1, 2, 2, 2, 0xC0), true,
                     prim_with(kSprite | kBlend, {{0, 0, 0x40602010u, 0, 0}, {64, 64, 0x40602010u, 0, 0}}));
     }},
    {"blend (Cs - Cd) As + Cd over overlapping Gouraud triangles, split between shader and device", PSMCT32,
     2, "the shader scales the source, the device adds the target's share and rounds",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(0, 1, 0, 1), true,
                     prim_with(kTriangle | kGouraud | kBlend, {{0, 0, 0x20F02010u, 0, 0},
                                                               {64, 0, 0x80F02010u, 0, 0},
                                                               {0, 64, 0x80F02010u, 0, 0},
                                                               {64, 64, 0x2010F020u, 0, 0},
                                                               {64, 0, 0x8010F020u, 0, 0},
                                                               {0, 64, 0x2010F020u, 0, 0}}));
     }},
    {"additive blend wrapping over overlapping sprites", PSMCT32, 0,
     "the sums are kept in 16 bits and wrapped once, exactly as the console's 9-bit sum wraps",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(0, 2, 0, 1), false,
                     prim_with(kSprite | kBlend, {{0, 0, 0x80F0A060u, 0, 0},
                                                  {48, 48, 0x80F0A060u, 0, 0},
                                                  {16, 16, 0x6080C0F0u, 0, 0},
                                                  {64, 64, 0x6080C0F0u, 0, 0}}));
     }},
    {"additive blend wrapping, one sprite, in the shader", PSMCT32, 0,
     "the shader wraps the sum as the console does",
     [](std::vector<Gif>& o) {
         blend_scene(o, alpha_reg(0, 2, 0, 1), false,
                     prim_with(kSprite | kBlend, {{0, 0, 0x80F0A060u, 0, 0}, {64, 64, 0x80F0A060u, 0, 0}}));
     }},
    {"alpha test GEQUAL, failing pixels kept", PSMCT32, 0, "the test is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         Gif g;
         g.regs({{0x47, test_reg(1, 5, 0x40, 0)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite, {{0, 0, 0x30FF0000u, 0, 0}, {32, 64, 0x30FF0000u, 0, 0}}));
         o.push_back(prim_with(kSprite, {{32, 0, 0x5000FF00u, 0, 0}, {64, 64, 0x5000FF00u, 0, 0}}));
     }},
    {"alpha test failing pixels writing the frame alone", PSMCT32, 0, "both passes are exact",
     [](std::vector<Gif>& o) { alpha_fail_scene(o, 1); }},
    {"alpha test failing pixels writing depth alone", PSMCT32, 0, "both passes are exact",
     [](std::vector<Gif>& o) { alpha_fail_scene(o, 2); }},
    {"alpha test failing pixels writing RGB alone", PSMCT32, 0,
     "the kept alpha comes through dual-source blending exactly",
     [](std::vector<Gif>& o) { alpha_fail_scene(o, 3); }},
    {"frame mask", PSMCT32, 0, "masked channels are kept exactly",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         Gif g;
         g.regs({{0x4C, frame(0, 1, PSMCT32, 0xFF00FF00u)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite, {{0, 0, 0x80C0A080u, 0, 0}, {64, 64, 0x80C0A080u, 0, 0}}));
     }},
    {"depth test GEQUAL over two sprites", PSMCT32, 0, "depth compares are exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32, PSMZ32, false);
         o.push_back(depth_test(1));
         o.push_back(depth_sprite(0x800000FFu, 0, 64, 0x1000));
         o.push_back(depth_test(2));
         o.push_back(depth_sprite(0x8000FF00u, 16, 48, 0x800));
         o.push_back(depth_sprite(0x80FF0000u, 24, 40, 0x2000));
     }},
    {"destination alpha test", PSMCT32, 0, "the stored alpha's top bit is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         Gif g;
         g.regs({{0x47, test_reg(0, 0, 0, 0, 1, 0)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite, {{0, 0, 0x80FFFFFFu, 0, 0}, {64, 64, 0x80FFFFFFu, 0, 0}}));
     }},
    {"a draw reading its own frame where it draws", PSMCT32, 1,
     "the modulated half of a texel is rounded by the target's conversion where the console truncates",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         Gif g;
         g.regs({{0x06, tex0_reg(0, 1, PSMCT32, 6, 6, 0)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite | kTextured | kUV, {{0, 0, 0x40404040u, 0, 0}, {64, 64, 0x40404040u, 64, 64}}));
     }},
    {"a draw copying a corner of its own frame onto another", PSMCT32, 0,
     "texels read where they lie, decal: exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         // A first draw makes the frame a target, so the copy reads that target.
         o.push_back(prim_with(kSprite, {{40, 40, 0x80104080u, 0, 0}, {48, 48, 0x80104080u, 0, 0}}));
         Gif g;
         g.regs({{0x06, tex0_reg(0, 1, PSMCT32, 6, 6)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 40, 40}, {16, 16, 0x80808080u, 56, 56}}));
     }},
    {"a frame one page into a target holding it", PSMCT32, 0, "flat colour is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(prim_with(kTriangle, {{0, 0, 0x80102030u, 0, 0}, {64, 0, 0x80102030u, 0, 0}, {0, 64, 0x80102030u, 0, 0},
                                           {64, 0, 0x80405060u, 0, 0}, {64, 64, 0x80405060u, 0, 0}, {0, 64, 0x80405060u, 0, 0}}));
         Gif g;
         g.regs({{0x4C, frame(1, 1, PSMCT32)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite, {{8, 0, 0x80104080u, 0, 0}, {40, 16, 0x80104080u, 0, 0}}));
     },
     [] { GSConfig.UserHacks_TextureInsideRt = 1; }},
    {"a depth buffer one page into a depth target, its frame at the target's base", PSMCT32, 0,
     "depth compares are exact",
     [](std::vector<Gif>& o) {
         depth_buffer_a_page_in(o);
         o.push_back(depth_sprite(0x800000FFu, 0, 32, 0x800));
     },
     [] { GSConfig.UserHacks_TextureInsideRt = 1; }},
    {"two draws through one depth surface kept for a depth buffer a page into its target", PSMCT32, 0,
     "depth compares are exact",
     [](std::vector<Gif>& o) {
         depth_buffer_a_page_in(o);
         // The second passes nowhere once the first's depth is in the buffer.
         o.push_back(depth_sprite(0x800000FFu, 0, 32, 0x800));
         o.push_back(depth_sprite(0x8000FF00u, 0, 32, 0x600));
     },
     [] { GSConfig.UserHacks_TextureInsideRt = 1; }},
    {"a clear writing colour and depth to the same memory", PSMCT32, 0, "one value per pixel: exact",
     [](std::vector<Gif>& o) { colour_and_depth_clear(o, 0, 0x80302010u, 0x1234); }},
    {"16-bit frame", PSMCT16, 0, "5-bit channels of a flat colour are exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT16);
         o.push_back(prim_with(kSprite, {{0, 0, 0x80F08010u, 0, 0}, {64, 64, 0x80F08010u, 0, 0}}));
     }},
    {"a zero clear of frame and depth done in local memory, then depth-tested sprites over it", PSMCT32, 0,
     "the clear and the depth compares are exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32, PSMZ32, false);
         // Depth that would fail every test below unless the clear reaches it.
         std::vector<u8> far(kW * kH * 4, 0xFF);
         o.push_back(gs_test::upload(0x40 * 32, 1, PSMZ32, 0, 0, kW, kH, far));
         o.push_back(depth_test(1));
         o.push_back(prim_with(kSprite, {{0, 0, 0, 0, 0}, {64, 64, 0, 0, 0}}));
         o.push_back(depth_test(2));
         o.push_back(depth_sprite(0x8000FF00u, 16, 48, 0x800));
         o.push_back(depth_sprite(0x800000FFu, 8, 56, 0x400));
     }},
    {"a textured blend that reads nothing of its texture, drawn untextured", PSMCT32, 1,
     "the shader's sum is the console's but for one step of rounding",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         o.push_back(gs_test::upload(0x1000, 1, PSMCT32, 0, 0, 32, 32, checker(32, 32, 4)));
         Gif g;
         g.regs({{0x06, tex0_reg(0x1000, 1, PSMCT32, 5, 5)}, {0x42, alpha_reg(1, 2, 2, 1, 0x40)},
                 {0x4C, frame(0, 1, PSMCT32, 0xFF000000u)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite | kTextured | kUV | kBlend,
                               {{8, 8, 0x80808080u, 0, 0}, {40, 40, 0x80808080u, 32, 32}}));
     }},
    {"mipmapped triangle at level 1", PSMCT32, 0, "the level and its texels are exact",
     [](std::vector<Gif>& o) { mipmap_scene(o, 16, 2); }},
    {"mipmapped triangle between levels 1 and 2, nearest level", PSMCT32, 0, "the level and its texels are exact",
     [](std::vector<Gif>& o) { mipmap_scene(o, 20, 2); }},
    {"mipmapped triangle between levels 1 and 2, blended", PSMCT32, 1,
     "the GPU weighs the two levels in float where the console takes fixed point",
     [](std::vector<Gif>& o) { mipmap_scene(o, 20, 3); }},
    {"channel copy: each pixel's red through the palette into its alpha, page by page", PSMCT32, 0,
     "the copied byte and its palette entry are exact", [](std::vector<Gif>& o) { red_into_alpha_scene(o); }},
    {"16-bit moves 8 pixels along over a 32-bit target", PSMCT32, 0, "the halves are moved as they are",
     [](std::vector<Gif>& o) { in_block_move_scene(o); }},
    {"16-bit moves 8 pixels along over a 32-bit target drawn at twice the size", PSMCT32, 0,
     "the halves are moved as they are", [](std::vector<Gif>& o) { in_block_move_scene(o); },
     [] { GSConfig.upscale_multiplier = 2.0f; }},
    {"16-bit moves 8 pixels along across blocks and pages of a 32-bit target", PSMCT32, 0,
     "the halves are moved as they are", [](std::vector<Gif>& o) { across_blocks_move_scene(o); }},
    {"16-bit moves 8 pixels along across blocks and pages of a 32-bit target drawn at twice the size", PSMCT32, 0,
     "the halves are moved as they are", [](std::vector<Gif>& o) { across_blocks_move_scene(o); },
     [] { GSConfig.upscale_multiplier = 2.0f; }},
    {"a clear of the frame and the depth buffer right after it, drawn once over both", PSMCT32, 0,
     "one value per word of both buffers: exact",
     // The depth buffer's two pages follow the frame's.
     [](std::vector<Gif>& o) { colour_and_depth_clear(o, 2, 0x00302010u, 0x302010); },
     nullptr, 2 * kH},
    {"a tall sprite copying lines of its own frame to lines past 1024", PSMCT32, 2,
     "the copy is exact; the Gouraud lines it copies are interpolated in float on the GPU",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         Gif tall;
         tall.regs({{0x40, scissor(0, kW - 1, 0, 2047)}});
         o.push_back(tall);
         o.push_back(prim_with(kTriangle | kGouraud, {{0, 0, 0x80FF0000u, 0, 0}, {64, 0, 0x8000FF00u, 0, 0}, {0, 620, 0x800000FFu, 0, 0},
                                                      {64, 0, 0x8000FF00u, 0, 0}, {64, 620, 0x80FFFFFFu, 0, 0}, {0, 620, 0x800000FFu, 0, 0}}));
         // The texture starts four pages (128 lines) into the frame; its lines 0..480 go to lines 620..1100.
         Gif g;
         g.regs({{0x06, tex0_reg(4 * 32, 1, PSMCT32, 6, 10)}});
         o.push_back(g);
         o.push_back(prim_with(kSprite | kTextured | kUV, {{0, 620, 0x80808080u, 0, 0}, {64, 1100, 0x80808080u, 64, 480}}));
     },
     nullptr, 1104},
    {"a frame reaching into a target that starts a page after it", PSMCT32, 0, "flat colour is exact",
     [](std::vector<Gif>& o) {
         frame_setup(o, PSMCT32);
         // The frame's second page drawn first, as a buffer of its own.
         Gif low;
         low.regs({{0x4C, frame(1, 1, PSMCT32)}});
         o.push_back(low);
         o.push_back(prim_with(kTriangle, {{0, 0, 0x80405060u, 0, 0}, {64, 0, 0x80405060u, 0, 0}, {0, 32, 0x80405060u, 0, 0},
                                           {64, 0, 0x80102030u, 0, 0}, {64, 32, 0x80102030u, 0, 0}, {0, 32, 0x80102030u, 0, 0}}));
         Gif g;
         g.regs({{0x4C, frame(0, 1, PSMCT32)}});
         o.push_back(g);
         // Across both pages, in two colours (no clear).
         o.push_back(prim_with(kTriangle, {{8, 16, 0x80104080u, 0, 0}, {40, 16, 0x80104080u, 0, 0}, {8, 48, 0x80104080u, 0, 0},
                                           {40, 16, 0x80804010u, 0, 0}, {40, 48, 0x80804010u, 0, 0}, {8, 48, 0x80804010u, 0, 0}}));
     },
     [] { GSConfig.UserHacks_TextureInsideRt = 1; }},
};

class HardwareScenes : public VulkanDeviceTest, public ::testing::WithParamInterface<size_t> {};

std::vector<u32> frame_pixels(const GSLocalMemory& mem, u32 psm, int rows) {
    std::vector<u32> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < kW; ++x) out.push_back(mem.ReadPixelOf(psm, x, y, 0, 1));
    return out;
}

TEST_P(HardwareScenes, MatchTheSoftwareRenderer) {
    if (!dev()) return;
    const Scene& s = kScenes[GetParam()];
    SCOPED_TRACE(std::string(s.name) + ": " + s.why);
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.Renderer = 14;
    g_gs_renderer_code = 14;
    if (s.options) s.options();
    std::vector<Gif> packets;
    s.packets(packets);
    std::vector<u8> regs(0x2000), sw_regs(0x2000);
    auto hw = std::make_unique<GSRendererHW>();
    hw->SetRegsMem(regs.data());
    for (const Gif& g : packets) gs_test::send(*hw, g);
    hw->Flush(GSFlushUnknown);
    EXPECT_GT(hw->SubmittedDraws() + hw->DirectClears(), 0u);
    hw->ReadbackTextureCache();
    const std::vector<u32> got = frame_pixels(hw->m_mem, s.fpsm, s.rows);
    hw->Destroy();
    hw.reset();

    g_gs_renderer_code = 13;
    GSRendererSW sw(0);
    sw.SetRegsMem(sw_regs.data());
    for (const Gif& g : packets) gs_test::send(sw, g);
    sw.Flush(GSFlushUnknown);
    sw.Sync(0);
    const std::vector<u32> want = frame_pixels(sw.m_mem, s.fpsm, s.rows);
    g_gs_renderer_code = 14;

    int worst = 0, shown = 0;
    const bool wide = s.fpsm != PSMCT16;
    for (int i = 0; i < kW * s.rows; ++i) {
        for (int ch = 0; ch < (wide ? 4 : 1); ++ch) {
            const int g = wide ? static_cast<int>((got[i] >> (8 * ch)) & 0xFF) : static_cast<int>(got[i]);
            const int w = wide ? static_cast<int>((want[i] >> (8 * ch)) & 0xFF) : static_cast<int>(want[i]);
            worst = std::max(worst, std::abs(g - w));
            if (std::abs(g - w) > s.tolerance && shown++ < 8)
                ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << " channel " << ch << ": " << std::hex << got[i]
                              << " against " << want[i];
        }
    }
    EXPECT_LE(worst, s.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Scenes, HardwareScenes, ::testing::Range<size_t>(0, std::size(kScenes)));

using HardwareInternalDraw = VulkanDeviceTest;

// The renderer's own rectangle copies texel (x, y) of its texture to pixel (x, y) of its target, exactly, and
// leaves the target outside the rectangle as it was.
TEST_F(HardwareInternalDraw, ARectangleOfATextureLandsOnItsPixels) {
    if (!dev()) return;
    GSConfig = ZamrixConfig::GSOptions();
    GSConfig.Renderer = 14;
    g_gs_renderer_code = 14;
    constexpr u32 kOutside = 0xFF00FF00u;
    const GSVector4i rect{4, 2, 28, 30};
    const std::vector<u8> texels = checker(32, 32, 4);
    std::unique_ptr<GSTexture> tex(dev()->CreateTexture(32, 32, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> rt(dev()->CreateRenderTarget(48, 40, GSTexture::Format::Color, false));
    ASSERT_TRUE(tex && rt);
    ASSERT_TRUE(tex->Update({0, 0, 32, 32}, texels.data(), 32 * 4));
    dev()->ClearRenderTarget(rt.get(), kOutside);
    {
        GSRendererHW hw;
        // The caller takes the texture's alpha too.
        hw.PrepareHLEHardwareDraw(rt.get(), nullptr, 1.0f, tex.get(), 1.0f, rect).ps.tcc = 1;
        hw.EndHLEHardwareDraw(false);
        const std::vector<u32> got = vk_read_back_texels(static_cast<GSTextureVK*>(rt.get()), 48, 40, 4);
        int wrong = 0;
        for (int y = 0; y < 40 && wrong < 8; ++y)
            for (int x = 0; x < 48 && wrong < 8; ++x) {
                const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                u32 want = kOutside;
                if (inside) std::memcpy(&want, &texels[static_cast<size_t>(y * 32 + x) * 4], 4);
                const u32 g = got[static_cast<size_t>(y * 48 + x)];
                if (g == want) continue;
                ++wrong;
                ADD_FAILURE() << "pixel " << x << "," << y << std::hex << ": " << g << " for " << want;
            }
        hw.Destroy();
    }
    dev()->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
}

} // namespace
