#pragma once
// The hardware renderer's record of which GPU textures hold newer data than GS local memory (targets drawn
// at the renderer's scale) and which GPU textures may be sampled in place of local-memory textures.

#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "GS/GSLocalMemory/GSPageRange.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/Renderers/Common/GSDirtyRect.h"
#include "GS/Renderers/Common/GSFastList.h"
#include "GS/Renderers/Common/GSTexture.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureCacheRenderer.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

class GSTextureReplacements;

class GSTextureCache {
public:
    enum TargetType : int { RenderTarget = 0, DepthStencil = 1 };

    static constexpr u32 kUnswizzleBufferSize = 0x900000;
    static constexpr int kTargetExamineAge = 60;
    static constexpr int kTargetReexamineAge = 10;
    static constexpr u32 kTargetSizeAgeLimit = 120;

    // TEX0 fields the records key on.
    static u32 Tbp0(u64 tex0) { return static_cast<u32>(tex0) & 0x3FFF; }
    static u32 Tbw(u64 tex0) { return static_cast<u32>(tex0 >> 14) & 0x3F; }
    static u32 Psm(u64 tex0) { return static_cast<u32>(tex0 >> 20) & 0x3F; }
    static u64 MakeTex0(u32 tbp0, u32 tbw, u32 psm) {
        return (u64{tbp0} & 0x3FFF) | (u64{tbw & 0x3F} << 14) | (u64{psm & 0x3F} << 20);
    }
    // The block of pixel (x, y) in a buffer (bp, bw in units of 64 pixels, psm): unwrapped (may pass 16383),
    // and wrapped to 0-16383.
    static u32 BlockAddress(u32 bp, u32 bw, u32 psm, int x, int y);
    static u32 BlockNumber(u32 bp, u32 bw, u32 psm, int x, int y) { return BlockAddress(bp, bw, psm, x, y) & 0x3FFF; }
    // Whether the block range [start, end] (end given past 0x4000 for a wrapped range) shares a block with
    // the rectangle's blocks in the buffer (bp, bw, psm).
    static bool BlockRangeOverlaps(u32 start, u32 end, u32 bp, u32 bw, u32 psm, const GSVector4i& r);
    // Bytes of a device texture: one per texel for UNorm8, four otherwise.
    static u64 TextureBytes(const GSTexture* t);

    class Surface {
    public:
        explicit Surface(GSTextureCache& cache) : m_cache(cache) {}
        Surface(const Surface&) = delete;
        Surface& operator=(const Surface&) = delete;

        GSTexture* m_texture = nullptr;
        u64 m_TEX0 = 0;
        u64 m_TEXA = 0;
        int m_unscaled_width = 0, m_unscaled_height = 0;
        float m_scale = 1.0f;
        int m_age = 0;
        u32 m_end_block = 0;
        bool m_32_bits_fmt = false;
        bool m_was_overwritten = false;
        bool m_shared_texture = false;

        u32 Tbp() const { return Tbp0(m_TEX0); }
        u32 Bw() const { return Tbw(m_TEX0); }
        u32 Format() const { return Psm(m_TEX0); }

    protected:
        GSTextureCache& m_cache;
    };

    class Target : public Surface {
    public:
        // Null (nothing allocated) when the device has no texture of that size.
        static Target* Create(GSTextureCache& cache, u64 tex0, int width, int height, float scale, int type,
                              bool clear);
        ~Target();

        int m_type = RenderTarget;
        int m_alpha_max = 0, m_alpha_min = 0;
        bool m_alpha_range = false;
        bool m_valid_alpha_low = false, m_valid_alpha_high = false, m_valid_rgb = false;
        bool m_rt_alpha_scale = false;
        bool m_downscaled = false; // made at scale 1.0 while the renderer upscales
        s64 m_last_draw = 0;
        bool m_is_frame = false;
        bool m_used = false;
        float m_hpo_value = 0.0f;
        GSDirtyRectList m_dirty;
        GSVector4i m_valid{};
        GSVector4i m_drawn_since_read{};
        u32 m_readbacks_since_draw = 0;

        // The total of the dirty rectangles, clamped to the valid rectangle's size.
        GSVector4i DirtyTotal() const;
        // The union of the dirty rectangles in this target's layout, aligned and clamped to its size.
        GSVector4i TotalDirtyRect() const;
        u32 DirtyChannels() const;

