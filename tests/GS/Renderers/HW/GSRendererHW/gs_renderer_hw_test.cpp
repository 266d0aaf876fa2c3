// The hardware renderer over a recording device: which draws reach the device and with what record, the
// skip-draw counters, the options it reads, the vertex expansions and the transfers it tells its cache.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHWBlendTable.h"
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"
#include "tests/common/test_support.h"
#include "tests/GS/gs_test_support.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace hw_fixture;

// Each case is a sprite whose registers alone make it pointless: no pixels left, no channel left
// to write, or a test that cannot pass. sprite() returns null when the device recorded no draw,
// which is what separates a dropped draw from one recorded with an empty mask.
TEST_F(RendererHW, DrawsThatCanChangeNothingNeverReachTheDevice) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint64_t>> regs;
        u64 prim;
    } cases[] = {
        {"empty after the scissor", {{0x40, scissor(100, 200, 100, 200)}}, kSprite},
        {"destination alpha into a 24-bit frame", {{0x4C, frame(0, 10, PSMCT24)}, {0x47, test_reg(0, 0, 0, 0, 1)}}, kSprite},
        {"colour masked and depth masked", {{0x4C, frame(0, 10, 0, 0xFFFFFFFFu)}}, kSprite},
        {"an alpha test that always fails, keeping nothing", {{0x47, test_reg(1, 0, 0, 0)}}, kSprite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_with(c.regs);
        EXPECT_EQ(sprite(), nullptr);
    }
    // The control for the cases above: the same sprite with the default registers is recorded with
    // all four channels on, so the nulls were caused by the registers and not by a renderer that
    // draws nothing.
    base({});
    const HwRecordingDevice::Draw* d = sprite();
    ASSERT_NE(d, nullptr) << "the plain sprite is drawn";
    EXPECT_EQ(d->config.colormask, 0xF);
}

TEST_F(RendererHW, AConstantAlphaTestWithoutCoverageIsRemovedOrMadeNever) {
    // AA1 lines the device cannot draw with coverage: the fragment alpha counts as 128, so the test either
    // always passes (the line is drawn untested) or never does (with AFAIL KEEP nothing is drawn).
    struct Case {
        // Put 128 on the left of each comparison: LEQUAL 128 holds and LEQUAL 127 does not, LESS
        // 129 holds and LESS 128 does not, EQUAL 128 holds and NOTEQUAL 128 does not, GEQUAL 128
        // holds and GREATER 128 does not. References one apart catch a wrong boundary.
        u32 atst, aref;
        bool removed;
    } cases[] = {{3, 128, true}, {3, 127, false}, {2, 129, true}, {2, 128, false}, {4, 128, true}, {7, 128, false},
                 {5, 128, true}, {6, 128, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ATST " << c.atst << " AREF " << c.aref);
        base({{0x47, test_reg(1, c.atst, c.aref, 0)}});
        const HwRecordingDevice::Draw* d = draw(kLine | kAA1, {{0, 0, kWhite}, {64, 64, kWhite}});
        // Bit 0 of TEST enables the alpha test and was set by base. It is expected clear in both
        // outcomes, so the draw itself rewrites the renderer's copy of the register; the null
        // below is then what tells "never passes" from "removed".
        EXPECT_EQ(r->DrawRegisters().test & 1, 0u);
        if (c.removed) {
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->config.ps.atst, 0u);
        } else {
            EXPECT_EQ(d, nullptr);
        }
    }
}

TEST_F(RendererHW, SkipDrawDropsTheDrawsAfterATriggerUntilVSync) {
    // Start 2 and End 3 leave the trigger, the first draw of the run, alone and drop the second
    // and the third: two draws, which is also the count read right after the trigger further down.
    GSConfig.UserHacks_SkipDraw_Start = 2;
    GSConfig.UserHacks_SkipDraw_End = 3;
    // A textured draw reading its own frame buffer triggers the run.
    const u64 own = tex0_reg(0, 10, PSMCT32, 10, 9);
    // The trigger depends on the draw being textured, not just on TEX0: the plain sprites sent
    // below meet the same register and do not start a run of their own.
    base({{0x06, own}});
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr) << "the trigger is drawn";
    EXPECT_EQ(sprite(), nullptr);
    EXPECT_EQ(sprite(), nullptr);
    EXPECT_NE(sprite(), nullptr) << "the run is over";
    // A run in progress ends at the field.
    EXPECT_NE(sprite(kWhite, kSprite | kTextured | kUV), nullptr);
    // Without the field two more draws would be lost. VSync sets the count to 0, so the very next
    // sprite is recorded.
    EXPECT_EQ(r->SkipCount(), 2);
    r->VSync(0, false, false);
    EXPECT_EQ(r->SkipCount(), 0);
    EXPECT_NE(sprite(), nullptr);
}

TEST_F(RendererHW, TextureCoordinateOffsetsComeFromTheOptionsInThousandths) {
    GSConfig.UserHacks_TCOffsetX = 500;
    // A negative option is taken as none: -3 gives 0, not 0.003. The positive 500 gives 500 / 1000
    // with its sign turned, -0.5.
    GSConfig.UserHacks_TCOffsetY = -3;
    r->UpdateSettings(GSConfig);
    EXPECT_FLOAT_EQ(r->TCOffsetX(), -0.5f);
    EXPECT_FLOAT_EQ(r->TCOffsetY(), 0.0f);
    EXPECT_TRUE(r->TCOffsetEnabled());
    // Y is still -3 here, yet the offset counts as disabled, so what is looked at is the resulting
    // offset and not whether an option differs from zero.
    GSConfig.UserHacks_TCOffsetX = 0;
    r->UpdateSettings(GSConfig);
    EXPECT_FALSE(r->TCOffsetEnabled());
}

TEST_F(RendererHW, UpscalingFollowsTheMultiplier) {
    GSConfig.upscale_multiplier = 1.0f;
    // The multiplier is read from GSConfig at the call, without UpdateSettings in between. A
    // multiplier of exactly 1 is not upscaling.
    EXPECT_FALSE(r->IsUpscaling());
    GSConfig.upscale_multiplier = 2.0f;
    EXPECT_TRUE(r->IsUpscaling());
    EXPECT_FLOAT_EQ(r->GetTextureScaleFactor(), 2.0f);
}


// Which of the device, the shader, a split, a second pass or the colour-clip texture a blend takes, by the
// equation, the alpha it meets, the accuracy level and the device.
TEST_F(RendererHW, BlendsTakeTheDeviceTheShaderASplitOrASecondPass) {
    enum Prims { kOneSprite, kOverlappingTriangles };
    // The member defaults describe the ordinary draw: level 1, barriers available, colours
    // clamped, a 32-bit frame and one sprite of alpha 0x40. A case names just what departs from
    // that. Designated initialisers have to follow the order of declaration, so moving a member
    // here breaks the cases that name it.
    struct Case {
        const char* name;
        u64 alpha;
        u8 level = 1;
        bool barrier = true;
        bool colclamp = true;
        bool pabe = false;
        u32 fpsm = PSMCT32;
        Prims prims = kOneSprite;
        // Alpha counts 128 as 1.0, so 0x40 is 0.5, 0x80 is 1.0 and 0xC0 is 1.5. Unequal values
        // give the draw a range instead of one constant alpha, which rules out treating As as a
        // fixed factor.
        u32 alpha_lo = 0x40, alpha_hi = 0x40; // of the drawn colour
        u32 rgb = 0x808080;
        // Left at -1 the case starts without a target. Otherwise a first draw makes one and its
        // range is overwritten by these two values before the blend is drawn.
        int rt_alpha_min = -1, rt_alpha_max = -1; // the target's known range, when set
        bool rescaled = false;                    // the target's alpha is stored rescaled after the draw
        std::function<void(const Config&)> check;
    };
    using namespace hw_blend;
    // Builds the check for a blend the device does alone: its unit holds the factors, and the
    // shader's selectors A, B and D are all 0, the source, which makes (Cs - Cs) * C + Cs = Cs.
    // The factors are captured by value because the check is kept in a case and runs long after
    // this call has returned.
    auto device = [](u8 src, u8 dst, u8 op) {
        return [=](const Config& c) {
            EXPECT_EQ(c.blend.enable, 1);
            EXPECT_EQ(c.blend.src_factor, src);
            EXPECT_EQ(c.blend.dst_factor, dst);
            EXPECT_EQ(c.blend.op, op);
            EXPECT_EQ(c.ps.blend_mix, 0u);
            EXPECT_EQ(c.ps.blend_a | c.ps.blend_b | c.ps.blend_d, 0u)
                << "the shader only completes the equation";
        };
    };
    const Case cases[] = {
        {.name = "PABE with every alpha below 128 blends nothing",
         .alpha = alpha_reg(0, 1, 0, 1),
         .pabe = true,
         .check =
             [](const Config& c) {
                 // PABE blends a pixel only where the top bit of its source alpha is set. The
                 // sprite's one alpha is 0x40, so no pixel qualifies and both the device's and the
                 // shader's blending are off.
                 EXPECT_EQ(c.blend.enable, 0);
                 EXPECT_EQ(c.ps.abe, 0u);
             }},
        {.name = "PABE with alpha 128 on (Cs - Cd) As + Cd gives Cs",
         .alpha = alpha_reg(0, 1, 0, 1),
         .pabe = true,
         .alpha_lo = 0x80,
         .alpha_hi = 0x80,
         .check =
             [](const Config& c) {
                 // With As = 0x80 = 1.0 the equation is (Cs - Cd) * 1 + Cd = Cs, so blending would
                 // read the target for nothing.
                 EXPECT_EQ(c.blend.enable, 0);
                 EXPECT_EQ(c.ps.abe, 0u);
             }},
        {.name = "A = B with D = Cd keeps the colour: only alpha is written",
         .alpha = alpha_reg(0, 0, 0, 1),
         .check =
             [](const Config& c) {
                 // With A and B both Cs the product is zero and Cd is left as it was. Colour
                 // writes can be masked off, but alpha is not blended and still has to be written:
                 // mask 8 is the alpha bit.
                 EXPECT_EQ(c.blend.enable, 0);
                 EXPECT_EQ(c.colormask, 8);
             }},
        {.name = "Ad on a 24-bit frame acts as FIX 128",
         .alpha = alpha_reg(0, 2, 1, 1),
         .fpsm = PSMCT24,
         .check =
             [&](const Config& c) {
                 // A 24-bit frame stores no alpha and reads as 1.0, so (Cs - 0) * Ad + Cd becomes
                 // a constant factor of 128 with a destination factor of one.
                 device(kCf, kOne, kAdd)(c);
                 EXPECT_EQ(c.blend.constant_enable, 1);
                 EXPECT_EQ(c.blend.constant, 128);
             }},
        {.name = "a black untextured source reads as zero, a constant alpha as FIX",
         .alpha = alpha_reg(0, 1, 0, 1),
         .rgb = 0,
         .check =
             [&](const Config& c) {
                 // (0 - Cd) * F + Cd, F being the draw's one alpha.
                 device(kZero, kInvCf, kAdd)(c);
                 // F is 0x40, or 0.5: the source term is zero and the target is scaled by 1 - 0.5.
                 EXPECT_EQ(c.blend.constant, 0x40);
             }},
        {.name = "alpha above 1.0 over overlapping primitives: a split at Basic",
         .alpha = alpha_reg(0, 1, 0, 1),
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x40,
         .alpha_hi = 0xC0,
         .check =
             [](const Config& c) {
                 // Alpha runs from 0.5 to 1.5, and a device factor cannot exceed 1.0. The shader
                 // therefore outputs (Cs - 0) * As + 0 and the device adds it with factor one to
                 // Cd * (1 - As). Overlaps stay correct because the target is read by the blend
                 // unit and not by the shader.
                 EXPECT_EQ(c.ps.blend_mix, 1u);
                 EXPECT_EQ(c.ps.blend_a, 0u);
                 EXPECT_EQ(c.ps.blend_b, 2u);
                 EXPECT_EQ(c.ps.blend_d, 2u);
                 EXPECT_EQ(c.blend.src_factor, kOne);
                 EXPECT_EQ(c.blend.dst_factor, kInvCs1);
                 // The destination factor is taken from the second colour output, so that output
                 // must not be switched off.
                 EXPECT_EQ(c.ps.no_color1, 0u);
             }},
        {.name = "the same at Full: the shader, with a barrier per overlapping run",
         .alpha = alpha_reg(0, 1, 0, 1),
         .level = 4,
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x40,
         .alpha_hi = 0xC0,
         .check =
             [](const Config& c) {
                 // Selector 1 is the target: the shader computes all of (Cs - Cd) * As + Cd
                 // itself. As the triangles overlap, the second must see what the first wrote,
                 // which takes the full barrier and not a single one before the draw.
                 EXPECT_EQ(c.blend.enable, 0);
                 EXPECT_EQ(c.ps.blend_mix, 0u);
                 EXPECT_EQ(c.ps.blend_b, 1u);
                 EXPECT_EQ(c.ps.blend_d, 1u);
                 EXPECT_TRUE(c.require_full_barrier);
             }},
        {.name = "the same at Minimum: the device alone",
         .alpha = alpha_reg(0, 1, 0, 1),
         .level = 0,
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x40,
         .alpha_hi = 0xC0,
         .check = device(kCs1, kInvCs1, kAdd)},
        {.name = "Cd * FIX above 1.0: the source gives the part above one",
         .alpha = alpha_reg(1, 2, 2, 2, 0xC0),
         .check =
             [&](const Config& c) {
                 // FIX 0xC0 is 1.5, and a device constant stops at 1.0. Cd * 1.5 is built as Cd *
                 // 1.0 from the destination factor plus 0.5 * Cd, where the source output supplies
                 // the 0.5 and the source factor multiplies it by Cd.
                 device(kCd, kCf, kAdd)(c);
                 EXPECT_EQ(c.ps.blend_hw, 2u);
                 EXPECT_FLOAT_EQ(c.cb_ps.TA_MaxDepth_Af[3], 1.5f);
             }},
        {.name = "Cs * Ad + Cd without barriers doubles the device's Ad in a second pass",
         .alpha = alpha_reg(0, 2, 1, 1),
         .barrier = false,
         .alpha_lo = 0x80,
         .alpha_hi = 0x80,
         .rt_alpha_min = 0x20,
         .rt_alpha_max = 0x90,
         .check =
             [&](const Config& c) {
                 // The device reads a stored alpha of 128 as 128 / 255, about 0.5, where the GS
                 // means 1.0. Adding Cs * Ad twice makes up for the half. The target's alpha
                 // reaches 0x90, above 1.0, so it cannot simply be rescaled as in the last case,
                 // whose range ends at 0x80.
                 device(kAd, kOne, kAdd)(c);
                 ASSERT_EQ(c.blend_multi_pass.enable, 1);
                 EXPECT_EQ(c.blend_multi_pass.blend.src_factor, kAd);
                 EXPECT_EQ(c.blend_multi_pass.blend.dst_factor, kOne);
                 EXPECT_EQ(c.blend_multi_pass.no_color1, 1);
                 // Both passes multiply by the alpha in the target. If the first wrote the draw's
                 // own alpha, the second would use that as its factor.
                 EXPECT_EQ(c.blend.src_factor_alpha, kZero) << "the first pass keeps the target's alpha";
                 EXPECT_EQ(c.blend.dst_factor_alpha, kOne);
             }},
        {.name = "the same over overlapping primitives with barriers doubles the source instead",
         .alpha = alpha_reg(0, 2, 1, 1),
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x80,
         .alpha_hi = 0x80,
         .rt_alpha_min = 0x20,
         .rt_alpha_max = 0x90,
         .check =
             [&](const Config& c) {
                 // A single pass with the same factors; the doubling is requested from the shader
                 // through blend_hw and no second pass is set up.
                 device(kAd, kOne, kAdd)(c);
                 EXPECT_EQ(c.blend_multi_pass.enable, 0);
                 EXPECT_EQ(c.ps.blend_hw, 3u);
             }},
        {.name = "wrap mode over overlapping primitives adds into the colour-clip texture",
         .alpha = alpha_reg(0, 2, 0, 1),
         .colclamp = false,
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x40,
         .alpha_hi = 0xC0,
         .check =
             [](const Config& c) {
                 // Without clamping a sum above 255 has to wrap, which an ordinary target cannot
                 // hold. The shader outputs Cs * As, with B and D set to 2 (zero), the device adds
                 // it into the wider texture, and the wrapping is left to the resolve, so the
                 // shader's own colclip stays 0.
                 EXPECT_EQ(c.ps.colclip_hw, 1u);
                 EXPECT_EQ(c.ps.colclip, 0u);
                 EXPECT_EQ(c.colclip_mode, 3) << "started and resolved by this draw";
                 EXPECT_EQ(c.blend.src_factor, kOne);
                 EXPECT_EQ(c.blend.dst_factor, kOne);
                 EXPECT_EQ(c.blend.op, kAdd);
                 EXPECT_EQ(c.ps.blend_a, 0u);
                 EXPECT_EQ(c.ps.blend_b, 2u);
                 EXPECT_EQ(c.ps.blend_d, 2u) << "the device adds Cd";
             }},
        {.name = "wrap mode over one sprite wraps in the shader",
         .alpha = alpha_reg(0, 2, 0, 1),
         .colclamp = false,
         .check =
             [](const Config& c) {
                 // One sprite does not overlap itself, so the shader can read the target once, add
                 // Cd (D = 1) and wrap the sum there. Neither the device blend nor the colour-clip
                 // texture is needed.
                 EXPECT_EQ(c.ps.colclip, 1u);
                 EXPECT_EQ(c.ps.colclip_hw, 0u);
                 EXPECT_EQ(c.colclip_mode, 0);
                 EXPECT_EQ(c.blend.enable, 0);
                 EXPECT_EQ(c.ps.blend_d, 1u);
             }},
        {.name = "a mix of source and target by alpha at most 1.0 cannot wrap",
         .alpha = alpha_reg(0, 1, 0, 1),
         .colclamp = false,
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x20,
         .alpha_hi = 0x80,
         .check =
             [&](const Config& c) {
                 // With alpha from 0x20 to 0x80, that is 0.25 to 1.0, Cs * As + Cd * (1 - As)
                 // always lies between Cs and Cd. It can neither pass 255 nor fall below 0, so
                 // wrapping and clamping agree and the device may blend alone.
                 device(kCs1, kInvCs1, kAdd)(c);
                 EXPECT_EQ(c.ps.colclip | c.ps.colclip_hw, 0u);
                 EXPECT_EQ(c.colclip_mode, 0);
             }},
        {.name = "Ad on the device rescales the target's alpha",
         .alpha = alpha_reg(0, 1, 1, 1),
         .prims = kOverlappingTriangles,
         .alpha_lo = 0x80,
         .alpha_hi = 0x80,
         .rt_alpha_min = 0x20,
         .rt_alpha_max = 0x80,
         .rescaled = true,
         .check =
             [&](const Config& c) {
                 // A range that ends at 0x80 fits when scaled so that 128 becomes the device's
                 // full 1.0. Afterwards the device's Ad means what the GS means, and the shader
                 // must write the draw's own alpha in the same scale.
                 device(kAd, kInvAd, kAdd)(c);
                 EXPECT_EQ(c.ps.rta_correction, 1u);
             }},
    };
    // Level and device features are set before the renderer is constructed anew, so a case starts
    // from its own settings and not from targets or alpha ranges of the case before. A new
    // renderer has no register memory until SetRegsMem gives it one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSConfig.accurate_blending_unit = c.level;
        dev->features().texture_barrier = c.barrier;
        r.emplace(dev);
        r->SetRegsMem(regs.data());
        base({{0x4C, frame(0, 10, c.fpsm)},
              {0x42, c.alpha},
              {0x49, c.pabe ? 1u : 0u},
              {0x46, c.colclamp ? 1u : 0u}});
        // Drawing could not easily produce every range the cases want, so the known range is
        // written into the target by hand. m_alpha_range has to be set with it, as it marks the
        // two bounds as known.
        if (c.rt_alpha_min >= 0) {
            // A first draw makes the target; its alpha range is then what the case says it holds.
            ASSERT_NE(draw(kSprite, {{0, 0, kWhite}, {8, 8, kWhite}}), nullptr);
            GSTextureCache::Target* t = frame_target(*r);
            ASSERT_NE(t, nullptr);
            t->m_alpha_min = c.rt_alpha_min;
            t->m_alpha_max = c.rt_alpha_max;
            t->m_alpha_range = true;
            gs_test::send(*r, [&] {
                Gif g;
                g.regs({{0x42, c.alpha}});
                return g;
            }());
        }
        // Alpha is the top byte and both colours share the same RGB, so lo and hi differ in alpha
        // alone.
        const u32 lo = c.alpha_lo << 24 | c.rgb, hi = c.alpha_hi << 24 | c.rgb;
        const u64 prim = (c.prims == kOneSprite ? kSprite : kTriangle | kGouraud) | kBlend;
        // The second triangle covers the same three corners as the first with the alphas
        // exchanged: the pair overlaps fully, and alpha varies inside both. A sprite is a single
        // primitive and cannot overlap itself.
        const HwRecordingDevice::Draw* d =
            c.prims == kOneSprite
                ? draw(prim, {{0, 0, lo}, {64, 64, hi}})
                : draw(prim, {{0, 0, lo}, {64, 0, hi}, {0, 64, hi}, {0, 0, hi}, {64, 0, lo}, {0, 64, lo}});
        ASSERT_NE(d, nullptr);
        c.check(d->config);
        // The rescaling is a state of the target and not of the draw record, so it is looked up on
        // the target after the draw.
        if (c.rescaled) EXPECT_TRUE(frame_target(*r)->m_rt_alpha_scale);
    }
}

