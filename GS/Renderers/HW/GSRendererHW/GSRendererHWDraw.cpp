// The stages of one hardware draw in their order, with the early exits that leave a batch undrawn.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSUtil/GSUtil.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "common/Console.h"

#include <algorithm>
#include <cmath>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// Colour bits a frame format holds (the 16-bit formats five of each eight).
u32 frame_mask_of(u32 psm) { return psm_of(psm).formatClass == 2 ? 0xF8F8F8u : 0xFFFFFFu; }

// Under the default rounding mode ties go to the even neighbour, so 0.5 gives 0 and both 1.5 and
// 2.5 give 2.
int round_even(float v) { return static_cast<int>(std::nearbyint(v)); }

} // namespace

// Leaves the outcome in two masks where a set bit means "not written": fm for the frame's bits, zm
// as all ones for no depth write or 0 for depth write. Both are also stored back into m_draw_regs,
// where depth has a single mask bit, so later stages that read the registers agree with callers
// that read the masks.
void GSRendererHW::SimplifyAlphaTest(u32& fm, u32& zm) {
    u64& test = m_draw_regs.test;
    const bool ate = test & 1;
    const u32 atst = gs_bits(test, 1, 3), afail = gs_bits(test, 12, 2);
    fm = gs_bits(m_draw_regs.frame, 32, 32);
    zm = 0xFFFFFFFFu;
    if (!((m_draw_regs.zbuf >> 32) & 1) && ((test >> 16) & 1)) {
        // With a test that never passes, depth is still written only when the fail action is 2
        // (depth only). Under another fail action no pixel reaches the depth buffer and zm stays
        // all ones.
        if (!(ate && atst == 0 && afail != 2)) zm = 0;
    }
    // The enable bit goes only when the test could be expressed without it. This has to happen
    // before fm and zm are written back just below, or the registers would keep the unreduced
    // masks.
    if (ate && TryAlphaTest(fm, zm)) test &= ~u64{1};
    m_draw_regs.frame = (m_draw_regs.frame & 0xFFFFFFFFull) | (u64{fm} << 32);
    m_draw_regs.zbuf = (m_draw_regs.zbuf & ~(u64{1} << 32)) | (u64{zm != 0} << 32);
    // Without coverage alpha the fragment alpha is 128: the test is constant.
    if (IsCoverageAlphaUnsupported() && (test & 1) && gs_bits(test, 1, 3) >= 2) {
        // Each case compares the constant 128 with the reference. For a reference of 128, "greater
        // or equal" (5) passes because 128 < 129, while "greater" (6) fails because 128 < 128 is
        // false.
        const u32 aref = gs_bits(test, 4, 8);
        bool passes = false;
        switch (gs_bits(test, 1, 3)) {
        case 2: passes = aref > 128; break;
        case 3: passes = aref > 127; break;
        case 4: passes = aref == 128; break;
        case 5: passes = aref < 129; break;
        case 6: passes = aref < 128; break;
        default: passes = aref != 128; break;
        }
        // A passing test is switched off together with its function. A failing one stays enabled
        // with function 0 (never), so that the fail action still decides what is written.
        if (passes) test &= ~u64{0xF};
        else test &= ~u64{0xE};
    }
}

// Sets m_r to the pixels the batch can touch, right and bottom exclusive, cut to the scissor.
// Adding 0.4 before rounding moves an edge to the next pixel once its fraction passes about 0.1:
// 10.0 gives 10, 10.25 gives 11. A false return means that the scissor leaves nothing; m_r is then
// empty or inverted and must not be used.
bool GSRendererHW::ComputeDrawRect() {
    const int x0 = round_even(m_vt.min.p.x + 0.4f), y0 = round_even(m_vt.min.p.y + 0.4f);
    int x1 = round_even(m_vt.max.p.x + 0.4f), y1 = round_even(m_vt.max.p.y + 0.4f);
    // A batch without width or height still covers one pixel column or row: equal edges of 10
    // become the range 10 to 11.
    if (x0 == x1) ++x1;
    if (y0 == y1) ++y1;
    const int* s = m_context->scissor_px;
    m_r = {std::max(x0, s[0]), std::max(y0, s[1]), std::min(x1, s[2]), std::min(y1, s[3])};
    return m_r.right > m_r.left && m_r.bottom > m_r.top;
}

