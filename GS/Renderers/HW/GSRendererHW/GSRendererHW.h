#pragma once
// The GPU renderer of the GS: each flushed batch is drawn on the device through one draw record, with its
// colour and depth targets and its texture taken from the one texture cache, which it owns and keeps
// coherent with local memory across host transfers, moves and reads.

#include "GS/GSRenderer/GSRenderer.h"
#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "GS/Renderers/SW/Data/GSScanlineDrawParams.h"
#include "GS/Renderers/SW/Data/GSVertexSW.h"
#include "GS/Renderers/SW/GSRendererSW/GSScanlineSetup.h"
#include "GS/Renderers/SW/GSTextureCacheSW/GSTextureCacheSW.h"

class GSSingleRasterizer;

namespace hw_blend {
struct Row;
}

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class GSRendererHW final : public GSRenderer, public GSTextureCacheRenderer {
public:
    // Usage above this many bytes turns the hash cache off.
    static constexpr u64 kHashCacheLimit = 0x40000000ull;

    // Draws on the given device (the live one when null).
    explicit GSRendererHW(GSDevice* device = nullptr);
    ~GSRendererHW() override;

    // The renderer's slots.
    bool IsCoverageAlphaSupported() override;
    void Reset(bool hardware_reset) override;
    void UpdateSettings(const ZamrixConfig::GSOptions& old_config) override;
    void Draw() override;
    void PurgeTextureCache(bool sources, bool targets, bool hash_cache) override;
    void ReadbackTextureCache() override;
    void InvalidateVideoMem(const u64& bitbltbuf, const GSVector4i& r) override;
    void InvalidateLocalMem(const u64& bitbltbuf, const GSVector4i& r, bool clut) override;
    void Move() override;
    GSTexture* GetOutput(int i, float& scale, int& y_offset) override;
    GSTexture* GetFeedbackOutput(float& scale) override;
    void Destroy() override;
    void ApplyRenderFixes() override;
    void VSync(u32 field, bool registers_written, bool idle_frame) override;
    bool IsUpscaling() override;
    float GetUpscaleMultiplier() override;
    float GetTextureScaleFactor() override { return GetUpscaleMultiplier(); }
    GSTexture* GetTargetTexture(u32 bp, u32 fbw, u32 psm, GSVector2i& size) override;

    // The renderer's own rectangle draws (hooks, moves): the record filled for one textured rectangle over
    // rect (pixels of the target, texels of the texture), for the caller to adjust, then submitted; a
    // texture that is one of the draw's targets is read in place or, forced or for depth, from a copy.
    GSHWDrawConfig& PrepareHLEHardwareDraw(GSTexture* rt, GSTexture* ds, float scale, GSTexture* tex, float tex_scale,
                                           const GSVector4i& rect);
    void EndHLEHardwareDraw(bool force_copy);
    // One draw of the channel shuffle's quads gathered for that pair of halves, read from the copy.
    void DrawChannelShufflePart(GSTexture* target, float scale, GSTexture* copy, bool to_red_green);

    // The skip-draw test Draw runs first: true drops the draw.
    bool ShouldSkipDraw();

    // The per-game render fixes, installed by ApplyRenderFixes from the three hook numbers of the options.
    using SkipHook = bool (*)(GSRendererHW&, s32& skip);
    using BeforeDrawHook = bool (*)(GSRendererHW&, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src);
    using MoveHook = bool (*)(GSRendererHW&);
    bool SkipHookInstalled() const { return m_skip_hook != nullptr; }
    bool BeforeDrawHookInstalled() const { return m_before_draw_hook != nullptr; }
    bool MoveHookInstalled() const { return m_move_hook != nullptr; }

    // The current draw on the CPU straight into local memory (the cache told, with invalidate_texture_cache,
    // and a transfer record appended, with add_transfer); false when refused, nothing touched.
    using SoftwarePrimDraw = bool (*)(GSRendererHW&, bool invalidate_texture_cache, bool add_transfer);
    static bool DrawPrimitivesInSoftware(GSRendererHW& r, bool invalidate_texture_cache, bool add_transfer);
    // What the last CPU draw was set up with.
    struct SoftwareDrawRecord {
        bool drawn = false;
        GSVector4i box{};
        GSScanlineDrawParams params{};
    };
    const SoftwareDrawRecord& LastSoftwareDraw() const { return m_sw_last; }
    // Small even-sized sprites (at most 64x64, a texture mapped 1:1) that the CPU draws into local memory.
    bool IsCPUSpriteCandidate();
    void RenderSpriteOnCPU();

    // What the texture cache asks of its renderer.
    GSDevice& Device() override { return m_device ? *m_device : *g_gs_device; }
    GSLocalMemory& Memory() override { return m_mem; }
    float GetHalfPixelOffsetValue() override { return GetHalfPixelOffsetFactor(); }
    u64 DrawCount() override { return m_draw_count; }
    std::vector<GSTransferLogEntry>& TransferRecords() override { return m_transfer_log; }
    u64 Tex0ForMipLevel(int level) override { return GetTex0ForMipLevel(level); }
    u64 DrawFrame() override { return m_draw_regs.frame; }
    u64 DrawZbuf() override { return m_draw_regs.zbuf; }
    bool DrawWritesBufferAt(u32 base, bool ignore_depth) override;
    bool DrawWritesTextureChannels() override;
    // Sampling a target as 8-bit indices is one of the copy patterns, which are not recognised yet.
    bool CanUseTargetAsIndexed(u64, const GSTexture*) override { return false; }
    int ShiftDrawOrigin(int frame_page_delta, int depth_page_delta, int x, int y) override;
    bool DrawChannelShuffle(GSTexture* target, float scale, const std::vector<GSChannelMove>& moves) override;
    void TargetTextureRead(const GSTexture*, s64) override {}
    GSTexture* GpuClut() override { return nullptr; }
    u8 RendererCode() override { return static_cast<u8>(GSConfig.Renderer); }
    void AddUnswizzled(double bytes) override { m_unswizzled += bytes; }

    GSTextureCache& TextureCache() { return *m_tc; }

    // What the current draw does: changes the frame's contents; passes its depth test whatever the depth
    // buffer holds; blends with a factor or term of the source colour; blends with the source alpha.
    bool DrawChangesFrame();
    bool DepthTestIndependentOfBuffer();
    bool BlendUsesSourceColour();
    bool BlendReadsSourceAlpha();
    // Writes value over r of the buffer (bp, bw, psm) in local memory, keeping the bits of fbmsk (colour
    // formats only; 16-bit ones take value and mask as 5:5:5:1), whole pages at once; the mask it kept.
    u32 FillLocalMemoryRect(u32 bp, u32 bw, u32 psm, u32 fbmsk, const GSVector4i& r, u32 value);
    // The draw's one-value clear of its frame and depth done in local memory, with the cache told what
    // changed (invalidate: its targets there go and a clear record is kept); true when both buffers are
    // done with. *_end: the last block of each buffer the clear reaches.
    bool ClearViaLocalMemory(bool colour_off, bool colour_mask, bool colour_invalidate, u32 frame_end, bool depth_off,
                             bool depth_skip, bool depth_invalidate, u32 depth_end);
    const GSHWDrawConfig& LastConfig() const { return m_conf; }
    u64 ColorClipFrame() const { return m_colclip_frame; }
    // Draws handed to the device.
    u64 SubmittedDraws() const { return m_submitted; }
    // Draws done as device clears.
    u64 DirectClears() const { return m_direct_clears; }

    // The working copies of the draw's registers.
    struct DrawRegs {
        u64 tex0 = 0, texa = 0, clamp = 0, test = 0, frame = 0, zbuf = 0;
    };
    const DrawRegs& DrawRegisters() const { return m_draw_regs; }
    const GSVector4i& DrawRect() const { return m_r; }
    float TCOffsetX() const { return m_tc_offset[0]; }
    float TCOffsetY() const { return m_tc_offset[1]; }
    bool TCOffsetEnabled() const { return m_tc_offset_enabled; }
    s32 SkipCount() const { return m_skip; }
    // What the last draw was taken for: its constant-fill class (0 none, 1 a fill of FRAME with one value,
    // 2 a fill that keeps part of the destination) and whether its targets were loaded from local memory.
    u8 FillClass() const { return m_fill; }
    bool ColourPreload() const { return m_colour_preload; }
    bool DepthPreload() const { return m_depth_preload; }
    // A clear drawn as strips: the pages taken in so far (0: none pending) and the value it writes.
    u32 ContinuedClearPages() const { return m_clear.pages; }
    u32 ContinuedClearColour() const { return m_clear.colour; }

    // The draw's sprites as two triangles each (6 indices over 4 vertices a sprite), and a line list as
    // thin quads (6 indices a line over its two vertices' four corners): the buffers grow first.
    static void ExpandSpritesToTriangles(std::vector<GSVertex>& vertices, std::vector<u16>& indices,
                                         const GSVertex* src_vertices, const u16* src_indices, u32 count);
    static void ExpandLineIndices(std::vector<u16>& indices, const u16* src, u32 count);
    // The first and last mip level a draw samples, from its level-of-detail range and TEX1.
    static GSVector2i MipLevels(float lod_min, float lod_max, u64 tex1, bool fst);
    // A large texture sampled only near its origin becomes a region clamp over what the coordinates reach
    // (at the mip level); false when the draw does not qualify.
    static bool EstimateTextureRegion(u64& clamp, u64 tex0, bool fst, float max_u, float max_v, bool linear,
                                      int level);

    // A draw that copies channels through 16-bit views of 32-bit data, as recognised from its shape.
    enum ShuffleKind : u32 {
        kShuffleNone = 0,
        kShuffleMaskedCopy = 1,
        kShuffleOffsetCopy = 2,
        kShuffleRegionHalfCopy = 3,
        kShuffleRegionColumnCopy = 4,
        kShuffleMirroredColumn = 5,
        kShuffleTransposedBlocks = 6,
        kShuffleTransposedBlocks32 = 7,
        kShuffleTinyCopy = 8,
        kShuffleTransposedBlocksStride16 = 9,
        kShuffleSourceFormatCopy = 10,
    };
    struct ShufflePattern {
        u32 kind = kShuffleNone;
        // The byte lanes copied (low and high byte of the first and the second 8 columns of each 16).
        u32 copy_mask = 0;
        // The texture's horizontal coordinates are not to be halved when the copy is redone.
        u8 texture_x_kept = 0;
    };
    // The last draw's pattern as its shape gave it, and as confirmed by its target and source.
    const ShufflePattern& ClassifiedShuffle() const { return m_shuffle_classified; }
    const ShufflePattern& Shuffle() const { return m_shuffle; }
    // A copy pattern's rectangle in whole 8-pixel columns, a 16-pixel group when it covers half of one;
    // tiny copies (2x2 over one texel) keep their size.
    static GSVector4i SnapCopyRect(float x0, float y0, float x1, float y1, u32 kind);
    // The texture-coordinate shift of an upscaled read of a target under the half-pixel offset option, in
    // the draw's coordinate units (sixteenths of a texel for UV, S and T times Q otherwise); zero w.
    GSVector4 ComputeHalfTexelShift(const GSTextureCache::Source* src) const;
    // Pages of a copy split over draws taken in so far (0: none).
    u32 SplitCopyPages() const { return m_split.pages; }

    // The registers already written for the next draw: the same state apart from the bases, and the
    // texture and frame each one page on.
    bool NextDrawHasSameRegisters() const;
    bool NextDrawAdvancesPage() const;
    // A PSMT8 sprite copy that reads one channel of 32-bit pixels as 8-bit indices, page by page.
    bool IsEightBitRegionCopy() const;
    // The area the draw's target must cover (at most 2047 on each axis), and the size kept for its frame
    // buffer; copy: the draw is a texture shuffle.
    GSVector2i GetValidSize(const GSTextureCache::Source* src, bool copy);
    GSVector2i ComputeTargetSize(const GSTextureCache::Source* src, bool grow, bool copy);

    // Page-sized PSMT8 copies of one channel into their own frame, tracked as one sequence and drawn as
    // one sprite over the target.
    struct ChannelShuffleSequence {
        bool active = false;
        bool closing = false;
        bool same_state = false;
        u32 saved_fbmsk = 0;
        u32 frame_base = 0xFFFF, texture_base = 0xFFFF, end_base = 0xFFFF;
        // Width in pages of the deferred draw (0: none deferred), and what it will cover.
        u32 row_width = 0;
        GSVector4i covered{};
        GSTextureCache::Target* deferred = nullptr;
        // Draws taken into the deferred one.
        u32 pieces = 0;
        // The deferred draw's record and geometry, kept past the batches it absorbs.
        GSHWDrawConfig conf;
        std::vector<GSVertex> vertices;
        std::vector<u16> indices;
    };
    const ChannelShuffleSequence& ChannelShuffle() const { return m_channel_shuffle; }
    // The last textured draw moves 16-bit halves of 32-bit pixels (or is an 8-bit region copy).
    bool TextureShuffle() const { return m_texture_shuffle; }
    // Whether the draw belongs to the sequence, given the target its source is made from (or null); kept as
    // the sequence's active flag.
    bool UpdateChannelShuffleSequence(const GSTextureCache::Target* src_target);
    // The channel a PSMT8 copy reads: 1-4 red, green, blue, alpha; 6 the masked mix of the shuffle table.
    u32 ChannelShuffleCode() const;

    // The shader's alpha test for a GS one (inverted: the test its failing pixels pass).
    struct ShaderAlphaTest {
        u32 code;
        float ref;
    };
    static ShaderAlphaTest TranslateAlphaTest(u32 atst, u32 aref, bool invert);

private:
    friend struct GSHwHackImpl;
    void InstallRenderFixHooks();
    // The target of a hook's buffer, found (none made).
    GSTextureCache::Target* FindHookTarget(u32 bp, u32 bw, u32 psm, int type);
    bool HookClearDepthAtFrame(s32& skip);
    bool HookWidenStripSprites(s32& skip);
    bool HookClearFixedTargets();
    // The source and destination targets of a move a hook redoes on the GPU (keys in TEX0 form; the
    // destination made at the source's size when none is there); false when either cannot be had.
    bool FindMoveTargets(GSTextureCache::Target*& src, u64 src_key, GSTextureCache::Target*& dst, u64 dst_key);
    bool HookCopyColourToDepth();
    bool HookDepthToColourViaPalette();
    bool HookCopy16BitTexture(GSTexture* rt);
    // The palette of a paletted TEX0 as the CLUT holds it, with its texture; null when there is none.
    std::shared_ptr<GSTextureCache::Palette> FindHookPalette(u64 tex0, u64 texa);
    // The red and blue swap of one page of the colour target holding tbp0, over rect of that page.
    bool CopyPageChannels(u32 tbp0, const GSVector4i& rect);
    bool HookPageChannelShuffle(s32& skip);
    bool HookAlphaFromFrameShuffle(s32& skip);
    bool HookDepthToAlphaViaPalette(s32& skip);
    bool HookPaletteChannelSplit(s32& skip);
    // The five-draw blur sequence; a draw that does not start it goes to otherwise.
    bool HookHalfSizeBlurSequence(s32& skip, SkipHook otherwise);
    void ReplaceWithRectSprite(const GSVector4i& r, const GSVector2i& size);
    bool DrawOnCPU(bool invalidate_texture_cache, bool add_transfer);
    // The option's narrow-frame draws that the CPU does into local memory (what a texture target drew is
    // read back first); textured_sprite: a textured sprite whose texture is needed.
    bool CanDrawOnCPU(bool colour_off, bool depth_off, bool textured_sprite);
    // The CPU draw's box: the trace's bounds out to whole pixels in the scissor, points and lines one wide.
    GSVector4i SoftwareDrawBox() const;
    // The alpha-test simplification: the test folded into the masks where it is constant.
    void SimplifyAlphaTest(u32& fm, u32& zm);
    // The draw's alpha maximum, computed on first use.
    int DrawAlphaMax();
    // The vertex whose Z a constant-depth draw writes.
    const GSVertex& DepthVertex() const;
    // Blending is on and the frame mask leaves colour bits to write.
    bool BlendWritesColour() const;
    void AddClearRecord(u32 bp, u32 bw, u32 psm);
    // A zero clear over whole page rows that no target holds, done in local memory; true when it is done.
    bool ClearPageRowsInMemory(bool colour_off, bool depth_off);
    // The draw rectangle from the trace's bounds, clamped to the scissor; false when empty.
    bool ComputeDrawRect();
    bool TextureNeeded(bool colour_off) const;
    // The stages of one draw; Draw runs them and then puts the batch's context back.
    void DrawStages();
    // Flat lines and triangles the device would colour from their first vertex: each primitive's vertices
    // copied with its last vertex's colour (true: the copies are to be drawn).
    bool ApplyProvokingVertexColour();
    // Upscaled sprite copies: the end texel pulled in by half a texel (bilinear), or the coordinates
    // snapped to the texels of the first and last covered pixels (nearest), as the option asks.
    void HalveSpriteEndTexel();
    void SnapSpriteTexCoords();
    void RoundSpriteTexCoords(const GSTextureCache::Target* rt);
    // The draw's scissor as the batch had it (release: the draw's detached source freed too).
    void RestoreContextOffsets(bool release);
    // A draw that writes one value over its rectangle: 0 none, 1 every written bit, 2 some bits kept.
    u8 ClassifyConstantFill();
    // The value a constant fill stores, in the FRAME format's bits (FBA in bit 31 where it has alpha).
    u32 GetClearColour() const;
    // The draw replaces every RGB (alpha) bit of the frame it covers, whatever the frame held.
    bool DrawOverwritesColour();
    bool DrawOverwritesAlpha() const;
    // Whether the targets must first hold what local memory has under them.
    void DecidePreload(bool colour_off, bool depth_off);
    // The copy pattern of the batch, of its sprites or of its quads (six indices each).
    void ClassifyShufflePattern();
    ShufflePattern ClassifyCopyPattern(bool quads);
    // The pattern judged again once the target and the source are known.
    void ConfirmShufflePattern(const GSTextureCache::Target* rt, const GSTextureCache::Source* src);
    // A copy pattern redone as one primitive over its 32-bit view (halved along the axis the layouts
    // give), with the shader's channel moves; copies split over draws are taken in and drawn by the last.
    struct CopyHalving {
        enum Axis { None, X, Y } axis;
        bool texture;
    };
    CopyHalving DecideCopyHalving(const GSTextureCache::Target* rt, const GSTextureCache::Source* src,
                                  const GSVector4i& r) const;
    void RewriteShuffleAsPrimitive(GSTextureCache::Target* rt, GSTextureCache::Source* src);
    void ConfigureCopyPattern(GSTextureCache::Target* rt, GSTextureCache::Source* src);
    bool DrawFitsFramePage() const;
    bool NextContextContinuesCopy(const GSDrawContext& next) const;
    bool ContinueSplitShuffle(u64 tex0, const GSVector4i& rect);
    void FinishSplitShuffle();
    void SetContextScissor(const GSVector4i& s);
    // The context the registers already written for the next draw are in; null when none is known.
    const GSDrawContext* NextDrawContext() const;
    // The draw's FRAME (ZBUF) moved to another base, width and format; the masks stay.
    void SetDrawFrame(u32 bp, u32 bw, u32 psm);
    void SetDrawDepth(u32 bp, u32 psm);
    // Clears drawn as strips of at least 1024 rows, each beginning where the last one ended: taken in one
    // by one and drawn as one sprite when the last one comes (false: written to local memory instead).
    bool NextDrawContinuesClear(const GSVector4i& r, u32& pages);
    bool ClearStripShape() const;
    void InvalidateClearedTargets();
    bool StartContinuedClear();
    bool ExtendContinuedClear();
    bool FinishContinuedClear();
    bool ResolveClearWidth(u64& frame, bool keep);
    // The strips taken in so far written where they lie, for something that does not continue them.
    void WriteContinuedClearToMemory();
    // The draw replaced by one sprite over r with texels t (divided by size for STQ), under scissor.
    void ReplaceWithSprite(const GSVector4i& r, const GSVector4i& t, const GSVector2i& size, const GSVector4i& scissor);
    // Rows of whole pages, width_pages wide, holding pages pages.
    static GSVector4i MakePageSpanRect(u32 width_pages, u32 psm, u32 pages);
    // The batch made the one sprite (a, b), its colour, depth and fog equal.
    void StoreOneSprite(const GSVertex& a, const GSVertex& b);
    // The vertex trace's position and texture bounds of a draw rewritten into the rectangles pos and tex.
    void SetTraceBounds(const GSVector4i& pos, const GSVector4i& tex);
    // Upscaled copies from a target drawn as rows or columns of equal sprites: one sprite a row (column),
    // one for all when both hold (the option that merges them).
    void MergeRepeatedSprites(const GSTextureCache::Source* src);
    // Sprites of half a frame page each (texels) drawn as one sprite over the draw rectangle.
    void MergeHalfPageSprites();
    // A batch of equal sprites over the displayed framebuffer drawn as one sprite.
    void CollapseUniformSprites();
public:
    // The sprites are one strip: the first as wide as the draw (rows; as tall: columns), each next one
    // reading on within a texel of where the one before ended, at another line (column) of the texture.
    bool IsSpriteStrip() const;
    // With the native-scaling option: 1 a downscale, 2 an upscale or a blur of a picture (drawn at the
    // source's own size), -1 a draw that stretches nothing, 0 neither; 0 without the option.
    int DecideNativeScaling(const GSTextureCache::Source* src, bool partial_coverage);
    // The last draw's decision, and whether its source is read at its own size.
    int NativeScalingDecision() const { return m_native_decision; }
    bool ScaledSource() const { return m_scaled_source; }

private:
    // Whether the draw needs the texture's colour and its alpha (neither: it is drawn untextured).
    void DecideTextureChannels(bool& colour, bool& alpha);
    GSTextureCache::Source* LookUpSource(bool need_colour, bool need_alpha, GSVector4i& region);
    // With hardware mipmapping, the levels after the first that the draw reaches, from local memory.
    void UploadMipLevels(GSTextureCache::Source* src);
    // Every sprite of the draw as wide as its first.
    bool SpritesShareFirstWidth() const;
    // The decision for the draw and the flag that keeps the half-texel shift off a scaled source.
    void DecideScaledSource(const GSTextureCache::Source* src);
    // The scale a colour target the draw makes gets.
    float NewColourTargetScale(const GSTextureCache::Source* src, const GSTextureCache::Target* ds);
    // The target of the type for the draw, found or made; null when none can be had.
    GSTextureCache::Target* LookUpTarget(int type, GSTextureCache::Source* src, GSTextureCache::Target* ds,
                                         bool preserve);

    // The channel-shuffle sequence: a draw taken into the run (true: nothing more to do), the deferred draw
    // submitted, the run started, its bases noted once the targets are known, the draw rewritten as the
    // run's one sprite, its sampling, and the record kept back.
    bool ChannelShuffleHleBitsClear() const;
    bool ContinueChannelShuffleSequence();
    void FlushDeferredChannelShuffle();
    // The deferred draw submitted and the run ended, before anything reads or drops the targets.
    void EndChannelShuffleSequence();
    void StartChannelShuffleSequence();
    void NoteChannelShuffleTargets(const GSTextureCache::Source* src, const GSTextureCache::Target* rt);
    bool ConfigureChannelShuffle(GSTextureCache::Target* rt, GSTextureCache::Source* src);
    void StoreChannelShuffleSprite(const GSVector4i& r, u32 ofx, u32 ofy);
    void ConfigureChannelShuffleSampling(GSTextureCache::Source* src, GSTextureCache::Target* rt);
    void DeferChannelShuffleDraw(GSTextureCache::Target* rt);

    // Texture shuffles: decided from the draw's shape before the texture is looked up, judged again with it.
    struct SpriteTexels {
        int x0 = 0, x1 = 0, u0 = 0, u1 = 0;
    };
    SpriteTexels SpriteTexelEdges(const GSVertex& a, const GSVertex& b) const;
    bool DetectTextureShuffle(bool colour_off);
    bool DetectSixteenBitShuffle();
    bool ReviseTextureShuffle(bool shuffle, const GSTextureCache::Source* src);

    // Filling the draw record.
    void ConfigureDepth(GSTextureCache::Target* ds);
    void ConfigureColorMask(GSTextureCache::Target* rt);
    void ConfigureAlphaTest();
    // The pass of the pixels the first pass cannot write, for the two-pass alpha tests.
    void EmulateAlphaTestSecondPass();
    void SetShaderAlphaTest(GSHWDrawConfig::PSSelector& ps, float& ref, bool invert) const;
    // How the GS blend is done: the device, the shader, a split or a second pass, and in wrap mode the
    // colour-clip texture. rt alpha min/max are the target's before the draw; rt_alpha_scaled says (and may
    // become) whether its alpha is stored as 0..255 for 0..1.0.
    void ConfigureBlend(int rt_alpha_min, int rt_alpha_max, GSTextureCache::Target* rt, bool can_scale_rt_alpha,
                        bool& rt_alpha_scaled);
    void ConfigureDeviceBlend(const hw_blend::Row& r, u32 c, u32 constant, GSTextureCache::Target* rt,
                              bool can_scale_rt_alpha, bool& rt_alpha_scaled, bool pass_a, bool pass_b, bool pass_c,
                              bool second_pass);
    void ConfigureBlendMix(const hw_blend::Row& r, u32 c, u32 constant, int rt_alpha_min, bool source_mix,
                           bool c_above_one);
    void ConfigureShaderAssistedClip(const hw_blend::Row& r);
    // The device's colour-clip texture wrapped into the given target (none: dropped), and forgotten.
    void ResolveColorClip(GSTexture* into);
    // The registers already written for the next draw continue blending into this frame in wrap mode.
    bool NextDrawBlendsIntoFrame() const;
    // Whether the target's alpha may be stored rescaled for this draw, and whether it is (a rescale this
    // draw cannot keep is undone here).
    void DecideTargetAlphaRescale(GSTextureCache::Target* rt, int new_alpha_max, bool& allowed, bool& scaled);
    // The draw writes every pixel of the target's valid area, whatever the tests.
    bool FullyOverwritesTarget(const GSTextureCache::Target* rt) const;
    // After the target's texture was replaced by a converted copy: the draw and its source read the copy.
    void FollowReplacedTarget(GSTextureCache::Target* rt, const GSTexture* old);
    // The pre-draw resolve of a colour-clip texture the draw would not continue.
    void ResolvePendingColorClip(bool colour_written);
    // The destination alpha test: dropped or the draw skipped where the target's known alpha decides it
    // (true: nothing can pass), the means chosen, then the record set for it.
    bool ResolveDestinationAlphaFromTarget(GSTextureCache::Target* rt);
    void ChooseDestinationAlphaMode(float scale);
    void ConfigureDestinationAlpha(GSTextureCache::Target* rt);
    // The overlap-free runs of the draw, made on first use.
    size_t GetOverlapRunCount(float scale);
    void ConfigureSampling(GSTextureCache::Source* src, const GSVector4i& region, GSTextureCache::Target* rt,
                           GSTextureCache::Target* ds);
    // The draw reads its own colour target only at the pixels it writes, so it may read it in place.
    bool CanSampleTargetInPlace();
    // The record's texture is its colour or depth target: the hazard and barriers set for reading it in
    // place; false when the depth it reads is written by the draw (it must read a copy).
    bool SetupTextureFeedback(bool force_single_barrier);
    void ConfigureVertexTransform(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
    // AA1 primitives drawn with coverage: lines blend it, triangles get edge strips.
    void ConfigureCoverageAlpha();
    // Topology, and points, lines and sprites made into what the device draws.
    void ConfigurePrimitiveExpansion(float scale);
    // A triangle draw whose vertices share one Q: STQ divided by it.
    void NormalizeConstantQ(u32 count);
    // Each sprite's two vertices are consecutive in the vertex buffer, as the vertex shader reads them.
    bool SpritesInVertexOrder() const;
    void ConfigureAreas(GSTextureCache::Source* src, const GSVector4i& region, float scale, const GSVector2i& size);
    void ConfigureBarriers();
    // Dithering as the option has it, with the matrix of DIMX.
    void ConfigureDither();
    // Raster-ordered access where it replaces barriers between overlapping runs, and the shader taking
    // over all blending, masking and tests for it.
    void DecideRasterOrderedViews(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
    void EnableRasterOrderedViews(bool colour, bool depth);
    // The target's texture remade with or without raster-ordered access, its contents carried over.
    void SwitchTargetLayout(GSTextureCache::Target* t, bool ordered);
    // The blend reads what the frame holds (neither the source nor the destination alone).
    bool BlendReadsDestination() const;
    // The found target takes the key's width and format (its base kept); a width change drops the alpha
    // channels the draw keeps and the valid area past the new width.
    void RestampTarget(GSTextureCache::Target* t, u64 key, bool depth);
    // Where the buffer at bp starts in the target, in its pixels; false when not on one of its pages.
    static bool TargetOffset(const GSTextureCache::Target* t, u32 bp, GSVector2i& offset);
    // The draw's vertices, bounds, rectangle and scissor moved by d pixels.
    void MoveDrawBy(const GSVector2i& d);
    // A target starting whole pages after the buffer at bp grown upwards by page rows, its contents moved
    // down, so that it starts at or before bp (the new rows from local memory); false when it cannot.
    bool MoveTargetStartTo(GSTextureCache::Target* t, u32 bp, const GSTextureCache::Source* src);
    // The draw moved to where the colour target (else the depth target) holds its buffer, both targets grown
    // to reach it; false when a target cannot grow.
    bool RebaseTargets(GSTextureCache::Target* rt, GSTextureCache::Target* ds, const GSTextureCache::Source* src);
    // A depth surface laid out as the colour target, holding the depth target's pixels under the draw
    // (null when the two agree or none can be had), and its drawn part written back to the depth target.
    GSTexture* MakeTemporaryDepth(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
    void WriteBackTemporaryDepth(GSTexture* t, GSTextureCache::Target* ds);
    // A small draw into the page a palette is loaded from (the CPU-palette option's second way), and the
    // decision of its other ways: 0 an ordinary draw, 1 drawn on the CPU, 2 kept on the GPU.
    bool IsClutDrawForCPU();
    int DecideClutDraw();
    // A host upload made since the previous draw holds the whole of the texture's region.
    bool WasUploadedThisDraw(const GSVector4i& region) const;
    // The draw writes depth: tested, not masked, and not dropped by an alpha test that never passes.
    bool DepthWritten() const;
    // Bookkeeping after the draw: valid areas, stale sources and targets, stamps.
    void AfterDraw(GSTextureCache::Target* rt, GSTextureCache::Target* ds, u32 zm, bool colour_off, bool depth_off);
    // The target's known alpha range after the draw.
    void UpdateTargetAlphaRange(GSTextureCache::Target* rt);
    // A one-colour draw over the whole of its targets done as device clears; false when it is not one.
    bool ClearTargetsDirectly(GSTextureCache::Target* rt, GSTextureCache::Target* ds);
    // A clear writing a frame and a depth buffer at one base: only one of the two writes is kept (the
    // colour's when a deep enough depth target holds that base or the colour has fewer bits than depth).
    bool DropDuplicateFrameDepthWrite(bool& colour_off, bool& depth_off);
    // A sprite clear of a frame and a depth buffer at one base with one value: drawn as colour only.
    bool MergeFrameDepthSameBase(bool& depth_off);
    // A tall sprite copying lines of its own frame from a texture the cache made from local memory, done
    // as a copy inside the frame's target (false: done, nothing to submit; true: drawn as usual).
    bool ExtendTargetForInnerTexture(GSTextureCache::Target* rt, const GSTextureCache::Source* src,
                                     const GSVector4i& rect);
    // A one-value clear of a frame and a depth buffer lying back to back: one colour draw over both from
    // the lower base (the higher base's targets it covers dropped); false when it is not one.
    bool MergeAdjacentFrameDepthClear(bool& colour_off, bool& depth_off);
    // The target of the type at bp dropped when cleared covers all it holds; false when it holds more.
    bool DropTargetInsideClear(int type, u32 bp, const GSVector4i& cleared);
    // The per-draw image dumps; pass 0 before the draw, 1 after.
    void DumpDrawTargets(int pass, GSTextureCache::Source* src, GSTextureCache::Target* rt,
                         GSTextureCache::Target* ds);
    bool Dumping() const;

    GSDevice* m_device = nullptr;
    std::unique_ptr<GSTextureCache> m_tc;
    SkipHook m_skip_hook = nullptr;
    BeforeDrawHook m_before_draw_hook = nullptr;
    MoveHook m_move_hook = nullptr;
    // The last hook number of each kind that installed nothing and was logged.
    s32 m_logged_hook[3] = {-1, -1, -1};
    // What the hooks keep between calls; the renderer lives as long as the process's GS does.
    struct HookState {
        // The draw count at the move hooks' last conversion.
        u64 move_draw = 0;
        // A page's channel swap is owed at the end of the skipped run.
        bool page_shuffle_pending = false;
        // The palette split was done, for draws of this frame mask.
        bool split_done = false;
        u32 split_fbmsk = 0;
        // Where the blur sequence is (0: not in one), the size it copies over and the FRAMEs of its copies.
        struct BlurSequence {
            u32 step = 0;
            GSVector2i size{};
            u32 fbw = 0;
            u64 key1 = 0, key2 = 0;
        } blur;
    } m_hook_state;
    SoftwarePrimDraw m_sw_prim_draw = &GSRendererHW::DrawPrimitivesInSoftware;
    std::vector<GSVertexSW> m_sw_vertices;
    std::array<std::unique_ptr<GSTextureCacheSW::Texture>, 7> m_sw_textures;
    std::unique_ptr<GSSingleRasterizer> m_sw_rasterizer;
    GSDitherTable m_sw_dither;
    u32 m_sw_jobs = 0;
    SoftwareDrawRecord m_sw_last;
    s32 m_skip = 0;
    s32 m_skip_offset = 0;
    bool m_tc_offset_enabled = false;
    float m_tc_offset[2] = {};
    DrawRegs m_draw_regs;
    GSHWDrawConfig m_conf;
    GSVector4i m_r;
    bool m_texture_needed = false;
    u8 m_fill = 0;
    ShufflePattern m_shuffle, m_shuffle_classified;
    struct SplitCopy {
        u32 pages = 0, height = 0, fbp = 0, tbp0 = 0, width = 0;
    } m_split;
    // The draw folds a split copy in: its rewrite keeps the whole rectangle.
    bool m_split_folded = false;
    struct ContinuedClear {
        u64 frame = 0, zbuf = 0;
        u32 pages = 0, colour = 0, depth = 0;
    } m_clear;
    bool m_colour_preload = true, m_depth_preload = true;
    // The first and last mip level the draw samples (0 and 0 without mipmapping).
    GSVector2i m_lod{};
    bool m_hash_overflow_reported = false;
    u8 m_overlap = 0;
    u64 m_submitted = 0;
    u64 m_direct_clears = 0;
    double m_unswizzled = 0;
    // Flat primitives, one vertex an index, coloured by their last vertex.
    std::vector<GSVertex> m_provoked_vertices;
    std::vector<u16> m_provoked_indices;
    // The batch context's SCISSOR when the draw began.
    u64 m_batch_scissor = 0;
    // How far the draw was moved into its targets, and from its colour pixels to its depth pixels.
    GSVector2i m_draw_shift{}, m_depth_delta{};
    std::vector<GSVertex> m_expanded_vertices;
    std::vector<u16> m_expanded_indices;
    std::vector<u64> m_barrier_runs;
    GSTexture* m_hazard_copy = nullptr;
    // The internal rectangle: four corners, two triangles.
    GSVertex m_hle_vertices[4];
    static constexpr u16 kHleIndices[6] = {0, 1, 2, 2, 1, 3};
    // Many internal rectangles in one draw.
    std::vector<GSVertex> m_hle_quad_vertices;
    std::vector<u16> m_hle_quad_indices;
    // How the draw's destination alpha test is to be done.
    struct DateRequest {
        bool date = false, full_barrier = false, primid = false, stencil_one = false;
    } m_date;
    // The blend as decided (A | B << 2 | C << 4 | D << 6) and its constant, for raster-ordered draws.
    // The draw's source, whose texture follows its target's when a rescale replaces it.
    GSTextureCache::Source* m_draw_src = nullptr;
    u8 m_blend_abcd = 0;
    u8 m_blend_constant = 0;
    // The FRAME a kept colour-clip texture belongs to, and the area it holds.
    u64 m_colclip_frame = 0;
    GSVector4i m_colclip_rect{};
    ChannelShuffleSequence m_channel_shuffle;
    bool m_texture_shuffle = false;
    // The first sprite of the draw holds the texture-shuffle pattern.
    bool m_texture_shuffle_rule = false;
    // Every target was dropped since the last draw: display targets are made from local memory.
    bool m_display_from_memory = false;
    // This draw is the sequence's one sprite.
    bool m_channel_hle = false;
    // The draw was moved onto a target that starts before its frame.
    bool m_target_offset_applied = false;
    // The draw reads a source the native-scaling option draws at its own size, and the decision.
    bool m_scaled_source = false;
    int m_native_decision = 0;
    // The draw counter at the last field: targets drawn since were drawn in this frame.
    u64 m_vsync_draw_count = 0;
    // The frame of the last out-of-bounds valid-size warning.
    s64 m_valid_size_warned_frame = INT32_MIN;
    // The stencil of a draw without a depth target, returned to the pool after the draw.
    GSTexture* m_date_depth = nullptr;
};

// The hardware renderer's texture cache while one exists.
extern GSTextureCache* g_texture_cache;