// A colour-clip texture kept from an earlier draw is resolved after this one unless the next draw goes on
// with it; one of another size than the target is wrapped into it and dropped first.
TEST_F(RendererHW, AKeptColourClipTextureIsResolvedWhenTheBlendingEnds) {
    // Cs * As + Cd with clamping off, the equation that goes through the colour-clip texture when
    // primitives overlap.
    base({{0x42, alpha_reg(0, 2, 0, 1)}, {0x46, 0}});
    auto overlapping = [&] {
        return draw(kTriangle | kGouraud | kBlend, {{0, 0, 0x40808080u},
                                                    {64, 0, 0xC0808080u},
                                                    {0, 64, 0xC0808080u},
                                                    {0, 0, 0xC0808080u},
                                                    {64, 0, 0x40808080u},
                                                    {0, 64, 0x40808080u}});
    };
    // This draw makes the frame's target, whose size the texture planted next has to match in
    // order to count as kept from an earlier draw.
    ASSERT_NE(overlapping(), nullptr);
    GSTexture* rt = frame_target(*r)->m_texture;
    dev->SetColorClipTarget(
        dev->CreateRenderTarget(rt->GetWidth(), rt->GetHeight(), GSTexture::Format::ColorClip, false));
    const HwRecordingDevice::Draw* d = overlapping();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.ps.colclip_hw, 1u);
    // Compare with the 3 expected at the end: 1 of it is the start and 2 the resolve. A texture is
    // already there, so the draw must not start one and reports the resolve alone.
    EXPECT_EQ(d->config.colclip_mode, 2) << "resolved after this draw: no draw follows";
    EXPECT_EQ(r->ColorClipFrame(), frame(0, 10, 0));

    // The recording device does not resolve: the test gives the kept texture back before replacing it.
    dev->Recycle(dev->ColorClipTarget());
    // 16x16 does not match the target. Blending into it would cut the picture off, so the renderer
    // has to let go of it and start again.
    dev->SetColorClipTarget(dev->CreateRenderTarget(16, 16, GSTexture::Format::ColorClip, false));
    d = overlapping();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dev->ColorClipTarget(), nullptr) << "the mis-sized texture went back to the pool";
    EXPECT_EQ(d->config.colclip_mode, 3) << "a new one is started and resolved by this draw";
}

