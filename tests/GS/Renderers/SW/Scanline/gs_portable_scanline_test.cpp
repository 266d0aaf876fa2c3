// The portable set-up and span routines drawing into real local memory through the GS core's address
// tables; results are read back with the core's own pixel readers.
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr u32 kFbw = 10;           // 640 pixels
// The pixel readers take this base in blocks, while the depth register holds pages of 32 blocks:
// page 0x40 is block 0x800.
constexpr u32 kZbp = 0x40 * 32;    // depth at page 0x40
// Differs from the colours drawn over it, so a pixel that still holds it was not written.
constexpr u32 kSentinel = 0x11223344;

// Holds what one draw needs: local memory, the shared parameters, the per-thread data and a
// texture. A test fills in the selector and parameters, calls draw, and reads pixels back with
// frame and depth. Since local points to p inside this object, a moved Harness would keep the old
// address; a test uses it where it was made.
struct Harness {
    std::unique_ptr<GSLocalMemory> mem = std::make_unique<GSLocalMemory>();
    GSScanlineDrawParams p;
    GSScanlineLocalData local;
    u32 fcode, zcode;
    std::vector<u32> texture;
    GSDitherRow dither[4] = {};

    explicit Harness(u32 fpsm_code = PSMCT32, u32 zpsm_code = PSMZ32) : fcode(fpsm_code), zcode(zpsm_code) {
        // Frame base 0, the width in units of 64 pixels from bit 16, and the format from bit 24.
        // The depth word takes its page number and just the low four bits of its format.
        const u64 frame = u64{kFbw} << 16 | u64{fpsm_code} << 24;
        const u64 zbuf = 0x40 | u64{zpsm_code & 0xF} << 24;
        const GSFrameDepthOffsets& o = mem->GetFrameDepthOffsets(frame, zbuf);
        p.local_memory = mem->vm8();
        p.row_offsets = o.row;
        p.column_offsets = o.col;
        // The routines know the formats by size: 0 for 32 bits, 1 for 24 and 2 for 16. These
        // fields must be set before set_masks, which reads them.
        p.selector.fpsm = fpsm_code == PSMCT32 ? 0 : (fpsm_code == PSMCT24 ? 1 : 2);
        p.selector.zpsm = zpsm_code == PSMZ32 ? 0 : (zpsm_code == PSMZ24 ? 1 : 2);
        p.selector.fwrite = 1;
        p.selector.prim = 2;
        p.selector.notest = 0;
        p.dither_table = dither;
        set_masks(0, 0);
        local.global_data = &p;
    }
    // Write masks as the draw set-up forms them for the formats.
    void set_masks(u32 fm, u32 zm) {
        // A set bit keeps the stored one, so the top byte of a 24-bit pixel stays as it was.
        if (p.selector.fpsm == 1) fm |= 0xFF000000u;
        // Packs the 32-bit mask the way a colour is packed to 16 bits: five high bits each of red,
        // green and blue, and the top alpha bit. A mask of 0x000000FF becomes 0xFFFF001F. The
        // upper half is set because a 16-bit pixel has no bits there.
        if (p.selector.fpsm == 2)
            fm = ((fm & 0x8000F800) >> 16 | (fm & 0x00F800F8) >> 9 | (fm & 0x8000F800) >> 6 | (fm & 0x00F800F8) >> 3) |
                 0xFFFF0000u;
        if (p.selector.zpsm == 1) zm |= 0xFF000000u;
        if (p.selector.zpsm == 2) zm |= 0xFFFF0000u;
        for (int i = 0; i < 4; ++i) {
            p.fm[i] = fm;
            p.zm[i] = zm;
        }
    }
    // A texture of width 2^(tw+3) whose texels are given by f(index).
    template <class F>
    void set_texture(u32 tw, u32 rows, F f) {
        p.selector.tw = tw;
        texture.resize((8u << tw) * rows);
        for (u32 i = 0; i < texture.size(); ++i) texture[i] = f(i);
        // Taken after the resize, which may move the texels.
        p.level_base[0] = reinterpret_cast<const u8*>(texture.data());
    }
    // A 24-bit frame is read as 32 bits so that a test also sees the top byte, which drawing must
    // leave alone. The depth reader does the same.
    u32 frame(int x, int y) const { return mem->ReadPixelOf(fcode == PSMCT24 ? PSMCT32 : fcode, x, y, 0, kFbw); }
    u32 depth(int x, int y) const { return mem->ReadPixelOf(zcode == PSMZ24 ? PSMZ32 : zcode, x, y, kZbp, kFbw); }
    void set_frame(int x, int y, u32 v) { mem->WritePixelOf(fcode == PSMCT24 ? PSMCT32 : fcode, x, y, v, 0, kFbw); }
    void set_depth(int x, int y, u32 v) { mem->WritePixelOf(zcode == PSMZ24 ? PSMZ32 : zcode, x, y, v, kZbp, kFbw); }
    void fill_frame(u32 v, int w = 32, int h = 8) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) set_frame(x, y, v);
    }
    // The set-up runs first because it puts into local what the span routine then reads. The
    // vertices are all the same: the span starts from scan, and changes across it come from
    // gradient.
    void draw(int pixels, int left, int top, const GSVertexSW& scan, const GSVertexSW& gradient = {}) {
        const GSVertexSW v[3] = {scan, scan, scan};
        const u16 idx[3] = {0, 1, 2};
        GSDrawScanline::PortableSetupPrim(v, idx, gradient, local);
        GSDrawScanline::PortableScanline(pixels, left, top, scan, local);
    }
};