        void AddDirtyRect(const GSVector4i& rect, u32 psm, u32 bw, u32 channel_mask, bool linear);
        void ExtendValidRect(const GSVector4i& rect, bool may_grow);
        void ExtendDrawnRect(const GSVector4i& rect, bool may_grow);
        void ClipToRect(const GSVector4i& rect);
        void ClipDrawnRect(const GSVector4i& rect);
        void UpdateValidChannels(u32 psm, u32 frame_mask);
        // Brings the texture up to date with the dirty areas of local memory, in one batched draw.
        void Update(bool no_alpha_scaling = false);
        // False (logged, nothing changed) when no texture of the new size can be had.
        bool ResizeTexture(int new_width, int new_height, bool recycle_old = true, bool copy_rect = false,
                           const GSVector4i& rect = {}, bool keep_old = false);
        void ScaleAlpha();
        // Age 0, and a refresh when a dirty area meets the rectangle.
        void RefreshIfDirty(const GSVector4i& rect);
        // Block-range tests of the target against a rectangle of a buffer.
        bool Overlaps(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) const;
        bool ValidOverlaps(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) const;
        bool Contains(u32 bp, u32 bw, u32 psm, const GSVector4i& rect) const;
        bool HasValidChannelsFor(u32 psm, bool need_rgb, bool need_alpha);
        // Undoes alpha-scaled storage into a new texture; a failed copy leaves it scaled (and flagged so).
        void ReplaceTextureWithCopy();
        // The valid area through a conversion shader into a texture like the target's, which it takes;
        // false (nothing changed) when no texture can be had.
        bool CopyValidThrough(ShaderConvert shader);

    private:
        explicit Target(GSTextureCache& cache) : Surface(cache) {}
    };

    // Where a rectangle of one buffer layout (A) lies in another (B).
    struct SurfaceOffsetQuery {
        struct Surface {
            u32 psm = 0, bp = 0, bw = 0;
            GSVector4i rect{};
            bool operator==(const Surface&) const = default;
        };
        Surface a, b;
        bool operator==(const SurfaceOffsetQuery&) const = default;
    };
    struct SurfaceOffsetQueryHash {
        size_t operator()(const SurfaceOffsetQuery& q) const;
    };
    struct SurfaceOffset {
        bool is_valid = false;
        GSVector4i b2a_offset{};
    };
    static constexpr size_t kSurfaceOffsetCacheLimit = 65535;

    struct TargetSize {
        u32 key = 0;
        int width = 0, height = 0;
        u32 age = 0;
    };

    // Where a GPU move of one page-sized piece expects the game's next piece, and the targets it landed in.
    struct MoveRecord {
        u32 next_src = 0xFFFFFFFF, src_base = 0xFFFFFFFF, next_dst = 0xFFFFFFFF, dst_base = 0xFFFFFFFF;
    };

    struct TemporaryDepthInfo {
        u32 base = 0;
        s32 offset = 0;
        u32 value = 0;
        GSVector4i rect{};
        bool operator==(const TemporaryDepthInfo&) const = default;
    };

    // The used part of a texture: u in bits 0-31, v in bits 32-63, each a signed 16-bit minimum and
    // exclusive maximum; zero means the whole texture.
    struct SourceRegion {
        u64 bits = 0;

        static SourceRegion Create(u64 tex0, u64 clamp);
        s16 MinU() const { return static_cast<s16>(bits); }
        s16 MaxU() const { return static_cast<s16>(bits >> 16); }
        s16 MinV() const { return static_cast<s16>(bits >> 32); }
        s16 MaxV() const { return static_cast<s16>(bits >> 48); }
        bool HasX() const { return (bits & 0xFFFFFFFFull) != 0; }
        bool HasY() const { return (bits >> 32) != 0; }
        bool HasEither() const { return bits != 0; }
        void SetX(int min, int max);
        void SetY(int min, int max);
        GSVector4i GetRect(int tw, int th) const;
        GSVector2i GetSize(int tw, int th) const;
        SourceRegion AdjustForMipmap(u32 level) const;
        bool operator==(const SourceRegion&) const = default;
    };

    // One palette content shared by every source that uses it.
    struct Palette {
        Palette(GSTextureCache& cache, const u32* clut, u16 entries, bool need_gs_texture);
        ~Palette();
        Palette(const Palette&) = delete;
        Palette& operator=(const Palette&) = delete;
        void InitializeTexture();