// Raster-ordered access takes over where a draw needs a barrier between overlapping runs of primitives.
TEST_F(RendererHW, RasterOrderedViewsReplaceBarriersBetweenOverlappingRuns) {
    // The first three cases turn off one requirement at a time: the option, a device without
    // framebuffer fetch, and support for ordered views. The fourth has them all but no overlap,
    // which shows that the shape of the draw decides too.
    struct Case {
        const char* name;
        bool option, rov, fetch;
        bool overlapping; // two overlapping triangles, else one sprite
        bool ordered;
    } cases[] = {
        {"option off", false, true, false, true, false},
        {"a device with framebuffer fetch", true, true, true, true, false},
        {"a device without ordered views", true, false, false, true, false},
        {"one overlap-free run keeps its barrier", true, true, false, false, false},
        {"overlapping runs blending in the shader", true, true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Level 5 moves the blend into the shader, which must then read the target. That read is
        // what needs either a barrier or ordered access.
        GSConfig.HWROV = c.option;
        GSConfig.accurate_blending_unit = 5;
        dev->features().rov = c.rov;
        dev->features().framebuffer_fetch = c.fetch;
        r.emplace(dev);
        r->SetRegsMem(regs.data());
        base({{0x42, alpha_reg(0, 1, 0, 1)}});
        const HwRecordingDevice::Draw* d =
            c.overlapping ? draw(kTriangle | kGouraud | kBlend, {{0, 0, 0x40808080u}, {64, 0, 0x90808080u},
                                                                 {0, 64, 0x90808080u}, {0, 0, 0x90808080u},
                                                                 {64, 0, 0x40808080u}, {0, 64, 0x40808080u}})
                          : draw(kSprite | kBlend, {{0, 0, 0x40808080u}, {64, 64, 0x90808080u}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.ps.rov_color, c.ordered ? 1u : 0u);
        if (c.ordered) {
            // Ordered access already makes a pixel wait for the primitives before it, so a barrier
            // would be redundant, and the blend unit stays off because the shader writes the
            // finished colour itself.
            EXPECT_FALSE(d->config.require_full_barrier || d->config.require_one_barrier);
            EXPECT_EQ(d->config.blend.enable, 0);
            EXPECT_EQ(d->config.ps.blend_b, 1u) << "the shader blends with what it reads";
            ASSERT_NE(d->config.rt, nullptr);
            EXPECT_TRUE(d->config.rt->CheckLayoutFlag()) << "the target's texture was remade for ordered access";
            // Remaking the texture replaces the object, so the cache's target must point to the
            // new one. If it kept the old pointer, later draws would go to a texture that lacks
            // this draw.
            EXPECT_EQ(frame_target(*r)->m_texture, d->config.rt);
        } else if (!c.fetch) {
            // With framebuffer fetch neither barrier is asserted, as the shader gets the target's
            // colour without one.
            EXPECT_TRUE(d->config.require_full_barrier || d->config.require_one_barrier);
        }
    }
    // Ordered colour does the destination alpha test in the shader too.
    base({{0x47, test_reg(0, 0, 0, 0, 1, 0)}, {0x4A, 1}});
    // Continues on the renderer of the last case, with the option and ordered views on. DATM 0
    // passes where the target's alpha is below 128, and the second register sets the top bit of
    // the alpha written. A pixel drawn by the first triangle must therefore fail for the second,
    // which makes the test depend on order.
    dev->features().framebuffer_fetch = false;
    const HwRecordingDevice::Draw* d = draw(kTriangle | kGouraud | kBlend, {{0, 0, 0x40808080u}, {64, 0, 0x90808080u},
                                                                          {0, 64, 0x90808080u}, {0, 0, 0x90808080u},
                                                                          {64, 0, 0x40808080u}, {0, 64, 0x40808080u}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.ps.rov_color, 1u);
    // Full means the test sees the target as it is at each primitive. The shader does it with what
    // it reads, so no stencil test is set in the depth state.
    EXPECT_EQ(d->config.destination_alpha, Config::DestinationAlphaMode::Full);
    EXPECT_EQ(d->config.ps.date, 5u);
    EXPECT_EQ(d->config.depth.date, 0u);
}

// Dithering follows the option: requested by DTHE on 16-bit frames, forced on others by "Force 32bit".
TEST_F(RendererHW, DitherFollowsTheOption) {
    // Options 2 and 3 differ on a 32-bit frame: 2 leaves it without dither, 3 dithers it. On a
    // 16-bit frame the option reaches the shader unchanged, and 0 switches dithering off although
    // the draw asks for it.
    struct Case {
        u8 option;
        u32 fpsm;
        u32 dither;
    } cases[] = {{0, PSMCT16, 0}, {1, PSMCT16, 1}, {2, PSMCT16, 2}, {3, PSMCT16, 3}, {2, PSMCT32, 0}, {3, PSMCT32, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "option " << +c.option << " format " << c.fpsm);
        GSConfig.dithering_ps2 = c.option;
        // DIMX row 0: 3, -4, 1, -1.
        base({{0x4C, frame(0, 10, c.fpsm)}, {0x45, 1}, {0x44, 3 | 4 << 4 | 1 << 8 | 7 << 12}});
        const HwRecordingDevice::Draw* d = draw(kTriangle | kGouraud, {{0, 0, 0x80102030u}, {64, 0, 0x80405060u}, {0, 64, 0x80708090u}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.ps.dither, c.dither);
        if (c.dither) {
            // A matrix entry is three bits in two's complement. The register's 4 is binary 100 and
            // so -4, and 7 is 111 and so -1; read as unsigned they would brighten pixels that
            // should be darkened.
            EXPECT_FLOAT_EQ(d->config.cb_ps.DitherMatrix[0][0], 3.0f);
            EXPECT_FLOAT_EQ(d->config.cb_ps.DitherMatrix[0][1], -4.0f);
            EXPECT_FLOAT_EQ(d->config.cb_ps.DitherMatrix[0][3], -1.0f);
        }
    }
}

// Sprites expanded by the vertex shader keep the GS's two vertices each and take three times the indices.
TEST_F(RendererHW, SpritesExpandInTheVertexShaderWhereTheDeviceCan) {
    // Two sprites as four vertices. The vertex shader makes the corners, so the vertices pass
    // through uncopied and just the indices grow: 6 a sprite, 12 in all. Where the device lacks
    // this, the expansion on the CPU makes four vertices a sprite, as a later test shows.
    dev->features().vs_expand = true;
    const HwRecordingDevice::Draw* d = draw(kSprite, {{0, 0, 0x40808080u}, {16, 16, 0x40808080u},
                                                     {32, 32, 0x40808080u}, {48, 48, 0x40808080u}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.vs.expand, static_cast<u8>(Config::VSExpand::Sprite));
    EXPECT_EQ(d->config.nverts, 4u);
    EXPECT_EQ(d->config.nindices, 12u);
    EXPECT_EQ(d->config.indices_per_primitive, 6u);
}

// With the even-position option a UV draw's texels land on even coordinates; a draw with one Q for all its
// vertices has STQ divided by it.
TEST_F(RendererHW, VertexFixUpsBeforeTheDeviceSeesThem) {
    GSConfig.UserHacks_ForceEvenSpritePosition = true;
    base({{0x06, tex0_reg(0x2000, 1, PSMCT32, 6, 6)}});
    // U is 0x18, or 1.5 texels, and V is 0x30, or 3 texels. Both have bit 0x10 set, the lowest
    // whole-texel bit, so without the option both checks below would fail.
    const HwRecordingDevice::Draw* d = draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {64, 64, kWhite}},
                                            u64{0x10 | 0x18} | u64{0x30} << 16);
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(d->vertices.empty());
    for (const GSVertex& v : d->vertices) {
        EXPECT_EQ(v.U & 0x10, 0);
        EXPECT_EQ(v.V & 0x10, 0);
    }
    GSConfig.UserHacks_ForceEvenSpritePosition = false;
    Gif g;
    g.regs({{0x00, kTriangle | kTextured}});
    // The GS takes S, T and Q as the raw bits of a float. Copying the bytes gives them without a
    // conversion to an integer value.
    auto bits = [](float f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        return u64{b};
    };
    // Q 2 at every vertex: S and T run 0..2 for texels 0..1 of the texture.
    for (const auto& p : {std::array<u32, 2>{0, 0}, {64, 0}, {0, 64}})
        g.regs({{0x02, bits(p[0] / 32.0f) | bits(p[1] / 32.0f) << 32}, {0x01, 0x80808080ull | bits(2.0f) << 32},
                {0x05, xyz(p[0], p[1], 0)}});
    // At the corner (64, 0) S is 64 / 32 = 2 with Q 2. After the division it must be 1, with Q
    // brought to 1 as well, or the division would be made a second time when sampling. S and Q are
    // sent ahead of the position since the position register is what completes a vertex.
    gs_test::send(*r, g);
    const size_t before = dev->draws.size();
    r->Flush(GSFlushUnknown);
    ASSERT_EQ(dev->draws.size(), before + 1);
    for (const GSVertex& v : dev->draws.back().vertices) EXPECT_FLOAT_EQ(v.Q, 1.0f);
    EXPECT_FLOAT_EQ(dev->draws.back().vertices[1].S, 1.0f);
}

// With hardware mipmapping the source holds the levels the draw reaches and the shader takes the GS's level
// of detail within them.
TEST_F(RendererHW, MipmappedDrawsUploadTheirLevelsAndTakeTheGSLevelOfDetail) {
    // Set before the renderer is constructed, so that it starts with mipmapping on. The switch
    // back at the end goes through UpdateSettings instead.
    GSConfig.hw_mipmap = true;
    r.emplace(dev);
    r->SetRegsMem(regs.data());
    auto bits = [](float f) {
        u32 b;
        std::memcpy(&b, &f, 4);
        return u64{b};
    };
    // Three levels at 0x2000, 0x2400 and 0x2500; MMIN 5 (linear, linear between levels), MXL 2, K 0, L 1.
    const u64 tex1 = 2 << 2 | 1 << 5 | 5 << 6 | u64{1} << 19;
    // Level 1 is at 0x2400 and level 2 at 0x2500. Both bases are followed by a buffer width of 1,
    // at bits 14 and 34.
    const u64 miptbp1 = 0x2400 | u64{1} << 14 | u64{0x2500} << 20 | u64{1} << 34;
    base({{0x06, tex0_reg(0x2000, 1, PSMCT32, 6, 6)}, {0x14, tex1}, {0x34, miptbp1}});
    // Q from 1 to 1/4 across the triangle: the level of detail from 0 to 4 (2^L = 2), limited to 2.
    Gif g;
    g.regs({{0x00, kTriangle | kTextured}});
    const struct {
        u32 x, y;
        float q;
    } corners[] = {{0, 0, 1.0f}, {64, 0, 0.25f}, {0, 64, 0.25f}};
    // S and T are multiplied by Q, because the GS divides by it for each pixel: at x = 64 and Q =
    // 0.25 S is 0.25 and comes back as 1.0, the texture's far edge.
    for (const auto& c : corners)
        g.regs({{0x02, bits(c.x / 64.0f * c.q) | bits(c.y / 64.0f * c.q) << 32}, {0x01, 0x80808080ull | bits(c.q) << 32},
                {0x05, xyz(c.x, c.y, 0)}});
    gs_test::send(*r, g);
    const size_t before = dev->draws.size();
    r->Flush(GSFlushUnknown);
    ASSERT_EQ(dev->draws.size(), before + 1);
    const Config& c = dev->draws.back().config;
    // The device would pick its levels from screen derivatives. The GS takes them from Q, so the
    // shader has to compute the level itself and the sampler must not be clamped to level 0.
    EXPECT_EQ(c.ps.manual_lod, 1u);
    EXPECT_EQ(c.sampler.triln, 5u);
    EXPECT_EQ(c.sampler.lodclamp, 0u);
    EXPECT_FLOAT_EQ(c.cb_ps.LODParams[0], 0.0f);
    EXPECT_FLOAT_EQ(c.cb_ps.LODParams[1], 2.0f);
    EXPECT_FLOAT_EQ(c.cb_ps.LODParams[2], 0.0f);
    // At Q = 1/4 the level is log2(4) * 2 = 4, which MXL cuts to 2. The texture therefore needs
    // the levels 0, 1 and 2, the three checked below.
    EXPECT_FLOAT_EQ(c.cb_ps.LODParams[3], 2.0f);
    ASSERT_NE(c.tex, nullptr);
    EXPECT_EQ(c.tex->GetMipmapLevels(), 3) << "levels 0 to MXL";
    // Without hardware mipmapping the first level alone is sampled.
    GSConfig.hw_mipmap = false;
    r->UpdateSettings(GSConfig);
    // The same vertices again, so the change in the record comes from the setting alone.
    gs_test::send(*r, g);
    r->Flush(GSFlushUnknown);
    EXPECT_EQ(dev->draws.back().config.ps.manual_lod, 0u);
    EXPECT_EQ(dev->draws.back().config.sampler.lodclamp, 1u);
}

TEST_F(RendererHW, AlphaTestsBecomeTheShadersComparisons) {
    struct Case {
        // The first pair is the GS's comparison and reference, the second what the shader gets.
        // Its codes in these cases are 1 for at most, 2 for at least, 3 for equal and 4 for not
        // equal.
        u32 atst, aref;
        u32 ps_atst;
        float ps_aref;
    } cases[] = {
        {2, 0x80, 1, 128.0f - 0x1p-15f}, // LESS as LEQUAL a hair below
        {3, 0x40, 1, 65.0f - 0x1p-15f},  // an interpolated 64.5 is the console's 64
        {5, 0x40, 2, 64.0f - 0x1p-15f},
        {6, 0x40, 2, 65.0f - 0x1p-15f}, // GREATER as GEQUAL a hair below the next integer
        {4, 0x40, 3, 64.0f},
        {7, 0x40, 4, 64.0f},
    };
    for (const Case& c : cases) {
        // The GS compares whole alphas and the shader interpolated fractions. For LEQUAL 64 the
        // bound is just under 65, so 64.5, which the console would have cut to 64, still passes;
        // for GREATER 64 the same bound makes 64.5 fail.
        SCOPED_TRACE(testing::Message() << "ATST " << c.atst);
        base({{0x47, test_reg(1, c.atst, c.aref)}});
        // Alpha from 0 to 0x80 over the triangle: no test is constant.
        const HwRecordingDevice::Draw* d =
            draw(kTriangle | kGouraud, {{0, 0, 0x00808080u}, {64, 0, 0x80808080u}, {0, 64, 0x40808080u}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.ps.atst, c.ps_atst);
        EXPECT_FLOAT_EQ(d->config.cb_ps.FogColor_AREF[3], c.ps_aref);
    }
}

TEST_F(RendererHW, AlphaTestsWhoseFailingPixelsStillWriteTakeTheShaderOrASecondPass) {
    using Mode = Config::AlphaTestMode;
    // The same hair as in the comparisons above: LESS 0x40 becomes "at most 64 - 2^-15", so
    // exactly 64 fails.
    constexpr float kEps = 0x1p-15f;
    // AFAIL says what a failing pixel may still write. The device can only discard a whole pixel,
    // so a draw that should write part of it needs two passes, a second shader output, or a shader
    // that reads the target and writes the old value back.
    struct Case {
        const char* name;
        u32 afail, fpsm;
        bool fetch;
        Mode mode;
        u32 ps_afail;
        bool first_zwe;
        bool second; // enabled, then what it writes and its test
        u8 second_colormask = 0;
        bool second_zwe = false;
        u32 second_atst = 0;
        float second_aref = 0.0f;
    } cases[] = {
        {"keep: failing pixels are discarded", 0, PSMCT32, false, Mode::Discard, 0, true, false},
        {"frame only: all colour, then the passing pixels' depth", 1, PSMCT32, false, Mode::FrameThenDepth, 0, false,
         true, 0, true, 1, 64.0f - kEps},
        {"frame only stays two passes with framebuffer fetch, as depth is written", 1, PSMCT32, true,
         Mode::FrameThenDepth, 0, false, true, 0, true, 1, 64.0f - kEps},
        {"RGB only keeps the failing pixels' alpha by the second output", 3, PSMCT32, false,
         Mode::FrameThenDepthKeepingAlpha, 4, false, true, 0, true, 1, 64.0f - kEps},
        {"RGB only on a 24-bit frame is frame only", 3, PSMCT24, false, Mode::FrameThenDepth, 0, false, true, 0, true,
         1, 64.0f - kEps},
        {"depth only: the failing pixels' depth by the inverted test", 2, PSMCT32, false, Mode::PassingThenFailing, 0,
         true, true, 0, true, 2, 64.0f - kEps},
        {"depth only in the shader with framebuffer fetch", 2, PSMCT32, true, Mode::InShader, 2, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->features().framebuffer_fetch = c.fetch;
        // LESS 0x40 with depth tested and written.
        base({{0x4C, frame(0, 10, c.fpsm)}, {0x4E, 0x100}, {0x47, test_reg(1, 2, 0x40, c.afail, 0, 0, 1, 2)}});
        const HwRecordingDevice::Draw* d =
            draw(kTriangle | kGouraud, {{0, 0, 0x00808080u}, {64, 0, 0x80808080u}, {0, 64, 0x40808080u}});
        ASSERT_NE(d, nullptr);
        const Config& k = d->config;
        // What mode, shader code and first depth write say must agree: when the first pass writes
        // colour for all pixels, it must leave depth alone, because failing pixels would otherwise
        // write theirs too.
        EXPECT_EQ(k.alpha_test, c.mode);
        EXPECT_EQ(k.ps.afail, c.ps_afail);
        EXPECT_EQ(k.depth.zwe, c.first_zwe ? 1 : 0);
        EXPECT_EQ(k.colormask, c.fpsm == PSMCT24 ? 0x7 : 0xF);
        // In the FrameThenDepth mode the first pass writes the colour of passing and failing
        // pixels alike, so its shader comparison is of no concern here and the second pass carries
        // the test.
        if (c.mode != Mode::FrameThenDepth) {
            EXPECT_EQ(k.ps.atst, 1u);
            EXPECT_FLOAT_EQ(k.cb_ps.FogColor_AREF[3], 64.0f - kEps);
        }
        EXPECT_EQ(k.alpha_second_pass.enable, c.second ? 1 : 0);
        if (c.second) {
            // In the cases with a second pass it adds nothing but depth. For the depth-only case
            // the comparison is turned round, from 1 to 2 with the same bound, so that it takes
            // exactly the pixels the first pass discarded.
            EXPECT_EQ(k.alpha_second_pass.colormask, c.second_colormask);
            EXPECT_EQ(k.alpha_second_pass.dss.zwe, c.second_zwe ? 1 : 0);
            EXPECT_EQ(k.alpha_second_pass.ps.atst, c.second_atst);
            EXPECT_FLOAT_EQ(k.alpha_second_pass.ps_aref, c.second_aref);
            EXPECT_EQ(k.alpha_second_pass.ps.afail, 0u) << "the second pass discards what it does not write";
            if (!c.second_colormask) EXPECT_EQ(k.alpha_second_pass.ps.no_color, 1u);
        }
        // The second output As1 chooses the alpha: the blend gives new * As1 + old * (1 - As1), so
        // a value of 1 writes the new alpha and 0 keeps the target's. That needs the output
        // present and blending on, even though the colour is not blended.
        if (c.mode == Mode::FrameThenDepthKeepingAlpha) {
            EXPECT_EQ(k.ps.no_color1, 0u);
            EXPECT_EQ(k.blend.enable, 1);
            EXPECT_EQ(k.blend.src_factor_alpha, 10); // As1
            EXPECT_EQ(k.blend.dst_factor_alpha, 11); // 1 - As1
        }
        // The device binds the target for reading only for a draw that asks for a barrier.
        if (c.mode == Mode::InShader) EXPECT_TRUE(k.require_one_barrier || k.require_full_barrier);
    }
    dev->features().framebuffer_fetch = false;
    // A test that always passes, and frame-only without depth writes, leave no test at all.
    for (const u64 test : {test_reg(1, 1, 0x40, 0, 0, 0, 1, 2), test_reg(1, 2, 0x40, 1)}) {
        base({{0x4E, 0x100}, {0x47, test}});
        const HwRecordingDevice::Draw* d =
            draw(kTriangle | kGouraud, {{0, 0, 0x00808080u}, {64, 0, 0x80808080u}, {0, 64, 0x40808080u}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.alpha_test, Mode::Off);
        EXPECT_EQ(r->DrawRegisters().test & 1, 0u);
        EXPECT_EQ(d->config.alpha_second_pass.enable, 0);
    }
}

TEST_F(RendererHW, ColourMaskFollowsFbmskByChannel) {
    // The device masks whole channels, R being bit 0 of the colour mask. Masking the whole red
    // byte gives 0xE and the whole alpha byte 0x7. Masking just the low four bits of red needs the
    // shader to merge them with the target's old bits; at level 0 this is not done and the channel
    // is written whole.
    struct Case {
        u32 fbmsk;
        u8 level;
        u8 colormask;
        bool fbmask;
    } cases[] = {
        {0x000000FFu, 1, 0xE, false}, // all of R masked
        {0xFF000000u, 1, 0x7, false},
        {0x0000000Fu, 1, 0xF, true}, // R partly masked, in the shader
        {0x0000000Fu, 0, 0xF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fbmsk << " level " << int(c.level));
        GSConfig.accurate_blending_unit = c.level;
        base({{0x4C, frame(0, 10, PSMCT32, c.fbmsk)}});
        const HwRecordingDevice::Draw* d = sprite();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.colormask, c.colormask);
        EXPECT_EQ(d->config.ps.fbmask, c.fbmask ? 1u : 0u);
    }
}

TEST_F(RendererHW, DepthAboveWhatA16BitBufferHoldsIsClampedInTheShader) {
    // The depth register has four bits for the format, which is why PSMZ16 is cut to its low four
    // before it is put at bit 24.
    base({{0x4E, 0x100ull | u64{PSMZ16 & 0xF} << 24}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    Gif g;
    // The middle vertex has depth 0x20000, above the 0xFFFF a 16-bit buffer can store. If all the
    // depths fitted, no clamp would be called for.
    g.regs({{0x00, kTriangle}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(0, 0, 0x10)}, {0x05, xyz(64, 0, 0x20000)},
            {0x05, xyz(0, 64, 0x100)}});
    gs_test::send(*r, g);
    r->Flush(GSFlushUnknown);
    ASSERT_FALSE(dev->draws.empty());
    const Config& c = dev->draws.back().config;
    EXPECT_EQ(c.ps.zclamp, 1u);
    // The limit is handed over in the device's depth scale, where the GS's 32 bits run over 0 to
    // 1: 0xFFFF / 2^32.
    EXPECT_FLOAT_EQ(c.cb_ps.TA_MaxDepth_Af[2], 0xFFFF * 0x1p-32f);
    EXPECT_EQ(c.depth.zwe, 1);
}

TEST_F(RendererHW, SpritesBecomeTwoTrianglesOverFourCorners) {
    // A target taller than the sprite first.
    full(kWhite);
    // The GS sends two opposite corners. Triangles need the two others as well, so the expansion
    // takes X from one corner and Y from the other.
    const HwRecordingDevice::Draw* d = draw(kSprite, {{8, 8, kWhite}, {64, 64, kWhite}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.topology, Config::Topology::Triangle);
    EXPECT_EQ(d->config.indices_per_primitive, 3u);
    ASSERT_EQ(d->vertices.size(), 4u);
    ASSERT_EQ(d->indices.size(), 6u);
    // Corners come as top left, top right, bottom left, bottom right. The triangles 0 1 2 and 1 2
    // 3 share the edge between 1 and 2 and so cover the rectangle without a gap.
    EXPECT_EQ(d->indices, (std::vector<u16>{0, 1, 2, 1, 2, 3}));
    // Positions are in sixteenths of a pixel, so column 64 is stored as 1024.
    EXPECT_EQ(d->vertices[1].X, 64 * 16);
    EXPECT_EQ(d->vertices[1].Y, 8 * 16);
    EXPECT_EQ(d->vertices[2].X, 8 * 16);
    EXPECT_EQ(d->vertices[2].Y, 64 * 16);
    // The draw area: the bounds a pixel wider each side, inside the target.
    EXPECT_EQ(d->config.drawarea, (GSVector4i{7, 7, 65, 65}));
    // Widened, it stays inside the target.
    base({{0x42, alpha_reg(0, 1, 0, 1)}});
    const HwRecordingDevice::Draw* whole = full(0x40808080u, kSprite | kBlend);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(whole->config.drawarea.left, 0);
    EXPECT_LE(whole->config.drawarea.right, whole->config.rt->GetWidth());
    EXPECT_LE(whole->config.drawarea.bottom, whole->config.rt->GetHeight());
}

TEST_F(RendererHW, AOneColourSpriteOverItsTargetIsADeviceClear) {
    // full() draws one sprite over the whole target. Its result does not depend on what was there,
    // so the device's clear replaces the draw; the colour must then be found on the texture, and
    // the counter tells this from a draw that was lost.
    EXPECT_EQ(full(0x40102030u), nullptr) << "no draw record";
    EXPECT_EQ(r->DirectClears(), 1u);
    GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_texture->GetState(), GSTexture::State::Cleared);
    EXPECT_EQ(t->m_texture->GetClearColor(), 0x40102030u);
    // A blended or textured sprite, or one that leaves the target partly covered, is drawn.
    base({{0x42, alpha_reg(0, 1, 0, 1)}});
    EXPECT_NE(full(0x40102030u, kSprite | kBlend), nullptr);
    base({});
    // 16x16 is just part of the target. A clear would wipe the pixels around it.
    EXPECT_NE(draw(kSprite, {{0, 0, kWhite}, {16, 16, kWhite}}), nullptr);
}

TEST_F(RendererHW, TheTargetsAlphaRangeFollowsWhatIsDrawnOverIt) {
    // The second fill replaces all the alphas the first left, so the range must become 0x80 to
    // 0x80 and not the union 0x40 to 0x80.
    full(0x40000000u);
    full(0x80000000u);
    GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_alpha_min, 0x80);
    EXPECT_EQ(t->m_alpha_max, 0x80);
    // A draw over part of it widens the range.
    ASSERT_NE(draw(kSprite, {{0, 0, 0x20000000u}, {16, 16, 0x20000000u}}), nullptr);
    // Pixels of 0x80 remain around the small sprite, so this time the two ranges are joined. A
    // range too narrow would be dangerous to later draws, which drop or simplify blends and
    // destination alpha tests on the strength of it.
    EXPECT_EQ(t->m_alpha_min, 0x20);
    EXPECT_EQ(t->m_alpha_max, 0x80);
    EXPECT_TRUE(t->m_alpha_range);
}

TEST_F(RendererHW, DestinationAlphaFollowsTheTargetsAlphaAndTheDevice) {
    full(0x20000000u); // the target's alpha is known: all below 128
    // Destination alpha looks at the top bit of the alpha in the target: DATM 1 wants it set, DATM
    // 0 wants it clear. With a target known to hold 0x20 throughout, the first rejects all pixels
    // and the second accepts all, so neither needs a test at run time.
    base({{0x47, test_reg(0, 0, 0, 0, 1, 1)}});
    EXPECT_EQ(sprite(), nullptr) << "DATM 1: no pixel of the target can pass";
    base({{0x47, test_reg(0, 0, 0, 0, 1, 0)}});
    const HwRecordingDevice::Draw* d = draw(kSprite, {{0, 0, kWhite}, {16, 16, kWhite}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.destination_alpha, Config::DestinationAlphaMode::Off) << "DATM 0: every pixel passes";

    // Overlapping triangles over a target whose alpha straddles 128: the test is made, by the device's means.
    struct Case {
        const char* name;
        bool fetch, barrier, primid, stencil;
        u64 scanmsk;
        Config::DestinationAlphaMode mode;
    } cases[] = {
        {"framebuffer fetch", true, true, true, true, 0, Config::DestinationAlphaMode::Full},
        {"texture barrier", false, true, true, false, 0, Config::DestinationAlphaMode::Full},
        {"primitive IDs", false, false, true, false, 0, Config::DestinationAlphaMode::PrimIDTracking},
        {"scan-masked lines never use primitive IDs", false, false, true, false, 2, Config::DestinationAlphaMode::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->features().framebuffer_fetch = c.fetch;
        dev->features().texture_barrier = c.barrier;
        dev->features().primitive_id = c.primid;
        dev->features().stencil_buffer = c.stencil;
        base({});
        // Covers just the left part with 0x90, so that alphas on both sides of 128 are in the
        // target and the test cannot be decided ahead.
        draw(kSprite, {{0, 0, 0x90000000u}, {32, 64, 0x90000000u}});
        base({{0x47, test_reg(0, 0, 0, 0, 1, 0)}, {0x22, c.scanmsk}});
        // The draw writes alpha 0x90, which has the top bit set, and its two triangles overlap.
        // Under DATM 0 a pixel written by the first must be refused to the second, so testing
        // against the target as it was before the draw is not enough.
        d = draw(kTriangle, {{0, 0, 0x90808080u}, {64, 0, 0x90808080u}, {0, 64, 0x90808080u}, {64, 64, 0x90808080u},
                             {0, 0, 0x90808080u}, {64, 0, 0x90808080u}});
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->config.destination_alpha, c.mode);
    }
}

TEST_F(RendererHW, DestinationAlphaByStencilGetsItsOwnStencilAndFallsBackWithoutOne) {
    using DA = Config::DestinationAlphaMode;
    struct Case {
        const char* name;
        bool barrier, primid;
        // DATM, the draw's alpha and the mask decide which stencil will do. Under DATM 0 with
        // alpha 0x90, or DATM 1 with 0x20, a pixel that passes is changed so that it fails next
        // time: it may be written once, which StencilOne enforces. With alpha masked the bit never
        // changes and a fixed stencil is right for all primitives.
        u32 datm, alpha, fbmsk;
        bool fail_stencil;
        DA mode;
        u32 ps_date;
        bool date, date_one, temporary_depth;
    } cases[] = {
        {"no barriers nor IDs: a stencil the draw updates", false, false, 0, 0x90, 0, false, DA::StencilOne, 0, true,
         true, true},
        {"alpha not written: a plain stencil", false, false, 0, 0x90, 0xFF000000u, false, DA::Stencil, 0, true, false,
         true},
        {"a draw that can only clear the bit under DATM 1: stencil one read through a barrier", true, false, 1, 0x20,
         0, false, DA::StencilOne, 6, true, true, true},
        {"no stencil to be had: primitive IDs instead", false, true, 1, 0x20, 0, true, DA::PrimIDTracking, 2, false,
         false, false},
        {"no stencil to be had nor IDs: the test is dropped", false, false, 0, 0x90, 0, true, DA::Off, 0, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dev->features().texture_barrier = c.barrier;
        dev->features().primitive_id = c.primid;
        dev->features().stencil_buffer = true;
        // The target's alpha straddles 128; the depth buffer is masked, so the draw has no depth target.
        base({});
        full(0x20000000u);
        draw(kSprite, {{0, 0, 0x90000000u}, {32, 64, 0x90000000u}});
        // Empties the pool of freed textures, so that the stencil has to be created by the device.
        // A texture taken from the pool would not count as a creation and would slip past the
        // failure set up below.
        dev->PurgePool();
        base({{0x47, test_reg(0, 0, 0, 0, 1, c.datm)}, {0x4C, frame(0, 10, PSMCT32, c.fbmsk)}});
        // Makes the next creation fail, which here is the temporary stencil, as the colour target
        // exists already. The renderer must then choose another mode instead of drawing with a
        // null depth target.
        if (c.fail_stencil) dev->fail_from = dev->creations + 1;
        const u32 colour = c.alpha << 24 | 0x808080u;
        const HwRecordingDevice::Draw* d = draw(kTriangle, {{0, 0, colour}, {64, 0, colour}, {0, 64, colour},
                                                            {64, 64, colour}, {0, 0, colour}, {64, 0, colour}});
        // Back to 0, meaning no failures, before the assertion that can leave the test.
        dev->fail_from = 0;
        ASSERT_NE(d, nullptr);
        const Config& k = d->config;
        EXPECT_EQ(k.destination_alpha, c.mode);
        EXPECT_EQ(k.ps.date, c.ps_date);
        EXPECT_EQ(k.depth.date, c.date ? 1 : 0);
        EXPECT_EQ(k.depth.date_one, c.date_one ? 1 : 0);
        // The draw itself has no depth target, so a depth texture in the record can only be the
        // one added to carry the stencil. It must be absent when its creation failed.
        EXPECT_EQ(k.ds != nullptr, c.temporary_depth);
        EXPECT_EQ(k.datm & 1, c.datm);
    }
}

TEST_F(RendererHW, InternalRectangleDrawsReadTheirSourceInPlaceOrFromACopy) {
    std::unique_ptr<GSTexture> rt(dev->CreateRenderTarget(64, 32, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> ds(dev->CreateDepthStencil(64, 32));
    std::unique_ptr<GSTexture> tex(dev->CreateTexture(32, 16, 1, GSTexture::Format::Color));
    ASSERT_TRUE(rt && ds && tex);
    enum Source { kTexture, kOwnTarget, kNone };
    struct Case {
        const char* name;
        Source source;
        // force asks EndHLEHardwareDraw for a copy of the source, and fail makes the creation of
        // that copy fail. The second row of flags says what has to come of it.
        bool with_rt, force, fail;
        bool drawn, reads_copy, in_place, no_color;
    } cases[] = {
        {"a texture into a target", kTexture, true, false, false, true, false, false, false},
        {"its own target, read where it is drawn", kOwnTarget, true, false, false, true, false, true, false},
        {"its own target from a copy when asked", kOwnTarget, true, true, false, true, true, false, false},
        {"a copy that cannot be made draws nothing", kOwnTarget, true, true, true, false, false, false, false},
        {"depth alone writes no colour", kNone, false, false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSTexture* target = c.with_rt ? rt.get() : nullptr;
        GSTexture* source = c.source == kTexture ? tex.get() : c.source == kOwnTarget ? rt.get() : nullptr;
        // Prepare fills in a default record that callers may still change, and End submits it. The
        // target of 64x32 at scale 2 is 32x16 unscaled pixels, and the rectangle runs from (4,2)
        // to (20,10) in these.
        Config& k = r->PrepareHLEHardwareDraw(target, ds.get(), 2.0f, source, 2.0f, {4, 2, 20, 10});
        const auto* v = static_cast<const GSVertex*>(k.verts);
        ASSERT_EQ(k.nverts, 4u);
        // The last vertex is the bottom right corner, in sixteenths. Its texture coordinate is the
        // same as its position, so the source is read at the place that is written.
        EXPECT_EQ(v[3].X, 20 << 4);
        EXPECT_EQ(v[3].V, 10 << 4);
        EXPECT_EQ(std::vector<u16>(k.indices, k.indices + k.nindices), (std::vector<u16>{0, 1, 2, 2, 1, 3}));
        // Clip space is 2 wide. One unscaled pixel is 2 of the 64 columns, giving 2 * 2 / 64, and
        // a position unit is a sixteenth of that: 4 / (16 * 64).
        EXPECT_FLOAT_EQ(k.cb_vs.vertex_scale[0], 4.0f / (16.0f * 64.0f));
        // The 1 / 32 is half a row of the 32-row target in clip units.
        EXPECT_FLOAT_EQ(k.cb_vs.vertex_offset[1], 1.0f - 1.0f / 32.0f);
        // The default area is the whole target and not the rectangle.
        EXPECT_EQ(k.drawarea, (GSVector4i{0, 0, 64, 32}));
        EXPECT_EQ(k.ps.tfx, source ? 1u : 4u);
        if (c.source == kTexture) {
            // The 32x16 source at scale 2 is 16x8 unscaled texels. Coordinates come in sixteenths,
            // so V is scaled by 0.0625 / 8.
            EXPECT_FLOAT_EQ(k.cb_ps.WH[0], 16.0f);
            EXPECT_FLOAT_EQ(k.cb_vs.texture_scale[1], 0.0625f / 8.0f);
        }
        const size_t before = dev->draws.size();
        if (c.fail) {
            dev->PurgePool(); // no earlier copy to take again
            dev->fail_from = dev->creations + 1;
        }
        r->EndHLEHardwareDraw(c.force);
        dev->fail_from = 0;
        // A copy that cannot be made must cancel the draw: without it the shader would read a
        // texture that is being written, without the arrangement for doing so in place.
        ASSERT_EQ(dev->draws.size() - before, c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        const Config& d = dev->draws.back().config;
        EXPECT_EQ(d.ps.tex_is_fb, c.in_place ? 1u : 0u);
        // Reading in place means that no texture is bound; the shader gets the target's own pixel,
        // and one barrier makes earlier writes visible to it.
        if (c.in_place) {
            EXPECT_EQ(d.tex, nullptr);
            EXPECT_TRUE(d.require_one_barrier);
        }
        if (c.reads_copy) EXPECT_TRUE(d.tex && d.tex != rt.get());
        if (c.source == kTexture) EXPECT_EQ(d.tex, tex.get());
        EXPECT_EQ(d.ps.no_color, c.no_color ? 1u : 0u);
        EXPECT_EQ(d.ps.no_color1, 1u);
    }
}

TEST_F(RendererHW, ARebasedDrawMovesByPagesAndPixels) {
    // A drawn batch leaves the registers; the next batch's vertices wait unflushed.
    sprite();
    Gif g;
    g.regs({{0x00, kSprite}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x05, xyz(10, 20, 0)}, {0x05, xyz(30, 40, 0)}});
    gs_test::send(*r, g);
    // The two vertices must still be in the queue here. Had the batch been flushed, the shift
    // would find nothing to move.
    ASSERT_EQ(r->m_vertex.tail, 2u);
    const u16 x0 = r->m_vertex.buff[0].X, y1 = r->m_vertex.buff[1].Y;
    const float min_x = r->m_vt.min.p.x, max_y = r->m_vt.max.p.y;
    const GSVector4i rect = r->DrawRect();
    // Moves the frame by -1 page, the depth buffer by 3 pages and the vertices by 8 columns and -4
    // rows. The value returned equals the shift in rows.
    EXPECT_EQ(r->ShiftDrawOrigin(-1, 3, 8, -4), -4);
    EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 0, 9), 511u) << "page 0 less one wraps in 9 bits";
    EXPECT_EQ(gs_bits(r->DrawRegisters().zbuf, 0, 9), 0x103u);
    // A shift of 8 pixels is 128 in the sixteenths of the vertices.
    EXPECT_EQ(r->m_vertex.buff[0].X, x0 + 8 * 16);
    EXPECT_EQ(r->m_vertex.buff[1].Y, y1 - 4 * 16);
    // The bounds and the rectangle were worked out from the vertices before the move, so they have
    // to be moved along. Left as they were, the draw would be scissored and its target sized for
    // the old place.
    EXPECT_FLOAT_EQ(r->m_vt.min.p.x, min_x + 8);
    EXPECT_FLOAT_EQ(r->m_vt.max.p.y, max_y - 4);
    EXPECT_EQ(r->DrawRect(), (GSVector4i{rect.left + 8, rect.top - 4, rect.right + 8, rect.bottom - 4}));
}

TEST_F(RendererHW, PointsLinesAndAA1PrimitivesTakeTheDevicesExpansion) {
    using Expand = Config::VSExpand;
    constexpr u64 kPoint = 0;
    struct Case {
        const char* name;
        float upscale;
        bool point_expand, line_expand, vs_expand, aa1;
        u64 prim;
        bool depth;
        Expand expand;
        Config::Topology topology;
        // The first number is the count of vertices sent, 2 for points and lines and 3 for a
        // triangle, and picks the draw below. Two points as quads give 2 * 6 = 12 indices, and one
        // line as a quad gives 6, whereas the AA1 triangle keeps its 3.
        u32 indices_per_vertex_in, indices_out, per_primitive;
        bool wide_lines;
        u32 ps_aa1;
    } cases[] = {
        {"points at 1x: the device's point size", 1.0f, false, false, true, false, kPoint, false, Expand::None,
         Config::Topology::Point, 2, 2, 1, false, 0},
        {"upscaled points the device sizes itself", 2.0f, true, false, true, false, kPoint, false, Expand::None,
         Config::Topology::Point, 2, 2, 1, false, 0},
        {"upscaled points as quads from the vertex shader", 2.0f, false, false, true, false, kPoint, false,
         Expand::Point, Config::Topology::Triangle, 2, 12, 6, false, 0},
        {"upscaled lines drawn wide", 2.0f, false, true, true, false, kLine, false, Expand::None,
         Config::Topology::Line, 2, 2, 2, true, 0},
        {"AA1 lines as quads with coverage", 1.0f, false, false, true, true, kLine | kAA1, false, Expand::LineAA1,
         Config::Topology::Triangle, 2, 6, 6, false, 1},
        {"AA1 triangles writing depth test it in the shader", 1.0f, false, false, true, true, kTriangle | kAA1, true,
         Expand::TriangleAA1, Config::Topology::Triangle, 3, 3, 3, false, 3},
        {"AA1 triangles without depth", 1.0f, false, false, true, true, kTriangle | kAA1, false, Expand::TriangleAA1,
         Config::Topology::Triangle, 3, 3, 3, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSConfig.upscale_multiplier = c.upscale;
        GSConfig.HWAA1 = c.aa1;
        dev->features().point_expand = c.point_expand;
        dev->features().line_expand = c.line_expand;
        dev->features().vs_expand = c.vs_expand;
        dev->features().aa1_vertex_expand = c.aa1;
        // Targets made at this case's scale.
        r->PurgeTextureCache(true, true, true);
        // Bit 32 of the depth register masks depth writes. The depth test itself is on in both
        // variants, with comparison 2.
        base({{0x4E, c.depth ? 0x100ull : 0x100ull | 1ull << 32}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 2)}});
        const u32 col = kWhite;
        const HwRecordingDevice::Draw* d =
            c.indices_per_vertex_in == 3
                ? draw(c.prim, {{0, 0, col}, {64, 0, col}, {0, 64, col}})
                : draw(c.prim, {{0, 0, col}, {40, 30, col}});
        ASSERT_NE(d, nullptr);
        const Config& k = d->config;
        EXPECT_EQ(static_cast<Expand>(k.vs.expand), c.expand);
        EXPECT_EQ(k.topology, c.topology);
        EXPECT_EQ(k.nindices, c.indices_out);
        EXPECT_EQ(k.indices_per_primitive, c.per_primitive);
        EXPECT_EQ(k.line_expand, c.wide_lines);
        EXPECT_EQ(k.ps.aa1, c.ps_aa1);
        // A quad is one GS pixel wide: 16 sixteenths times the scale from position units to clip
        // space.
        if (c.expand == Expand::Point || c.expand == Expand::LineAA1)
            EXPECT_FLOAT_EQ(k.cb_vs.point_size[0], 16.0f * k.cb_vs.vertex_scale[0]) << "one pixel of the target";
        // Points left to the device have their size in target pixels, so one GS pixel at scale 2
        // is 2.
        if (c.expand == Expand::None && c.topology == Config::Topology::Point)
            EXPECT_FLOAT_EQ(k.cb_vs.point_size[0], c.upscale);
        // A partly covered edge pixel of a line must not leave its depth as if it were solid.
        if (c.ps_aa1 == 1) EXPECT_EQ(k.depth.zwe, 0);
        // With the test moved to the shader the device's own comparison is set to 1, always, so
        // that it rejects nothing first. The shader has to read depth written earlier, hence the
        // barrier.
        if (c.ps_aa1 == 3) {
            EXPECT_EQ(k.ps.ztst, 2u) << "the shader takes the depth test";
            EXPECT_EQ(k.depth.ztst, 1);
            EXPECT_TRUE(k.require_one_barrier || k.require_full_barrier);
        }
    }
    // GSConfig is global to the process, so the scale is put back for whatever runs next.
    GSConfig.upscale_multiplier = 1.0f;
}

TEST_F(RendererHW, AClearOfFrameAndDepthAtOneBaseIsOneColourDraw) {
    // The target exists and is larger than the clear, so the clear is drawn.
    full(0x80102030u);
    // The depth base is 0, the same as the frame's, and depth is written with a test that always
    // passes.
    base({{0x4E, 0x0ull}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}});
    Gif g;
    // The depth 0x44332211 has the same bits as the colour with R 0x11, G 0x22, B 0x33 and A 0x44.
    // Both buffers are one piece of memory, so a single colour write leaves what the two writes
    // would, and no depth target may be attached.
    g.regs({{0x00, kSprite}, {0x01, rgbaq(0x11, 0x22, 0x33, 0x44)}, {0x05, xyz(0, 0, 0x44332211)},
            {0x05, xyz(16, 16, 0x44332211)}});
    gs_test::send(*r, g);
    const size_t before = dev->draws.size();
    r->Flush(GSFlushUnknown);
    ASSERT_EQ(dev->draws.size(), before + 1);
    const Config& c = dev->draws.back().config;
    EXPECT_EQ(c.ds, nullptr);
    EXPECT_EQ(c.depth.zwe, 0);
    EXPECT_EQ(c.colormask, 0xF);
}

// MipLevels picks the first and last level a draw may sample. K has four fractional bits: 0x30 is
// 3.0 and 0x14 is 1.25, and 0xFF0 in its 12 signed bits is -1.0, which is raised to level 0.
TEST(RendererHWSource, MipLevelsFollowTheLevelOfDetail) {
    const u64 mxl4 = 4 << 2;
    struct Case {
        float lod_min, lod_max;
        u64 tex1;
        bool fst;
        int first, last;
    } cases[] = {
        {1.95f, 2.5f, mxl4, false, 2, 3},
        {1.95f, 2.5f, mxl4 | 1 << 6, false, 1, 3},          // MMIN bit 0: the level below
        {0.2f, 9.0f, mxl4, false, 0, 4},                     // limited to MXL
        {1.0f, 1.0f, mxl4 | u64{0x30} << 32, true, 3, 3},    // UV: K = 3.0
        {1.0f, 1.0f, mxl4 | 1 | u64{0xFF0} << 32, false, 0, 0}, // fixed LOD, K negative
        {1.25f, 1.25f, mxl4 | 1 | 2 << 6 | u64{0x14} << 32, false, 1, 1}, // K = 1.25, nearest level
        {1.25f, 1.25f, mxl4 | 1 | 3 << 6 | u64{0x14} << 32, false, 1, 2}, // between levels: both sides of K
        {1.0f, 1.0f, mxl4 | 1 | 5 << 6 | u64{0x10} << 32, false, 1, 1},   // K whole: that level alone
        {5.0f, 5.0f, mxl4 | 1 | 5 << 6 | u64{0x50} << 32, false, 4, 4},   // at MXL
    };
    for (const Case& c : cases) {
        // Bit 0 of TEX1, or UV coordinates, which have no Q, makes K the level and the range
        // passed in is ignored: the UV case passes 1.0 and gets 3. Otherwise 1.95 to 2.5 gives
        // levels 2 to 3, or 1 to 3 where two levels are mixed and the one below 1.95 is needed
        // too.
        const GSVector2i l = GSRendererHW::MipLevels(c.lod_min, c.lod_max, c.tex1, c.fst);
        EXPECT_EQ(l.x, c.first) << c.lod_min << " " << c.lod_max;
        EXPECT_EQ(l.y, c.last) << c.lod_min << " " << c.lod_max;
    }
}

TEST(RendererHWSource, AnEstimatedRegionReachesWhatTheCoordinatesDo) {
    // Both size exponents are 9, a texture of 512x512 texels.
    const u64 tex0 = tex0_reg(0, 8, PSMCT32, 9, 9);
    struct Case {
        bool linear;
        u64 maxu;
    } cases[] = {{true, 100}, {false, 99}};
    // At 99.5 a nearest lookup takes texel 99, while a linear one mixes 99 and 100. A region one
    // texel short would clamp that last neighbour away.
    for (const Case& c : cases) {
        u64 clamp = 0; // repeat both ways
        ASSERT_TRUE(GSRendererHW::EstimateTextureRegion(clamp, tex0, true, 99.5f, 99.5f, c.linear, 0));
        // The register goes in as repeat and is rewritten in place: 0xA is mode 2 for U in the low
        // two bits and mode 2 for V in the next two. The minimum U starts at bit 4, the maximum U
        // at bit 14 and the maximum V at bit 34.
        EXPECT_EQ(clamp & 0xF, 0xAu) << "region clamp both ways";
        EXPECT_EQ((clamp >> 4) & 0x3FF, 0u);
        EXPECT_EQ((clamp >> 14) & 0x3FF, c.maxu);
        EXPECT_EQ((clamp >> 34) & 0x3FF, c.maxu);
    }
    u64 clamp = 0;
    EXPECT_FALSE(GSRendererHW::EstimateTextureRegion(clamp, tex0_reg(0, 8, PSMCT32, 8, 9), true, 99.5f, 99.5f, true, 0))
        << "a 256-texel side";
    // At 600 the coordinates pass the 512-texel side, so the repeat really wraps. A clamp would
    // show the edge texel instead of the texture's start.
    EXPECT_FALSE(GSRendererHW::EstimateTextureRegion(clamp, tex0, true, 600.0f, 99.5f, true, 0)) << "reaching past 512";
}

TEST(RendererHWExpansion, BuffersGrowBeforeTheExpansionsWrite) {
    // Counts just past multiples of 8: every index written lies inside what was made room for.
    for (u32 sprites : {1u, 8u, 9u, 17u}) {
        std::vector<GSVertex> v(sprites * 2);
        std::vector<u16> idx(sprites * 2);
        for (u32 i = 0; i < sprites * 2; ++i) idx[i] = static_cast<u16>(i);
        std::vector<GSVertex> out_v;
        std::vector<u16> out_i;
        // A sprite of two vertices becomes four vertices and six indices. The final sizes must be
        // exact even if more room was made for writing in groups.
        GSRendererHW::ExpandSpritesToTriangles(out_v, out_i, v.data(), idx.data(), sprites * 2);
        EXPECT_EQ(out_v.size(), sprites * 4);
        EXPECT_EQ(out_i.size(), sprites * 6);
    }
    for (u32 lines : {3u, 9u, 17u}) {
        std::vector<u16> idx(lines * 2);
        for (u32 i = 0; i < lines * 2; ++i) idx[i] = static_cast<u16>(i);
        std::vector<u16> out;
        // Lines keep their vertices and get new indices: two in, six out. An input index b stands
        // for four corners, 4b to 4b + 3, so the second end of the first line shows up as 6.
        GSRendererHW::ExpandLineIndices(out, idx.data(), lines * 2);
        ASSERT_EQ(out.size(), lines * 6);
        EXPECT_EQ(out[0], 0);
        EXPECT_EQ(out[2], 6); // 4b + 2 with b = 1
    }
}

TEST_F(RendererHW, UploadsThatWrapInvalidateAllFourPieces) {
    // A target over the whole 2048 x 2048 space, clean.
    base({{0x4C, frame(0, 32, PSMCT32)}, {0x40, scissor(0, 2047, 0, 2047)}});
    // Shaded, so that it is drawn rather than cleared.
    ASSERT_NE(draw(kTriangle | kGouraud, {{0, 0, kWhite}, {2048, 0, 0x80102030u}, {0, 2048, kWhite}}), nullptr);
    GSTextureCache::Target* t = r->TextureCache().Targets(GSTextureCache::RenderTarget).empty()
                                    ? nullptr
                                    : *r->TextureCache().Targets(GSTextureCache::RenderTarget).begin();
    ASSERT_NE(t, nullptr);
    // Drops what the set-up marked, so that the rectangles found below stem from the upload.
    t->m_dirty.clear();
    const u64 blit = gs_test::bitbltbuf(0, 0, 0, 0, 32, PSMCT32);
    // The rectangle passes the edge of the 2048x2048 space by 52 in both directions. What lies
    // beyond wraps to the start, which makes a corner piece, one piece wrapped in X, one wrapped
    // in Y and one wrapped in both.
    r->InvalidateVideoMem(blit, {2000, 2000, 2100, 2100});
    const GSVector4i pieces[] = {{2000, 2000, 2048, 2048}, {0, 2000, 52, 2048}, {2000, 0, 2048, 52}, {0, 0, 52, 52}};
    for (const GSVector4i& p : pieces) {
        bool covered = false;
        for (const GSDirtyRect& d : t->m_dirty) {
            const GSVector4i dr = d.rect;
            // A dirty rectangle may be larger than the piece, so containment is asked for and not
            // equality. Missing a piece would leave the target showing old pixels there.
            covered |= dr.left <= p.left && dr.top <= p.top && dr.right >= p.right && dr.bottom >= p.bottom;
        }
        EXPECT_TRUE(covered) << p.left << "," << p.top << "," << p.right << "," << p.bottom;
    }
}

TEST_F(RendererHW, FailedTargetAllocationsDrawNothing) {
    // Numbers creations from the next one on as failing, so the draw cannot get a target. It has
    // to be given up without a null target reaching the device.
    dev->fail_from = dev->creations + 1;
    EXPECT_EQ(sprite(), nullptr);
    dev->fail_from = 0;
    EXPECT_NE(sprite(), nullptr) << "the next draw gets its target";
}

TEST_F(RendererHW, ADrawSamplingItsOwnTargetWithoutRoomForACopyIsDrawnUntextured) {
    full(0x40102030u);
    base({{0x06, tex0_reg(0, 10, PSMCT32, 10, 9)}});
    // The frame's target was made by full() above, so the first creation to fail belongs to the
    // textured read and not to the target.
    dev->fail_from = dev->creations + 1;
    const HwRecordingDevice::Draw* d = draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {32, 32, kWhite}});
    dev->fail_from = 0;
    // Either the source itself could not be had (nothing drawn) or its hazard copy (drawn without texture).
    if (d) {
        EXPECT_EQ(d->config.ps.tfx, 4u);
        EXPECT_EQ(d->config.tex, nullptr);
    }
    // The failure must not stay behind, for instance as an empty source in the cache: the same
    // draw works once textures can be made again.
    EXPECT_NE(draw(kSprite | kTextured | kUV, {{0, 0, kWhite}, {32, 32, kWhite}}), nullptr) << "and later draws go on";
}

TEST_F(RendererHW, ADrawReadingItsTargetWhereItDrawsReadsItInPlace) {
    full(0x40102030u);
    base({{0x06, tex0_reg(0, 10, PSMCT32, 10, 9)}});
    // Texels at the pixels' own places.
    Gif g;
    // U and V are 8 at pixel 8 and 40 at pixel 40, so a pixel reads precisely the one it
    // overwrites.
    g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, 8 * 16 | u64{8 * 16} << 16},
            {0x05, xyz(8, 8, 0)}, {0x03, 40 * 16 | u64{40 * 16} << 16}, {0x05, xyz(40, 40, 0)}});
    gs_test::send(*r, g);
    const size_t before = dev->draws.size();
    r->Flush(GSFlushUnknown);
    ASSERT_EQ(dev->draws.size(), before + 1);
    const Config& in_place = dev->draws.back().config;
    EXPECT_EQ(in_place.ps.tex_is_fb, 1u);
    EXPECT_EQ(in_place.tex, nullptr);
    EXPECT_TRUE(in_place.require_one_barrier);
    // One sprite does not overlap itself. A single barrier ahead of the draw is enough.
    EXPECT_FALSE(in_place.require_full_barrier);
    // Shifted by 8 texels it reads other pixels: a copy.
    Gif shifted;
    shifted.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, 16 * 16 | u64{8 * 16} << 16},
                  {0x05, xyz(8, 8, 0)}, {0x03, 48 * 16 | u64{40 * 16} << 16}, {0x05, xyz(40, 40, 0)}});
    // U is 16 at pixel 8. The pixel read is inside the area this draw writes, so its value could
    // be old or new; a copy taken beforehand always gives the old one.
    gs_test::send(*r, shifted);
    r->Flush(GSFlushUnknown);
    ASSERT_EQ(dev->draws.size(), before + 2);
    EXPECT_EQ(dev->draws.back().config.ps.tex_is_fb, 0u);
    EXPECT_NE(dev->draws.back().config.tex, nullptr);
}

