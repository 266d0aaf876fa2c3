// What a submitted draw changed, told to the texture cache; the per-draw image dumps around it.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

// Works from the draw registers, the draw's rectangle m_r and m_conf to settle what a draw leaves
// behind. AfterDraw grows the valid and drawn areas of the bound targets, then invalidates
// whatever else the cache holds over the memory written. UpdateTargetAlphaRange keeps a target's
// alpha bounds in step with the draw, while the dump code saves textures and targets as images,
// with pass 0 before the draw and pass 1 after it. The last two functions stand apart from that
// state: they turn sprite and line index pairs into triangle lists.
const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

} // namespace

// Target areas grow in target coordinates, while cache invalidation uses the register bases with
// the rectangle shifted back to match them. Either target may be null; the invalidation still
// runs, since it depends on the registers alone.
void GSRendererHW::AfterDraw(GSTextureCache::Target* rt, GSTextureCache::Target* ds, u32 zm, bool colour_off,
                             bool depth_off) {
    if (m_hazard_copy) {
        Device().Recycle(m_hazard_copy);
        // Cleared so that a later draw can't hand the same texture back twice.
        m_hazard_copy = nullptr;
    }
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf, test = m_draw_regs.test;
    // ZBUF stores just the low four bits of the depth format, so 0x30 is put back: 0x0 becomes
    // 0x30 and 0xA becomes 0x3A.
    const u32 fpsm = gs_bits(frame, 24, 6), zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    const u32 fmsk = psm_of(fpsm).storedBitsMask;
    const u32 fbmsk = gs_bits(frame, 32, 32);
    // A set FBMSK bit protects that bit, so a write needs at least one unmasked bit that the
    // format stores. For a format storing the low 24 bits, a mask of 0x00FFFFFF means no colour
    // write.
    const bool colour_written = (~fbmsk & fmsk) != 0 && !colour_off;
    const bool ate = test & 1;
    const u32 atst = gs_bits(test, 1, 3), afail = gs_bits(test, 12, 2);
    // A test that always fails keeps the colour only for the fail modes that write it. A fill reaching
    // past twice the displayed height is a clear of memory rather than a picture: the valid area keeps.
    bool whole = !(ate && atst == 0) || afail == 1 || afail == 3;
    if (m_fill != 0) {
        int dw = 0, dh = 0;
        m_pcrtc.GetResolution(dw, dh);
        // With a displayed height of 448, a fill ending at 896 still counts as whole, and one
        // ending at 897 doesn't.
        whole = 2 * dh >= m_r.bottom && !(ate && atst == 0 && (afail == 0 || afail == 2));
    }
    // A deferred sequence draw extends the target by what it covers when it is submitted.
    if (rt && colour_written && m_channel_shuffle.row_width == 0) {
        rt->ExtendValidRect(m_r, whole);
        rt->ExtendDrawnRect(m_r, whole);
    }
    if (rt && m_channel_shuffle.active) m_channel_shuffle.frame_base = rt->Tbp();
    // Depth changes when some bit is unmasked, the depth test is on and isn't set to NEVER, and
    // ZMSK is clear. An alpha test that never passes still writes depth under fail mode 2, which
    // updates depth alone.
    const bool depth_written = zm != 0xFFFFFFFFu && ((test >> 16) & 1) && gs_bits(test, 17, 2) != 0 &&
                               !(ate && atst == 0 && afail != 2) && !((zbuf >> 32) & 1);
    if (ds && depth_written) {
        // The depth target can place the draw elsewhere than the colour target does. With a delta
        // x of -64, a left edge of 64 lands at 0.
        const GSVector4i dr{m_r.left + m_depth_delta.x, m_r.top + m_depth_delta.y, m_r.right + m_depth_delta.x,
                            m_r.bottom + m_depth_delta.y};
        ds->ExtendValidRect(dr, true);
        ds->ExtendDrawnRect(dr, true);
    }
    // The draw's rectangle in its own buffers, before it was moved into its targets.
    const GSVector4i own{m_r.left - m_draw_shift.x, m_r.top - m_draw_shift.y, m_r.right - m_draw_shift.x,
                         m_r.bottom - m_draw_shift.y};
    const s64 now = static_cast<s64>(m_draw_count);
    if (rt) rt->m_last_draw = now;
    if (ds) ds->m_last_draw = now;
    if (colour_written) {
        // The register counts pages and the cache takes blocks, 32 to a page: 0x70 becomes 0xE00.
        const u32 fbp = gs_bits(frame, 0, 9) * 32, fbw = gs_bits(frame, 16, 6);
        m_tc->InvalidateVideoMem(fbp, fbw, fpsm, own, false);
        // A depth target at this base now holds older contents than the colour just written there;
        // the depth branch below does the reverse.
        m_tc->InvalidateTargetAt(GSTextureCache::DepthStencil, fbp, fpsm, fbmsk, false);
    }
    if (depth_written && !depth_off) {
        const u32 zbp = gs_bits(zbuf, 0, 9) * 32, fbw = gs_bits(frame, 16, 6);
        m_tc->InvalidateVideoMem(zbp, fbw, zpsm, own, false);
        m_tc->InvalidateTargetAt(GSTextureCache::RenderTarget, zbp, zpsm, zm, false);
    }
}