// Tells whether the texture can influence any result, so that the lookup and its uploads can be
// left out. It reads the simplified registers, so it has to run after SimplifyAlphaTest.
bool GSRendererHW::TextureNeeded(bool colour_off) const {
    const u64 prim = m_prev_env.PRIM;
    if (!((prim >> 4) & 1)) return false;
    const u64 alpha = m_context->ALPHA;
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const bool tcc = (m_draw_regs.tex0 >> 34) & 1;
    // The blend gives the destination alone and the texture's alpha is not read.
    if (((prim >> 6) & 1) && (gs_bits(m_draw_regs.frame, 32, 32) & frame_mask_of(fpsm)) != frame_mask_of(fpsm) &&
        d == 1 && ((a == 2 && b == 2) || (c == 2 && gs_bits(alpha, 32, 8) == 0)) && !tcc)
        return false;
    // With colour off, only the alpha test can still depend on the texture, and the functions
    // never (0) and always (1) ask nothing of its alpha.
    const u64 test = m_draw_regs.test;
    const u32 atst = gs_bits(test, 1, 3);
    if (colour_off && (!(test & 1) || atst == 0 || atst == 1)) return false;
    return true;
}

// Finds or creates the target for the frame or depth register, grows it to the draw and brings its
// contents up to date. Null means that creating or growing it failed, and the caller then gives up
// the draw. The work follows a fixed order: grow, mark the new area dirty, load kept alpha,
// restamp with the new layout, update.
GSTextureCache::Target* GSRendererHW::LookUpTarget(int type, GSTextureCache::Source* src, GSTextureCache::Target* ds,
                                                   bool preserve) {
    const bool depth = type == GSTextureCache::DepthStencil;
    const u64 reg = depth ? m_draw_regs.zbuf : m_draw_regs.frame;
    // The register counts pages and the cache counts blocks, 32 to a page: a field of 5 becomes
    // block 160.
    const u32 bp = gs_bits(reg, 0, 9) * 32;
    // The depth register has no width of its own, so depth takes the frame's.
    const u32 bw = gs_bits(m_draw_regs.frame, 16, 6);
    // Depth formats occupy 0x30 and up while the register supplies only their low bits: a field of
    // 1 becomes 0x31, the 24-bit depth format.
    const u32 psm = depth ? (gs_bits(reg, 24, 6) | 0x30) : gs_bits(reg, 24, 6);
    const u64 key = GSTextureCache::MakeTex0(bp, bw, psm);
    const u32 fbmask = depth ? 0 : gs_bits(m_draw_regs.frame, 32, 32);
    const float scale = GetTextureScaleFactor();
    const GSVector2i size = GetValidSize(src, m_texture_shuffle);
    const bool preload = depth ? m_depth_preload : m_colour_preload;
    GSTextureCache::Target* t = m_tc->LookupTarget(key, size, scale, type, true, fbmask, preload, preserve, preserve,
                                                   m_r, false, false, false, src, ds, -1);
    // A colour target that needs its old contents takes all local memory holds under it.
    if (!t)
        t = m_tc->CreateTarget(key, size, size, depth ? scale : NewColourTargetScale(src, ds), type, true, fbmask,
                               !depth && preload, preload, preserve, m_r, src);
    if (!t) return nullptr;
    // A 24-bit frame over a target that holds alpha leaves that alpha as it is.
    const bool keeps_alpha = !depth && (psm & 0xF) == 1 && (t->m_valid_alpha_low || t->m_valid_alpha_high);
    // Grown to what the draw reaches; the new area holds what local memory holds (the draw paints over its part).
    const int ow = t->m_unscaled_width, oh = t->m_unscaled_height;
    // A target only grows here, and the draw's share of the new size is capped at 2048. One that
    // is already larger keeps its size.
    const int w = std::max(ow, std::min(m_r.right, 2048));
    const int h = std::max(oh, std::min(m_r.bottom, 2048));
    if (w != ow || h != oh) {
        if (!t->ResizeTexture(w, h)) return nullptr;
        const u32 mask = keeps_alpha ? 0xFu : GSGetChannelMask(psm);
        const bool linear = psm_of(psm).texelBits >= 16;
        // Kept alpha is read as the 32-bit data it is.
        const u32 read_psm = keeps_alpha ? (psm & ~0xFu) : psm;
        // The two strips do not overlap, so the corner is loaded once. Growing 640x448 to 700x512
        // marks 640..700 over the full 512 rows, then rows 448..512 over the old 640 columns only.
        if (w > ow) t->AddDirtyRect({ow, 0, w, h}, read_psm, bw, mask, linear);
        if (h > oh) t->AddDirtyRect({0, oh, ow, h}, read_psm, bw, mask, linear);
    }
    // Kept alpha is loaded in the layout that holds it, before the target takes the 24-bit one.
    if (keeps_alpha) t->Update(false);
    RestampTarget(t, key, depth);
    // A masked depth buffer passes all ones, the same "nothing written" convention as a fully
    // masked frame.
    t->UpdateValidChannels(psm, depth ? (((m_draw_regs.zbuf >> 32) & 1) ? 0xFFFFFFFFu : 0u) : fbmask);
    t->Update(false);
    return t;
}