TEST_F(RendererHW, DisplayOutputsComeFromTheTargets) {
    float scale = 0;
    // A value other than 0, so that the check below can tell a written zero from an argument left
    // alone.
    int y = 7;
    EXPECT_EQ(r->GetOutput(0, scale, y), nullptr) << "display off";
    EXPECT_EQ(y, 0) << "the offset is written whatever the answer";
}

TEST_F(RendererHW, DrawDumpsAreNamedByDrawAndFrame) {
    const std::filesystem::path dir = dump_targets("gs-hw-dumps");
    GSConfig.SaveHWConfig = 1;
    base({{0x4C, frame(0x40, 10, PSMCT32)}});
    ASSERT_NE(sprite(), nullptr);
    const long long n = static_cast<long long>(r->m_draw_count);
    char want[64];
    // Frame page 0x40 is block 0x40 * 32 = 0x800, printed in five hex digits. The draw number is
    // taken after the draw, when m_draw_count already counts it.
    std::snprintf(want, sizeof want, "%05lld_f%05d_rt0_00800_(00800)_", n, r->m_frame);
    char config[32];
    std::snprintf(config, sizeof config, "%05lld_hwconfig.txt", n);
    bool rt0 = false, rt1 = false;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        // Compared as prefixes, since the rest of the name is not fixed by this test. rfind with
        // position 0 looks at the start only.
        rt0 |= name.rfind(want, 0) == 0;
        std::string after = want;
        after.replace(after.find("rt0"), 3, "rt1");
        rt1 |= name.rfind(after, 0) == 0;
    }
    EXPECT_TRUE(rt0) << want;
    EXPECT_TRUE(rt1);
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / config));
}

