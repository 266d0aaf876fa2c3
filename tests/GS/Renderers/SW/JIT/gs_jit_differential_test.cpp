// Generated set-up and span routines against the portable ones: seeded random selectors, draw
// constants, vertices and spans over two copies of real local memory, under each instruction-set build
// and the 8-pixel AVX2 build. After every set-up the local data must match (the 8-pixel records lane by
// lane with the 4-pixel ones); after every span the whole local memory.
#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/SW/JIT/GSCodeGenerators.h"
#include "GS/Renderers/SW/JIT/GSDrawScanlineCodeGenerator.h"
#include "GS/Renderers/SW/JIT/GSSetupPrimCodeGenerator.h"
#include "GS/Renderers/SW/Scanline/GSScanlineUsage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// Draws random selectors, parameters, vertices and spans from fixed seeds and runs each through a
// portable routine and its generated counterpart. The test body makes the keys and hands them to
// one long-lived Differential, which emits the code once for errors, fills both copies with equal
// parameters, then alternates set-ups and spans. Both copies start from one byte pattern and
// memory is never reset between keys, so a span can read what earlier ones wrote. The comparison
// means something only while the two memories agree, which is why the first failure ends the run.
constexpr u32 kFbw = 10; // 640 pixels
// The selector holds an index from 0 to 2, not the format code; SetParams looks the code up here,
// so the order must match the meaning of fpsm and zpsm.
constexpr u32 kFpsmCodes[3] = {PSMCT32, PSMCT24, PSMCT16};
constexpr u32 kZpsmCodes[3] = {PSMZ32, PSMZ24, PSMZ16};

struct Rng {
    std::mt19937 g;
    explicit Rng(u32 seed) : g(seed) {}
    // A shift by 32 would be undefined for a 32-bit value, hence the separate case for whole
    // words.
    u32 bits(int n) { return n >= 32 ? g() : g() & ((1u << n) - 1); }
    bool chance(int percent) { return static_cast<int>(g() % 100) < percent; }
    // Both ends are included: range(2, 3) takes g() % 2 and gives 2 or 3. hi must not be below lo,
    // or the modulus could become zero.
    int range(int lo, int hi) { return lo + static_cast<int>(g() % static_cast<u32>(hi - lo + 1)); }
    float real(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(g); }
};

// A selector of the kind the draw set-up builds, every stage's switches drawn at random.
GSScanlineKey random_key(Rng& r) {
    GSScanlineKey k = GSScanlineKey::From(0);
    k.fpsm = r.range(0, 2);
    k.zpsm = r.range(0, 2);
    k.prim = r.range(0, 3);
    k.fwrite = r.chance(85);
    k.ftest = r.chance(40);
    k.zw = r.chance(50);
    k.ztest = r.chance(50);
    // Without a depth test the comparison is pinned to 1, so ztst takes 2 or 3 only when ztest is
    // set.
    k.ztst = k.ztest ? r.range(2, 3) : 1;
    k.zoverflow = !k.zequal && r.chance(20);
    k.zclamp = r.chance(30);
    k.zequal = k.prim != 3 && r.chance(10);
    k.atst = r.bits(3);
    k.afail = r.bits(2);
    k.iip = r.chance(60);
    k.tfx = r.chance(35) ? 4 : r.range(0, 3);
    k.tcc = r.bits(1);
    k.fst = r.bits(1);
    k.ltf = r.bits(1);
    k.tlu = r.chance(30);
    k.tw = r.range(0, 7);
    k.wms = r.bits(2);
    k.wmt = r.bits(2);
    k.fge = r.chance(30);
    k.date = r.chance(20);
    k.datm = r.bits(1);
    k.abe = r.chance(40);
    k.aba = r.bits(2);
    k.abb = r.bits(2);
    k.abc = r.bits(2);
    k.abd = r.bits(2);
    k.pabe = r.chance(20);
    k.aa1 = r.chance(15);
    // Destination alpha test and blending both need the frame's pixel, so they force the frame
    // read; otherwise it is switched on at random to cover reads nothing else asks for.
    k.rfb = k.date || k.abe || r.chance(30);
    k.cclamp = r.bits(1);
    k.fba = r.chance(20);
    k.dthe = r.chance(30);
    // Edge keys exist only for antialiased draws and never write depth, so zw is cleared after it
    // was drawn above.
    k.edge = k.aa1 && r.chance(40);
    if (k.edge) k.zw = 0;
    k.notest = k.prim == 3 && !k.edge && r.chance(25);
    k.mmin = r.chance(40) ? r.range(1, 2) : 0;
    k.lcm = k.fst || r.chance(40);
    return k;
}