        GSTextureCache& m_cache;
        GSAlignedBytes m_clut_bytes;
        GSTexture* m_tex_palette = nullptr;
        u16 m_entries = 0;
        u8 m_alpha_min = 255, m_alpha_max = 0;
        const u32* Clut() const { return reinterpret_cast<const u32*>(m_clut_bytes.get()); }
    };

    struct HashCacheKey {
        u64 TEX0Hash = 0, CLUTHash = 0;
        u64 TEX0 = 0, TEXA = 0;
        u64 region_width = 0, region_height = 0;

        // False when a level cannot be hashed.
        // alpha (when given) gets the first level's alpha range where hashing could find it.
        static bool Create(GSTextureCache& cache, u64 tex0, u64 texa, const u32* clut, const GSVector2i* lod,
                           SourceRegion region, HashCacheKey* key,
                           std::optional<std::pair<u8, u8>>* alpha = nullptr);
        HashCacheKey WithRemovedCLUTHash() const {
            HashCacheKey k = *this;
            k.CLUTHash = 0;
            return k;
        }
        bool operator==(const HashCacheKey&) const = default;
    };
    struct HashCacheKeyHash {
        size_t operator()(const HashCacheKey& k) const;
    };
    class Source;
    struct HashCacheEntry;
    // A pending replacement's note of the entry made for its key meanwhile: the entry clears it when it goes,
    // so the hand-over reaches the entry without a look-up.
    struct HashCacheEntryRef {
        HashCacheEntry* entry = nullptr;
    };
    struct HashCacheEntry {
        GSTexture* texture = nullptr;
        // The sources that use it (refcount of them), linked through their m_hash_next: a replacement reaches
        // them without a walk over every source.
        Source* users = nullptr;
        // TextureBytes of the texture, kept: its going or replacement reads nothing of it.
        u64 bytes = 0;
        // The note that points here, if any (see HashCacheEntryRef).
        HashCacheEntryRef* awaited_by = nullptr;
        u32 refcount = 0;
        u16 age = 0;
        u8 alpha_min = 0, alpha_max = 255;
        bool valid_alpha_minmax = false;
        bool is_replacement = false;
    };
    using HashCacheMap = std::unordered_map<HashCacheKey, HashCacheEntry, HashCacheKeyHash>;

    // A texture sampled in place of local memory.
    class Source : public Surface {
    public:
        explicit Source(GSTextureCache& cache) : Surface(cache), m_serial(cache.m_next_source_serial++) {}
        virtual ~Source();

        u64 m_serial; // order of creation

        // Decides whether the texture repeats inside its buffer and which pages it covers.
        void SetPages();
        // Makes the part of the layer that the texel rectangle covers current.
        void Update(const GSVector4i& rect, int layer = 0);
        void UpdateLayer(u64 tex0, const GSVector4i& rect, int layer);

        GSVector4i* m_write_rects = nullptr; // room for three, made on first use
        u32 m_write_count = 0;
        bool m_update_failed = false;
        HashCacheEntry* m_from_hash_cache = nullptr;
        Source* m_hash_prev = nullptr;
        Source* m_hash_next = nullptr;
        std::shared_ptr<Palette> m_palette_obj;
        std::unique_ptr<u32[]> m_valid; // 16384 bits
        GSTexture* m_palette = nullptr;
        GSVector4i m_region_rect{};
        GSVector2i m_lod{};
        SourceRegion m_region;
        u8 m_valid_hashes = 0;
        u8 m_complete_layers = 0;
        bool m_target = false;
        bool m_target_direct = false;
        bool m_repeating = false;
        bool m_valid_alpha_minmax = false;
        u8 m_alpha_min = 0, m_alpha_max = 255;
        const GSTexturePages* m_p2t = nullptr;
        Target* m_from_target = nullptr;
        u64 m_from_target_TEX0 = 0;
        std::array<u64, 7> m_layer_TEX0{};
        std::array<u64, 7> m_layer_hash{};
        std::array<u16, 512> m_erase_it{};
        GSPageRange m_pages;

    private:
        void PreloadLevel(int layer);
        // Converts the first count rectangles of the write list; false (logged) on failure.
        bool Flush(u32 count, int layer);
        void AppendWrite(const GSVector4i& r, int layer);
        void ForgetAfterFailure(int layer);
    };