TEST_F(RendererHW, ConstantFillsAreToldByWhatTheyKeepOfTheFrame) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint64_t>> regs;
        u64 prim;
        u32 second_colour;
        // Class 1 fills every bit with one value whatever the frame held. Class 2 has one source
        // colour, but the result keeps or reads part of the frame. Class 0 is no constant fill:
        // pixels may be rejected, or their colour may vary.
        u8 fill;
    } cases[] = {
        {"one colour over every bit", {}, kSprite, kWhite, 1},
        {"alpha masked", {{0x4C, frame(0, 10, 0, 0xFF000000u)}}, kSprite, kWhite, 2},
        {"a blend that leaves the source", {{0x42, alpha_reg(1, 1, 0, 0)}}, kSprite | kBlend, kWhite, 1},
        {"a blend with zero FIX", {{0x42, alpha_reg(1, 0, 2, 0, 0)}}, kSprite | kBlend, kWhite, 1},
        {"a blend reading the frame", {{0x42, alpha_reg(0, 1, 0, 1)}}, kSprite | kBlend, kWhite, 2},
        {"destination alpha", {{0x47, test_reg(0, 0, 0, 0, 1)}}, kSprite, kWhite, 0},
        {"a depth test", {{0x4E, 0x100}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 3)}}, kSprite, kWhite, 0},
        {"two colours over two sprites", {}, kSprite | kGouraud, 0x80102030u, 0},
        {"fog short of none", {{0x3D, 0}}, kSprite | (1 << 5), kWhite, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_with(c.regs);
        // Two 64x64 sprites side by side. Most cases give both the same colour; the case with two
        // colours shows that the whole batch is looked at and not the first sprite alone. The
        // blends expected as class 1 reduce to Cs: (Cd - Cd) * As + Cs, and (Cd - Cs) * 0 + Cs.
        draw(c.prim, {{0, 0, kWhite}, {64, 64, kWhite}, {64, 0, c.second_colour}, {128, 64, c.second_colour}});
        EXPECT_EQ(r->FillClass(), c.fill);
    }
    // Two triangles making a quad count as one.
    base({});
    // The triangles share the edge from (64,0) to (0,64) and together fill the square, just like a
    // sprite.
    draw(kTriangle, {{0, 0, kWhite}, {64, 0, kWhite}, {0, 64, kWhite}, {64, 0, kWhite}, {0, 64, kWhite}, {64, 64, kWhite}});
    EXPECT_EQ(r->FillClass(), 1);
}

