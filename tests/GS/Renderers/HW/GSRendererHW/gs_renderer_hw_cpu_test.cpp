// Draws the hardware renderer does on the CPU, into local memory: primitives through the software
// rasterizer and small sprites, each against what the software renderer leaves for the same GS draw.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"

namespace {

using namespace hw_fixture;

constexpr u32 kLowFrames = 3;     // the skip-count fix that draws frames at a few bases on the CPU
constexpr u32 kTinySprites = 5;   // the before-draw fix that draws small textured sprites on the CPU
constexpr u32 kLowFrameFbp = 308; // block 9856

// The helpers give the same packets to both renderers and compare the whole of local memory. That
// is only meaningful when both start from equal memory, so the tests that compare call restart for
// each case.
class CpuDraws : public RendererHW {
protected:
    void SetUp() override {
        RendererHW::SetUp();
        sw_regs.assign(0x2000, 0);
    }
    // A fresh renderer on a fresh device.
    void restart() {
        // The fixture's own steps are run by hand in the middle of a test, so settings made before
        // this call have to be made again after it.
        TearDown();
        SetUp();
    }
    // An id of -1 selects no fix, which lets a test turn on one kind without the other. The ids
    // are written first because ApplyRenderFixes comes after them and has to find the new values.
    void install(s16 skip, s16 before) {
        GSConfig.GetSkipCountFunctionId = skip;
        GSConfig.BeforeDrawFunctionId = before;
        r->ApplyRenderFixes();
    }
    // The same packets through the software renderer; its local memory afterwards.
    std::vector<u8> software(const std::vector<Gif>& packets) {
        // The global renderer code is switched to 13 before the software renderer is built and put
        // back to 14 once its memory is copied out, because the hardware renderer in r lives on
        // and is used again by the caller.
        g_gs_renderer_code = 13;
        GSRendererSW sw(0);
        sw.SetRegsMem(sw_regs.data());
        for (const Gif& g : packets) gs_test::send(sw, g);
        // The last batch is still pending when the packets end. It is flushed and the renderer
        // synced before the copy, or the result could lack the very draw being compared.
        sw.Flush(GSFlushUnknown);
        sw.Sync(0);
        std::vector<u8> mem(sw.m_mem.vm8(), sw.m_mem.vm8() + GSLocalMemory::kSize);
        g_gs_renderer_code = 14;
        return mem;
    }
    std::vector<u8> hardware(const std::vector<Gif>& packets) {
        for (const Gif& g : packets) gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        // This copies local memory as it stands and asks for no read-back of targets, so it serves
        // for draws whose result was written straight to memory.
        return {r->m_mem.vm8(), r->m_mem.vm8() + GSLocalMemory::kSize};
    }
    // The first differing 32-bit word of two local memories, or -1.
    static long first_difference(const std::vector<u8>& a, const std::vector<u8>& b) {
        // The result is an index of words and not of bytes: a difference in byte 9 gives 2. The
        // bound keeps the four-byte compare inside the vector.
        for (size_t i = 0; i + 4 <= a.size(); i += 4)
            if (std::memcmp(&a[i], &b[i], 4) != 0) return static_cast<long>(i / 4);
        return -1;
    }
    // The registers of every case: a frame at the fix's base, FBW 2, with a textured pattern in memory.
    static Gif registers(u32 fpsm, u64 test = 0, u64 alpha = 0, u64 tex0 = tex0_reg(0, 1, PSMCT32, 5, 5)) {
        // The depth mask bit is set, so a case writes colour only unless it sends its own ZBUF
        // later. A width of 2 is 128 pixels, matching the scissor. The 1 sent to register 0x1A
        // makes the attributes in PRIM count, without which the texture and blend bits of the
        // batches would be ignored.
        Gif g;
        g.regs({{0x4C, frame(kLowFrameFbp, 2, fpsm)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, scissor(0, 127, 0, 127)},
                {0x18, 0}, {0x47, test}, {0x42, alpha}, {0x06, tex0}, {0x14, 0}, {0x08, 0}, {0x1A, 1}, {0x3B, 0}});
        return g;
    }
    static Gif batch(u64 prim, std::initializer_list<std::array<u32, 5>> vertices) {
        // Each vertex is x, y, colour, u and v, with u and v in sixteenths of a texel. PRIM goes
        // first because writing it restarts the vertex queue, and the position goes last because
        // it is the write that takes in the colour and texel set before it.
        Gif g;
        g.regs({{0x00, prim}});
        for (const auto& v : vertices)
            g.regs({{0x01, rgbaq(v[2] & 0xFF, (v[2] >> 8) & 0xFF, (v[2] >> 16) & 0xFF, v[2] >> 24)},
                    {0x03, uv(v[3], v[4])}, {0x05, xyz(v[0], v[1], 0)}});
        return g;
    }
    static Gif texture() { return gs_test::upload(0, 1, PSMCT32, 0, 0, 32, 32, gs_test::pattern(32 * 32 * 4, 7)); }