    explicit GSTextureCache(GSTextureCacheRenderer& renderer);
    ~GSTextureCache();
    GSTextureCache(const GSTextureCache&) = delete;
    GSTextureCache& operator=(const GSTextureCache&) = delete;

    // Sources go whenever targets go, since sources may refer to targets.
    void RemoveAll(bool sources, bool targets, bool hash_cache);
    // The per-frame ageing pass.
    void IncAge();
    // The largest size seen for a frame buffer (with may_grow), remembered for 120 frames.
    GSVector2i GetTargetSize(u32 bp, u32 fbw, u32 psm, s32 width, s32 height, bool may_grow);

    // Writes a rectangle of a target back into local memory in its own layout; nothing when local memory is
    // newer somewhere in it, or the target holds no channel of it.
    void Read(Target* t, const GSVector4i& rect);
    // A local-to-local move between targets done on the GPU; false when the renderer is to move local memory.
    bool Move(u32 SBP, u32 SBW, u32 SPSM, int SX, int SY, u32 DBP, u32 DBW, u32 DPSM, int DX, int DY, int w, int h);
    const MoveRecord& GetMoveRecord() const { return m_move; }
    // The target is still in its list.
    bool HoldsTarget(const Target* t);
    // A PSMCT16 move by 8 pixels inside a PSMCT32 target: a channel shuffle of that target.
    bool ShuffleMove(u32 bp, u32 bw, u32 psm, int sx, int sy, int dx, int dy, int w, int h);
    // Whole pages between one-page-wide buffers held by targets, in one batched draw.
    bool PageMove(u32 sbp, u32 dbp, u32 bw, u32 psm, int sx, int sy, int dx, int dy, int w, int h);
    void CopyPages(Target* src, u32 sbw, u32 spage, Target* dst, u32 dbw, u32 dpage, u32 n, ShaderConvert shader);
    // Before a read of local memory (the buffer (bp, bw, psm), rectangle r): the overlapping parts of the
    // targets are written back into it, under the download-mode option; full_flush reads whole drawn areas.
    void InvalidateLocalMem(u32 bp, u32 bw, u32 psm, const GSVector4i& r, bool full_flush);
    // Every colour, then every depth target's drawn rectangle.
    void ReadbackAll();

    // Target creation as the look-ups do it: a new target at the front of its list.
    Target* CreateTargetRecord(u64 tex0, int width, int height, float scale, int type, bool clear);
    // Unlinks a target from its list and destroys it.
    void RemoveTarget(Target* t);

    // Where rectangle r of the buffer (sb, spsm, sbw) lies in the pixels of the buffer (db, dbw, dpsm) whose
    // range ends at de, by whole pages and blocks; all zero when it cannot be said.
    GSVector4i TranslateRect(u32 db, u32 de, u32 dbw, u32 dpsm, const GSVector4i& dvalid, u32 sb, u32 spsm, u32 sbw,
                             const GSVector4i& r, bool accept_uneven);
    GSVector4i TranslateRectToTarget(const Target* t, u32 sb, u32 spsm, u32 sbw, const GSVector4i& r,
                                     bool accept_uneven) {
        return TranslateRect(t->Tbp(), t->m_end_block, t->Bw(), t->Format(), t->m_valid, sb, spsm, sbw, r,
                             accept_uneven);
    }
    SurfaceOffset FindSurfaceOffset(const SurfaceOffsetQuery& query);
    // The first block position (rows y0..y1, columns 0..x1, in the format's block steps) of the buffer
    // (bp, bw, psm) whose block is the wanted one, remembered under the query; invalid when there is none.
    SurfaceOffset FindBlockPosition(const SurfaceOffsetQuery& query, u32 bp, u32 bw, u32 psm, u32 wanted, int y0,
                                    int y1, int x1);
    SurfaceOffset FindSurfaceOffsetInTarget(u32 bp, u32 bw, u32 psm, const GSVector4i& rect, const Target* t);
    size_t SurfaceOffsetCacheSize() const { return m_surface_offset_cache.size(); }

