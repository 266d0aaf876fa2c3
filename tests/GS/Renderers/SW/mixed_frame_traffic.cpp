/*
 * Builds a repeatable set of GS command streams: an image of the display registers, one upload
 * stream with both textures, and one stream per field. Each field is written in the order
 * environment, clear, triangles, sprites. GS registers keep their values between these steps, so
 * each step sets the depth and test state it needs and relies on the frame, scissor and offset
 * from the first. One random generator runs through all fields, so adding or reordering a draw
 * from it changes everything after.
 */
#include "tests/GS/Renderers/SW/mixed_frame_traffic.h"

#include "tests/support/gif_builder.h"

#include <cstring>
#include <random>

namespace {

using namespace gif_test;
using u8 = uint8_t;
using u32 = uint32_t;
using u64 = uint64_t;

constexpr u32 kWidth = MixedFrameTraffic::kWidth, kHeight = MixedFrameTraffic::kHeight;
constexpr u32 kFbw = MixedFrameTraffic::kFbw, kZbp = MixedFrameTraffic::kZbp;

// In 256-byte blocks, 32 to a page. Depth takes 140 pages from 0x90 (144) and ends at 284; 0x2400
// is page 288, and the second texture follows 0x400 blocks later.
constexpr u32 kTextureBlocks[2] = {0x2400, 0x2800}; // 32 pages each
// Keeps coordinates positive for the unsigned casts in xyz(): the lowest vertex is -40 - 90 =
// -130, which becomes 894.
constexpr u32 kOrigin = 1024;                       // XYOFFSET, in pixels
// kTriangles must divide evenly by kTriangleDraws, or the integer division in triangles() drops
// the rest.
constexpr int kTriangles = 400, kTriangleDraws = 8, kSprites = 60;

// GIF register numbers.
enum : u8 {
    PRIM = 0x00, TEX0_1 = 0x06, CLAMP_1 = 0x08, TEX1_1 = 0x14, XYOFFSET_1 = 0x18, PRMODECONT = 0x1A,
    TEXFLUSH = 0x3F, SCISSOR_1 = 0x40, ALPHA_1 = 0x42, TEST_1 = 0x47, FRAME_1 = 0x4C, ZBUF_1 = 0x4E,
};
enum : u64 { kPrimTriangle = 3, kPrimSprite = 6, kIip = 1 << 3, kTme = 1 << 4, kAbe = 1 << 6, kFst = 1 << 8 };

u64 zbuf(u32 zbp, u32 psm, bool zmsk) { return zbp | u64{psm} << 24 | u64{zmsk} << 32; }
// Turns the depth test on with the given method: 1 passes always, 2 passes when the new depth is
// greater or equal.
u64 test_z(u32 ztst) { return u64{1} << 16 | u64{ztst} << 17; }
u64 alpha(u32 a, u32 b, u32 c, u32 d) { return a | b << 2 | c << 4 | d << 6; }
u64 offset(u32 x, u32 y) { return u64{x * 16} | u64{y * 16} << 32; }
u64 tex1_linear() { return u64{1} << 5 | u64{1} << 6; }

// PACKED qwords: ST with Q, then RGBA, then XYZ2 at 1/16 pixel.
struct Packed {
    Gif& g;
    // Q travels with ST and is taken up by the RGBAQ write that follows, so st() has to come
    // before rgba() for each vertex.
    void st(float s, float t, float q) {
        u32 w[4] = {};
        std::memcpy(&w[0], &s, 4);
        std::memcpy(&w[1], &t, 4);
        std::memcpy(&w[2], &q, 4);
        g.qw(w[0] | u64{w[1]} << 32, w[2]);
    }
    // Spreads one byte to each 32-bit word, red lowest: 0xFF402010 gives R 0x10, G 0x20, B 0x40, A
    // 0xFF.
    void rgba(u32 c) { g.qw((c & 0xFF) | u64{(c >> 8) & 0xFF} << 32, ((c >> 16) & 0xFF) | u64{c >> 24} << 32); }
    void uv(u32 u, u32 v) { g.qw(u * 16 | u64{v * 16} << 32, 0); }
    void xyz(float x, float y, u32 z) {
        const u32 fx = static_cast<u32>((x + kOrigin) * 16.0f), fy = static_cast<u32>((y + kOrigin) * 16.0f);
        g.qw(fx | u64{fy} << 32, z);
    }
};

std::vector<u8> texture(u32 variant) {
    std::vector<u8> bytes(256 * 256 * 4);
    for (u32 y = 0; y < 256; ++y)
        for (u32 x = 0; x < 256; ++x) {
            const u32 c = variant ? ((x ^ y) * 7) | (y * 3) << 8 | (x * 5) << 16 | (((x + y) & 0x7F) + 0x40) << 24
                                  : (x * 3) | (y * 5) << 8 | ((x ^ y) & 0xFF) << 16 | 0x80u << 24;
            std::memcpy(&bytes[(y * 256 + x) * 4], &c, 4);
        }
    return bytes;
}

// Scissor bounds are inclusive, hence the - 1. CLAMP_1 at 0 repeats the texture, which the
// triangles need because their coordinates run below 0 and above 1.
void environment(Gif& g) {
    g.regs({{FRAME_1, frame(0, kFbw, 0)},
            {SCISSOR_1, scissor(0, kWidth - 1, 0, kHeight - 1)},
            {XYOFFSET_1, offset(kOrigin, kOrigin)},
            {PRMODECONT, 1},
            {CLAMP_1, 0}});
}

void clear(Gif& g) {
    // Depth writes are on and the test always passes, so the sprite resets depth to 0 whatever the
    // last field left there.
    g.regs({{ZBUF_1, zbuf(kZbp, 0, false)}, {TEST_1, test_z(1)}, {PRIM, kPrimSprite}});
    // The loop count times the registers per loop must equal the qwords that follow, here 2 * 2 =
    // 4.
    g.tag(2, 0, 2, 0x51);  // RGBAQ, XYZ2
    Packed p{g};
    p.rgba(0xFF402010);
    p.xyz(0, 0, 0);
    p.rgba(0xFF402010);
    p.xyz(kWidth, kHeight, 0);
}

void triangles(Gif& g, std::mt19937& rng, int field) {
    std::uniform_real_distribution<float> px(-40.0f, kWidth + 40.0f), py(-40.0f, kHeight + 40.0f), d(-90.0f, 90.0f);
    std::uniform_real_distribution<float> q(0.6f, 1.4f);
    std::uniform_int_distribution<u32> col(0, 0xFFFFFF);
    g.regs({{ZBUF_1, zbuf(kZbp, 0, false)}, {TEST_1, test_z(2)}, {TEX1_1, tex1_linear()}});
    const int per_draw = kTriangles / kTriangleDraws;
    for (int draw = 0; draw < kTriangleDraws; ++draw) {
        g.regs({{TEXFLUSH, 0}, {TEX0_1, tex0(kTextureBlocks[draw & 1], 4, 0, 8, 8, 1, 0)}});
        g.tag(per_draw * 3, 0, 3, 0x512, true, true, kPrimTriangle | kIip | kTme);  // ST, RGBAQ, XYZ2
        Packed p{g};
        for (int i = 0; i < per_draw; ++i) {
            const float x = px(rng) + field * 6.0f, y = py(rng) + field * 3.0f;
            // Depth rises by 50 per triangle, from 1000 to 20950 in a field, so later triangles
            // pass the greater-or-equal test over earlier ones.
            const u32 z = static_cast<u32>(1000 + (draw * per_draw + i) * 50);
            for (int j = 0; j < 3; ++j) {
                // Separate declarators fix the order of the random draws; as arguments of one call
                // their order would be unspecified.
                const float vx = x + d(rng), vy = y + d(rng), vq = q(rng);
                // The GS divides S and T by Q, so both are multiplied by it first: vx = 128 with
                // vq = 1.25 sends 0.625 and gives back 0.5, texel 128.
                p.st(vx / 256.0f * vq, vy / 256.0f * vq, vq);
                p.rgba(col(rng) | 0x80000000u);
                p.xyz(vx, vy, z);
            }
        }
    }
}

void sprites(Gif& g, std::mt19937& rng) {
    std::uniform_real_distribution<float> sx(0.0f, kWidth - 64.0f), sy(0.0f, kHeight - 64.0f);
    // The masked depth buffer and the always-passing test keep sprites out of depth; TEX1_1 is
    // reset because the triangles left bilinear filtering on.
    g.regs({{ZBUF_1, zbuf(kZbp, 0, true)},
            {TEST_1, test_z(1)},
            {TEX1_1, 0},
            {ALPHA_1, alpha(0, 1, 0, 1)},
            {TEXFLUSH, 0},
            {TEX0_1, tex0(kTextureBlocks[1], 4, 0, 8, 8, 1, 1)}});
    g.tag(kSprites * 2, 0, 3, 0x513, true, true, kPrimSprite | kTme | kAbe | kFst);  // UV, RGBAQ, XYZ2
    Packed p{g};
    for (int i = 0; i < kSprites; ++i) {
        const float x = static_cast<float>(static_cast<int>(sx(rng))), y = static_cast<float>(static_cast<int>(sy(rng)));
        // At most 127, so u + 64 stays inside the 256-texel texture; 64x48 texels on 64x48 pixels
        // map one to one.
        const u32 u = static_cast<u32>(i * 3) & 0x7F, v = static_cast<u32>(i * 5) & 0x7F;
        p.uv(u, v);
        p.rgba(0x80808080);
        p.xyz(x, y, 0);
        p.uv(u + 64, v + 48);
        p.rgba(0x80808080);
        p.xyz(x + 64, y + 48, 0);
    }
}

} // namespace