// Needs a non-null target. Formats without alpha (class 1) and draws with the alpha channel masked
// off leave the stored range alone.
void GSRendererHW::UpdateTargetAlphaRange(GSTextureCache::Target* rt) {
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const u32 cls = psm_of(fpsm).formatClass;
    if (cls == 1 || !(m_conf.colormask & 8)) return;
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    int lo = std::clamp(m_alpha.min, 0, 255), hi = std::clamp(m_alpha.max, 0, 255);
    // FBA sets the top alpha bit on write, so it goes in before the mask and the merge.
    if (m_context->FBA & 1) {
        lo |= 0x80;
        hi |= 0x80;
    }
    // The top byte of FBMSK covers alpha. A 16-bit frame has one alpha bit, so just 0x80 of that
    // byte counts.
    const u32 kept = gs_bits(m_draw_regs.frame, 56, 8) & (cls == 2 ? 0x80u : 0xFFu);
    const u64 test = m_draw_regs.test;
    const GSVector4i& v = rt->m_valid;
    const bool covers = m_r.left <= v.left && m_r.top <= v.top && m_r.right >= v.right && m_r.bottom >= v.bottom;
    // Every pixel the target holds gets this draw's alpha: the range is the draw's.
    const bool replaces = covers && kept == 0 && !((test >> 14) & 1) && !(test & 1) &&
                          (!((test >> 16) & 1) || gs_bits(test, 17, 2) == 1) && m_conf.ps.atst == 0;
    if (kept != 0) {
        // The masked bits keep what they hold.
        lo = std::min(rt->m_alpha_min, lo & static_cast<int>(~kept & 0xFF));
        hi = std::max(rt->m_alpha_max, hi | static_cast<int>(kept));
    } else if (!replaces) {
        // Old and new alpha now coexist: a draw of 0x80 over part of a target holding 0x00 to 0x40
        // gives 0x00 to 0x80.
        lo = std::min(rt->m_alpha_min, lo);
        hi = std::max(rt->m_alpha_max, hi);
    }
    // One stored bit leaves 0x00 or 0x80 as bounds, so 0x10 to 0x7F collapses to 0x00 and counts
    // as constant.
    if (cls == 2) {
        lo &= 0x80;
        hi &= 0x80;
    }
    rt->m_alpha_min = lo;
    rt->m_alpha_max = hi;
    rt->m_alpha_range = lo != hi;
}

bool GSRendererHW::Dumping() const {
    return GSConfig.DumpGSData && (GSConfig.SaveRT || GSConfig.SaveDepth || GSConfig.SaveTexture) &&
           GSConfig.ShouldDump(static_cast<s32>(m_draw_count), m_frame);
}

