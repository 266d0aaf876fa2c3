// The software renderer's front end: what a draw becomes (its selector and constants), which pages its
// job counts, when the GS thread waits, and the displayed framebuffer as an output texture.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "GS/GSState/GSConfig.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace {

using namespace gif_test;

// Keeps the jobs it is given instead of drawing them; reports queued work until synced.
class RecordingRasterizer final : public IRasterizer {
public:
    std::vector<GSRingHeap::SharedPtr<GSRasterizerData>>* jobs;
    int* syncs;
    RecordingRasterizer(std::vector<GSRingHeap::SharedPtr<GSRasterizerData>>* j, int* s) : jobs(j), syncs(s) {}
    void Queue(const GSRingHeap::SharedPtr<GSRasterizerData>& job) override { jobs->push_back(job); }
    void Sync() override {
        if (!jobs->empty()) ++*syncs;
        jobs->clear();
    }
    bool IsSynced() const override { return jobs->empty(); }
    u32 GetPixels(bool) override { return 0; }
    void PrintStats() override {}
};

class RendererSW : public ::testing::Test {
protected:
    void SetUp() override {
        GSConfig = ZamrixConfig::GSOptions();
        r.emplace(std::make_unique<RecordingRasterizer>(&jobs, &syncs));
        std::memset(regs.data(), 0, regs.size());
        r->SetRegsMem(regs.data());
        base({});
    }
    // The frame, depth and scissor of every case, then the case's own registers.
    void base(std::initializer_list<std::pair<uint8_t, uint64_t>> extra) {
        Gif g;
        g.regs({{0x4C, frame(0, 10, 0)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, scissor(0, 639, 0, 447)}, {0x18, 0},
                {0x47, 0}, {0x42, 0}, {0x06, 0}, {0x14, 0}, {0x08, 0}, {0x1A, 1}});
        if (extra.size()) g.regs(extra);
        gs_test::send(*r, g);
    }
    // One primitive of the given PRIM with vertices (x, y, rgba) and flushes it.
    GSRendererSW::SharedData* draw(u64 prim, std::initializer_list<std::array<u32, 3>> vertices, u64 uvs = 0) {
        Gif g;
        g.regs({{0x00, prim}});
        for (const auto& v : vertices) g.regs({{0x01, rgbaq(v[2] & 0xFF, (v[2] >> 8) & 0xFF, (v[2] >> 16) & 0xFF, v[2] >> 24)},
                                               {0x03, uvs}, {0x05, xyz(v[0], v[1], 0)}});
        gs_test::send(*r, g);
        const size_t before = jobs.size();
        r->Flush(GSFlushUnknown);
        return jobs.size() > before ? static_cast<GSRendererSW::SharedData*>(jobs.back().get()) : nullptr;
    }
    GSScanlineKey key(GSRendererSW::SharedData* d) { return d->params.selector; }

    std::vector<GSRingHeap::SharedPtr<GSRasterizerData>> jobs;
    int syncs = 0;
    std::vector<u8> regs = std::vector<u8>(0x2000);
    std::optional<GSRendererSW> r;
};

constexpr u64 kSprite = 6, kTriangle = 3, kGouraud = 1 << 3, kTextured = 1 << 4, kUV = 1 << 8;
constexpr u32 kWhite = 0x80808080u;

TEST_F(RendererSW, DrawsThatChangeNothingAreDropped) {
    base({{0x4C, frame(0, 10, 0, 0xFFFFFFFFu)}});
    EXPECT_EQ(draw(kSprite, {{0, 0, kWhite}, {64, 64, kWhite}}), nullptr) << "every frame bit masked, no depth";
    base({{0x4C, frame(0, 10, PSMCT24)}, {0x47, 1ull << 14}});
    EXPECT_EQ(draw(kSprite, {{0, 0, kWhite}, {64, 64, kWhite}}), nullptr) << "destination alpha on a 24-bit frame";
}