MixedFrameTraffic mixed_frame_traffic() {
    MixedFrameTraffic t;
    // Circuit 1 shows the 640x448 frame at page 0, interlaced in frame mode.
    t.privileged.resize(0x2000);
    const auto priv = [&](u32 at, u64 v) { std::memcpy(&t.privileged[at], &v, 8); };
    priv(0x00, 0x1 | 1 << 5 | 0xFF << 8);
    priv(0x10, 0x740814504ull);
    priv(0x20, 1);
    priv(0x70, u64{kFbw} << 9);
    // The width is counted in video clocks, four per pixel at this magnification: 4 * 640 - 1 =
    // 2559.
    priv(0x80, 636 | 50 << 12 | 3u << 23 | u64{4 * kWidth - 1} << 32 | u64{kHeight - 1} << 44);

    Gif uploads;
    for (u32 i = 0; i < 2; ++i) upload(uploads, kTextureBlocks[i], 4, 0, 0, 0, 256, 256, texture(i));
    t.uploads.assign(uploads.data(), uploads.data() + uploads.size());
    // Created outside the loop so that each field continues the sequence instead of repeating the
    // same triangles with a shift.
    std::mt19937 rng(1234);
    for (int field = 0; field < MixedFrameTraffic::kFields; ++field) {
        Gif g;
        environment(g);
        clear(g);
        triangles(g, rng, field);
        sprites(g, rng);
        t.fields.emplace_back(g.data(), g.data() + g.size());
    }
    return t;
}