// local.global_data points at the p of the same Copy, so a Copy must stay where it is once
// SetParams has run.
struct Copy {
    std::unique_ptr<GSLocalMemory> mem = std::make_unique<GSLocalMemory>();
    GSScanlineDrawParams p;
    GSScanlineLocalData local;
};

// Copy a belongs to the portable routines and copy b to the generated ones. The draw parameters
// point into dither, clut and texels, so the object must not be moved while they are in use.
class Differential {
public:
    explicit Differential(u32 seed) : r(seed) {
        // One pattern in both memories; later spans keep them in step.
        std::vector<u8> pattern(GSLocalMemory::kSize);
        for (auto& b : pattern) b = static_cast<u8>(r.g());
        for (Copy* c : {&a, &b}) std::memcpy(c->mem->vm8(), pattern.data(), pattern.size());
        for (auto& row : dither)
            for (int i = 0; i < 8; ++i) row.rb[i] = static_cast<s16>(r.range(-4, 3));
        for (auto& row : dither)
            for (u32& w : row.ga) w = static_cast<u16>(static_cast<s16>(r.range(-4, 3)));
        clut.resize(256);
        for (u32& c : clut) c = r.g();
    }

    // One selector: its draw constants, a few primitives and spans through both paths.
    void RunKey(const GSScanlineKey& key, const GSDrawScanline::Generators& jit, const GSProcessorFeatures& f) {
        const bool eight = f.eight_pixels;
        // Emission itself: no encoder error for any selector (a failed one would fall back silently).
        std::vector<u8> scratch(8192);
        // Xbyak keeps its error until it is cleared, so one left by earlier code would be blamed
        // on this key. One call serves both emissions, because the first assertion returns on any
        // error.
        Xbyak::ClearError();
        GSSetupPrimCodeGenerator(key.SetupKey().key(), scratch.data(), scratch.size(), f, eight).Generate();
        ASSERT_EQ(Xbyak::GetError(), 0) << Xbyak::ConvertErrorToString(Xbyak::GetError()) << " in the set-up of "
                                        << FormatScanlineKey(key.key());
        GSDrawScanlineCodeGenerator(key.key(), scratch.data(), scratch.size(), f, eight).Generate();
        ASSERT_EQ(Xbyak::GetError(), 0) << Xbyak::ConvertErrorToString(Xbyak::GetError()) << " in the span of "
                                        << FormatScanlineKey(key.key());
        // Must come before the set-ups: it clears both local records and links them to the new
        // parameters.
        SetParams(key);
        GSSetupPrimFn setup = eight ? jit.setup8(key.SetupKey().key()) : jit.setup(key.SetupKey().key());
        GSDrawScanlineFn span = eight ? jit.scanline8(key.key()) : jit.scanline(key.key());
        ASSERT_NE(setup, nullptr);
        ASSERT_NE(span, nullptr);
        // A fallback to the portable routine is a valid pointer too, and would let the comparison
        // pass by checking the portable code against itself.
        ASSERT_NE(setup, &GSDrawScanline::PortableSetupPrim);
        ASSERT_NE(span, &GSDrawScanline::PortableScanline);
        for (int prim = 0; prim < 3; ++prim) {
            GSVertexSW v[3], gradient = RandomVertex(key, true);
            for (auto& x : v) x = RandomVertex(key, false);
            // An order other than 0, 1, 2 exposes a routine that ignores the index list.
            const u16 idx[3] = {2, 0, 1};
            GSDrawScanline::PortableSetupPrim(v, idx, gradient, a.local);
            setup(v, idx, gradient, b.local);
            // The 4-pixel records share one layout and are compared as raw bytes up to z_pair01.
            // The global_data pointer has to stay outside that range, since it differs between the
            // copies by design.
            if (eight)
                ExpectEightLaneSetup(key, a.local, b.local);
            else
                ASSERT_EQ(std::memcmp(&a.local, &b.local, offsetof(GSScanlineLocalData, z_pair01)), 0)
                    << "set-up of key " << std::hex << key.key();
            // The lane checks use EXPECT, which records a failure and carries on, so the stop has
            // to be made here.
            if (::testing::Test::HasFailure()) return;
            for (int s = 0; s < 4; ++s) {
                GSVertexSW scan = RandomVertex(key, false);
                if (key.edge) scan.set_coverage(r.g());
                int pixels = r.range(1, 48);
                // Keeps the span inside the 640-pixel row: with 48 pixels, left is at most 592.
                int left = r.range(0, 640 - pixels);
                // The edge routine draws the first group alone; the rasterizer gives it one pixel.
                if (key.edge && eight) pixels = 1;
                if (key.notest) {
                    // Spans without tests have no mask for partial groups of four, so start and
                    // length are multiples of 4. A draw of 5 gives 20 pixels and a left of at most
                    // 620.
                    pixels = 4 * r.range(1, 12);
                    left = 4 * r.range(0, (640 - pixels) / 4);
                }
                const int top = r.range(0, 447);
                const u8* va = a.mem->vm8();
                const u8* vb = b.mem->vm8();
                GSDrawScanline::PortableScanline(pixels, left, top, scan, a.local);
                ++spans;
                // At this point only the portable span has run and b still holds the state before
                // it, so a difference means that the span changed something. This must stay
                // between the two calls.
                if (std::memcmp(va, vb, GSLocalMemory::kSize) != 0) ++drawing_spans;
                span(pixels, left, top, scan, b.local);
                // Comparing all of local memory, not just the span's pixels, also catches stray
                // writes elsewhere.
                if (std::memcmp(va, vb, GSLocalMemory::kSize) != 0) {
                    size_t at = 0, count = 0;
                    while (va[at] == vb[at]) ++at;
                    std::string words;
                    // Every differing word is counted, but only the first six are printed, to keep
                    // the message readable.
                    for (size_t w = 0; w < GSLocalMemory::kSize; w += 4)
                        if (std::memcmp(va + w, vb + w, 4) != 0 && ++count <= 6) {
                            u32 x, y;
                            std::memcpy(&x, va + w, 4);
                            std::memcpy(&y, vb + w, 4);
                            char line[64];
                            std::snprintf(line, sizeof(line), " [%zx] %08x/%08x", w, x, y);
                            words += line;
                        }
                    FAIL() << FormatScanlineKey(key.key()) << " span " << pixels << " at " << left << ","
                           << top << ": local memory differs from byte " << at << " (portable " << int(va[at])
                           << ", generated " << int(vb[at]) << "), " << count << " words:" << words;
                }
            }
        }
    }

