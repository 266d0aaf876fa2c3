// Per-game render fixes: small hooks that recognise one drawing pattern by its exact register values and
// then skip draws, rewrite the draw or draw it on the CPU. The game's database entry names them; the host
// passes their table numbers in the GS options.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSRendererHW/GSHwHackNames.h"
#include "common/Console.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

constexpr u32 PSMCT32_ = 0x00, PSMCT24_ = 0x01, PSMCT16_ = 0x02, PSMCT16S_ = 0x0A, PSMT8_ = 0x13, PSMT4_ = 0x14,
              PSMT8H_ = 0x1B, PSMZ24_ = 0x31, PSMZ16S_ = 0x3A;

// The registers' fields the hooks compare, in the GS bit layout.
struct Fields {
    // fbp counts pages, while base is the same address in blocks, the unit of tbp0, so the two can
    // be compared. With 32 blocks to a page, fbp 0x150 gives base 10752.
    u32 fbp, base, fbw, fpsm, fbmsk;
    u32 zbp, zbase, zpsm;
    bool zmsk;
    u32 tbp0, tbw, tpsm, tw, th, tcc, tfx, cpsm, csm;
    bool ate, date, zte;
    u32 atst, afail, ztst;
    bool tme, abe, fst, iip, fge, aa1, fix;
    u32 prim_type;

    // Decodes one draw's registers into a snapshot: a hook that edits m_draw_regs afterwards still
    // sees the old values here.
    Fields(const GSRendererHW::DrawRegs& r, u64 prim) {
        fbp = gs_bits(r.frame, 0, 9);
        base = fbp * 32;
        // Buffer widths count 64 pixels, so fbw 10 is a 640-pixel frame.
        fbw = gs_bits(r.frame, 16, 6);
        fpsm = gs_bits(r.frame, 24, 6);
        // A set bit protects that bit of the frame: 0xFFFFFF lets just alpha be written,
        // 0xFF000000 just colour.
        fbmsk = gs_bits(r.frame, 32, 32);
        zbp = gs_bits(r.zbuf, 0, 9);
        zbase = zbp * 32;
        // ZBUF stores the low four bits of its format; 0x30 restores the rest, so a stored 1
        // becomes 0x31, PSMZ24_.
        zpsm = gs_bits(r.zbuf, 24, 4) | 0x30;
        zmsk = (r.zbuf >> 32) & 1;
        tbp0 = gs_bits(r.tex0, 0, 14);
        tbw = gs_bits(r.tex0, 14, 6);
        tpsm = gs_bits(r.tex0, 20, 6);
        // tw and th are exponents: 7 means 128 texels, 10 means 1024.
        tw = gs_bits(r.tex0, 26, 4);
        th = gs_bits(r.tex0, 30, 4);
        tcc = gs_bits(r.tex0, 34, 1);
        tfx = gs_bits(r.tex0, 35, 2);
        cpsm = gs_bits(r.tex0, 51, 4);
        csm = gs_bits(r.tex0, 55, 1);
        ate = r.test & 1;
        atst = gs_bits(r.test, 1, 3);
        afail = gs_bits(r.test, 12, 2);
        date = (r.test >> 14) & 1;
        zte = (r.test >> 16) & 1;
        ztst = gs_bits(r.test, 17, 2);
        prim_type = prim & 7;
        iip = (prim >> 3) & 1;
        tme = (prim >> 4) & 1;
        fge = (prim >> 5) & 1;
        abe = (prim >> 6) & 1;
        aa1 = (prim >> 7) & 1;
        fst = (prim >> 8) & 1;
        fix = (prim >> 10) & 1;
    }
};

template <size_t N>
bool one_of(u32 v, const std::array<u32, N>& set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

} // namespace

// The hooks see the renderer's draw state; each is one of the tables' entries.
struct GSHwHackImpl {
    using R = GSRendererHW;

    static Fields fields(const R& r) { return Fields(r.m_draw_regs, r.m_prev_env.PRIM); }