TEST_F(RendererHW, AFillPastTwiceTheDisplayedHeightLeavesTheValidAreaAsItWas) {
    display();
    // The scissor is opened down to row 2047, or it would cut off the fill under test. Masking
    // alpha keeps the fill from turning into a device clear, so that it is recorded.
    base({{0x40, scissor(0, 639, 0, 2047)}, {0x4C, frame(0, 10, 0, 0xFF000000u)}});
    ASSERT_NE(sprite(), nullptr);
    GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    const GSVector4i before = t->m_valid;
    ASSERT_LT(before.bottom, 1000);
    // A constant fill down to row 1000 (beyond 2 x 448) is memory being cleared.
    EXPECT_NE(draw(kSprite, {{0, 900, kWhite}, {640, 1000, kWhite}}), nullptr);
    // The valid area tells how much of the target is picture. Had the clear counted, the target
    // would from then on be treated as reaching row 1000.
    EXPECT_EQ(t->m_valid, before);
    // The same rectangle drawn in two colours is a picture: the valid area grows.
    EXPECT_NE(draw(kTriangle | kGouraud, {{0, 900, kWhite}, {640, 900, 0x80102030u}, {0, 1000, kWhite}}), nullptr);
    EXPECT_EQ(t->m_valid.bottom, 1000);
}

TEST_F(RendererHW, TargetsAreLoadedFromLocalMemoryOnlyWhereTheDrawCanKeepWhatTheyHeld) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, uint64_t>> regs;
        u64 prim;
        // Whether the colour and the depth target, if they have to be made, are first filled from
        // local memory. Loading is needed as soon as an old value can survive or be read: through
        // a mask, a blend, a test, or pixels the primitive leaves out.
        bool colour, depth;
    } cases[] = {
        {"a sprite over everything it covers", {{0x4E, 0x100}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 1)}}, kSprite,
         false, false},
        {"a sprite with a depth test", {{0x4E, 0x100}, {0x47, test_reg(0, 0, 0, 0, 0, 0, 1, 3)}}, kSprite, true, true},
        {"a sprite keeping alpha", {{0x4C, frame(0, 10, 0, 0xFF000000u)}}, kSprite, true, false},
        {"a sprite blending with the frame", {{0x42, alpha_reg(0, 1, 2, 1, 64)}}, kSprite | kBlend, true, false},
        {"a sprite with destination alpha", {{0x47, test_reg(0, 0, 0, 0, 1)}}, kSprite, true, true},
        {"a triangle", {}, kTriangle, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_with(c.regs);
        // Three vertices serve both kinds: a sprite is complete after the first two, a triangle
        // takes all three. The triangle covers just half of its rectangle, so old pixels remain
        // even without blending or tests.
        EXPECT_NE(draw(c.prim, {{0, 0, kWhite}, {64, 64, kWhite}, {0, 64, kWhite}}), nullptr);
        EXPECT_EQ(r->ColourPreload(), c.colour);
        EXPECT_EQ(r->DepthPreload(), c.depth);
    }
}

TEST_F(RendererHW, ANewTargetHoldsLocalMemoryOnlyWhenItWasLoaded) {
    for (const bool sprite_draw : {true, false}) {
        SCOPED_TRACE(sprite_draw ? "sprite" : "triangle");
        // The fixture is built afresh within the loop, as a target left from the sprite would be
        // found again and the triangle would not make a new one.
        TearDown();
        SetUp();
        // Pixel (600, 40) lies outside both draws but inside the target they make, so what it
        // holds can only come from loading.
        r->Memory().WritePixelOf(PSMCT32, 600, 40, 0x11223344u, 0, 10);
        if (sprite_draw) ASSERT_NE(sprite(), nullptr);
        else ASSERT_NE(draw(kTriangle, {{0, 0, kWhite}, {64, 0, kWhite}, {0, 64, kWhite}}), nullptr);
        GSTextureCache::Target* t = frame_target(*r);
        ASSERT_NE(t, nullptr);
        auto* cpu = dynamic_cast<GSTextureCPU*>(t->m_texture);
        ASSERT_NE(cpu, nullptr);
        // The size is checked before the row is indexed; the row pointer has no bounds of its own.
        ASSERT_GT(cpu->GetHeight(), 40);
        ASSERT_GT(cpu->GetWidth(), 600);
        // A sprite writes all it covers, so its target is not loaded and this pixel stays 0; the
        // triangle's target shows the value from memory.
        EXPECT_EQ(cpu->Row32(40)[600], sprite_draw ? 0u : 0x11223344u) << "a pixel the draw does not cover";
    }
}