    int spans = 0, drawing_spans = 0;

private:
    // Each quad of an 8-pixel skip record k holds the 4-pixel record of skip k mod 4 (the spans step quad
    // by quad), the group step is the quad step, the four-lane vectors fill both halves.
    static void ExpectEightLaneSetup(const GSScanlineKey& key, const GSScanlineLocalData& four,
                                     const GSScanlineLocalData& eight) {
        const auto& w = eight.wide;
        for (int k = 0; k < 8; ++k) {
            if (key.notest && (k & 3) != 0) continue; // the 4-pixel set-up without tests fills skip 0 alone
            // Skips 4 to 7 reuse the records of 0 to 3, so skip 6 is checked against skip 2.
            const auto& s4 = four.skip_offsets[k & 3];
            const auto& s8 = w.skip_offsets[k];
            for (int h = 0; h < 2; ++h) {
                EXPECT_EQ(std::memcmp(s4.z, s8.z + 4 * h, 16), 0) << "z of skip " << k << " quad " << h;
                EXPECT_EQ(std::memcmp(s4.s.i, s8.s.i + 4 * h, 16), 0) << "s of skip " << k << " quad " << h;
                EXPECT_EQ(std::memcmp(s4.t.i, s8.t.i + 4 * h, 16), 0) << "t of skip " << k << " quad " << h;
                EXPECT_EQ(std::memcmp(s4.q, s8.q + 4 * h, 16), 0) << "q of skip " << k << " quad " << h;
                EXPECT_EQ(std::memcmp(s4.rb, s8.rb + 4 * h, 16), 0) << "rb of skip " << k << " quad " << h;
                EXPECT_EQ(std::memcmp(s4.ga, s8.ga + 4 * h, 16), 0) << "ga of skip " << k << " quad " << h;
                EXPECT_EQ(std::memcmp(s4.f, s8.f + 4 * h, 16), 0) << "f of skip " << k << " quad " << h;
            }
        }
        for (int h = 0; h < 2; ++h) {
            EXPECT_EQ(std::memcmp(four.flat_rb, w.flat_rb + 4 * h, 16), 0);
            EXPECT_EQ(std::memcmp(four.flat_ga, w.flat_ga + 4 * h, 16), 0);
            EXPECT_EQ(std::memcmp(four.sprite_z, w.sprite_z + 4 * h, 16), 0);
            EXPECT_EQ(std::memcmp(four.sprite_f, w.sprite_f + 4 * h, 16), 0);
            EXPECT_EQ(std::memcmp(four.group_step.c, w.group_step.c + 4 * h, 16), 0);
            EXPECT_EQ(std::memcmp(four.group_step.f, w.group_step.f + 4 * h, 16), 0);
            EXPECT_EQ(std::memcmp(four.group_step.stq.i, w.group_step.stq.i + 4 * h, 16), 0);
        }
        // The 4-pixel step holds two z values and the 8-pixel one four, so lanes 0 and 2 must
        // equal the first and lanes 1 and 3 the second.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(w.group_step.z[i], four.group_step.z[i % 2]) << i;
    }