// An untextured flat colour (times 128, as vertices carry it).
GSVertexSW flat(u32 r, u32 g, u32 b, u32 a) {
    GSVertexSW v;
    v.c[0] = r * 128.0f;
    v.c[1] = g * 128.0f;
    v.c[2] = b * 128.0f;
    v.c[3] = a * 128.0f;
    return v;
}

// Spans are drawn in groups of four pixels aligned to x, and pixels of a group outside the span
// must keep their value. Left 5 with 2 pixels touches the group 4-7 but writes 5 and 6; left 3
// with 9 pixels touches three groups.
TEST(GSPortableScanline, SpanEndsAreMaskedInTheirQuads) {
    struct Case {
        int left, pixels;
        // With notest the ends are not masked, so that case starts on a group and covers two whole
        // ones. With edge a single group is written, whatever the pixel count: 4 to 7 although 8
        // were asked for.
        bool notest, edge;
        int first, last; // written x range, inclusive
    } cases[] = {
        {5, 2, false, false, 5, 6}, {0, 4, false, false, 0, 3}, {0, 5, false, false, 0, 4},
        {3, 9, false, false, 3, 11}, {4, 8, true, false, 4, 11}, {4, 8, false, true, 4, 7},
    };
    for (const auto& c : cases) {
        Harness h;
        h.p.selector.notest = c.notest;
        h.p.selector.edge = c.edge;
        h.fill_frame(kSentinel);
        h.draw(c.pixels, c.left, 2, flat(10, 20, 30, 40));
        for (int x = 0; x < 20; ++x) {
            const bool in = x >= c.first && x <= c.last;
            // Red is the lowest byte: 10, 20, 30 and 40 are 0x0A, 0x14, 0x1E and 0x28.
            EXPECT_EQ(h.frame(x, 2), in ? 0x281E140Au : kSentinel) << "left " << c.left << " pixels " << c.pixels << " x " << x;
        }
        EXPECT_EQ(h.frame(c.first, 1), kSentinel);
    }
}