TEST_F(RendererHW, AUniformSpriteBatchOverTheDisplayIsDrawnAsOneSprite) {
    display();
    // Alpha masked: not a device clear.
    base({{0x4C, frame(0, 10, 0, 0xFF000000u)}});
    // Red is the lowest byte, 0x10, and is looked for on the merged vertex below.
    const u32 c = 0x80402010u;
    const HwRecordingDevice::Draw* d =
        draw(kSprite, {{0, 0, c}, {320, 224, c}, {320, 0, c}, {640, 224, c}, {0, 224, c}, {320, 448, c},
                       {320, 224, c}, {640, 448, c}});
    ASSERT_NE(d, nullptr);
    // Four quarters of 320x224 tile the 640x448 display, and one colour means their edges cannot
    // be seen, so one rectangle gives the same picture.
    EXPECT_EQ(d->config.nindices, 6u) << "one sprite, two triangles";
    ASSERT_EQ(d->vertices.size(), 4u);
    EXPECT_EQ(d->vertices[3].X, 640 * 16);
    EXPECT_EQ(d->vertices[3].Y, 448 * 16);
    EXPECT_EQ(d->vertices[0].R, 0x10);
    // Smaller than the display: drawn as it came.
    d = draw(kSprite, {{0, 0, c}, {32, 32, c}, {32, 0, c}, {64, 32, c}});
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.nindices, 12u);
}

TEST_F(RendererHW, AKeptColourClipTextureIsResolvedBeforeTheDrawIsDumped) {
    dump_targets("gs-hw-colclip-dumps");
    ASSERT_NE(sprite(), nullptr);
    GSTexture* rt = frame_target(*r)->m_texture;
    // A texture kept for this frame by earlier wrapping blends, which the device resolves only later.
    GSTexture* colclip = dev->CreateRenderTarget(rt->GetWidth(), rt->GetHeight(), GSTexture::Format::ColorClip, false);
    dev->SetColorClipTarget(colclip);
    // An ordinary sprite that does not wrap. With dumps on, the pending texture must be resolved
    // first, or the picture written would miss the earlier blends.
    ASSERT_NE(sprite(0x80112233u, kSprite | kGouraud), nullptr);
    EXPECT_EQ(dev->ColorClipTarget(), nullptr) << "resolved into the target before its picture was written";
}

// Copies of channels through 16-bit views, told from the shape of the batch's first primitives.
TEST_F(RendererHW, CopyPatternsAreToldFromTheFirstPrimitives) {
    struct V {
        u32 x, y, u16, v16; // pixels; texels in sixteenths
    };
    struct Case {
        const char* name;
        u64 prim;
        u32 fpsm, tpsm, fbp, tbp;
        u32 fbmsk;
        std::vector<V> vertices;
        // The pattern found and the channels it copies. 0 in both stands for a batch that is taken
        // as an ordinary draw; several of those differ from a recognised one by a single property,
        // such as drawing direction or one bit of the mask.
        u32 kind, mask;
    } cases[] = {
        {"untextured", kSprite, PSMCT16, PSMCT16, 0, 0x800, 0, {{0, 0, 0, 0}, {16, 16, 256, 256}}, 0, 0},
        {"a 32-bit frame", kSprite | kTextured | kUV, PSMCT32, PSMCT16, 0, 0x800, 0, {{64, 0, 72 * 16, 0}, {128, 16, 136 * 16, 256}}, 0, 0},
        {"one triangle", kTriangle | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{0, 0, 0, 0}, {16, 0, 256, 0}, {0, 16, 0, 256}}, 0, 0},
        {"texels 8 right of the pixels at a 64-pixel group", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{64, 0, 72 * 16, 0}, {128, 16, 136 * 16, 256}}, kShuffle::kShuffleOffsetCopy, 0x0A},
        {"the same from the draw's own frame", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0, 0,
         {{0, 0, 8 * 16, 0}, {16, 16, 24 * 16, 256}}, kShuffle::kShuffleOffsetCopy, 0x0F},
        {"from another buffer, cut to one half of each pair", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{0, 0, 8 * 16, 0}, {16, 16, 24 * 16, 256}}, kShuffle::kShuffleOffsetCopy, 0x0A},
        {"a mirrored 16-pixel column", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{0, 0, 248, 0}, {16, 16, 0, 256}}, kShuffle::kShuffleMirroredColumn, 0x0F},
        {"the same drawn right to left", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{16, 0, 0, 0}, {0, 16, 248, 256}}, 0, 0},
        {"a mirrored 8-pixel lead-in, then offset columns", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{0, 0, 120, 0}, {8, 8, 0, 128}, {8, 0, 16 * 16, 0}, {16, 8, 24 * 16, 128}, {16, 0, 24 * 16, 0},
          {24, 8, 32 * 16, 128}},
         kShuffle::kShuffleOffsetCopy, 0x05},
        {"a mirrored 8-pixel sprite alone", kSprite | kTextured | kUV, PSMCT16, PSMCT16, 0, 0x800, 0,
         {{0, 0, 120, 0}, {8, 8, 0, 128}}, 0, 0},
        {"transposed blocks of a 32-bit texture", kSprite | kTextured | kUV, PSMCT16, PSMCT32, 0, 0x800, 0x0000FFFFu,
         {{0, 0, 0, 0}, {8, 8, 128, 128}, {8, 0, 0, 128}, {16, 8, 128, 256}}, kShuffle::kShuffleTransposedBlocks32,
         0x100},
        {"the same with one more bit masked", kSprite | kTextured | kUV, PSMCT16, PSMCT32, 0, 0x800, 0x0000FFFEu,
         {{0, 0, 0, 0}, {8, 8, 128, 128}, {8, 0, 0, 128}, {16, 8, 128, 256}}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The mask differs between the last two cases by one bit, 0xFFFF against 0xFFFE, and the
        // transposed pattern is accepted with the first only.
        base({{0x4C, frame(c.fbp, 10, c.fpsm, c.fbmsk)}, {0x06, tex0_reg(c.tbp, 10, c.tpsm, 10, 10)}});
        Gif g;
        g.regs({{0x00, c.prim}});
        // Colour and texel go ahead of the position, which completes the vertex with the values
        // current at that time.
        for (const V& v : c.vertices) g.regs({{0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(v.u16, v.v16)}, {0x05, xyz(v.x, v.y)}});
        gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        // This is the verdict from registers and vertices alone. Whether the draw is then treated
        // as a copy depends on its target as well, which the next test covers.
        EXPECT_EQ(r->ClassifiedShuffle().kind, c.kind);
        EXPECT_EQ(r->ClassifiedShuffle().copy_mask, c.mask);
    }
}

TEST_F(RendererHW, ACopyPatternIntoATargetOfNo32BitDataIsNoCopy) {
    base({{0x4C, frame(0, 10, PSMCT16)}, {0x06, tex0_reg(0x800, 10, PSMCT16, 10, 10)}});
    Gif g;
    // The vertices of the recognised offset copy above: texel column 72 at pixel column 64, eight
    // to the right.
    g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, uv(72 * 16, 0)},
            {0x05, xyz(64, 0)}, {0x03, uv(136 * 16, 256)}, {0x05, xyz(128, 16)}});
    gs_test::send(*r, g);
    r->Flush(GSFlushUnknown);
    ASSERT_NE(frame_target(*r), nullptr);
    // The flag records whether the target's memory is held as 32-bit pixels. Moving channels about
    // makes sense just for those, so the classification stands but the draw is not carried out as
    // a shuffle.
    EXPECT_FALSE(frame_target(*r)->m_32_bits_fmt);
    EXPECT_EQ(r->ClassifiedShuffle().kind, kShuffle::kShuffleOffsetCopy);
    EXPECT_EQ(r->Shuffle().kind, kShuffle::kShuffleNone) << "a fresh 16-bit target holds no 32-bit pixels";
}

// Memory cleared as strips of 1024 rows, one page run after the other.
class ContinuedClears : public RendererHW {
protected:
    // A strip at FBP (FBW 1) over rows 0..rows, left unflushed; the next strip's FRAME follows it.
    void strip(u32 fbp, u32 psm, u32 rows, u32 colour = kWhite) {
        // Sends FRAME first, and that change is what flushes the strip queued before. The strip
        // sent here stays in the queue, so a test sees the effect of a strip after the next one is
        // sent or after a Flush.
        Gif g;
        g.regs({{0x4C, frame(fbp, 1, psm)}, {0x00, kSprite}, {0x01, rgbaq(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, colour >> 24)},
                {0x05, xyz(0, 0)}, {0x05, xyz(64, rows)}});
        gs_test::send(*r, g);
    }
    void SetUp() override {
        // The fixture's own set-up has to run first, as it provides the renderer that display()
        // and base() act on.
        RendererHW::SetUp();
        display();
        // 64 columns match the buffer width of 1, so a strip fills its pages entirely; the
        // scissor's rows reach to 2047 to hold two strips of 1024.
        base({{0x40, scissor(0, 63, 0, 2047)}});
    }
};

TEST_F(ContinuedClears, StripsFollowingEachOtherAreDrawnAsOneSprite) {
    strip(0x40, PSMCT32, 1024);
    // A 32-bit page has 32 rows, so 1024 rows at a width of one page are 32 pages, 0x20. The next
    // strip therefore continues exactly at 0x40 + 0x20 = 0x60.
    strip(0x60, PSMCT32, 1024);
    EXPECT_TRUE(dev->draws.empty());
    EXPECT_EQ(r->DirectClears(), 0u) << "the first strip waits for the next";
    EXPECT_EQ(r->ContinuedClearPages(), 32u);
    r->Flush(GSFlushUnknown);
    EXPECT_EQ(r->ContinuedClearPages(), 0u);
    // One sprite of one colour may end as a recorded draw or as a device clear, so the two are
    // added up.
    EXPECT_EQ(dev->draws.size() + r->DirectClears(), 1u) << "one draw for both";
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 64, 2048));
    EXPECT_EQ(gs_bits(r->DrawRegisters().frame, 0, 9), 0x40u) << "drawn from the first strip's base";
}

TEST_F(ContinuedClears, AStripOf512RowsIsDrawnAtOnce) {
    strip(0x40, PSMCT32, 512);
    // 512 rows are 16 pages, so 0x50 does follow on 0x40 and the strips are contiguous. Length
    // alone keeps them from being held back; the first is out by now and the second still queued.
    strip(0x50, PSMCT32, 512);
    EXPECT_EQ(r->ContinuedClearPages(), 0u);
    EXPECT_EQ(dev->draws.size() + r->DirectClears(), 1u);
}

TEST_F(ContinuedClears, AClearEndingAtTheLastBlockGoesOnAtBlockZero) {
    // 32 pages of 32 blocks up to block 16383.
    strip(480, PSMCT32, 1024);
    strip(0, PSMCT32, 1024);
    EXPECT_EQ(r->ContinuedClearPages(), 32u);
}

TEST_F(ContinuedClears, ASixteenBitClearKeepsFiveBitsOfEachColourAndTakesFBA) {
    base({{0x40, scissor(0, 63, 0, 2047)}, {0x4A, 1}});
    strip(0x40, PSMCT16, 1024, 0x7F123456u);
    strip(0x50, PSMCT16, 1024, 0x7F123456u);
    // A 16-bit page has 64 rows, so 1024 rows are 16 pages here, against 32 in the 32-bit tests,
    // and the next base is 0x50.
    EXPECT_EQ(r->ContinuedClearPages(), 16u);
    // The low three bits of each colour are lost: 0x56 becomes 0x50, 0x34 becomes 0x30 and 0x12
    // becomes 0x10. Alpha keeps one bit, clear in 0x7F, and the second register of the base sets
    // it, giving 0x80.
    EXPECT_EQ(r->ContinuedClearColour(), 0x80103050u);
}

TEST_F(ContinuedClears, ADrawThatDoesNotContinueTheStripsFindsThemInLocalMemory) {
    strip(0x40, PSMCT32, 1024, 0x80112233u);
    // Same registers at the next base, but two colours: no strip of the clear.
    Gif g;
    // The change of FRAME flushes the strip, which is then held back, so the triangle is the first
    // draw to meet it.
    g.regs({{0x4C, frame(0x60, 1, PSMCT32)}, {0x00, kTriangle | kGouraud}});
    for (const auto& v : std::initializer_list<std::array<u32, 3>>{{0, 0, kWhite}, {64, 0, 0x80102030u}, {0, 64, kWhite}})
        g.regs({{0x01, rgbaq(v[2] & 0xFF, (v[2] >> 8) & 0xFF, (v[2] >> 16) & 0xFF, v[2] >> 24)}, {0x05, xyz(v[0], v[1])}});
    gs_test::send(*r, g);
    ASSERT_EQ(r->ContinuedClearPages(), 32u) << "the strip waits";
    r->Flush(GSFlushUnknown);
    EXPECT_EQ(r->ContinuedClearPages(), 0u);
    ASSERT_EQ(dev->draws.size(), 1u) << "the triangle is drawn";
    // The clear that was held back may not be lost when the run breaks off. It is written into
    // local memory, at its own base and down to its last rows, and no device draw is recorded for
    // it.
    EXPECT_EQ(r->Memory().ReadPixelOf(PSMCT32, 10, 1000, 0x40 * 32, 1), 0x80112233u) << "the strip's clear";
}