TEST_F(RendererSW, DestinationAlphaOnA32BitFrameTestsAndReadsTheFrame) {
    base({{0x47, 1ull << 14}});
    GSRendererSW::SharedData* d = draw(kSprite, {{0, 0, kWhite}, {64, 64, kWhite}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(key(d).date, 1u);
    EXPECT_EQ(key(d).rfb, 1u);
}

TEST_F(RendererSW, GreaterAlphaTestBecomesGreaterOrEqualWithTheNextReference) {
    base({{0x47, 1 | 6 << 1 | 0x80 << 4}});
    GSRendererSW::SharedData* d = draw(kTriangle | kGouraud, {{0, 0, 0x00808080u}, {64, 0, 0xFF808080u}, {0, 64, kWhite}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(key(d).atst, 5u);
    EXPECT_EQ(d->params.alpha_ref[0], 0x81u);
}

TEST_F(RendererSW, UniformVectorsHoldTheirValueInAllEightLanes) {
    // A frame mask, an alpha test, fog and a fixed blend factor: the 8-pixel routines read all eight lanes.
    base({{0x4C, frame(0, 10, 0, 0x00FF0000u)}, {0x47, 1 | 4 << 1 | 0x50 << 4}, {0x3D, 0x112233}, {0x42, 0 | 1 << 2 | 2 << 4 | 1 << 6 | 0x40ull << 32}});
    GSRendererSW::SharedData* d = draw(kTriangle | kGouraud | 1 << 5 | 1 << 6, {{0, 0, 0x00808080u}, {64, 0, 0xFF808080u}, {0, 64, kWhite}});
    ASSERT_NE(d, nullptr);
    const GSScanlineDrawParams& p = d->params;
    for (int i = 1; i < 8; ++i) {
        EXPECT_EQ(p.fm[i], p.fm[0]) << i;
        EXPECT_EQ(p.zm[i], p.zm[0]) << i;
        EXPECT_EQ(p.alpha_ref[i], p.alpha_ref[0]) << i;
        EXPECT_EQ(p.fog_rb[i], p.fog_rb[0]) << i;
        EXPECT_EQ(p.fog_ga[i], p.fog_ga[0]) << i;
    }
    for (int i = 1; i < 16; ++i) EXPECT_EQ(p.alpha_fix[i], p.alpha_fix[0]) << i;
    EXPECT_EQ(p.fm[0], 0x00FF0000u);
    EXPECT_NE(p.fog_rb[0], 0u) << "fog colour set";
    EXPECT_EQ(p.alpha_fix[0], 0x40 * 128);
}

TEST_F(RendererSW, AlignedSpritesInsideTheScissorNeedNoTests) {
    struct Case {
        u32 x0;
        u32 notest;
    };
    for (const Case c : {Case{0, 1}, Case{5, 0}, Case{8, 1}}) {
        GSRendererSW::SharedData* d = draw(kSprite, {{c.x0, 0, kWhite}, {c.x0 + 64, 64, kWhite}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(key(d).notest, c.notest) << c.x0;
    }
}

TEST_F(RendererSW, TexturedDraws) {
    Gif up;
    upload(up, 0x1000, 1, PSMCT32, 0, 0, 32, 32, gs_test::pattern(32 * 32 * 4, 3));
    gs_test::send(*r, up);
    struct Case {
        u32 tfx, tcc;
        u32 colour;
        u64 clamp;
        u32 want_tfx;
        u16 want_wrap_max_u;
    };
    const u64 region_repeat = 3 | 3 << 2 | 0x3FFull << 4 | 0x3FFull << 14 | 0x3FFull << 24 | 0x3FFull << 34;
    const Case cases[] = {
        {0, 1, kWhite, 0, 1, 0},            // modulate by 1.0 is decal
        {0, 1, 0x80808040u, 0, 0, 0},       // a colour that is not 1.0 keeps modulate
        {1, 1, kWhite, region_repeat, 1, 1023}, // the texture grows to the region it repeats
    };
    for (const Case& c : cases) {
        base({{0x06, tex0(0x1000, 1, PSMCT32, 5, 5, c.tcc, c.tfx)}, {0x08, c.clamp}});
        GSRendererSW::SharedData* d =
            draw(kSprite | kTextured | kUV, {{0, 0, c.colour}, {32, 32, c.colour}}, uv(0, 0));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(key(d).tfx, c.want_tfx);
        EXPECT_EQ(d->params.wrap_max[0], c.want_wrap_max_u);
        ASSERT_NE(d->m_tex[0].t, nullptr);
        EXPECT_EQ(d->params.level_base[0], d->m_tex[0].t->buffer()) << "the texture was converted before queuing";
        jobs.clear();
    }
}

TEST_F(RendererSW, AConstantLevelOfDetailRoundsToTheNearestLevel) {
    r->m_mipmap = true;
    Gif up;
    upload(up, 0x1000, 1, PSMCT32, 0, 0, 32, 32, gs_test::pattern(32 * 32 * 4, 3));
    gs_test::send(*r, up);
    // LCM, MXL 3, MMIN 2 (nearest level, nearest texel), K 1.5 levels (24 sixteenths); a region repeat
    // whose MAXU lies past the 32 texels of the level.
    const u64 tex1 = 1 | 3 << 2 | 2 << 6 | 24ull << 32;
    const u64 region_repeat = 3 | 3 << 2 | 0x3FFull << 4 | 0x3FFull << 14 | 0x3FFull << 24 | 0x3FFull << 34;
    base({{0x06, tex0(0x1000, 1, PSMCT32, 5, 5, 1, 1)}, {0x14, tex1}, {0x08, region_repeat}, {0x34, 0}, {0x35, 0}});
    GSRendererSW::SharedData* d = draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {32, 32, kWhite}}, uv(0, 0));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(key(d).lcm, 1u);
    EXPECT_EQ(key(d).mmin, 1u);
    EXPECT_EQ(d->params.fixed_level[0], 2);
    EXPECT_EQ(d->params.fixed_level_frac[0], 0u);
    EXPECT_EQ(d->params.wrap_max[0], 31u) << "the OR value stays inside the texture's storage";
    EXPECT_EQ(d->params.wrap_max[4], 31u);
}

TEST_F(RendererSW, JobsCountTheirPagesUntilTheyAreReleased) {
    // Pixels 0-63 by 0-31: the first page of the frame only.
    GSRendererSW::SharedData* d = draw(kSprite, {{0, 0, kWhite}, {63, 31, kWhite}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(r->TargetPageCount(0), 1u);
    EXPECT_EQ(r->TargetPageCount(1), 0u);
    jobs.clear();
    EXPECT_EQ(r->TargetPageCount(0), 0u);
}

TEST_F(RendererSW, WaitsOnlyForConflictingPages) {
    // Two draws to the same frame, the second inside the first: no wait.
    draw(kSprite, {{0, 0, kWhite}, {128, 64, kWhite}});
    draw(kSprite, {{0, 0, kWhite}, {64, 32, kWhite}});
    EXPECT_EQ(syncs, 0);
    // An upload into pages no queued job uses does not wait.
    Gif far;
    upload(far, 0x2000, 1, PSMCT32, 0, 0, 8, 8, gs_test::pattern(256, 1));
    gs_test::send(*r, far);
    EXPECT_EQ(syncs, 0);
    // A texture read from pages a queued job renders into waits before it is converted.
    base({{0x06, tex0(0, 10, PSMCT32, 5, 5, 1, 1)}});
    draw(kSprite | kTextured | kUV, {{200, 200, kWhite}, {232, 232, kWhite}}, uv(0, 0));
    EXPECT_EQ(syncs, 1);
}

TEST_F(RendererSW, OutputOfACircuitHoldsItsFramebufferRows) {
    const std::vector<u8> pixels = gs_test::pattern(64 * 8 * 4, 9);
    Gif up;
    upload(up, 0, 1, PSMCT32, 0, 100, 64, 8, pixels);
    gs_test::send(*r, up);
    g_gs_device = std::make_unique<GSDevice>();
    const auto set = [&](u32 off, u64 v) { std::memcpy(regs.data() + off, &v, 8); };
    set(0x00, 1);
    set(0x10, 4ull << 3 | 2ull << 13);
    set(0x70, 1ull << 9 | 100ull << 43); // FBW 1, DBY 100
    set(0x80, 255ull << 32 | 7ull << 44 | 3ull << 23);
    r->UpdatePCRTC();
    r->m_pcrtc.CalculateFramebufferOffset(false, 1ull << 9 | 100ull << 43, 0);
    float scale = 0;
    int y_offset = 12345;
    GSTexture* t = r->GetOutput(0, scale, y_offset);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(scale, 1.0f);
    EXPECT_EQ(y_offset, -100) << "the texture starts at the framebuffer's first row";
    auto* cpu = dynamic_cast<GSTextureCPU*>(t);
    ASSERT_NE(cpu, nullptr);
    u32 first;
    std::memcpy(&first, pixels.data() + 3 * 64 * 4 + 5 * 4, 4);
    EXPECT_EQ(cpu->Row32(3)[5], first);
    // A framebuffer wider and taller than the staging image is cut, never written past it.
    set(0x70, 63ull << 9);
    set(0x80, 2559ull << 32 | 2047ull << 44);
    r->UpdatePCRTC();
    EXPECT_NE(r->GetOutput(0, scale, y_offset), nullptr);
    r->Destroy();
    g_gs_device.reset();
}

TEST(RendererSWBuild, EveryVectorLevelFromAVX2UpTakesTheAVX2Build) {
    EXPECT_STREQ(GSRendererSWBuildName(0), "sse4");
    EXPECT_STREQ(GSRendererSWBuildName(1), "avx");
    EXPECT_STREQ(GSRendererSWBuildName(2), "avx2");
    EXPECT_STREQ(GSRendererSWBuildName(3), "avx2");
}

} // namespace