    // Target queries, newest first.
    Target* FindOverlappingTarget(u32 bp, u32 psm);
    Target* FindOverlappedTarget(const Target* t);
    Target* FindTargetOverlappingBlocks(u32 start, u32 end);
    Target* FindTargetOverlappingRect(u32 bp, u32 bw, u32 psm, const GSVector4i& rect);
    bool MoveTargetToFront(u32 bp);
    void RemoveTargetsInside(Target* t);

    // The texture's rectangle (region minimum to the area's end) and the same widened to its blocks.
    static GSVector4i TextureRect(SourceRegion region, const GSVector4i& area);
    static GSVector4i TextureBlockRect(u32 psm, SourceRegion region, const GSVector4i& area);
    // Whether a rectangle of (bp, bw, psm) can be located in a target of (tbp, tpsm, width tbw1) by whole
    // pages; else it is searched for block by block.
    static bool PageTranslationFits(u32 bp, u32 bw, u32 psm, const GSVector4i& q, u32 tbp, u32 tpsm, u32 tbw1);
    // The texture-inside-target option as this cache acts on it.
    static int TextureInsideRtLevel();
    // Grows a target whose valid area fills its texture when a texture reads beyond it.
    void ExtendTarget(Target* t, const GSVector4i& rect, u32 bp, u32 psm, u32 bw);
    // Refills a colour target's RGB from the depth target at its base; false when no texture can be had.
    bool CopyDepthToColorTarget(Target* colour, Target* depth);

    // The texture of the newest used colour target holding a palette of size at (cbp, cpsm, cbw), with its
    // texel offset and scale; null when none holds it clean.
    GSTexture* GetTargetTexture(u32 cbp, u32 cpsm, u32 cbw, GSVector2i* offset, float* scale, const GSVector2i& size);
    // A rectangle of a source's texture written into local memory in the source's layout.
    void WriteSourceToLocalMemory(Source* s, const GSVector4i& rect);

    // Textures up to 512x512, or 1024 on one side and at most 256 on the other.
    static bool CanPreloadTextureSize(u32 tw, u32 th);