// Wraps the stages because DrawStages has many early returns. The scissor saved and the shifts
// cleared here belong to one batch, and the restore has to run on whichever path the stages leave
// by.
void GSRendererHW::Draw() {
    m_tc->Replacements().BeginFrame();
    m_batch_scissor = m_context->SCISSOR;
    m_draw_shift = m_depth_delta = {};
    DrawStages();
    RestoreContextOffsets(true);
}

// Runs the batch from cheap rejections to the submitted record. Everything up to the source lookup
// may end the draw with a plain return. After it, an exit also has to free the detached source,
// and once the record is being built a draw is dropped by clearing submit, so that cleanup and
// AfterDraw still run.
void GSRendererHW::DrawStages() {
    const GSDrawContext& ctx = *m_context;
    const u64 prim = m_prev_env.PRIM;
    // Later stages rewrite these copies, while ctx refers to the live context. A stage that needs
    // the simplified test or mask has to read m_draw_regs and not ctx.
    m_draw_regs = {ctx.TEX0, m_prev_env.TEXA, ctx.CLAMP, ctx.TEST, ctx.FRAME, ctx.ZBUF};
    m_display_from_memory = false;
    if (ShouldSkipDraw()) return;
    m_split_folded = false;
    const u32 cls = m_vt.prim_class;
    if (cls > 3) return;

    // A point at the origin of nothing: the degenerate kick of a program that draws no primitive.
    if (static_cast<int>(m_vt.min.p.x) == 0 && static_cast<int>(m_vt.max.p.x) == 0 &&
        static_cast<int>(m_vt.min.p.y) == 0 && static_cast<int>(m_vt.max.p.y) == 0 && m_vt.eq == 0xFFFF &&
        m_vt.max.c.r == 0 && m_vt.max.c.g == 0 && m_vt.max.c.b == 0 && m_vt.max.c.a == 0 && (prim & 7) == 0 &&
        (m_env.PRIM & 7) != 0)
        return;

    // Has to be asked before the sequence fields below are reset: a draw taken up here returns
    // with that state intact for the next one, and any other draw starts with it cleared.
    if (ContinueChannelShuffleSequence()) return;
    ChannelShuffleSequence& seq = m_channel_shuffle;
    seq.deferred = nullptr;
    seq.closing = seq.same_state = false;
    seq.row_width = 0;
    seq.covered = {};
    m_channel_hle = false;
    m_target_offset_applied = false;
    m_scaled_source = false;
    m_native_decision = 0;
    ClassifyShufflePattern();
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    // DATE into a frame without alpha.
    if ((fpsm & 0xF) == 1 && ((ctx.TEST >> 14) & 1)) return;

    const bool tme = (prim >> 4) & 1;
    const u32 tpsm = gs_bits(m_draw_regs.tex0, 20, 6);
    if (tme && psm_of(tpsm).paletteSize != 0) m_mem.clut().Read32(m_draw_regs.tex0, m_draw_regs.texa);

    u32 fm = 0, zm = 0;
    SimplifyAlphaTest(fm, zm);

    const u64 test = m_draw_regs.test;
    const bool date = (test >> 14) & 1;
    // With the destination alpha test on, the frame stays in play even if its colour does not
    // change, because its stored alpha decides which pixels may write depth.
    bool colour_off = !date && !DrawChangesFrame();
    const bool trivial_depth = DepthTestIndependentOfBuffer();
    bool depth_off = (trivial_depth && zm != 0) || (colour_off && zm != 0);
    if (trivial_depth || depth_off) m_draw_regs.test = (m_draw_regs.test & ~(u64{3} << 17)) | (u64{1} << 17);
    if (colour_off && depth_off) return;
    // When depth is merged away, zm has to follow: it is what later tells zwrite and AfterDraw
    // whether this draw writes depth.
    if (!colour_off && !depth_off && trivial_depth && MergeFrameDepthSameBase(depth_off)) zm = 0xFFFFFFFFu;

    // A colour-clip texture this draw does not continue goes into its own frame first.
    ResolvePendingColorClip(!colour_off);
    if (!ComputeDrawRect()) return;
    m_texture_needed = TextureNeeded(colour_off);
    // Only a software draw that reports success ends the batch here; otherwise it goes on to the
    // GPU path.
    if (CanDrawOnCPU(colour_off, depth_off, cls == 3 && tme && m_texture_needed) && m_sw_prim_draw(*this, true, true))
        return;
    m_fill = ClassifyConstantFill();
    if (m_fill && !GSConfig.UserHacks_Disable_Safe_Features && !colour_off && !depth_off &&
        (MergeAdjacentFrameDepthClear(colour_off, depth_off) || DropDuplicateFrameDepthWrite(colour_off, depth_off)) &&
        depth_off)
        zm = 0xFFFFFFFFu;
    CalcPrimitiveCoverage();
    DecidePreload(colour_off, depth_off);
    // Draws into palette memory, done where the palette is loaded from.
    if (GSConfig.UserHacks_CPUCLUTRender || GSConfig.UserHacks_GPUTargetCLUTMode) {
        // A result of 1 lets the software renderer do the draw. If that is not enabled or does not
        // succeed, or the result is another non-zero value, the draw stays on the GPU with
        // m_colour_preload set, which LookUpTarget passes on when it finds or creates the colour
        // target.
        const int clut_draw = GSConfig.UserHacks_CPUCLUTRender == 2 ? (IsClutDrawForCPU() ? 1 : 0) : DecideClutDraw();
        if (clut_draw == 1 && GSConfig.UserHacks_CPUCLUTRender && m_sw_prim_draw(*this, true, true)) return;
        if (clut_draw != 0) m_colour_preload = true;
    }
    StartChannelShuffleSequence();
    bool finished_clear = false;
    // Non-zero pages mean that a clear made of several draws is still pending. A draw that does
    // not fit it as a strip makes the pending part go to memory first, so that this draw sees it.
    // A fitting strip is either absorbed, which ends the draw, or completes the clear and is drawn
    // for the whole of it.
    if (m_clear.pages) {
        if (m_fill == 0 || !ClearStripShape()) {
            WriteContinuedClearToMemory();
        } else {
            if (ExtendContinuedClear()) return;
            if (!FinishContinuedClear()) return;
            finished_clear = true;
            m_fill = ClassifyConstantFill();
        }
    }
    // A draw that has just completed a pending clear must not open a new one, hence the
    // finished_clear check.
    if (m_fill && !finished_clear && !GSConfig.UserHacks_Disable_Safe_Features && StartContinuedClear()) return;
    if (ClearPageRowsInMemory(colour_off, depth_off)) return;

    FinishSplitShuffle();

    GSTextureCache::Source* src = nullptr;
    GSVector4i region;
    m_texture_shuffle = false;
    bool need_colour = true, need_alpha = true;
    if (m_texture_needed) {
        m_texture_shuffle = DetectTextureShuffle(colour_off);
        DecideTextureChannels(need_colour, need_alpha);
        // Nothing the draw writes comes from the texture: it is drawn untextured.
        if (!need_colour && !need_alpha) m_texture_needed = m_texture_shuffle = false;
    }
    if (m_texture_needed) {
        // From here on each return has to be preceded by FreeDetachedSource, since the lookup may
        // hand out a source that the cache does not own.
        src = LookUpSource(need_colour, need_alpha, region);
        if (!src) {
            m_tc->FreeDetachedSource();
            return;
        }
        if (src->m_from_target && tpsm == PSMT8) UpdateChannelShuffleSequence(src->m_from_target);
        m_texture_shuffle = ReviseTextureShuffle(m_texture_shuffle, src);
    }

    DecideScaledSource(src);
    const bool zwrite = zm == 0 && ((test >> 16) & 1) && gs_bits(test, 17, 2) != 0;
    // Depth is looked up first because the colour lookup takes ds as an input: a colour target
    // that has to be created derives its scale from src and ds.
    GSTextureCache::Target* ds = nullptr;
    if (!depth_off) {
        ds = LookUpTarget(GSTextureCache::DepthStencil, src, nullptr, zwrite);
        if (!ds) {
            m_tc->FreeDetachedSource();
            return;
        }
    }
    GSTextureCache::Target* rt = nullptr;
    if (!colour_off) {
        rt = LookUpTarget(GSTextureCache::RenderTarget, src, ds, true);
        if (!rt) {
            m_tc->FreeDetachedSource();
            return;
        }
    }
    if (!RebaseTargets(rt, ds, src)) {
        m_tc->FreeDetachedSource();
        return;
    }
    // A target's texture may have been replaced while the other was looked up or grown.
    if (src && src->m_from_target && src->m_target_direct) src->m_texture = src->m_from_target->m_texture;
    NoteChannelShuffleTargets(src, rt);
    ConfirmShufflePattern(rt, src);
    if (m_shuffle.kind && rt && ContinueSplitShuffle(rt->m_TEX0, rt->m_valid)) {
        const u64 f = m_draw_regs.frame;
        // The texture base is in blocks and the frame base in pages, so a frame field of 3 matches
        // a texture base of 96. On a match the area drawn is invalidated in the cache, as the
        // frame and the texture start at the same place.
        if (gs_bits(m_draw_regs.tex0, 0, 14) == gs_bits(f, 0, 9) * 32)
            m_tc->InvalidateVideoMem(gs_bits(f, 0, 9) * 32, gs_bits(f, 16, 6), gs_bits(f, 24, 6), m_r, true);
        m_tc->FreeDetachedSource();
        return;
    }
    // Half-page sprites read from a target through a region repeat or a palette make one sprite.
    if (src && src->m_target && !m_shuffle.kind && m_vt.prim_class == 3 && m_index.tail >= 4 &&
        psm_of(tpsm).bitsPerPixel >= 16 && (gs_bits(m_draw_regs.clamp, 0, 2) == 3 || src->m_palette))
        MergeHalfPageSprites();
    UploadMipLevels(src);
    m_draw_src = src;
    if (!m_texture_needed) CollapseUniformSprites();

    if (Dumping()) DumpDrawTargets(0, src, rt, ds);
    // A hook that returns false cancels the draw before any record is built.
    if (m_before_draw_hook &&
        !m_before_draw_hook(*this, rt ? rt->m_texture : nullptr, ds ? ds->m_texture : nullptr, src)) {
        m_tc->FreeDetachedSource();
        return;
    }

    // A draw done here rather than by a record: the bookkeeping reads no draw state.
    const auto done_without_record = [&] {
        // Clearing the record first keeps the preceding draw's configuration from passing for this
        // one's.
        m_conf = GSHWDrawConfig();
        AfterDraw(rt, ds, zm, colour_off, depth_off);
        if (Dumping()) DumpDrawTargets(1, src, rt, ds);
        m_tc->FreeDetachedSource();
    };
    if (!ExtendTargetForInnerTexture(rt, src, m_r)) {
        done_without_record();
        return;
    }
    RoundSpriteTexCoords(rt);
    // A non-zero delta means depth cannot be used in place. The record then gets a temporary depth
    // texture, written back after the draw, and the direct clear is not tried.
    const bool depth_apart = m_depth_delta != GSVector2i{0, 0};
    if (!depth_apart && ClearTargetsDirectly(rt, ds)) {
        ++m_direct_clears;
        done_without_record();
        return;
    }

    // The record.
    m_conf = GSHWDrawConfig();
    m_conf.cb_ps = {};
    m_conf.rt = rt ? rt->m_texture : nullptr;
    m_conf.ds = ds ? ds->m_texture : nullptr;
    // If no temporary could be made, m_conf.ds keeps the target's own texture and nothing is
    // written back later.
    GSTexture* temp_depth = depth_apart ? MakeTemporaryDepth(rt, ds) : nullptr;
    if (temp_depth) m_conf.ds = temp_depth;
    m_conf.ps.scanmsk = gs_bits(m_prev_env.SCANMSK, 0, 2);
    ConfigureDepth(ds);
    m_channel_hle = ConfigureChannelShuffle(rt, src);
    MergeRepeatedSprites(src);
    // Measured after the sprites were merged, so that it describes the primitives really drawn.
    // The value 2 means that none overlap, which the destination alpha choice and the alpha range
    // below rely on.
    m_overlap = PrimitiveOverlap(false, false, 1.0f, nullptr);
    ConfigureCoverageAlpha();
    if (rt && m_shuffle.kind) ConfigureCopyPattern(rt, src);
    else if (rt) ConfigureColorMask(rt);
    bool submit = m_index.tail > 0;
    m_date = {};
    m_date.date = rt && date && (fpsm & 0xF) != 1;
    // GetOverlapRunCount fills this list only when it is empty, so a list left by an earlier draw
    // would be taken for this one's.
    m_run_lengths.clear();
    // A null rt is fine: m_date.date is then false and the call returns before reading it. True
    // means no pixel can pass, as with DATM 1 over a target whose alpha is at most 100. The record
    // is then dropped, but the bookkeeping below still runs.
    if (submit && ResolveDestinationAlphaFromTarget(rt)) submit = false;
    if (submit) ChooseDestinationAlphaMode(rt ? rt->m_scale : 1.0f);
    if (submit) {
        const bool dither_16 = GSConfig.dithering_ps2 != 0 && m_conf.ps.dst_fmt == 2;
        m_conf.ps.dither = dither_16 ? (m_prev_env.DTHE & 1) : 0;
        if (m_conf.ps.dst_fmt == 1) m_conf.colormask &= 0x7;
        // The target's alpha before the draw (what blending reads) and whether it may be kept rescaled.
        int rt_alpha_min = 0, rt_alpha_max = 255;
        bool can_scale_rt_alpha = false, rt_alpha_scaled = false;
        if (rt) {
            if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
            const bool fba = ctx.FBA & 1;
            // FBA forces the top alpha bit on what is written, so a minimum of 0x10 becomes 0x90.
            const int draw_min = fba ? (m_alpha.min | 0x80) : m_alpha.min;
            const int draw_max = fba ? (m_alpha.max | 0x80) : m_alpha.max;
            // A 24-bit frame stores no alpha and blending reads it as the constant 128.
            rt_alpha_min = (fpsm & 0xF) == 1 ? 128 : rt->m_alpha_min;
            rt_alpha_max = (fpsm & 0xF) == 1 ? 128 : rt->m_alpha_max;
            const bool replaces = FullyOverwritesTarget(rt) && !date && (m_conf.colormask & 8);
            // If the draw replaces the whole target, the old alpha no longer counts: a stored
            // maximum of 200 and a drawn one of 100 give 100. Otherwise old pixels may survive and
            // the maximum stays 200.
            const int new_max = replaces ? draw_max : std::max(draw_max, rt_alpha_max);
            // Overlapping primitives read what the earlier ones of this draw wrote.
            if (m_overlap != 2) {
                rt_alpha_min = std::min(rt_alpha_min, draw_min);
                rt_alpha_max = std::max(rt_alpha_max, draw_max);
            }
            DecideTargetAlphaRescale(rt, new_max, can_scale_rt_alpha, rt_alpha_scaled);
        }
        ConfigureSampling(src, region, rt, ds);
        ConfigureAlphaTest();
        const u64 alpha = ctx.ALPHA;
        // The blend yields zero whatever the source is, because D is zero and the product is too.
        // Such a draw needs the blend setup even when IsOpaque() holds, or the source colour would
        // be written instead of black.
        const bool gives_zero = gs_bits(alpha, 6, 2) == 2 &&
                                ((gs_bits(alpha, 0, 2) == 2 && gs_bits(alpha, 2, 2) == 2) ||
                                 (gs_bits(alpha, 4, 2) == 2 && gs_bits(alpha, 32, 8) == 0));
        m_conf.blend = {};
        if (rt && !(IsOpaque() && !gives_zero) && (m_conf.colormask & 7))
            ConfigureBlend(rt_alpha_min, rt_alpha_max, rt, can_scale_rt_alpha, rt_alpha_scaled);
        if (rt) {
            // Has to be set before ConfigureDestinationAlpha, which reads it to form the record's
            // datm: DATM 1 gives 1 on a plain target and 3 on a rescaled one.
            rt->m_rt_alpha_scale = rt_alpha_scaled;
            m_conf.rt = rt->m_texture;
            m_conf.ps.rta_correction = rt_alpha_scaled;
            if (m_conf.ps.tex_is_fb) m_conf.ps.rta_source_correction = rt_alpha_scaled;
            else if (src && src->m_from_target && src->m_target_direct)
                m_conf.ps.rta_source_correction = src->m_from_target->m_rt_alpha_scale;
            ConfigureDestinationAlpha(rt);
        }
        // Without a colour channel or a depth write left, the record would change nothing and is
        // not sent.
        if ((!rt || m_conf.colormask == 0) && (!ds || !m_conf.depth.zwe)) submit = false;
    }
    if (submit) {
        // Depth alone is written, so the blend terms, the shader's frame mask and both colour
        // outputs are switched off.
        if (m_conf.colormask == 0) {
            m_conf.ps.blend_a = m_conf.ps.blend_b = m_conf.ps.blend_c = m_conf.ps.blend_d = 0;
            m_conf.ps.fbmask = 0;
            m_conf.ps.no_color = m_conf.ps.no_color1 = 1;
            m_conf.blend = {};
        }
        ConfigureVertexTransform(rt, ds);
        m_conf.ps.fba = ctx.FBA & 1;
        if ((prim >> 5) & 1) {
            m_conf.ps.fog = 1;
            // The fog colour stays on the 0 to 255 scale, and the fourth element of the vector is
            // left alone here.
            const u64 fc = m_prev_env.FOGCOL;
            m_conf.cb_ps.FogColor_AREF[0] = static_cast<float>(gs_bits(fc, 0, 8));
            m_conf.cb_ps.FogColor_AREF[1] = static_cast<float>(gs_bits(fc, 8, 8));
            m_conf.cb_ps.FogColor_AREF[2] = static_cast<float>(gs_bits(fc, 16, 8));
        }
        ConfigureDither();
        DecideRasterOrderedViews(rt, ds);
        // Depth is switched in either direction to match the choice just made for this draw,
        // colour only towards the raster-ordered layout.
        if (ds && ds->m_texture->CheckLayoutFlag() != (m_conf.ps.rov_depth != 0))
            SwitchTargetLayout(ds, m_conf.ps.rov_depth != 0);
        if (rt && m_conf.ps.rov_color && !rt->m_texture->CheckLayoutFlag()) SwitchTargetLayout(rt, true);
        // If rt is null, ds cannot be: the check that clears submit above also catches the case
        // where both are missing.
        const float scale = rt ? rt->m_scale : ds->m_scale;
        const GSTexture* sized = rt ? rt->m_texture : ds->m_texture;
        ConfigureAreas(src, region, scale, {sized->GetWidth(), sized->GetHeight()});
        ConfigurePrimitiveExpansion(scale);
        ConfigureBarriers();
        EmulateAlphaTestSecondPass();
    }
    if (submit && m_conf.alpha_test != GSHWDrawConfig::AlphaTestMode::NothingDrawn) {
        if (GSConfig.SaveHWConfig && GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame))
            DumpHWDrawConfig(GetDrawDumpPath("%05d_hwconfig.txt", static_cast<int>(m_draw_count)), m_conf);
        // What the target's alpha becomes, before its valid area grows by this draw.
        if (rt) UpdateTargetAlphaRange(rt);
        // Read before the draw, because rendering may create the colour-clip texture. One that was
        // already there has its area joined with this draw's, so 0..64 and 64..128 side by side
        // give 0..128; a new one starts with this draw's area alone.
        const bool colclip_kept = Device().ColorClipTarget() != nullptr;
        // The run's sprite waits for the draws it stands for.
        if (m_channel_shuffle.row_width != 0) DeferChannelShuffleDraw(rt);
        else Device().RenderHW(m_conf);
        if (m_channel_shuffle.row_width == 0) ++m_submitted;
        // The area a kept colour-clip texture holds, for a resolve the renderer does itself.
        if (Device().ColorClipTarget())
            m_colclip_rect = colclip_kept ? m_colclip_rect.runion(m_conf.drawarea) : m_conf.drawarea;
    }
    // The temporary stencil may be m_conf.ds of the record, so it is given back only after the
    // draw. This also runs when submit was cleared after the buffer had been made.
    if (m_date_depth) {
        Device().Recycle(m_date_depth);
        m_date_depth = nullptr;
    }
    if (temp_depth) WriteBackTemporaryDepth(temp_depth, ds);
    AfterDraw(rt, ds, zm, colour_off, depth_off);
    if (Dumping()) DumpDrawTargets(1, src, rt, ds);
    m_draw_src = nullptr;
    m_tc->FreeDetachedSource();
}