// Tests the Save switches but not Dumping(), so the draw and frame limits have to be applied by
// the caller. Null sources and targets are skipped.
void GSRendererHW::DumpDrawTargets(int pass, GSTextureCache::Source* src, GSTextureCache::Target* rt,
                                   GSTextureCache::Target* ds) {
    const long long n = static_cast<long long>(m_draw_count), f = static_cast<long long>(m_frame);
    const u64 frame = m_draw_regs.frame, zbuf = m_draw_regs.zbuf, tex0 = m_draw_regs.tex0, clamp = m_draw_regs.clamp;
    const u32 fbp = gs_bits(frame, 0, 9) * 32, zbp = gs_bits(zbuf, 0, 9) * 32;
    const u32 fpsm = gs_bits(frame, 24, 6), zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    if (pass == 0 && src && src->m_texture && GSConfig.SaveTexture) {
        const u32 tpsm = gs_bits(tex0, 20, 6);
        // The file name carries both the base TEX0 asks for and the base of the target the texels
        // came from, which can differ.
        const u32 base = src->m_from_target ? src->m_from_target->Tbp() : src->Tbp();
        src->m_texture->Save(GetDrawDumpPath(
            "%05lld_f%05lld_itex_%s_%05x(%05x)_%s_%d%d_%02x_%02x_%02x_%02x.dds", n, f, src->m_target ? "tgt" : "gs",
            gs_bits(tex0, 0, 14), base, GSPsmName(tpsm), gs_bits(clamp, 0, 2), gs_bits(clamp, 2, 2),
            gs_bits(clamp, 4, 10) & 0xFF, gs_bits(clamp, 14, 10) & 0xFF, gs_bits(clamp, 24, 10) & 0xFF,
            gs_bits(clamp, 34, 10) & 0xFF));
        if (src->m_palette)
            src->m_palette->Save(GetDrawDumpPath("%05lld_f%05lld_itpx_%05x_%s.dds", n, f, gs_bits(tex0, 37, 14),
                                                 GSPsmName(gs_bits(tex0, 51, 4))));
    }
    // The picture after the draw includes what a kept colour-clip texture holds of it.
    if (pass == 1 && rt && Device().ColorClipTarget()) ResolveColorClip(rt->m_texture);
    if (rt && rt->m_texture && GSConfig.SaveRT)
        rt->m_texture->Save(GetDrawDumpPath(pass == 0 ? "%05lld_f%05lld_rt0_%05x_(%05x)_%s.bmp"
                                                      : "%05lld_f%05lld_rt1_%05x_(%05x)_%s.bmp",
                                            n, f, fbp, rt->Tbp(), GSPsmName(fpsm)));
    if (ds && ds->m_texture && GSConfig.SaveDepth) {
        if (pass == 0)
            ds->m_texture->Save(
                GetDrawDumpPath("%05lld_f%05lld_rz0_%05x_(%05x)_%s.bmp", n, f, zbp, ds->Tbp(), GSPsmName(zpsm)));
        else
            ds->m_texture->Save(GetDrawDumpPath("%05lld_f%05lld_rz1_%05x_%s.bmp", n, f, zbp, GSPsmName(zpsm)));
    }
}

// An odd trailing index is dropped. The outputs must not be the source storage, as resizing could
// move it. Indices are 16-bit, so 16384 sprites are the limit.
void GSRendererHW::ExpandSpritesToTriangles(std::vector<GSVertex>& vertices, std::vector<u16>& indices,
                                            const GSVertex* src_vertices, const u16* src_indices, u32 count) {
    const u32 sprites = count / 2;
    // Room first: four vertices and six indices a sprite.
    vertices.resize(static_cast<size_t>(sprites) * 4);
    indices.resize(static_cast<size_t>(sprites) * 6);
    for (u32 i = 0; i < sprites; ++i) {
        const GSVertex& a = src_vertices[src_indices[2 * i]];
        const GSVertex& b = src_vertices[src_indices[2 * i + 1]];
        // The sprite's colour, depth, fog and Q are its second vertex's.
        GSVertex* o = &vertices[static_cast<size_t>(i) * 4];
        // Bit 0 of k picks b's horizontal values and bit 1 its vertical ones. Corners (0,0) and
        // (16,8) give (0,0), (16,0), (0,8), (16,8).
        for (int k = 0; k < 4; ++k) {
            o[k] = b;
            const bool right = k & 1, bottom = k & 2;
            o[k].X = right ? b.X : a.X;
            o[k].Y = bottom ? b.Y : a.Y;
            o[k].U = right ? b.U : a.U;
            o[k].V = bottom ? b.V : a.V;
            o[k].S = right ? b.S : a.S;
            o[k].T = bottom ? b.T : a.T;
        }
        u16* idx = &indices[static_cast<size_t>(i) * 6];
        const u16 base = static_cast<u16>(i * 4);
        // Both triangles share the edge between corners 1 and 2 but wind in opposite directions,
        // so face culling would lose one of them.
        idx[0] = base;
        idx[1] = static_cast<u16>(base + 1);
        idx[2] = static_cast<u16>(base + 2);
        idx[3] = static_cast<u16>(base + 1);
        idx[4] = static_cast<u16>(base + 2);
        idx[5] = static_cast<u16>(base + 3);
    }
}

// Makes indices alone, for a vertex stream that holds four copies of each source vertex: output
// index i means copy i % 4 of vertex i / 4. Source indices above 16383 would overflow 16 bits.
void GSRendererHW::ExpandLineIndices(std::vector<u16>& indices, const u16* src, u32 count) {
    const u32 lines = count / 2;
    indices.resize(static_cast<size_t>(lines) * 6);
    for (u32 i = 0; i < lines; ++i) {
        const u32 a = src[2 * i], b = src[2 * i + 1];
        u16* o = &indices[static_cast<size_t>(i) * 6];
        o[0] = static_cast<u16>(4 * a);
        o[1] = static_cast<u16>(4 * a + 1);
        o[2] = static_cast<u16>(4 * b + 2);
        o[3] = static_cast<u16>(4 * a + 1);
        o[4] = static_cast<u16>(4 * b + 2);
        o[5] = static_cast<u16>(4 * b + 3);
    }
}