// Test 2 passes a depth that is greater or equal, 3 one that is greater, and 1 runs without a
// comparison. Fractions are cut off, so 1001.5 is stored as 1001. In 24 bits the stored 0xAB is
// neither compared nor changed, and zclamp limits 0x12345678 to 0xFFFFFF. In 16 bits, 65540 passes
// against 5 although just its low half, 4, is stored.
TEST(GSPortableScanline, DepthFormatsTestsAndWrites) {
    struct Case {
        u32 zcode;
        u32 ztst;
        bool zclamp, zoverflow;
        u32 stored;
        double z;
        bool drawn;
        u32 stored_after;
    } cases[] = {
        {PSMZ32, 2, false, false, 1000, 999.0, false, 1000},
        {PSMZ32, 2, false, false, 1000, 1000.0, true, 1000},
        {PSMZ32, 3, false, false, 1000, 1000.0, false, 1000},
        {PSMZ32, 3, false, false, 1000, 1001.5, true, 1001},
        {PSMZ24, 2, false, false, 0xAB000010, 17.0, true, 0xAB000011},
        {PSMZ24, 2, true, false, 0xAB000010, 305419896.0, true, 0xABFFFFFF},
        {PSMZ16, 2, false, false, 0x0005, 65540.0, true, 0x0004},
        {PSMZ32, 1, false, true, 7, 4294967295.9, true, 0xFFFFFFFF},
        {PSMZ32, 1, false, true, 7, 2.5, true, 2},
    };
    for (const auto& c : cases) {
        Harness h(PSMCT32, c.zcode);
        h.p.selector.zw = 1;
        h.p.selector.ztest = c.ztst >= 2;
        h.p.selector.ztst = c.ztst;
        h.p.selector.zclamp = c.zclamp;
        // Needed for depths past the signed 32-bit range, such as 4294967295.9, which must become
        // 0xFFFFFFFF; small values like 2.5 must still convert to 2.
        h.p.selector.zoverflow = c.zoverflow;
        h.set_masks(0, 0);
        for (int x = 0; x < 8; ++x) h.set_depth(x, 3, c.stored);
        h.fill_frame(kSentinel);
        GSVertexSW v = flat(1, 2, 3, 4);
        v.z = c.z;
        h.draw(4, 0, 3, v);
        const u32 expect_z = c.drawn ? c.stored_after : c.stored;
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(h.frame(x, 3) != kSentinel, c.drawn) << c.zcode << " z " << c.z;
            EXPECT_EQ(h.depth(x, 3), expect_z) << c.zcode << " z " << c.z;
        }
        // The pixel after the span keeps its depth.
        EXPECT_EQ(h.depth(4, 3), c.stored);
    }
}

// A vertex colour of 128 stands for 1.0. At 64 each byte halves, so 0x80402010 becomes 0x40201008;
// at 255 a byte of 255 would give 508 and is limited to 255.
TEST(GSPortableScanline, ModulateScalesTheTexelByTheVertexColour) {
    struct Case {
        u32 texel, colour;
        u32 expected;
    } cases[] = {
        {0xFFFFFFFF, 128, 0xFFFFFFFF}, {0xFFFFFFFF, 255, 0xFFFFFFFF}, {0x80402010, 128, 0x80402010},
        {0x80402010, 64, 0x40201008},
    };
    for (const auto& c : cases) {
        Harness h;
        h.p.selector.tfx = 0;
        h.p.selector.tcc = 1;
        h.p.selector.fst = 1;
        h.p.selector.wms = h.p.selector.wmt = 1;
        h.set_texture(0, 8, [&](u32) { return c.texel; });
        // The texture is 8 by 8, so 7 is the last coordinate in both directions: the first four
        // entries serve one axis and the last four the other.
        for (int i = 0; i < 8; ++i) h.p.wrap_max[i] = 7;
        h.draw(4, 0, 0, flat(c.colour, c.colour, c.colour, c.colour));
        EXPECT_EQ(h.frame(1, 0), c.expected) << std::hex << c.texel << " x " << std::dec << c.colour;
    }
}

TEST(GSPortableScanline, RegionRepeatWrapsIntoTheRegion) {
    Harness h;
    h.p.selector.tfx = 1;
    h.p.selector.tcc = 1;
    h.p.selector.fst = 1;
    h.p.selector.wms = h.p.selector.wmt = 3;
    // One row of 64 texels, each holding its own index, so the pixel drawn shows which column was
    // read.
    h.set_texture(3, 1, [](u32 i) { return i; });
    for (int i = 0; i < 4; ++i) {
        // The coordinate is ANDed with the minimum and then ORed with the maximum: 0x25 & 0x0F is
        // 0x05, and with 0x30 that makes 0x35. Both values are 0 for the other axis, which holds
        // it on row 0.
        h.p.wrap_min[i] = 0x0F;
        h.p.wrap_max[i] = 0x30;
        h.p.wrap_min[4 + i] = 0;
        h.p.wrap_max[4 + i] = 0;
        h.p.wrap_select[i] = ~0u;
    }
    GSVertexSW v;
    v.t[0] = 0x25 * 65536.0f;
    h.draw(1, 0, 0, v);
    EXPECT_EQ(h.frame(0, 0), 0x35u);
}

