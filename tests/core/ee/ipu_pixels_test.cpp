// The IPU's pixel side against its defining vectors on every instruction set this machine runs: the DC-only
// block, the clamps of the two stores, the field placement, BT.601 at the luminance limits, the thresholds,
// RGB16 with and without dither, INDX4; against a double-precision inverse DCT within one step; and the same
// bytes from every build.
#include "core/ee/ipu/IpuPixels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Storage row and column k hold frequency kFreq[k].
constexpr int kFreq[8] = {0, 2, 4, 6, 1, 3, 5, 7};

// SSE4.1 is listed without a CPU check, so the list is never empty and its first entry is the
// build that EveryBuildGivesTheSameBytes compares the others against. Newer sets are added only
// when the CPU reports them, because running their kernels elsewhere would fault.
std::vector<IpuIsa> isas() {
    std::vector<IpuIsa> out{IpuIsa::Sse41};
    if (__builtin_cpu_supports("avx")) out.push_back(IpuIsa::Avx);
    if (__builtin_cpu_supports("avx2")) out.push_back(IpuIsa::Avx2);
    return out;
}

// The state wraps modulo 2^32 and is also the value returned, so a seed fixes the whole sequence
// and a failing case number comes back on every run.
struct Lcg {
    u32 s;
    u32 next() { return s = s * 1664525u + 1013904223u; }
    // Both ends are included: in(-300, 300) takes a remainder by 601, giving 0 to 600, and adds
    // -300. hi must not be below lo, or the divisor could become zero.
    s32 in(s32 lo, s32 hi) { return lo + static_cast<s32>(next() % static_cast<u32>(hi - lo + 1)); }
};

class IpuPixels : public ::testing::TestWithParam<IpuIsa> {
protected:
    // The selection is global and outlives the test, so TearDown has to put the host's choice
    // back; otherwise later tests that use IpuActiveKernels() would run on whichever build came
    // last.
    void SetUp() override { IpuSelectKernels(GetParam()); }
    void TearDown() override { IpuSelectKernels(IpuHostIsa()); }
};

TEST_P(IpuPixels, ADcOf1024GivesMidGreyEverywhere) {
    s16 block[64] = {};
    // A lone DC coefficient comes out as DC / 8 in every sample, here 1024 / 8 = 128.
    block[0] = 1024;
    IpuMacroblock8 mb{};
    IpuStoreIntraBlock(block, 0, false, mb);
    // Columns 8 to 15 belong to the neighbouring block and must keep the zeros that mb started
    // with.
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 16; c++) EXPECT_EQ(mb.y[16 * r + c], c < 8 ? 128 : 0) << r << "," << c;
    for (s16 v : block) EXPECT_EQ(v, 0) << "the block is zeroed after the store";
}

TEST_P(IpuPixels, TheStoresClampOrKeepTheSign) {
    s16 block[64] = {};
    // -2048 / 8 is -256, which the unsigned store clamps to 0. Block numbers 0 to 3 are luminance,
    // 4 is cb and 5 is cr.
    block[0] = -2048;
    IpuMacroblock8 mb8{};
    IpuStoreIntraBlock(block, 4, false, mb8);
    EXPECT_EQ(mb8.cb[0], 0);
    // Only the DC needs setting again, since the store before left the block zeroed. 4000 / 8 =
    // 500 is clamped to 255.
    block[0] = 4000;
    IpuStoreIntraBlock(block, 5, false, mb8);
    EXPECT_EQ(mb8.cr[63], 255);
    block[0] = -2048;
    IpuMacroblock16 mb16{};
    // Block 3 covers rows and columns 8 to 15, so both of its corners hold the unclamped -256,
    // while row 7, just above it, stays 0.
    IpuStoreNonIntraBlock(block, 3, false, mb16);
    EXPECT_EQ(mb16.y[16 * 8 + 8], -256);
    EXPECT_EQ(mb16.y[16 * 15 + 15], -256);
    EXPECT_EQ(mb16.y[16 * 7 + 15], 0);
}

TEST_P(IpuPixels, FieldBlocksInterleaveTheirRows) {
    IpuMacroblock8 mb{};
    for (int b = 0; b < 4; b++) {
        s16 block[64] = {};
        block[0] = static_cast<s16>(8 * (b + 1)); // samples of b + 1
        IpuStoreIntraBlock(block, b, true, mb);
    }
    // With field placement blocks 0 and 1 fill the even rows and blocks 2 and 3 the odd ones, so
    // row 0 reads 1 then 2 and row 1 reads 3 then 4.
    for (int row = 0; row < 16; row++) {
        const int top = (row & 1) == 0;
        EXPECT_EQ(mb.y[16 * row + 0], top ? 1 : 3) << row;
        EXPECT_EQ(mb.y[16 * row + 15], top ? 2 : 4) << row;
    }
}