    std::vector<u8> sw_regs;
};

TEST_F(CpuDraws, PrimitivesDrawnOnTheCpuLeaveMemoryAsTheSoftwareRendererDoes) {
    // The cases differ in primitive, blending, texturing and pixel size, and every one is compared
    // over the whole of memory, so a stray write outside the shape fails as well.
    struct Case {
        const char* name;
        u32 fpsm;
        u64 alpha;
        Gif draw;
    } cases[] = {
        {"a gouraud triangle", PSMCT32, 0,
         batch(kTriangle | kGouraud, {{4, 3, 0x80FF2010u, 0, 0}, {90, 20, 0x40108040u, 0, 0}, {30, 70, 0x2020F0A0u, 0, 0}})},
        {"a line", PSMCT32, 0, batch(kLine, {{2, 5, 0x80123456u, 0, 0}, {70, 40, 0x80123456u, 0, 0}})},
        {"a blended sprite", PSMCT32, alpha_reg(0, 1, 0, 1),
         batch(kSprite | kBlend, {{8, 8, 0x40506070u, 0, 0}, {40, 24, 0x40506070u, 0, 0}})},
        {"a textured sprite", PSMCT32, 0,
         batch(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {32, 32, 0x80808080u, 32 * 16, 32 * 16}})},
        {"a sprite into a 16-bit frame", PSMCT16, 0,
         batch(kSprite | kGouraud, {{0, 0, 0x80F080F0u, 0, 0}, {48, 48, 0x80F080F0u, 0, 0}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        install(kLowFrames, -1);
        // The texture is uploaded before the registers and the draw, since the draw has to find
        // its texels already in local memory.
        const std::vector<Gif> packets = {texture(), registers(c.fpsm, 0, c.alpha), c.draw};
        const size_t before = dev->draws.size();
        const std::vector<u8> hw = hardware(packets);
        EXPECT_EQ(dev->draws.size(), before) << "nothing reaches the GPU";
        const std::vector<u8> sw = software(packets);
        EXPECT_EQ(first_difference(hw, sw), -1);
        EXPECT_TRUE(r->LastSoftwareDraw().drawn);
    }
}

TEST_F(CpuDraws, TheSoftwareJobFollowsTheDrawsRegisters) {
    install(kLowFrames, -1);
    // The register values are translated on their way into the software job, and each check looks
    // at one such translation. A refused case has no parameters to look at, so its check is null.
    struct Case {
        const char* name;
        u32 fpsm;
        u64 test, tex0, zbuf;
        Gif draw;
        bool drawn;
        std::function<void(const GSRendererHW::SoftwareDrawRecord&)> check;
    } cases[] = {
        {"a point's box is one pixel wide", PSMCT32, 0, tex0_reg(0, 1, PSMCT32, 5, 5), 0x100ull | 1ull << 32,
         batch(0, {{10, 12, 0x80808080u, 0, 0}}), true,
         [](const auto& d) { EXPECT_EQ(d.box, GSVector4i(10, 12, 11, 13)); }},
        {"alpha test greater 0x80 over varying alpha is greater-or-equal 0x81", PSMCT32, test_reg(1, 6, 0x80, 0), tex0_reg(0, 1, PSMCT32, 5, 5),
         0x100ull | 1ull << 32, batch(kTriangle | kGouraud, {{0, 0, 0xFF808080u, 0, 0}, {16, 0, 0x10808080u, 0, 0}, {0, 16, 0x40808080u, 0, 0}}), true,
         [](const auto& d) {
             // Alpha is a whole number, so greater than 0x80 and at least 0x81 accept the same
             // values. Method 6 with reference 0x80 therefore arrives as method 5 with 0x81.
             EXPECT_EQ(d.params.selector.atst, 5u);
             EXPECT_EQ(d.params.alpha_ref[0], 0x81u);
         }},
        {"failing to RGB on a 16-bit frame fails to the frame", PSMCT16, test_reg(1, 6, 0x80, 3, 0, 0, 1, 1),
         tex0_reg(0, 1, PSMCT32, 5, 5), 0x100ull,
         batch(kTriangle | kGouraud, {{0, 0, 0xFF808080u, 0, 0}, {16, 0, 0x10808080u, 0, 0}, {0, 16, 0x40808080u, 0, 0}}), true,
         [](const auto& d) { EXPECT_EQ(d.params.selector.afail, 1u); }},
        {"a texture 2048 wide repeats over one texel", PSMCT32, 0, tex0_reg(0, 1, PSMCT32, 11, 5), 0x100ull | 1ull << 32,
         batch(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {16, 16, 0x80808080u, 16 * 16, 16 * 16}}), true,
         [](const auto& d) {
             // The size field holds a power of two, and 11 means 2048 texels. The job's wrap
             // limits for that width are both 0, so every U falls on texel 0.
             EXPECT_EQ(d.params.wrap_min[0], 0u);
             EXPECT_EQ(d.params.wrap_max[0], 0u);
         }},
        {"destination alpha into a 24-bit frame is refused", PSMCT24, test_reg(0, 0, 0, 0, 1), tex0_reg(0, 1, PSMCT32, 5, 5),
         0x100ull | 1ull << 32, batch(kSprite, {{0, 0, 0x80808080u, 0, 0}, {16, 16, 0x80808080u, 0, 0}}), false, nullptr},
        {"destination alpha into a 32-bit frame is tested", PSMCT32, test_reg(0, 0, 0, 0, 1), tex0_reg(0, 1, PSMCT32, 5, 5),
         0x100ull | 1ull << 32, batch(kSprite, {{0, 0, 0x80808080u, 0, 0}, {16, 16, 0x80808080u, 0, 0}}), true,
         [](const auto& d) {
             // Testing destination alpha means reading the frame first, so the frame test flag has
             // to be on together with it. The 24-bit frame in the case before stores no alpha to
             // test, which is why that draw is refused.
             EXPECT_EQ(d.params.selector.date, 1u);
             EXPECT_EQ(d.params.selector.ftest, 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Gif regs_packet = registers(c.fpsm, c.test, 0, c.tex0);
        // The later write of a register wins, so this replaces the masked depth buffer that
        // registers() sent. The case without bit 32 runs with depth writes on.
        regs_packet.regs({{0x4E, c.zbuf}});
        hardware({texture(), regs_packet, c.draw});
        const GSRendererHW::SoftwareDrawRecord& d = r->LastSoftwareDraw();
        EXPECT_EQ(d.drawn, c.drawn);
        if (c.check && d.drawn) c.check(d);
    }
}

TEST_F(CpuDraws, ADrawThatWritesNothingIsRefusedAndLeavesMemory) {
    install(kLowFrames, -1);
    Gif regs_packet = registers(PSMCT32);
    // All 32 colour bits are masked and so is depth, which leaves the draw with nothing it could
    // change.
    regs_packet.regs({{0x4C, frame(kLowFrameFbp, 2, PSMCT32, 0xFFFFFFFFu)}, {0x4E, 0x100ull | 1ull << 32}});
    const std::vector<u8> before(r->m_mem.vm8(), r->m_mem.vm8() + GSLocalMemory::kSize);
    const std::vector<u8> after =
        hardware({regs_packet, batch(kSprite, {{0, 0, 0x80808080u, 0, 0}, {16, 16, 0x80808080u, 0, 0}})});
    EXPECT_FALSE(r->LastSoftwareDraw().drawn);
    EXPECT_EQ(first_difference(before, after), -1);
}

TEST_F(CpuDraws, SmallSpritesAreDrawnOnTheCpuOnlyWhenTheyQualify) {
    // A sprite qualifies when its texels map one to one to pixels: 32 texels over 32 pixels pass,
    // 64 over 32 do not, and the 2x2 sprite starting at x 1 is refused too. Modulation is allowed.
    // The blend (0, 0, 0, 1) subtracts the source from itself and adds the destination, so the
    // frame's colour has to come through unchanged.
    struct Case {
        const char* name;
        u64 alpha;
        u64 tex0;
        Gif draw;
        bool on_cpu;
    } cases[] = {
        {"a 32x32 texture mapped 1:1", 0, tex0_reg(0, 1, PSMCT32, 5, 5),
         batch(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {32, 32, 0x80808080u, 32 * 16, 32 * 16}}), true},
        {"modulated by a dim colour", 0, tex0_reg(0, 1, PSMCT32, 5, 5, 1, 0),
         batch(kSprite | kTextured | kUV, {{0, 0, 0x40206080u, 0, 0}, {32, 32, 0x40206080u, 32 * 16, 32 * 16}}), true},
        {"a blend keeping the frame's colour", alpha_reg(0, 0, 0, 1), tex0_reg(0, 1, PSMCT32, 5, 5),
         batch(kSprite | kTextured | kUV | kBlend, {{0, 0, 0x80808080u, 0, 0}, {32, 32, 0x80808080u, 32 * 16, 32 * 16}}),
         true},
        {"a 2x2 sprite at an odd x", 0, tex0_reg(0, 1, PSMCT32, 1, 1),
         batch(kSprite | kTextured | kUV, {{1, 0, 0x80808080u, 0, 0}, {3, 2, 0x80808080u, 2 * 16, 2 * 16}}), false},
        {"a 64x64 texture drawn into 32x32", 0, tex0_reg(0, 1, PSMCT32, 6, 6),
         batch(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {32, 32, 0x80808080u, 64 * 16, 64 * 16}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        install(-1, kTinySprites);
        // The frame holds a picture the blend can keep.
        const std::vector<Gif> packets = {texture(),
                                          gs_test::upload(kLowFrameFbp * 32, 2, PSMCT32, 0, 0, 64, 64,
                                                          gs_test::pattern(64 * 64 * 4, 11)),
                                          registers(PSMCT32, 0, c.alpha, c.tex0), c.draw};
        const size_t before = dev->draws.size();
        const std::vector<u8> hw = hardware(packets);
        EXPECT_EQ(dev->draws.size() == before, c.on_cpu);
        // A sprite that did not qualify went to the GPU, so there is no result in local memory to
        // hold against the software renderer.
        if (!c.on_cpu) continue;
        const std::vector<u8> sw = software(packets);
        EXPECT_EQ(first_difference(hw, sw), -1);
    }
}

TEST_F(CpuDraws, TheSpriteOptionSendsNarrowFramesSpritesToTheCpu) {
    // The first value is the widest frame the option accepts, in the units of FBW: 2 admits a
    // frame of 2 and refuses one of 4. Level 0 takes textured sprites only, and level 2 takes the
    // untextured one as well.
    struct Case {
        const char* name;
        u8 bw, level;
        u32 fbw;
        u64 prim;
        bool on_cpu;
    } cases[] = {
        {"a textured sprite into a frame 2 wide", 2, 0, 2, kSprite | kTextured | kUV, true},
        {"the option off", 0, 0, 2, kSprite | kTextured | kUV, false},
        {"a frame wider than the option allows", 2, 0, 4, kSprite | kTextured | kUV, false},
        {"an untextured sprite with sprites only", 2, 0, 2, kSprite | kGouraud, false},
        {"an untextured sprite with every draw", 2, 2, 2, kSprite | kGouraud, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restart();
        GSConfig.UserHacks_CPUSpriteRenderBW = c.bw;
        GSConfig.UserHacks_CPUSpriteRenderLevel = c.level;
        Gif regs_packet = registers(PSMCT32);
        regs_packet.regs({{0x4C, frame(kLowFrameFbp, c.fbw, PSMCT32)}});
        const std::vector<Gif> packets = {
            texture(), regs_packet,
            batch(c.prim, {{0, 0, 0x80402080u, 0, 0}, {32, 32, 0x80402080u, 32 * 16, 32 * 16}})};
        const size_t before = dev->draws.size();
        const std::vector<u8> hw = hardware(packets);
        // An untextured sprite of one colour can go out as a direct clear, which records no draw.
        // Both counts have to show nothing before the draw can be said to have stayed on the CPU.
        EXPECT_EQ(dev->draws.size() == before && r->DirectClears() == 0, c.on_cpu);
        if (c.on_cpu) EXPECT_EQ(first_difference(hw, software(packets)), -1);
    }
    // The settings are global, so the option is switched off again to keep it from steering the
    // draws of later tests.
    GSConfig.UserHacks_CPUSpriteRenderBW = 0;
}

// With 32 rows rewritten, memory holds the whole 64x32 texture and can be read directly. With 16
// rows, the lower half of the texture is up to date only in the target, and reading memory would
// mix new rows with old ones.
TEST_F(CpuDraws, ATextureTargetThatMemoryRewroteIsDrawnFromMemoryOnlyWhereTheRewriteCoversTheTexture) {
    // A target of two pages at block 0x1000 holds the texture, its first page; an upload then rewrites rows
    // of that page in local memory. All 32 rows cover the texture's blocks; 16 rows overlap them only.
    struct Case {
        u32 upload_rows;
        bool on_cpu;
    } cases[] = {{32, true}, {16, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload_rows);
        restart();
        GSConfig.UserHacks_CPUSpriteRenderBW = 2;
        GSConfig.UserHacks_CPUSpriteRenderLevel = 0;
        // Page 0x80 is block 0x1000, the address used by the upload and the texture. The scissor
        // of 64x64 at width 1 gives the two pages.
        base({{0x4C, frame(0x80, 1, PSMCT32)}, {0x40, scissor(0, 63, 0, 63)}});
        ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {64, 0, 0x80102030u}, {0, 64, kWhite}}), nullptr);
        gs_test::send(*r, gs_test::upload(0x1000, 1, PSMCT32, 0, 0, 64, c.upload_rows,
                                          gs_test::pattern(64 * c.upload_rows * 4, 5)));
        ASSERT_NE(frame_target(*r), nullptr);
        // The upload must have left the target marked as out of date. Without that the case would
        // not be testing a rewritten target at all.
        ASSERT_FALSE(frame_target(*r)->m_dirty.empty());
        Gif regs_packet = registers(PSMCT32, 0, 0, tex0_reg(0x1000, 1, PSMCT32, 6, 5));
        const size_t before = dev->draws.size();
        hardware({regs_packet, batch(kSprite | kTextured | kUV, {{0, 0, 0x80808080u, 0, 0}, {32, 32, 0x80808080u, 32 * 16, 32 * 16}})});
        EXPECT_EQ(dev->draws.size() == before, c.on_cpu);
        EXPECT_EQ(r->LastSoftwareDraw().drawn, c.on_cpu);
    }
    GSConfig.UserHacks_CPUSpriteRenderBW = 0;
}

} // namespace