// Against a reference of 0x41, test 5 needs at least that alpha, 3 at most, 4 exactly, and 7 any
// other, while 0 fails every pixel. With afail 0 a failing pixel is not written at all.
TEST(GSPortableScanline, AlphaTestAgainstItsReference) {
    struct Case {
        u32 atst, afail, alpha;
        bool written;
    } cases[] = {
        {5, 0, 0x40, false}, {5, 0, 0x41, true}, {0, 0, 0x41, false}, {3, 0, 0x42, false}, {4, 0, 0x41, true},
        {7, 0, 0x41, false}, {7, 0, 0x40, true},
    };
    for (const auto& c : cases) {
        Harness h;
        h.p.selector.atst = c.atst;
        h.p.selector.afail = c.afail;
        h.p.selector.ftest = 1;
        for (u32& r : h.p.alpha_ref) r = 0x41;
        h.fill_frame(kSentinel);
        h.draw(4, 0, 0, flat(1, 2, 3, c.alpha));
        EXPECT_EQ(h.frame(0, 0) != kSentinel, c.written) << "atst " << c.atst << " alpha " << c.alpha;
    }
}

TEST(GSPortableScanline, ColourOnlyAlphaFailOnA24BitFrameWithoutDepthDoesNotTest) {
    Harness h(PSMCT24);
    h.p.selector.atst = 0; // never passes
    // This mode lets a failing pixel write colour but not alpha or depth. A 24-bit frame stores no
    // alpha and this draw writes no depth, so failing makes no difference: the colour lands and
    // 0xAA stays.
    h.p.selector.afail = 3;
    h.p.selector.ftest = 1;
    h.set_masks(0, 0);
    h.fill_frame(0xAA000000);
    h.draw(4, 0, 0, flat(1, 2, 3, 4));
    EXPECT_EQ(h.frame(0, 0), 0xAA030201u);
}

// The result is (A - B) * C / 128 + D. For A, B and D, 0 is the source, 1 the frame and 2 zero;
// for C, 0 is the source alpha and 2 the fixed value. Without cclamp the low eight bits are kept,
// so 260 becomes 4; with it the result is limited to 0 to 255.
TEST(GSPortableScanline, BlendFormulasWithAndWithoutColourClamp) {
    struct Case {
        u32 a, b, c, d;
        u32 cs, cd;
        bool cclamp;
        u32 red;
    } cases[] = {
        {0, 1, 2, 1, 200, 100, false, 200}, // (Cs - Cd) * 1.0 + Cd
        {0, 2, 2, 1, 200, 60, false, 4},    // 260 wraps
        {0, 2, 2, 1, 200, 60, true, 255},
        {2, 0, 2, 2, 3, 0, false, 253},     // -3 wraps
        {2, 0, 2, 2, 3, 0, true, 0},
        {0, 0, 2, 1, 200, 77, false, 77},   // A = B: D alone
        {0, 1, 0, 1, 200, 100, false, 150}, // As = 64 (half): 100 + 100 / 2
    };
    for (const auto& c : cases) {
        Harness h;
        auto& k = h.p.selector;
        k.abe = 1;
        k.aba = c.a;
        k.abb = c.b;
        k.abc = c.c;
        k.abd = c.d;
        // Blending needs the frame's colour, so the routine has to read it first.
        k.rfb = 1;
        k.cclamp = c.cclamp;
        // The fixed factor carries the same scale of 128 as the vertex colours, so this is 0x80,
        // or 1.0.
        for (u16& f : h.p.alpha_fix) f = 0x80 * 128;
        h.fill_frame(c.cd);
        h.draw(4, 0, 0, flat(c.cs, 0, 0, 64));
        EXPECT_EQ(h.frame(2, 0) & 0xFF, c.red) << c.a << c.b << c.c << c.d << " cs " << c.cs << " cd " << c.cd;
        // Blending changes the colour alone; alpha is the source's 64.
        EXPECT_EQ(h.frame(2, 0) >> 24, 64u);
    }
}

TEST(GSPortableScanline, FbaForcesTheAlphaBitExceptOn24BitFrames) {
    Harness h32;
    h32.p.selector.fba = 1;
    h32.draw(4, 0, 0, flat(1, 2, 3, 4));
    // Alpha 4 gains the top bit and becomes 0x84. In the 24-bit frame below, the byte belongs to
    // no colour channel and must stay 0x5A.
    EXPECT_EQ(h32.frame(0, 0), 0x84030201u);
    Harness h24(PSMCT24);
    h24.p.selector.fba = 1;
    h24.set_masks(0, 0);
    h24.fill_frame(0x5A000000);
    h24.draw(4, 0, 0, flat(1, 2, 3, 4));
    EXPECT_EQ(h24.frame(0, 0), 0x5A030201u);
}