    // All random values are drawn once, before the loop over the copies, so both get the same
    // ones. Drawing inside that loop would give a and b different parameters.
    void SetParams(const GSScanlineKey& key) {
        const u64 frame = u64{kFbw} << 16 | u64{kFpsmCodes[key.fpsm]} << 24;
        // The depth buffer starts at page 0x90, which is 144. A 640 by 448 frame of 32-bit pixels
        // takes 10 by 14 pages, 140 in all, so the two do not overlap. The depth register has only
        // four format bits, hence the mask.
        const u64 zbuf = 0x90 | u64{kZpsmCodes[key.zpsm] & 0xF} << 24;
        const GSFrameDepthOffsets& o = a.mem->GetFrameDepthOffsets(frame, zbuf);
        const u32 tw = 8u << key.tw, th = 64;
        // Every level gets the full size of level 0, so coordinates wrapped for level 0 stay
        // inside whichever level is sampled.
        for (auto& level : texels) {
            level.resize(static_cast<size_t>(tw) * th);
            for (u32& t : level) t = r.g();
        }
        // MXL 0 with trilinear sampling puts lod_max below level 0.
        const u32 mxl = r.range(0, 6);
        // Levels of detail are scaled by 65536. With mxl 0 and mmin 2 the maximum is -1, just
        // below level 0.
        const float lod_max = static_cast<float>(mxl) * 65536.0f - (key.mmin == 2 ? 1.0f : 0.0f);
        const float lod_scale = -65536.0f * static_cast<float>(1 << r.range(0, 3));
        // Runs from three levels below 0 to one above the highest level, 6, so both ends of the
        // clamp are reached.
        const float lod_bias = r.real(-3.0f, 7.0f) * 65536.0f;
        const s32 fixed = r.range(0, 6);
        const u16 fixed_frac = static_cast<u16>(r.g());
        u32 fm = r.chance(60) ? 0 : (r.chance(50) ? r.g() : 0xFFFFFFFFu);
        u32 zm = r.chance(70) ? 0 : 0xFFFFFFFFu;
        if (key.fpsm == 1) fm |= 0xFF000000u;
        // Packs the 32-bit mask into 5:5:5:1 by moving the top five bits of each colour and the
        // top alpha bit. A mask of 0x000000FF keeps 0xF8, shifted by 3 to 0x1F, giving 0xFFFF001F.
        // Stray bits from the shared shifts land in the upper half, which is set to ones anyway.
        if (key.fpsm == 2)
            fm = ((fm & 0x8000F800) >> 16 | (fm & 0x00F800F8) >> 9 | (fm & 0x8000F800) >> 6 | (fm & 0x00F800F8) >> 3) |
                 0xFFFF0000u;
        if (key.zpsm == 1) zm |= 0xFF000000u;
        if (key.zpsm == 2) zm |= 0xFFFF0000u;
        // Covers both values just outside the 8-bit alpha range: 256, and -1, which is stored as
        // 0xFFFFFFFF.
        const u32 ref = r.range(0, 256) - (r.chance(10) ? 1 : 0);
        // The shift gives the factor seven fraction bits, like the colours; 255 becomes 0x7F80,
        // which still fits a signed 16-bit lane.
        const u16 fix = static_cast<u16>(r.range(0, 255) << 7);
        const u32 fog_rb = r.bits(8) | r.bits(8) << 16, fog_ga = r.bits(8);
        struct Wrap {
            u16 lo, hi;
            u32 select;
        };
        // Select is all ones for the two repeating modes, where lo is an AND mask, and zero for
        // the two clamping ones, where lo and hi are limits. The results stay below size, which
        // must be a power of two for the masks. A size of 64 gives 63, 0 in mode 0 and 0, 63 in
        // mode 1.
        auto wrap = [&](u32 mode, u32 size) -> Wrap {
            const u32 lo = r.range(0, size + 8), hi = r.range(0, size + 8);
            switch (mode) {
                case 0: return {static_cast<u16>(size - 1), 0, ~0u};
                case 1: return {0, static_cast<u16>(size - 1), 0};
                case 2: return {static_cast<u16>(std::min(lo, size - 1)), static_cast<u16>(std::min(hi, size - 1)), 0};
                default: return {static_cast<u16>(lo & (size - 1)), static_cast<u16>(hi & (size - 1)), ~0u};
            }
        };
        const Wrap wu = wrap(key.wms, tw), wv = wrap(key.wmt, th);
        for (Copy* c : {&a, &b}) {
            GSScanlineDrawParams& p = c->p;
            p = GSScanlineDrawParams{};
            p.selector = key;
            p.local_memory = c->mem->vm8();
            p.row_offsets = o.row;
            p.column_offsets = o.col;
            p.dither_table = dither;
            p.clut = clut.data();
            for (int l = 0; l < 7; ++l) p.level_base[l] = reinterpret_cast<const u8*>(texels[l].data());
            const u16 quad[4] = {wu.lo, wv.lo, wu.hi, wv.hi};
            for (int i = 0; i < 4; ++i) {
                p.wrap_quad[i] = quad[i];
                p.lod_max[i] = lod_max;
                p.lod_scale[i] = lod_scale;
                p.lod_bias[i] = lod_bias;
                p.fixed_level[i] = fixed;
            }
            for (u16& f : p.fixed_level_frac) f = fixed_frac;
            std::fill(std::begin(p.fm), std::end(p.fm), fm);
            std::fill(std::begin(p.zm), std::end(p.zm), zm);
            std::fill(std::begin(p.alpha_ref), std::end(p.alpha_ref), ref);
            std::fill(std::begin(p.fog_rb), std::end(p.fog_rb), fog_rb);
            std::fill(std::begin(p.fog_ga), std::end(p.fog_ga), fog_ga);
            for (int i = 0; i < 4; ++i) {
                p.wrap_min[i] = wu.lo;
                p.wrap_min[4 + i] = wv.lo;
                p.wrap_max[i] = wu.hi;
                p.wrap_max[4 + i] = wv.hi;
            }
            p.wrap_select[0] = p.wrap_select[1] = wu.select;
            p.wrap_select[2] = p.wrap_select[3] = wv.select;
            for (u16& f : p.alpha_fix) f = fix;
            // The reset also clears global_data, so the link to p has to be set after it.
            c->local = GSScanlineLocalData{};
            c->local.global_data = &p;
            // What the rasterizer prepares per draw for a constant level.
            for (int i = 0; i < 4; ++i) {
                // Limits shrink with the level: 63 at fixed level 2 becomes 15.
                c->local.level_wrap_min[i] = static_cast<u16>(wu.lo >> fixed);
                c->local.level_wrap_min[4 + i] = static_cast<u16>(wv.lo >> fixed);
                c->local.level_wrap_max[i] = static_cast<u16>(wu.hi >> fixed);
                c->local.level_wrap_max[4 + i] = static_cast<u16>(wv.hi >> fixed);
            }
        }
    }