    // A source from a target's texture (shared, copied or converted to indices; (x, y) the texture's texel
    // offset inside the target) or, without one, from local memory; null when no texture can be had. A
    // detached source is the cache's for the current draw only, outside the source map.
    Source* CreateSource(u64 tex0, u64 texa, u64 clamp, Target* t, int x, int y, const GSVector2i* lod,
                         const GSVector4i& area, GSTexture* gpu_clut, SourceRegion region, bool detached);
    // The texture of a textured draw: a cached source, one made from a target that holds newer data, or one
    // converted from local memory; null when the draw has no usable texture.
    Source* LookupSource(bool depth_search, u64 tex0, u64 texa, u64 clamp, const GSVector4i& area,
                         const GSVector2i* lod, bool possible_shuffle, bool linear, u64 frame, bool req_color,
                         bool req_alpha);
    // A texture sampled from a depth target (or, with is_depth, a colour one); null when none holds it.
    Source* LookupDepthSource(bool is_depth, u64 tex0, u64 texa, u64 clamp, const GSVector4i& r,
                              bool possible_shuffle, bool linear, u64 frame, bool req_color, bool req_alpha,
                              bool palette);
    // Loading: the dirty areas local memory holds for a new target (found: some record or clear was used).
    bool PreloadFromMemory(u64 tex0, const GSVector2i& size, const GSVector2i& valid_size, bool is_frame, bool preload,
                           bool preserve, const GSVector4i& draw_rect, Target* t, bool* found);
    // The targets a preloaded target overlaps: copied in, cut back, split or destroyed.
    void PreloadOverlaps(u64 tex0, const GSVector2i& valid_size, bool preload, bool preserve, bool found,
                         const GSVector4i& draw_rect, Target* t, Source* src);
    void CutTarget(Target* o, const GSVector4i& rect);
    // Destroys a target and the sources made from it, except the one kept.
    void DestroyTargetKeeping(Target* o, const Source* keep);
    // Destroys an overlapped target; the draw's texture made from it keeps its texture.
    void DropOverlappedTarget(Target* o, Source* src);
    // t starts at the middle block of o: o keeps its upper half, t may take the drawn lower half.
    void SplitTarget(Target* t, Target* o, bool preserve);
    // o loses its top n rows to a target starting before it; unchanged when no texture can be had.
    void ShiftTargetDown(Target* o, int n, Source* src);
    // The frame or depth target of a draw: the newest fitting one at the buffer's base, adapted to the draw,
    // or one made from the target of the other type holding the same memory; null when none fits (the
    // renderer then creates one).
    Target* LookupTarget(u64 tex0, const GSVector2i& size, float scale, int type, bool used, u32 fbmask, bool preload,
                         bool preserve_rgb, bool preserve_alpha, const GSVector4i& draw_rect, bool is_shuffle,
                         bool possible_shuffle, bool keep_scale, Source* src, Target* ds, int offset);
    // A found target adapted to the request's scale, pixel size and the contents it must keep.
    Target* ReuseTarget(float scale, Target* t, u64 tex0, const GSVector2i& size, int type, bool used, u32 fbmask,
                        bool is_frame, bool preload, bool preserve_rgb, bool preserve_alpha,
                        const GSVector4i& draw_rect, bool is_shuffle, bool keep_scale, Source* src);
    // The target a display circuit shows for its frame buffer (base, width, PSM in tex0) and displayed size;
    // null when there is none and nothing in local memory to build one from.
    Target* LookupDisplayTarget(u64 tex0, const GSVector2i& size, float scale, bool feedback);
    // Grows a display target's texture to the displayed area (at most 1280 rows); the new areas load from
    // local memory.
    void GrowDisplayTarget(Target* t, u64 tex0, int w, int h);
    // With the texture-inside-target option, older targets lying inside a new one (its width or 1, its bits per
    // pixel) give it their drawn contents and go; the draw's source made from one keeps that texture as its own.
    void AbsorbContainedTargets(Target* n, Source* src);
    // The first target of that type, other than t, of t's width inside t's block range, with the PSM's block
    // layout.
    Target* FindContainedTarget(const Target* t, int type, u32 psm);
    // The first target of that type at the base (or whole page rows above it) reaching the end block.
    Target* FindTargetByRange(u32 base, u32 bw, int type, u32 end_block);
    static float ConvertClearColorToDepth(u32 colour, u32 source_bits, u32 dest_bits);
    // A new target at the front of its list, loaded from what local memory holds for it; null for an empty
    // size or when no texture can be had.
    Target* CreateTarget(u64 tex0, const GSVector2i& size, const GSVector2i& valid_size, float scale, int type,
                         bool used, u32 fbmask, bool is_frame, bool preload, bool preserve,
                         const GSVector4i& draw_rect, Source* src);
    // Records in the target's dirty list what local memory holds for it; true when that came only from
    // clears the renderer made in local memory.
    bool PreloadTarget(u64 tex0, const GSVector2i& size, const GSVector2i& valid_size, bool is_frame, bool preload,
                       bool preserve, const GSVector4i& draw_rect, Target* t, Source* src);
    Source* GetDetachedSource() const { return m_temporary_source; }
    void FreeDetachedSource();
    // A rectangle of local memory written in the layout (bp, bw, psm): with target set (uploads) targets are
    // looked at, without it (the software write paths) every source of the written pages at or below it goes.
    // keep: a target that already holds what was written (a GPU move's destination).
    void InvalidateVideoMem(u32 bp, u32 bw, u32 psm, const GSVector4i& rect, bool target,
                            const Target* keep = nullptr);

    // The renderer wrote blocks [first, last] itself (a CPU clear or sprite) in the layout (psm, bw) under the
    // frame mask: targets over them lose what was written, or go.
    void InvalidateRange(u32 first, u32 last, u32 psm, u32 bw, u32 fbmsk, bool colour_clear);
    // A draw is about to overwrite the target of that type at bp: it keeps only the channels the writer
    // leaves alone, or goes.
    void InvalidateTargetAt(int type, u32 bp, u32 psm, u32 fbmsk, bool only_if_dirty);
    // Marks a target dirty for a write of (wb, wpsm, wbw) made in another layout.
    void AddDirtyRectTranslated(u32 wb, u32 wpsm, u32 wbw, Target* t, const GSVector4i& rect);

    // Sources: the source map, writes into pages, texture exchange.
    bool AddSource(Source* s);
    void RemoveSource(Source* s);
    void RemoveSourcesOfTarget(Target* t);
    void InvalidateSourcesInPage(u32 page, u32 bp, u32 bw, u32 psm, const GSVector4i& r, bool* found);
    void ReplaceSourceTexture(Source* s, GSTexture* t, float scale, const GSVector2i& unscaled_size,
                              HashCacheEntry* hc_entry, bool shared);
    const GSFastList<Source*>& SourcesInPage(u32 page) { return m_source_pages[page & 511]; }