    // Skip-count hooks: (renderer, skip) -> false draws now without counting.
    static bool SkipAfterT8Pass(R& r, s32& skip) {
        const Fields f = fields(r);
        // The count is set only while it is 0, so a matching draw met during the run does not
        // restart it.
        if (skip == 0 && f.tme && f.fbp == 0x1E1 && f.fpsm == PSMCT32_ && f.tbp0 == 0x1400 && f.tpsm == PSMT8_) skip = 640;
        return true;
    }
    static bool SkipT8HOverlay(R& r, s32& skip) {
        const Fields f = fields(r);
        // base is a multiple of 32, so the lowest frame that passes is 7456, page 233, and the
        // highest is 10752, page 336.
        if (skip == 0 && f.tme && f.fpsm == PSMCT32_ && f.base >= 7425 && f.base <= 10752 && f.tpsm == PSMT8H_) skip = 1;
        return true;
    }
    static bool CPUDrawLowFrames(R& r, s32& skip) {
        const Fields f = fields(r);
        // These bases are pages 308, 310, 316, 324 and 340. An untextured draw passes whatever
        // TBP0 holds.
        if (skip == 0 && one_of(f.base, std::array<u32, 5>{9856, 9920, 10112, 10368, 10880}) && f.fbw <= 2 &&
            f.tpsm == PSMCT32_ && (!f.tme || one_of(f.tbp0, std::array<u32, 3>{0, 3584, 0x3E00}))) {
            // Of the three texture addresses let through, just 0x3E00 is above 4096 and makes the
            // flag true. The draw is finished here, so a count of 1 then keeps the renderer from
            // drawing it a second time.
            r.m_sw_prim_draw(r, f.tbp0 > 4096, false);
            skip = 1;
        }
        return true;
    }
    static bool CPUDrawNarrowUnfiltered(R& r, s32& skip) {
        const Fields f = fields(r);
        // Both buffers may be at most 4 * 64 = 256 pixels wide. Bit 6 of TEX1 is the low bit of
        // the minification filter; it is set for plain linear filtering, and such draws are left
        // to the normal path.
        if (skip != 0 || f.tbw >= 5 || !f.tme || f.fbw >= 5 || ((r.m_context->TEX1 >> 6) & 1)) return true;
        // The depth under the draw starts from zero, in memory where the CPU draw tests it; a depth target
        // over it no longer holds what memory does.
        r.FillLocalMemoryRect(f.zbase, f.fbw, f.zpsm, 0, r.m_r, 0);
        // ZBUF has no width field: the GS lays depth out with the frame's width, hence fbw both
        // here and in the fill.
        r.m_tc->InvalidateVideoMem(f.zbase, f.fbw, f.zpsm, r.m_r, true);
        r.m_sw_prim_draw(r, f.fbp != 0x16E, false);
        skip = 1;
        return true;
    }
    static bool CollapseToOneSprite(R& r, s32& skip) {
        const Fields f = fields(r);
        if (skip == 0 && f.tme && f.fbp == 0x28 && f.fpsm == PSMCT16_ && f.tbp0 == 0xF00 && f.tpsm == PSMCT16_ &&
            r.m_index.tail >= 2) {
            // The pair that is kept is vertices 0 and 1. Vertex 1 takes over the last vertex's V
            // and is moved down, while its X and U stay as they are.
            GSVertex& v1 = r.m_vertex.buff[1];
            const GSVertex& last = r.m_vertex.buff[r.m_vertex.tail - 1];
            const int ofy = static_cast<int>(gs_bits(r.m_context->XYOFFSET, 32, 16));
            v1.Y = static_cast<u16>(v1.Y + (static_cast<int>(last.Y) - ofy));
            v1.V = last.V;
            // Both tails are cut so that the later vertices and their indices leave the draw
            // together. skip stays 0, so the stretched pair is still drawn the normal way.
            r.m_vertex.tail = 2;
            r.m_index.tail = 2;
        }
        return true;
    }
    static bool SkipListedPostPasses(R& r, s32& skip) {
        if (skip != 0) return true;
        const Fields f = fields(r);
        // The tests run in order and a later match overwrites an earlier count: fbp 0x1FC with a
        // PSMT8_ texture at 0x3D80 first gives 3, then 1. The shift lets pages 0x1FC and 0x1FD
        // both match.
        if (f.tme && (f.fbp >> 1) == 0xFE && f.fpsm == PSMCT32_ && f.tpsm == PSMT8_) skip = 3;
        if (f.tme && f.fbp == 0x1C0 && f.fpsm == PSMCT32_ && f.tpsm == 0x30) skip = 2;
        if (f.tme && f.fbp != 0 && f.fpsm == PSMCT32_ && f.tbp0 == 0x3D80) skip = 1;
        if (f.tme && f.fbp == 0xE0 && (f.tbp0 == 0x2E80 || f.tbp0 == 0x2D80) && f.tpsm == PSMCT32_ && f.fbmsk == 0xFF000000u)
            skip = 1;
        // TBP0 is compared although the draw is untextured: the register keeps its value whether
        // or not it is sampled.
        if (!f.tme && f.fbp == 0x150 && f.tbp0 == 0x1C00 && f.tpsm == PSMCT32_ && f.fbmsk == 0xFFFFFFu) skip = 1;
        return true;
    }
    static bool SkipMaskedBaseReads(R& r, s32& skip) {
        const Fields f = fields(r);
        // Either pattern is enough. The first wants exactly an alpha-only or a colour-only mask;
        // in the second, a mask of 0xFF000000 or more means that all of alpha is protected,
        // whatever the colour bits say.
        if (skip == 0 && f.tme &&
            ((f.fpsm == PSMCT32_ && (f.tbp0 == 0x2BC0 || f.tbp0 <= 512) && (f.fbmsk == 0xFFFFFFu || f.fbmsk == 0xFF000000u)) ||
             (one_of(f.tbp0, std::array<u32, 3>{4480, 6720, 8960}) && f.fbmsk >= 0xFF000000u)))
            skip = 1;
        return true;
    }
    static bool NarrowRegionClampU(R& r, s32& skip) {
        const Fields f = fields(r);
        u64& clamp = r.m_draw_regs.clamp;
        // Wrap mode 2 is region clamp, here on both axes, and bits 14 to 23 of CLAMP hold the
        // largest U. Setting it to 63 makes a sample at U 64 read column 63 instead of the column
        // beyond it. The change goes into m_draw_regs through the reference.
        if (skip == 0 && f.tme && f.tbp0 != f.base && f.fpsm == PSMCT32_ && f.tpsm == PSMCT32_ && f.fbw == (f.tbw >> 1) &&
            gs_bits(clamp, 0, 2) == 2 && gs_bits(clamp, 2, 2) == 2 && r.m_vt.max.t.x == 64.0f && r.m_vt.max.t.y == 448.0f)
            clamp = (clamp & ~(u64{0x3FF} << 14)) | u64{63} << 14;
        return true;
    }
    static bool CPUDrawPalettedStrips(R& r, s32& skip) {
        if (skip != 0) return true;
        const Fields f = fields(r);
        const u64 alpha = r.m_context->ALPHA;
        // The GS blends as (A - B) * C + D. With A equal to B the product is zero, and D = 0
        // selects the source colour, so blending is on but changes nothing.
        const bool source_only = gs_bits(alpha, 0, 2) == gs_bits(alpha, 2, 2) && gs_bits(alpha, 6, 2) == 0;
        if (f.prim_type != 6 || !f.tme || !f.abe || f.iip || f.fge || f.aa1 || f.fst || f.fix || !source_only ||
            f.fpsm != PSMCT32_ || f.tcc != 1 || f.tfx != 0 || f.cpsm != 0 || f.csm != 0)
            return true;
        // A PSMT8_ texture 1024 texels wide and at least 128 high, drawn into a frame 1024 pixels
        // wide.
        const bool big = f.tbw == 16 && f.tpsm == PSMT8_ && f.tw == 10 && f.fbw == 16 && f.th >= 7;
        // A 128 by 64 texture drawn to alpha alone, since the colour bits are all masked. The
        // frame is 128 pixels wide for PSMT8_ and 192 for PSMT4_.
        const bool strips = f.tbw == 2 && f.tw == 7 &&
                            ((f.tpsm == PSMT8_ && f.fbw == 2) || (f.tpsm == PSMT4_ && f.fbw == 3)) && f.th == 6 &&
                            (f.fbmsk & 0xFFFFFFu) == 0xFFFFFFu;
        if (big || strips) {
            r.m_sw_prim_draw(r, true, false);
            skip = 1;
        }
        return true;
    }
    static bool SkipAfterZ16SCopy(R& r, s32& skip) {
        const Fields f = fields(r);
        // skip is not tested first, so a match in the middle of a run sets the count back to 79.
        // Returning false draws this copy itself and leaves the whole count for the draws after
        // it.
        if (f.tme && f.fbw == 10 && f.fpsm == PSMCT16S_ && f.fbmsk != 0 && f.tbp0 == 0x2800 && f.tbw == 1 &&
            f.tpsm == PSMZ16S_) {
            skip = 79;
            return false;
        }
        // With no run in progress this is false and the draw goes straight through; during one,
        // true lets the count go on.
        return skip > 0;
    }
    static bool ShiftZ24FrameHalf(R& r, s32&) {
        const Fields f = fields(r);
        if (!f.tme || f.fpsm != PSMZ24_ || f.tpsm != PSMZ24_) return false;
        if (!f.zmsk) {
            // Without ZMSK, the alpha test has to mask depth instead; a zm still 0 means it does
            // not. fm and zm are local copies, so what TryAlphaTest writes to them does not reach
            // the registers.
            u32 fm = f.fbmsk, zm = 0;
            if (!f.ate || !r.TryAlphaTest(fm, zm) || zm == 0) return false;
        }
        // The frame starts n pages on and the draw moves n pages left onto the same memory; the vertex trace
        // moves with the vertices, so the rectangle the draw works out from it later is the moved one.
        const int n = static_cast<int>(f.fbw / 2);
        // A width of 10 gives n = 5: the frame starts 5 pages later and the vertices move 320
        // pixels left. An odd width rounds down, 9 giving 4.
        r.ShiftDrawOrigin(n, 0, -n * 64, 0);
        return true;
    }
    static bool WidenAlphaTestedCopy(R& r, s32&) {
        const Fields f = fields(r);
        // Matches an untextured triangle strip of two triangles that writes alpha alone, 512
        // pixels or 8 pages wide, while FRAME in m_env has width 10. m_batch_ctx can be negative,
        // so it must be tested before the line that uses it as an index.
        if (r.m_index.tail != 6 || f.prim_type != 4 || f.tme || f.fbmsk != 0xFFFFFFu ||
            static_cast<int>(std::floor(r.m_vt.max.p.x)) != 512 || r.m_batch_ctx < 0 ||
            gs_bits(r.m_env.CTXT[r.m_batch_ctx & 1].FRAME, 16, 6) != 10 || f.fbw != 8 || f.fpsm != PSMCT32_ || !f.ate ||
            f.atst != 5)
            return true;
        u64& frame = r.m_draw_regs.frame;
        frame = (frame & ~(u64{0x3F} << 16)) | u64{10} << 16;
        // Counts the pages the 8-wide draw covers, then rounds up to full rows of 10. A height of
        // 448 is 14 rows of 8, 112 pages, which becomes 120: 12 rows in the wider frame.
        const u32 pages = ((static_cast<u32>(std::floor(r.m_vt.max.p.y)) + 31) / 32 * 8 + 9) / 10 * 10;
        r.ReplaceWithRectSprite(GSRendererHW::MakePageSpanRect(10, f.fpsm, pages), {1, 1});
        return true;
    }
    // The one-line hooks from here on give renderer members the plain function signature that the
    // tables hold; arguments a member does not need stay unnamed.
    static bool WidenStripSprites(R& r, s32& skip) { return r.HookWidenStripSprites(skip); }
    static bool ClearDepthAtFrame(R& r, s32& skip) { return r.HookClearDepthAtFrame(skip); }
    static bool ClearFixedTargets(R& r, GSTexture*, GSTexture*, GSTextureCache::Source*) { return r.HookClearFixedTargets(); }
    static bool Copy16BitTexture(R& r, GSTexture* rt, GSTexture*, GSTextureCache::Source*) { return r.HookCopy16BitTexture(rt); }
    static bool CopyColourToDepth(R& r) { return r.HookCopyColourToDepth(); }
    static bool PageChannelShuffle(R& r, s32& skip) { return r.HookPageChannelShuffle(skip); }
    static bool AlphaFromFrameShuffle(R& r, s32& skip) { return r.HookAlphaFromFrameShuffle(skip); }
    static bool PaletteChannelSplit(R& r, s32& skip) { return r.HookPaletteChannelSplit(skip); }
    static bool DepthToAlphaViaPalette(R& r, s32& skip) { return r.HookDepthToAlphaViaPalette(skip); }
    // Hands over CPUDrawPalettedStrips as a callback, so a change to what that hook matches can
    // alter this one too.
    static bool HalfSizeBlurSequence(R& r, s32& skip) { return r.HookHalfSizeBlurSequence(skip, CPUDrawPalettedStrips); }
    static bool DepthToColourViaPalette(R& r) { return r.HookDepthToColourViaPalette(); }
    static bool AlignUpscaledSprites(R& r, s32& skip) {
        const Fields f = fields(r);
        // At native scale the draw stays as it is. Otherwise this wants a decal copy of sprites
        // that leaves alpha alone, with more than one sprite in the draw.
        if (skip != 0 || r.m_native_scaling || !f.tme || r.m_vt.prim_class != 3 || f.tfx != 1 || f.fpsm != PSMCT32_ ||
            f.tpsm != PSMCT32_ || f.fbmsk != 0xFF000000u || r.m_index.tail < 3)
            return true;
        const GSVertexTrace& vt = r.m_vt;
        // The low four bits of X are sixteenths of a pixel. The first vertex decides for the whole
        // draw: off the pixel grid, one sprite over the traced bounds replaces all of them; on it,
        // the sprites are kept and nudged.
        if (r.m_vertex.buff[0].X & 0xF) {
            // Conversion to int truncates, so the added 1 takes in a partly covered last pixel:
            // 639.5 becomes 640. The texture's far edge is rounded to nearest instead, 511.5
            // becoming 512.
            const GSVector4i pos{static_cast<int>(vt.min.p.x), static_cast<int>(vt.min.p.y),
                                 static_cast<int>(vt.max.p.x + 1), static_cast<int>(vt.max.p.y + 1)};
            const GSVector4i tex{static_cast<int>(vt.min.t.x), static_cast<int>(vt.min.t.y),
                                 static_cast<int>(vt.max.t.x + 0.5f), static_cast<int>(vt.max.t.y + 0.5f)};
            const u64 tex0 = r.m_draw_regs.tex0;
            const int* s = r.m_context->scissor_px;
            // Size exponents above 10 count as 10, which keeps the texture size at 1024 or less a
            // side.
            r.ReplaceWithSprite(pos, tex, {1 << std::min(gs_bits(tex0, 26, 4), 10u), 1 << std::min(gs_bits(tex0, 30, 4), 10u)},
                                {s[0], s[1], s[2], s[3]});
        } else {
            // Even entries are the first vertex of each pair. Taking off 8 sixteenths moves that
            // corner up half a pixel, while the second corner stays.
            for (u32 i = 0; i < r.m_vertex.tail; i += 2) r.m_vertex.buff[i].Y = static_cast<u16>(r.m_vertex.buff[i].Y - 8);
        }
        return true;
    }
    static bool SkipZ24CopiesUpscaled(R& r, s32& skip) {
        const Fields f = fields(r);
        if (skip == 0 && !r.m_native_scaling && f.tme && f.fbp == 0x150 && f.fpsm == PSMZ24_ && f.tbp0 == 0x1C00 &&
            f.tpsm == PSMZ24_)
            skip = 5;
        return true;
    }