TEST_F(RendererHW, UpscaledCopiesOfRepeatedSpritesAreMergedWithTheOption) {
    struct Case {
        const char* name;
        bool option;
        std::vector<std::array<u32, 4>> sprites; // x0, y0, x1, y1; the texels are the pixels
        // 6 is one sprite for the batch, 12 is one for each row or two left unmerged, and 24 is
        // all four as sent. Rows are merged one by one, so a second row of another height still
        // leaves two sprites.
        u32 indices;                             // handed to the device, six a sprite
    } cases[] = {
        {"a row of equal sprites", true, {{0, 0, 16, 16}, {16, 0, 32, 16}, {32, 0, 48, 16}, {48, 0, 64, 16}}, 6},
        {"rows of different heights", true, {{0, 0, 32, 16}, {32, 0, 64, 16}, {0, 16, 32, 24}, {32, 16, 64, 24}}, 12},
        {"sprites of different sizes", true, {{0, 0, 16, 16}, {16, 0, 48, 8}}, 12},
        {"without the option", false, {{0, 0, 16, 16}, {16, 0, 32, 16}, {32, 0, 48, 16}, {48, 0, 64, 16}}, 24},
    };
    GSConfig.upscale_multiplier = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GSConfig.UserHacks_merge_pp_sprite = c.option;
        // The texture is a target drawn before.
        base_with({{0x4C, frame(0x80, 10, PSMCT32)}});
        ASSERT_NE(sprite(0x80402010u, kSprite | kGouraud), nullptr);
        // The target was drawn at page 0x80, and TEX0 counts blocks, 32 a page, so this base is
        // the same memory and the draw reads the target.
        base_with({{0x06, tex0_reg(0x80 * 32, 10, PSMCT32, 10, 10)}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        for (const auto& q : c.sprites)
            g.regs({{0x03, uv(q[0] * 16, q[1] * 16)}, {0x05, xyz(q[0], q[1])}, {0x03, uv(q[2] * 16, q[3] * 16)},
                    {0x05, xyz(q[2], q[3])}});
        gs_test::send(*r, g);
        const size_t before = dev->draws.size();
        r->Flush(GSFlushUnknown);
        ASSERT_EQ(dev->draws.size(), before + 1);
        EXPECT_EQ(dev->draws.back().config.nindices, c.indices);
    }
}


TEST_F(RendererHW, TheValidSizeIsTheFrameWidthAndTheDrawnHeightInWholePages) {
    struct Case {
        const char* name;
        u64 frame, scissor;
        std::array<u32, 4> rect; // x0, y0, x1, y1 of the sprite
        // Sizes are rounded up to whole pages of 64x32, or 64x64 for 16-bit formats: 100 rows need
        // four pages of 32, which is 128, and a scissor ending at column 299 needs five pages,
        // which is 320. A height cut to 50 rows gives 64.
        int w, h;
    } cases[] = {
        {"a 640-wide frame, 100 rows drawn", frame(0, 10, PSMCT32), scissor(0, 639, 0, 447), {0, 0, 64, 100}, 640, 128},
        {"FBW 0 counts as one page column", frame(0, 0, PSMCT32), scissor(0, 639, 0, 447), {0, 0, 32, 20}, 64, 32},
        {"the scissor limits the width", frame(0, 10, PSMCT32), scissor(0, 299, 0, 447), {0, 0, 64, 40}, 320, 64},
        {"the scissor limits the height", frame(0, 10, PSMCT32), scissor(0, 639, 0, 49), {0, 0, 64, 200}, 640, 64},
        {"16-bit pages are 64 rows", frame(0, 10, PSMCT16), scissor(0, 639, 0, 447), {0, 0, 64, 100}, 640, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_with({{0x4C, c.frame}, {0x40, c.scissor}});
        ASSERT_NE(draw(kSprite, {{c.rect[0], c.rect[1], kWhite}, {c.rect[2], c.rect[3], kWhite}}), nullptr);
        const GSVector2i size = r->GetValidSize(nullptr, false);
        EXPECT_EQ(size.x, c.w);
        EXPECT_EQ(size.y, c.h);
    }
}

TEST_F(RendererHW, AnOutOfBoundsValidSizeIsClampedAndReportedOnceInAWhile) {
    LogCapture log;
    const auto warnings = [&] {
        int n = 0;
        for (const std::string& t : log.texts())
            n += t.find("Warning: GetValidSize out of bounds, X:2048 Y:128") != std::string::npos;
        return n;
    };
    // A 2048-wide frame drawn over its whole width: one pixel more than a target may have.
    base_with({{0x4C, frame(0, 32, PSMCT32)}, {0x40, scissor(0, 2047, 0, 447)}});
    ASSERT_NE(draw(kSprite, {{0, 0, kWhite}, {2048, 100, kWhite}}), nullptr);
    const GSVector2i size = r->GetValidSize(nullptr, false);
    EXPECT_EQ(size.x, 2047);
    EXPECT_EQ(size.y, 128);
    EXPECT_GE(warnings(), 1);
    // A game that asks for it on every draw is not reported on every draw.
    const int first = warnings();
    // Twenty more draws of the same size within one field must add no line to the log.
    for (int i = 0; i < 20; ++i) ASSERT_NE(draw(kSprite, {{0, 0, kWhite}, {2048, 100, kWhite}}), nullptr);
    EXPECT_EQ(warnings(), first);
    // Passes 600 fields without drawing, after which the warning may appear again; the size itself
    // was clamped all along.
    for (int i = 0; i < 600; ++i) r->VSync(0, false, false);
    ASSERT_NE(draw(kSprite, {{0, 0, kWhite}, {2048, 100, kWhite}}), nullptr);
    EXPECT_GT(warnings(), first) << "reported again after a while";
}

// A page-sized copy of one channel of the 32-bit frame at FBP page into itself, read as PSMT8 indices:
// 8x2 sprites over the 64x32 page, their texels at the page's origin in the 8-bit view.
void eight_bit_page_copy(Gif& g, u32 page, u32 fbmsk, u64 clamp = 0) {
    // The same memory is wider as 8-bit data: a 64x32 page of 32-bit pixels is a 128x64 page of
    // bytes, so a frame 10 wide is a texture 20 wide, and 7 and 6 are the exponents of one such
    // page.
    g.regs({{0x4C, frame(page, 10, PSMCT32, fbmsk)}, {0x06, tex0_reg(page * 32, 20, PSMT8, 7, 6)}, {0x08, clamp},
            {0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
    // Sixteen rows of eight sprites, 128 in all, cover the page. They are just added to the
    // packet; the caller sends and flushes it.
    for (u32 y = 0; y < 32; y += 2)
        for (u32 x = 0; x < 64; x += 8)
            g.regs({{0x03, uv(x * 16, y * 16)}, {0x05, xyz(x, y)}, {0x03, uv((x + 8) * 16, (y + 2) * 16)},
                    {0x05, xyz(x + 8, y + 2)}});
}

TEST_F(RendererHW, PageByPageChannelCopiesIntoTheirOwnFrameAreOneDrawSubmittedByTheFirstOtherDraw) {
    // The frame holds a picture drawn on the GPU.
    ASSERT_NE(sprite(0x80402010u, kSprite | kGouraud), nullptr);
    const size_t before = dev->draws.size();
    // The mask 0x00FFFFFF protects the three colours, so a piece writes alpha from another channel
    // of the same page. The number of pieces is 0 after the first page, which opens the run, and
    // goes up by one with each further page.
    for (u32 page = 0; page < 4; ++page) {
        SCOPED_TRACE(testing::Message() << "page " << page);
        Gif g;
        eight_bit_page_copy(g, page, 0x00FFFFFFu);
        gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        EXPECT_TRUE(r->ChannelShuffle().active);
        EXPECT_EQ(dev->draws.size(), before) << "held back for the run";
        EXPECT_EQ(r->ChannelShuffle().pieces, page);
    }
    EXPECT_EQ(r->ChannelShuffle().row_width, 10u);
    // Something else: the run is drawn first, then it.
    base({});
    ASSERT_NE(sprite(0x80FFFFFFu), nullptr);
    // The order matters: the run sits at index before and the new sprite after it. Drawn the other
    // way round, the copy would read pixels the sprite had already changed.
    ASSERT_EQ(dev->draws.size(), before + 2);
    const Config& run = dev->draws[before].config;
    EXPECT_EQ(run.ps.channel, 1u) << "red";
    EXPECT_TRUE(run.ps.tex_is_fb) << "each pixel reads the pixel it writes";
    EXPECT_EQ(run.colormask, 0x8) << "alpha alone";
    // One sprite from the target's origin over all of it.
    u16 right = 0, bottom = 0;
    // The greatest corner among the vertices is the sprite's far corner. X and Y are in
    // sixteenths, so 1024 * 16 is column and row 1024.
    for (const GSVertex& v : dev->draws[before].vertices) {
        right = std::max(right, v.X);
        bottom = std::max(bottom, v.Y);
    }
    EXPECT_EQ(right, 1024 * 16);
    EXPECT_EQ(bottom, 1024 * 16);
    EXPECT_EQ(run.drawarea.left, 0);
    EXPECT_EQ(run.drawarea.top, 0);
    EXPECT_FALSE(r->ChannelShuffle().active);
    const GSTextureCache::Target* t = frame_target(*r);
    ASSERT_NE(t, nullptr);
    // Four pages of 64 columns side by side are 256 columns, even though the copies were never
    // drawn one by one.
    EXPECT_GE(t->m_valid.right, 256) << "the four pages are valid";
}

TEST_F(RendererHW, TheChannelACopyReadsFollowsItsCoordinatesAndClamp) {
    // Region repeat (3) on U with UFIX bit 3 set reads blue or alpha; region repeat on both axes with VFIX
    // bit 3 set mixes two channels under a mask of all 24 colour bits.
    const u64 rr_u_fixed = 3 | u64{8} << 14;
    const u64 rr_both_v = 3 | 3 << 2 | u64{8} << 34;
    struct Case {
        const char* name;
        u64 clamp;
        u32 fbmsk;
        u32 channel;
        std::array<s32, 4> shuffle;
    } cases[] = {
        {"no region: red", 0, 0x00FFFFFFu, 1, {}},
        {"U fixed on bit 3, V plain: blue", rr_u_fixed, 0x00FFFFFFu, 3, {}},
        {"U fixed on bit 3, V fixed on bit 3: alpha", rr_u_fixed | 3 << 2 | u64{8} << 34, 0x00FFFFFFu, 4, {}},
        {"both repeated, FBMSK top byte 0xF8", rr_both_v, 0xF8FFFFFFu, 6, {248, 3, 7, 5}},
        {"both repeated, another top byte: green", rr_both_v, 0x0FFFFFFFu, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends a run that may still be open and lets the case begin with no draw held back.
        r->VSync(0, false, false);
        base({});
        ASSERT_NE(sprite(0x80402010u, kSprite | kGouraud), nullptr);
        const size_t before = dev->draws.size();
        Gif g;
        eight_bit_page_copy(g, 0, c.fbmsk, c.clamp);
        gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        // The field submits the run without a further draw being needed, so exactly one record is
        // added.
        r->VSync(0, false, false);
        ASSERT_EQ(dev->draws.size(), before + 1) << "the run is drawn at the field";
        const Config& run = dev->draws.back().config;
        EXPECT_EQ(run.ps.channel, c.channel);
        // Only the mixing mode uses the four parameters. A top mask byte of 0xF8 protects the
        // upper five bits of alpha and leaves three to write: 248 is that mask, 7 the mask of the
        // three bits, and 3 and 5 the widths of the two parts.
        if (c.channel == 6) {
            for (int i = 0; i < 4; ++i) EXPECT_EQ(run.cb_ps.ChannelShuffle[i], c.shuffle[i]);
        }
    }
}

TEST_F(RendererHW, OnlyPageSizedEightBitSpriteCopiesStartAChannelCopyRun) {
    struct Case {
        const char* name;
        u32 tpsm;
        std::array<u32, 2> sprite; // width, height of each sprite over a 64x32 area
        // The clamp in the third case reaches to 1023 on both axes and so cuts nothing off this
        // texture, yet its presence is what makes 16x16 sprites count as a page copy.
        u64 clamp;
        bool run;
    } cases[] = {
        {"8x2 sprites", PSMT8, {8, 2}, 0, true},
        {"16x16 sprites without a region", PSMT8, {16, 16}, 0, false},
        {"16x16 sprites under a region clamp", PSMT8, {16, 16}, 2 | 2 << 2 | u64{1023} << 14 | u64{1023} << 34, true},
        {"a 32-bit texture", PSMCT32, {8, 2}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left a run open, which would still read as active here and hide
        // a draw that starts none.
        r->VSync(0, false, false);
        base({});
        ASSERT_NE(sprite(0x80402010u, kSprite | kGouraud), nullptr);
        Gif g;
        g.regs({{0x4C, frame(0, 10, PSMCT32, 0x00FFFFFFu)}, {0x06, tex0_reg(0, 20, c.tpsm, 7, 6)}, {0x08, c.clamp},
                {0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        // Covers the same 64x32 area whatever the sprite size: 128 sprites of 8x2 or 8 of 16x16.
        for (u32 y = 0; y < 32; y += c.sprite[1])
            for (u32 x = 0; x < 64; x += c.sprite[0])
                g.regs({{0x03, uv(x * 16, y * 16)}, {0x05, xyz(x, y)}, {0x03, uv((x + c.sprite[0]) * 16, (y + c.sprite[1]) * 16)},
                        {0x05, xyz(x + c.sprite[0], y + c.sprite[1])}});
        gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        EXPECT_EQ(r->ChannelShuffle().active, c.run);
    }
}


TEST_F(RendererHW, WithItsTargetsDroppedTheDisplayShowsWhatLocalMemoryHolds) {
    display();
    // A picture in local memory, shown through the display target made from its upload.
    const u8 colour[4] = {0x20, 0x80, 0xE0, 0x80};
    std::vector<u8> px(640 * 64 * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = colour[i % 4];
    // Seven uploads of 64 rows fill the 448 displayed rows; the same buffer serves all of them, as
    // the picture is one colour.
    for (u32 y = 0; y < 448; y += 64) gs_test::send(*r, gs_test::upload(0, 10, PSMCT32, 0, y, 640, 64, px));
    float scale = 0.0f;
    int y_offset = 0;
    ASSERT_NE(r->GetOutput(0, scale, y_offset), nullptr);
    // Long after the upload, the device is made anew: every target goes with it.
    r->TransferRecords().clear();
    r->PurgeTextureCache(true, true, true);
    GSTexture* shown = r->GetOutput(0, scale, y_offset);
    ASSERT_NE(shown, nullptr) << "the picture comes back";
    const auto* cpu = dynamic_cast<GSTextureCPU*>(shown);
    ASSERT_NE(cpu, nullptr);
    // The pixel at column 300, row 200, well inside the picture. Four different bytes were
    // uploaded, so a wrong channel order would show.
    const u8* p = cpu->Data() + (static_cast<size_t>(200) * shown->GetWidth() + 300) * 4;
    EXPECT_EQ(p[0], 0x20);
    EXPECT_EQ(p[1], 0x80);
    EXPECT_EQ(p[2], 0xE0);
}

TEST_F(RendererHW, SixteenBitCopiesEightPixelsOffTheirTexelsAreTextureShuffles) {
    struct Case {
        const char* name;
        u32 fpsm;
        u64 zbuf;
        // An offset of 8 reads the other half of a 16-pixel column. Seen through a 16-bit format,
        // the two halves of 32-bit pixels lie in such neighbouring groups of eight, so the draw
        // moves red and green to blue and alpha or the reverse.
        int offset; // texel column less pixel column
        bool shuffle;
        u64 test = 0;
    } cases[] = {
        {"16-bit halves moved across", PSMCT16, 0x100ull | 1ull << 32, 8, true},
        {"texels under their pixels", PSMCT16, 0x100ull | 1ull << 32, 0, false},
        {"a 32-bit frame", PSMCT32, 0x100ull | 1ull << 32, 8, false},
        {"depth written", PSMCT16, 0x100ull, 8, false, test_reg(0, 0, 0, 0, 0, 0, 1, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base_with({{0x4C, frame(0, 10, c.fpsm)}, {0x4E, c.zbuf}, {0x47, c.test}, {0x06, tex0_reg(0, 10, PSMCT16, 10, 10)}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        // Four sprites of 8 columns, one at the start of each 16, so the columns between them are
        // not written. The pattern is judged together with the registers: a 32-bit frame or a
        // depth write turns the same sprites back into an ordinary draw.
        for (u32 x = 0; x < 64; x += 16)
            g.regs({{0x03, uv((x + c.offset) * 16, 0)}, {0x05, xyz(x, 0)}, {0x03, uv((x + c.offset + 8) * 16, 64 * 16)},
                    {0x05, xyz(x + 8, 64)}});
        gs_test::send(*r, g);
        r->Flush(GSFlushUnknown);
        EXPECT_EQ(r->TextureShuffle(), c.shuffle);
    }
}

} // namespace