    // Palettes shared by CLUT contents.
    std::shared_ptr<Palette> LookupPaletteObject(const u32* clut, u16 entries, bool need_gs_texture);
    void AttachPaletteToSource(Source* s, u16 entries, bool need_gs_texture, bool update_alpha);
    size_t PaletteCount(u16 entries) const { return m_palettes[entries == 16 ? 0 : 1].size(); }

    // The texture hash cache.
    HashCacheEntry* LookupHashCache(u64 tex0, u64 texa, bool& paltex, const u32* clut, const GSVector2i* lod,
                                    SourceRegion region);
    // One level into a streaming XXH3 state; false (logged) when its scratch cannot be had. With alpha given,
    // the alpha range of the level's texels is found on the way where the hashed bytes are those texels.
    bool HashTextureLevel(u64 tex0, u64 texa, SourceRegion region, void* xxh3_state,
                          std::optional<std::pair<u8, u8>>* alpha = nullptr);
    void PreloadTexture(u64 tex0, u64 texa, SourceRegion region, bool paltex, GSTexture* tex, u32 level,
                        std::pair<u8, u8>* alpha_minmax);
    void AgeHashCache();
    HashCacheMap::iterator RemoveFromHashCache(HashCacheMap::iterator it);
    void InjectHashCacheTexture(const HashCacheKey& key, GSTexture* tex, const std::pair<u8, u8>& alpha_minmax);
    struct HashCacheInjection {
        HashCacheKey key;
        GSTexture* texture;
        std::pair<u8, u8> alpha_minmax;
        // TextureBytes of the texture when the caller knows it (its maker, on another thread: the hand-over
        // then never reads the texture); 0: read from it.
        u64 bytes = 0;
        // The key's entry when the caller knows it; null: looked up.
        HashCacheEntry* entry = nullptr;
    };
    // The note and the entry point at each other until either goes or the note is dropped.
    static void LinkHashCacheEntry(HashCacheEntry& e, HashCacheEntryRef& ref);
    static void UnlinkHashCacheEntry(HashCacheEntryRef& ref);
    // As InjectHashCacheTexture for each in turn: each replaced entry's own users take the new texture, so a
    // frame's hand-over costs the sources of the replaced textures, not every source.
    void InjectHashCacheTextures(std::span<const HashCacheInjection> injections);
    HashCacheMap& HashCache() { return m_hash_cache; }
    // Every source (the detached one too) that holds a hash-cache texture is a user of that entry, and only
    // those: each entry's users are its refcount of sources holding its texture (and its bytes its texture's).
    bool HashCacheUsersAgree() const;

    GSTexture* GetTemporaryDepth() const { return m_temporary_z; }
    TemporaryDepthInfo GetTemporaryDepthInfo() const { return m_temporary_z_info; }
    void SetTemporaryDepth(GSTexture* t) { m_temporary_z = t; }
    void SetTemporaryDepthInfo(u32 base, s32 offset, u32 value) { m_temporary_z_info = {base, offset, value, {}}; }
    void SetTemporaryDepthRect(const TemporaryDepthInfo& info) { m_temporary_z_info = info; }
    void FreeTemporaryDepth();

    GSFastList<Target*>& Targets(int type) { return m_dst[type]; }
    GSFastList<TargetSize>& TargetSizes() { return m_target_sizes; }
    const std::unordered_set<Source*>& Sources() const { return m_sources; }
    u64 GetTargetMemoryUsage() const { return m_target_memory_usage; }
    u64 GetSourceMemoryUsage() const { return m_source_memory_usage; }
    u64 GetHashCacheMemoryUsage() const { return m_hash_cache_memory_usage; }
    u64 GetHashCacheReplacementMemoryUsage() const { return m_hash_cache_replacement_memory_usage; }
    u8* UnswizzleBuffer() { return m_unswizzle_buffer.get(); }
    GSTextureCacheRenderer& Renderer() { return m_renderer; }
    // The texture pack and the dumps, which the hash cache meets.
    GSTextureReplacements& Replacements() { return *m_replacements; }
    GSDevice& Device() { return m_renderer.Device(); }

private:
    struct PaletteKey {
        const u32* clut;
        u16 entries;
    };
    struct PaletteKeyHash {
        size_t operator()(const PaletteKey& k) const;
    };
    struct PaletteKeyEqual {
        bool operator()(const PaletteKey& a, const PaletteKey& b) const;
    };
    using PaletteMap = std::unordered_map<PaletteKey, std::shared_ptr<Palette>, PaletteKeyHash, PaletteKeyEqual>;