    GSVertexSW RandomVertex(const GSScanlineKey& key, bool gradient) {
        GSVertexSW v;
        const float k = gradient ? 0.05f : 1.0f;
        v.x = r.real(0, 640);
        v.y = r.real(0, 448);
        // Overflow keys get depths around 2^32, about 4.295e9, on both sides of the limit; the
        // other depths stay below 2^31.
        v.z = gradient ? r.real(-3000.0f, 3000.0f) : (key.zoverflow && r.chance(50) ? r.real(4.0e9f, 4.3e9f) : r.real(0, 2.0e9f));
        const float tsize = static_cast<float>(8u << key.tw);
        for (int i = 0; i < 2; ++i) {
            // Coordinates reach two sizes below and three above the texture, so every wrap mode
            // has work to do. With fst they are texels scaled by 65536; otherwise they are plain
            // values that go with q.
            v.t[i] = key.fst ? r.real(-2 * tsize, 3 * tsize) * 65536.0f * k : r.real(-2 * tsize, 3 * tsize) * k;
        }
        // q starts at 0.5 or more, and 48 steps of at most 0.01 take away only 0.48, so it does
        // not reach zero.
        v.t[2] = gradient ? r.real(-0.01f, 0.01f) : r.real(0.5f, 2.0f);
        v.t[3] = r.real(0, 255.0f * 128) * k * (gradient ? 0.2f : 1.0f);
        // One start colour in ten may be negative, to exercise clamping at the low end.
        for (float& c : v.c) c = gradient ? r.real(-40.0f, 40.0f) : r.real(r.chance(10) ? -2000.0f : 0.0f, 255.0f * 128);
        if (!gradient && key.prim == 3) {
            v.set_sprite_position(r.real(0, 1e9f), r.real(0, 255.0f * 128));
            // Sprite depth is an integer over the full 32 bits, which a float could not hold
            // exactly.
            v.set_sprite_depth(r.g());
        }
        return v;
    }