    // Before-draw hooks: (renderer, colour, depth, source) -> false drops the draw.
    static bool PointListPalette(R& r, GSTexture*, GSTexture*, GSTextureCache::Source*) {
        const Fields f = fields(r);
        const GSDrawContext& ctx = *r.m_context;
        const u64 alpha = ctx.ALPHA;
        // The same test as source_only in CPUDrawPalettedStrips: blending is off, or its result is
        // the source colour.
        const bool neutral = !f.abe || (gs_bits(alpha, 0, 2) == gs_bits(alpha, 2, 2) && gs_bits(alpha, 6, 2) == 0);
        const GSVector4i& dr = r.m_r;
        // An alpha test that never passes still writes depth when AFAIL is 2, the depth-only
        // choice, hence the exception.
        const bool depth_written = f.zte && f.ztst != 0 && !f.zmsk && !(f.ate && f.atst == 0 && f.afail != 2);
        // The loop below stores plain vertex colours, so draws with texture, real blending, fog,
        // dithering, alpha tests, frame masks or depth writes take the normal path. So do areas
        // over 64 pixels a side, more than 256 vertices, and lists whose points all share one
        // position.
        if (f.tme || !neutral || dr.width() >= 65 || dr.height() >= 65 || r.m_vt.prim_class != 0 || r.m_vertex.tail > 256 ||
            f.fge || f.aa1 || f.fix || f.fpsm != PSMCT32_ || (r.m_prev_env.DTHE & 1) || f.ate || f.date ||
            (f.zte && f.ztst >= 2) || depth_written || f.csm || (r.m_prev_env.PABE & 1) || (ctx.FBA & 1) || f.fbmsk != 0 ||
            (r.m_vt.min.p.x == r.m_vt.max.p.x && r.m_vt.min.p.y == r.m_vt.max.p.y))
            return true;
        const int ofx = static_cast<int>(gs_bits(ctx.XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(ctx.XYOFFSET, 32, 16));
        u32* vm = r.m_mem.vm32();
        // Vertices are stored in list order, so of two points on one pixel the later one stays.
        // Coordinates are in sixteenths: X 33280 with offset 32768 is pixel 32.
        for (u32 i = 0; i < r.m_vertex.tail; ++i) {
            const GSVertex& v = r.m_vertex.buff[i];
            const int px = (static_cast<int>(v.X) - ofx) / 16, py = (static_cast<int>(v.Y) - ofy) / 16;
            if (px < dr.left || px > dr.right || py < dr.top || py > dr.bottom) continue;
            // The core's address wraps inside local memory whatever FBP, FBW and XY say.
            vm[GSLocalMemory::PixelAddress(PSMCT32_, px, py, f.base, f.fbw)] =
                u32{v.R} | u32{v.G} << 8 | u32{v.B} << 16 | u32{v.A} << 24;
        }
        // Memory now holds newer pixels than anything cached over this area, so the cache must be
        // told before a later draw reads it. The false that follows drops the draw, whose result
        // is already in place.
        r.m_tc->InvalidateVideoMem(f.base, f.fbw, f.fpsm, dr, true);
        return false;
    }
    static bool CPUDrawTinySprites(R& r, GSTexture*, GSTexture*, GSTextureCache::Source* src) {
        // A source taken from a render target stays on the normal path. The rectangle must then be
        // exactly 16 by 16 or 64 by 64 from the origin, and the candidate test has to pass before
        // the CPU draws.
        if (src && src->m_target) return true;
        const GSVector4i& dr = r.m_r;
        if (!(dr == GSVector4i(0, 0, 16, 16)) && !(dr == GSVector4i(0, 0, 64, 64))) return true;
        if (!r.IsCPUSpriteCandidate()) return true;
        r.RenderSpriteOnCPU();
        return false;
    }
    static bool ClearDepthOnSprite(R& r, GSTexture*, GSTexture* ds, GSTextureCache::Source*) {
        const Fields f = fields(r);
        // One pair of vertices at Z 0 with a depth test that always passes, in a 640-pixel frame.
        // The clear covers the whole depth target, not just the drawn area, and the draw itself
        // still goes ahead. ds is null-checked because a draw may come without depth.
        if (ds && r.m_vertex.tail == 2 && !f.tme && f.fbw == 10 && r.m_vertex.buff[0].Z == 0 && f.ztst == 1)
            r.Device().ClearDepth(ds, 0.0f);
        return true;
    }
    static bool PointListThenCPUSprites(R& r, GSTexture* rt, GSTexture* ds, GSTextureCache::Source* src) {
        // False means the points are already in memory, and passing it on drops the draw. True
        // means the list did not match, so the sprite test gets its turn.
        if (!PointListPalette(r, rt, ds, src)) return false;
        if (src && src->m_target) return true;
        // Unlike CPUDrawTinySprites, this sets no limit on the rectangle: a textured candidate of
        // another size is drawn on the CPU too.
        if (fields(r).tme && r.IsCPUSpriteCandidate()) {
            r.RenderSpriteOnCPU();
            return false;
        }
        return true;
    }
};

namespace {

using SkipHook = GSRendererHW::SkipHook;
using BeforeDrawHook = GSRendererHW::BeforeDrawHook;
using MoveHook = GSRendererHW::MoveHook;

// In table order; an empty entry is a fix this renderer does not have.
constexpr std::array<SkipHook, GSHwHack::kSkipCountHooks.size()> kSkipTable = {
    GSHwHackImpl::PageChannelShuffle,
    GSHwHackImpl::SkipAfterT8Pass,
    GSHwHackImpl::SkipT8HOverlay,
    GSHwHackImpl::CPUDrawLowFrames,
    GSHwHackImpl::CPUDrawNarrowUnfiltered,
    GSHwHackImpl::CollapseToOneSprite,
    GSHwHackImpl::AlphaFromFrameShuffle,
    GSHwHackImpl::SkipListedPostPasses,
    GSHwHackImpl::SkipMaskedBaseReads,
    GSHwHackImpl::NarrowRegionClampU,
    GSHwHackImpl::CPUDrawPalettedStrips,
    GSHwHackImpl::WidenStripSprites,
    GSHwHackImpl::SkipAfterZ16SCopy,
    GSHwHackImpl::PaletteChannelSplit,
    GSHwHackImpl::ShiftZ24FrameHalf,
    GSHwHackImpl::ClearDepthAtFrame,
    GSHwHackImpl::WidenAlphaTestedCopy,
    GSHwHackImpl::AlignUpscaledSprites,
    GSHwHackImpl::DepthToAlphaViaPalette,
    GSHwHackImpl::HalfSizeBlurSequence,
    GSHwHackImpl::SkipZ24CopiesUpscaled,
};
// The size comes from the name table: an extra entry fails to compile, but a missing one leaves a
// null at the end and two swapped ones go unnoticed. The order has to be kept by hand.
constexpr std::array<BeforeDrawHook, GSHwHack::kBeforeDrawHooks.size()> kBeforeDrawTable = {
    GSHwHackImpl::PointListPalette, GSHwHackImpl::CPUDrawTinySprites, GSHwHackImpl::ClearFixedTargets, GSHwHackImpl::Copy16BitTexture,
    GSHwHackImpl::ClearDepthOnSprite, GSHwHackImpl::PointListThenCPUSprites,
};
constexpr std::array<MoveHook, GSHwHack::kMoveHandlerHooks.size()> kMoveTable = {GSHwHackImpl::CopyColourToDepth,
                                                                                 GSHwHackImpl::DepthToColourViaPalette};

// The entry of a number from the options; none for "no fix" (-1), for numbers past the table and for
// fixes not built, the last two logged once for each number.
template <class Hook, size_t N>
Hook pick(const std::array<Hook, N>& table, const std::array<std::string_view, N>& names, s16 number, s32& logged) {
    if (number < 0) return nullptr;
    // Guards both lookups: a number past the end reads neither the table nor, in the log call, the
    // names.
    const bool known = static_cast<size_t>(number) < N;
    Hook h = known ? table[static_cast<size_t>(number)] : nullptr;
    // logged remembers the number last reported for this table, so installing the hooks again with
    // the same options stays silent.
    if (!h && logged != number) {
        logged = number;
        if (known) LogWarning("GS: render fix %.*s is not available", static_cast<int>(names[number].size()),
                              names[number].data());
        else LogWarning("GS: no render fix number %d", number);
    }
    return h;
}

} // namespace

void GSRendererHW::InstallRenderFixHooks() {
    // All three are cleared first, so hooks from earlier options do not survive when fixes are
    // switched off.
    m_skip_hook = nullptr;
    m_before_draw_hook = nullptr;
    m_move_hook = nullptr;
    if (GSConfig.UserHacks_DisableRenderFixes) return;
    // Each table has its own slot in m_logged_hook, because the same number means a different fix
    // in each.
    m_skip_hook = pick(kSkipTable, GSHwHack::kSkipCountHooks, GSConfig.GetSkipCountFunctionId, m_logged_hook[0]);
    m_before_draw_hook = pick(kBeforeDrawTable, GSHwHack::kBeforeDrawHooks, GSConfig.BeforeDrawFunctionId, m_logged_hook[1]);
    m_move_hook = pick(kMoveTable, GSHwHack::kMoveHandlerHooks, GSConfig.MoveHandlerFunctionId, m_logged_hook[2]);
}

// One rectangle serves as position, texture area and scissor, so texels map to pixels one to one
// and drawing stays inside r.
void GSRendererHW::ReplaceWithRectSprite(const GSVector4i& r, const GSVector2i& size) { ReplaceWithSprite(r, r, size, r); }