    // What the walk over the colour targets found for a texture.
    struct TargetMatch {
        Target* target = nullptr;
        Source* created = nullptr; // made at once from a target at the texture's base
        bool found = false, merge = false, outside = false;
        int x = 0, y = 0;
        SourceRegion region;
    };
    TargetMatch MatchTextureTargets(u64 tex0, u64 texa, u64 clamp, const GSVector4i& area, const GSVector2i* lod,
                                    bool possible_shuffle, bool linear, u64 frame, bool req_color, bool req_alpha,
                                    GSTexture* gpu_clut, SourceRegion region);
    // What a target at another base than a target request's is to the request: the newest one holding the
    // base (hold), or the part of a tall depth buffer from the base down, made new (split).
    struct OtherBase {
        bool hold = false;
        Target* split = nullptr;
    };
    OtherBase MatchOtherBase(Target* t, const Target* held, u64 tex0, float scale, int type, u32 fbmask, bool preserve,
                             const GSVector4i& draw_rect, bool is_shuffle, Source* src, const Target* ds, int offset);
    Source* CreateSourceFromTarget(Source* src, Target* t, int x, int y, int width, int height, int levels,
                                   const GSVector4i& area);
    // The texture's alpha range as the target's, seen through TEXA.
    static void SetAlphaFromTarget(Source* s, const Target* t, u64 texa);
    // The new source becomes the detached one, or goes into the source map under its pages.
    Source* RegisterSource(Source* src, bool detached);
    // Moves a source found in a page list to the front of that list.
    void MoveSourceToFront(Source* s, u32 page);
    // The finishing steps every looked-up source goes through.
    // With the texture-inside-target option at 2: the texture's pages from every colour target holding
    // them (and from local memory when frames are preloaded) in one new registered source, or null.
    Source* MergeTargetsToSource(u64 tex0, u64 texa, SourceRegion region, float scale);
    Source* FinishSource(Source* s, u64 tex0, u64 texa, const GSVector4i& area, GSTexture* gpu_clut,
                         SourceRegion region);
    void DestroyAllSources();
    void InvalidateTargetsForWrite(u32 bp, u32 bw, u32 psm, const GSVector4i& rect, u32 start, u32 end,
                                   const Target* keep);
    void AgeSources();
    // A source takes (with its reference, counted by the look-up) or gives back its hash-cache entry.
    void UseHashCacheEntry(Source* s, HashCacheEntry* e);
    void ReleaseHashCacheEntry(Source* s);
    void AgeTargets();

    GSTextureCacheRenderer& m_renderer;
    std::array<PaletteMap, 2> m_palettes; // 16 entries, and the others
    std::unordered_set<Source*> m_sources;
    std::array<GSFastList<Source*>, 512> m_source_pages;
    u64 m_source_memory_usage = 0;
    HashCacheMap m_hash_cache;
    std::vector<std::pair<HashCacheMap::iterator, u16>> m_hash_cache_candidates;
    u64 m_hash_cache_memory_usage = 0;
    u64 m_hash_cache_replacement_memory_usage = 0;
    std::array<GSFastList<Target*>, 2> m_dst;
    std::unordered_map<SurfaceOffsetQuery, SurfaceOffset, SurfaceOffsetQueryHash> m_surface_offset_cache;
    GSFastList<TargetSize> m_target_sizes;
    u64 m_target_memory_usage = 0;
    MoveRecord m_move;
    Source* m_temporary_source = nullptr;
    u64 m_next_source_serial = 0;
    GSTexture* m_temporary_z = nullptr;
    TemporaryDepthInfo m_temporary_z_info{};
    GSAlignedBytes m_unswizzle_buffer;
    std::unique_ptr<GSDownloadTexture> m_color_download, m_uint16_download, m_uint32_download;
    std::unique_ptr<GSTextureReplacements> m_replacements;
};