    Rng r;
    Copy a, b;
    GSDitherRow dither[4];
    std::vector<u32> clut;
    std::vector<u32> texels[7];
};

struct IsaCase {
    const char* name;
    GSProcessorFeatures features;
};

class GeneratedRoutines : public ::testing::TestWithParam<IsaCase> {};

TEST_P(GeneratedRoutines, DrawExactlyWhatThePortableRoutinesDraw) {
    const GSProcessorFeatures& f = GetParam().features;
    if (f.eight_pixels && !__builtin_cpu_supports("avx2")) GTEST_SKIP() << "the processor has no AVX2";
    const GSDrawScanline::Generators jit = GSCodeGenerators(f);
    // The two AVX2 cases share an isa value, so the extra 8 gives them different seeds. Keys come
    // from a generator of their own, so the key sequence does not depend on how many numbers the
    // spans consume.
    Differential d(0x51DE + static_cast<u32>(f.isa) + (f.eight_pixels ? 8 : 0));
    Rng keys(1234 + static_cast<u32>(f.isa) + (f.eight_pixels ? 8 : 0));
    for (int i = 0; i < 600; ++i) {
        GSScanlineKey key = random_key(keys);
        if (f.eight_pixels) {
            // The selectors the 8-pixel form covers.
            // The renderer gives spans without tests only to draws without tests.
            if (key.notest) {
                key.ztest = key.date = 0;
                key.atst = 1;
            }
            ASSERT_TRUE(GSDrawScanlineCodeGenerator::HasEightPixelForm(key));
        }
        d.RunKey(key, jit, f);
        // A fatal assertion in RunKey leaves only RunKey, so the loop has to check for itself;
        // going on with memories out of step would report false differences.
        if (HasFatalFailure() || HasFailure()) return;
    }
    // Most spans must really draw, or the comparison shows little.
    EXPECT_GT(d.drawing_spans, d.spans / 2) << d.drawing_spans << " of " << d.spans;
    std::printf("%d of %d spans changed local memory\n", d.drawing_spans, d.spans);
}

// The last two cases differ only in the fifth feature flag, eight_pixels, which is left at its
// default in the others.
INSTANTIATE_TEST_SUITE_P(Isa, GeneratedRoutines,
                         ::testing::Values(IsaCase{"SSE4", {GSVectorISA::SSE4, false, false, false}},
                                           IsaCase{"AVX", {GSVectorISA::AVX, false, false, false}},
                                           IsaCase{"AVX2", {GSVectorISA::AVX2, true, true, false}},
                                           IsaCase{"AVX2x8", {GSVectorISA::AVX2, true, true, false, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