TEST(GSPortableScanline, DitheringOnlyOn16BitFrames) {
    for (u32 code : {PSMCT16, PSMCT32}) {
        Harness h(code);
        h.p.selector.dthe = 1;
        h.set_masks(0, 0);
        for (auto& row : h.dither) {
            // Adds -4 to red and blue. For the other pair 0xFFFC is -4 in the low 16 bits, with 0
            // in the high ones. In a 16-bit frame 104 - 4 = 100 gives 100 >> 3 = 12, where 104
            // alone would give 13; in a 32-bit frame 104 stays 0x68.
            for (s16& v : row.rb) v = -4;
            for (u32& v : row.ga) v = 0xFFFC;
        }
        h.draw(4, 0, 0, flat(104, 104, 104, 0));
        const u32 px = h.frame(0, 0);
        if (code == PSMCT16)
            EXPECT_EQ(px, 12u | 12u << 5 | 12u << 10);
        else
            EXPECT_EQ(px, 0x00686868u);
    }
}

// The test looks at bit 15 of the stored pixel and draws where it equals datm. Pixel 3 holds 1, so
// a set low bit must not be taken for alpha.
TEST(GSPortableScanline, DestinationAlphaTestOn16BitFrames) {
    for (bool datm : {false, true}) {
        Harness h(PSMCT16);
        h.p.selector.date = 1;
        h.p.selector.datm = datm;
        h.p.selector.rfb = 1;
        h.set_masks(0, 0);
        h.set_frame(0, 0, 0x8000);
        h.set_frame(1, 0, 0x0000);
        h.set_frame(2, 0, 0x8000);
        h.set_frame(3, 0, 0x0001);
        h.draw(4, 0, 0, flat(255, 255, 255, 0));
        for (int x = 0; x < 4; ++x) {
            const bool bit = (x % 2) == 0;
            // White with alpha 0 is stored as 0x7FFF, which none of the starting values equals.
            EXPECT_EQ(h.frame(x, 0) == 0x7FFF, bit == datm) << "datm " << datm << " x " << x;
        }
    }
}

TEST(GSPortableScanline, GouraudColourFollowsTheGradient) {
    Harness h;
    h.p.selector.iip = 1;
    GSVertexSW start = flat(10, 0, 0, 0), gradient;
    gradient.c[0] = 2.0f * 128.0f; // two per pixel
    // Eight pixels make two groups of four, so both the offsets inside a group and the step to the
    // next are checked: red runs from 10 to 24.
    h.draw(8, 0, 0, start, gradient);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(h.frame(x, 0) & 0xFF, 10u + 2u * x) << x;
}

// Each level halves the texture, so the bounds are shifted right by the level: at level 2, 0x40
// becomes 0x10 and 0x7F becomes 0x1F. At level 16 all their bits are gone and both must be 0.
TEST(GSPortableScanline, ConstantLevelWrapBoundsShiftWithTheLevel) {
    struct Case {
        s32 level;
        u16 min, max;
    } cases[] = {{0, 0x40, 0x7F}, {2, 0x10, 0x1F}, {16, 0, 0}};
    for (const auto& c : cases) {
        GSRasterizerData job;
        job.params.selector.mmin = 1;
        job.params.selector.lcm = 1;
        for (s32& l : job.params.fixed_level) l = c.level;
        // The first two entries are the minimums of the two axes and the next two the maximums.
        job.params.wrap_quad[0] = job.params.wrap_quad[1] = 0x40;
        job.params.wrap_quad[2] = job.params.wrap_quad[3] = 0x7F;
        GSScanlineLocalData local;
        GSDrawScanline::BindLocalData(job, local);
        // A pointer is kept, not a copy, so the job has to outlive the local data bound to it.
        EXPECT_EQ(local.global_data, &job.params);
        EXPECT_EQ(local.level_wrap_min[0], c.min) << c.level;
        EXPECT_EQ(local.level_wrap_min[7], c.min) << c.level;
        EXPECT_EQ(local.level_wrap_max[3], c.max) << c.level;
    }
}