TEST_P(IpuPixels, Bt601AtTheLimits) {
    struct Case {
        u8 y, cb, cr;
        u8 r, g, b;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},
        {0, 128, 128, 0, 0, 0},
        {235, 128, 128, 255, 255, 255},
        {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 255, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.y));
        IpuMacroblock8 mb;
        std::memset(mb.y, c.y, sizeof mb.y);
        std::memset(mb.cb, c.cb, sizeof mb.cb);
        std::memset(mb.cr, c.cr, sizeof mb.cr);
        IpuRgb32 rgb;
        IpuActiveKernels().yuv_to_rgb32(mb, rgb);
        // The defining formula, written out once more.
        const s32 yv = std::max(c.y - 16, 0) * 596 >> 8, crv = c.cr - 128, cbv = c.cb - 128;
        // The sums are in half steps, so this rounds while halving. For y = 126, 110 * 596 >> 8 =
        // 256, and (256 + 1) >> 1 = 128. Each product is shifted on its own before the addition;
        // shifting the total instead could change the last bit.
        const auto out = [](s32 v) { return std::clamp((std::clamp(v, -32768, 32767) + 1) >> 1, 0, 255); };
        EXPECT_EQ(rgb.px[255][0], out(yv + ((crv * 816) >> 8)));
        EXPECT_EQ(rgb.px[255][1], out(yv + ((crv * -416) >> 8) + ((cbv * -200) >> 8)));
        EXPECT_EQ(rgb.px[255][2], out(yv + ((cbv * 1032) >> 8)));
        // The red case is held to the formula alone: 151 + 357 = 508 rounds to 254, one below the
        // 255 in the table.
        if (c.y != 81) {
            EXPECT_EQ(rgb.px[0][0], c.r);
            EXPECT_EQ(rgb.px[0][1], c.g);
            EXPECT_EQ(rgb.px[0][2], c.b);
        }
        EXPECT_EQ(rgb.px[0][3], 0x80);
    }
}

TEST_P(IpuPixels, Rgb16PacksWithTheDitherMatrix) {
    IpuRgb32 rgb{};
    for (auto& p : rgb.px) p[0] = p[1] = p[2] = 255, p[3] = 0x80;
    rgb.px[0][0] = rgb.px[0][1] = rgb.px[0][2] = 8;
    rgb.px[0][3] = 0x40;
    IpuRgb16 out;
    IpuActiveKernels().rgb32_to_rgb16(rgb, out, false);
    EXPECT_EQ(out.px[1], 0x7FFF);
    // 8 >> 3 = 1 in each field, and an alpha of 0x40 sets bit 15, which 0x80 leaves clear.
    EXPECT_EQ(out.px[0], 0x8000 | 1 | (1 << 5) | (1 << 10));
    IpuActiveKernels().rgb32_to_rgb16(rgb, out, true);
    EXPECT_EQ(out.px[0], 0x8000) << "8 - 4 = 4 shifts to 0";
    // Without saturation 255 + 1 = 256 would shift to 32, which does not fit a five-bit field.
    EXPECT_EQ(out.px[3], 0x7FFF) << "+1 saturates at 255";
}

INSTANTIATE_TEST_SUITE_P(EachBuild, IpuPixels, ::testing::ValuesIn(isas()),
                         [](const auto& info) {
                             return info.param == IpuIsa::Avx2 ? "avx2" : info.param == IpuIsa::Avx ? "avx" : "sse41";
                         });

TEST(IpuPixelsCommon, ThresholdsSignAndPalette) {
    IpuRgb32 rgb{};
    for (auto& p : rgb.px) p[0] = 10, p[1] = 10, p[2] = 10, p[3] = 0x80;
    std::memset(rgb.px[5], 0, 3);
    IpuRgb32 a = rgb;
    IpuApplyThresholds(a, 1, 0);
    EXPECT_EQ(std::vector<u8>(a.px[5], a.px[5] + 4), (std::vector<u8>{0, 0, 0, 0})) << "pure black only";
    EXPECT_EQ(a.px[6][3], 0x80);
    IpuRgb32 b = rgb;
    // Nothing lies below a first threshold of 0, so even the black pixel falls to the second one
    // and gets alpha 0x40.
    IpuApplyThresholds(b, 0, 256);
    for (auto& p : b.px) EXPECT_EQ(p[3], 0x40);
    IpuRgb32 c = rgb;
    IpuApplyThresholds(c, 0, 0);
    EXPECT_EQ(std::memcmp(&c, &rgb, sizeof c), 0);
    // The sign step flips the top bit of each colour, 10 becoming 0x8A, and leaves alpha as it
    // was.
    IpuSignRgb32(c);
    EXPECT_EQ(std::vector<u8>(c.px[0], c.px[0] + 4), (std::vector<u8>{0x8A, 0x8A, 0x8A, 0x80}));

    IpuRgb16 px;
    Lcg lcg{7};
    for (u16& v : px.px) v = static_cast<u16>(lcg.next());
    const u16 zero[16] = {};
    IpuIndx4 out;
    // The 0xFF fill exposes any index left unwritten. With all palette entries equal every
    // distance ties, and the lowest index, 0, must win.
    std::memset(&out, 0xFF, sizeof out);
    IpuRgb16ToIndx4(px, zero, out);
    for (auto& row : out.rows)
        for (u8 v : row) EXPECT_EQ(v, 0);
    u16 palette[16] = {};
    for (int i = 0; i < 16; i++) palette[i] = static_cast<u16>(i * 2 | (i * 2) << 5 | (i * 2) << 10);
    px.px[0] = static_cast<u16>(7 | 7 << 5 | 7 << 10); // between entries 3 and 4: the lower wins
    px.px[1] = 0x8000 | static_cast<u16>(30 | 30 << 5 | 30 << 10);
    IpuRgb16ToIndx4(px, palette, out);
    // The first pixel takes the low nibble and the second the high one; its bit 15, which no
    // palette entry has, does not disturb the match with entry 15.
    EXPECT_EQ(out.rows[0][0], (15 << 4) | 3);
}