TEST(GSPortableScanline, TrilinearWithZeroFractionKeepsTheFirstLevel) {
    Harness h;
    h.p.selector.tfx = 1;
    h.p.selector.tcc = 1;
    h.p.selector.fst = 1;
    h.p.selector.mmin = 2;
    h.p.selector.lcm = 1;
    h.set_texture(0, 8, [](u32) { return 0x11111111u; });
    // The second level differs from the first in every texel, so any share of it in the result can
    // be measured.
    std::vector<u32> next(64, 0x99999999u);
    h.p.level_base[1] = reinterpret_cast<const u8*>(next.data());
    for (s32& l : h.p.fixed_level) l = 0;
    for (u16& f : h.p.fixed_level_frac) f = 0;
    h.p.wrap_quad[2] = h.p.wrap_quad[3] = 7;
    // Filled by hand because the harness does not call BindLocalData, which would derive these
    // bounds from the job.
    for (int i = 0; i < 8; ++i) h.local.level_wrap_max[i] = 7;
    GSVertexSW v;
    v.t[0] = v.t[1] = 2 * 65536.0f;
    h.draw(4, 0, 0, v);
    EXPECT_EQ(h.frame(0, 0), 0x11111111u);
    // The fraction has 16 bits, so 0x8000 is one half: midway between 0x11 and 0x99 is 0x55. The
    // second draw replaces the first, as it does not blend with the frame.
    for (u16& f : h.p.fixed_level_frac) f = 0x8000;
    h.draw(4, 0, 0, v);
    EXPECT_EQ(h.frame(0, 0), 0x55555555u);
}

TEST(GSFillRect, StoresUnderTheWriteMasks) {
    struct Case {
        u32 fcode, zcode;
        // Right and bottom are exclusive. Uneven corners leave strips of single pixels around the
        // whole blocks, while aligned ones leave none.
        GSVector4i rect;
        u32 fm, zm;
    } cases[] = {
        {PSMCT32, PSMZ24, {5, 3, 77, 45}, 0, 0},       // blocks inside, pixels around
        {PSMCT16, PSMZ16, {1, 1, 40, 30}, 0, 0},
        {PSMCT32, PSMZ32, {2, 2, 5, 60}, 0x0000FF00, 0}, // narrower than a block: pixel by pixel
        {PSMCT32, PSMZ32, {8, 8, 40, 40}, 0x00FF00FF, 0x0000FFFF}, // whole blocks under both masks
        {PSMCT16, PSMZ16, {16, 8, 48, 40}, 0, 0x00FF},
        {PSMCT32, PSMZ32, {0, 0, 64, 64}, ~0u, ~0u},     // both masks all ones: nothing written
    };
    for (const auto& c : cases) {
        Harness h(c.fcode, c.zcode);
        h.p.selector.zw = 1;
        h.p.selector.prim = 3;
        h.set_masks(c.fm, c.zm);
        const u32 fstored = c.fcode == PSMCT16 ? 0x1234u : 0xA1B2C3D4u, zstored = c.zcode == PSMZ16 ? 0x4321u : 0xAB00CDEFu;
        // The area is larger than any of the rectangles, so a write past their right or bottom
        // edge is found too.
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x) {
                h.set_frame(x, y, fstored);
                h.set_depth(x, y, zstored);
            }
        // Red 300 is over the range and must come out as 255, or 31 in five bits. Green 0x22 and
        // blue 0x33 become 4 and 6 in 16 bits, and alpha 0x44 leaves bit 15 clear.
        GSVertexSW v = flat(300, 0x22, 0x33, 0x44);
        v.set_sprite_depth(0x00123456);
        // No set-up call comes first: the fill takes colour and depth straight from the vertex,
        // and formats, masks and addresses through local.
        GSDrawScanline::FillRect(c.rect, v, h.local);
        const u32 colour = c.fcode == PSMCT16 ? (31u | 4u << 5 | 6u << 10) : 0x443322FFu;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x) {
                const bool in = x >= c.rect.left && x < c.rect.right && y >= c.rect.top && y < c.rect.bottom;
                // The masks as set_masks widens them, reduced to the bits a reader returns; the
                // 16-bit frame cases have no mask of their own.
                const u32 fm = c.fcode == PSMCT16 ? 0 : c.fm, zm = c.zcode == PSMZ24 ? 0xFF000000u : c.zm;
                const bool fwritten = in && c.fm != ~0u, zwritten = in && c.zm != ~0u;
                const u32 zvalue = c.zcode == PSMZ16 ? 0x3456u : 0x00123456u;
                // Masked bits come from the stored value and the rest from the new one. For depth
                // with mask 0x00FF, 0x4321 and 0x3456 give 0x3421. ASSERT stops at the first wrong
                // pixel, where EXPECT could report thousands.
                ASSERT_EQ(h.frame(x, y), fwritten ? (fstored & fm) | (colour & ~fm) : fstored) << x << "," << y;
                ASSERT_EQ(h.depth(x, y), zwritten ? (zstored & zm) | (zvalue & ~zm) : zstored) << x << "," << y;
            }
    }
}

} // namespace