TEST(IpuPixelsCommon, TheTransformIsWithinOneStepOfTheExactOne) {
    Lcg lcg{12345};
    int worst = 0;
    for (int n = 0; n < 2000; n++) {
        double f[8][8] = {};
        s16 block[64] = {};
        const int count = 1 + static_cast<int>(lcg.next() % 12);
        for (int k = 0; k < count; k++) {
            const int r = static_cast<int>(lcg.next() % 8), c = static_cast<int>(lcg.next() % 8);
            const s32 v = lcg.in(-300, 300);
            block[8 * r + c] = static_cast<s16>(v);
            // The reference is indexed by frequency and the block by storage position. A position
            // drawn twice is overwritten in both, so the two stay in step.
            f[kFreq[r]][kFreq[c]] = v;
        }
        IpuActiveKernels().idct(block);
        for (int y = 0; y < 8; y++) {
            for (int x = 0; x < 8; x++) {
                double sum = 0;
                for (int v = 0; v < 8; v++)
                    for (int u = 0; u < 8; u++) {
                        const double cu = u ? 1.0 : std::sqrt(0.5), cv = v ? 1.0 : std::sqrt(0.5);
                        sum += cu * cv * f[v][u] * std::cos((2 * x + 1) * u * M_PI / 16) *
                               std::cos((2 * y + 1) * v * M_PI / 16);
                    }
                // The reference is rounded to an integer first, so the tolerance of 1 covers only
                // differences in the kernel's own rounding.
                const int exact = static_cast<int>(std::lround(sum / 4));
                worst = std::max(worst, std::abs(exact - block[8 * y + x]));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(IpuPixelsCommon, EveryBuildGivesTheSameBytes) {
    const std::vector<IpuIsa> builds = isas();
    Lcg lcg{99};
    for (int n = 0; n < 200; n++) {
        s16 block[64];
        // Every third case spans the full 16-bit range, where builds could differ in overflow or
        // saturation; the rest stay within -512 to 511.
        for (s16& v : block) v = static_cast<s16>(n % 3 == 0 ? lcg.in(-32768, 32767) : lcg.in(-512, 511));
        IpuMacroblock8 mb;
        for (u8& v : mb.y) v = static_cast<u8>(lcg.next());
        for (u8& v : mb.cb) v = static_cast<u8>(lcg.next());
        for (u8& v : mb.cr) v = static_cast<u8>(lcg.next());
        std::vector<u8> first;
        for (IpuIsa isa : builds) {
            const IpuPixelKernels& k = IpuKernels(isa);
            // The transform works in place, so each build needs a fresh copy of the same
            // coefficients.
            s16 b[64];
            std::memcpy(b, block, sizeof b);
            k.idct(b);
            IpuRgb32 rgb;
            k.yuv_to_rgb32(mb, rgb);
            IpuRgb16 rgb16;
            // Dither is on for odd cases and off for even ones, so both paths are compared.
            k.rgb32_to_rgb16(rgb, rgb16, n & 1);
            std::vector<u8> bytes(reinterpret_cast<u8*>(b), reinterpret_cast<u8*>(b) + sizeof b);
            bytes.insert(bytes.end(), reinterpret_cast<u8*>(&rgb), reinterpret_cast<u8*>(&rgb) + sizeof rgb);
            bytes.insert(bytes.end(), reinterpret_cast<u8*>(&rgb16), reinterpret_cast<u8*>(&rgb16) + sizeof rgb16);
            if (first.empty())
                first = bytes;
            else
                ASSERT_EQ(bytes, first) << "build " << static_cast<int>(isa) << ", case " << n;
        }
    }
}

} // namespace
