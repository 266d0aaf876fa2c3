// Clears of memory drawn as narrow strips, one after the other at the block the last one ended at: the
// strips are taken in as they come and drawn as one sprite over everything they cleared.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <algorithm>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

// GS memory is 4 MB in blocks of 256 bytes, so block addresses wrap at 16384; a page is 32 of
// these blocks.
constexpr u32 kBlocks = 16384;
constexpr u32 kDirtyFrame = 1u << 7;

// The blend is (A - B) * C + D. With D as zero the result is zero when A and B are both the
// constant zero, or when C is the fixed factor and that factor is 0.
bool blend_gives_zero(u64 alpha) {
    const u32 a = gs_bits(alpha, 0, 2), b = gs_bits(alpha, 2, 2), c = gs_bits(alpha, 4, 2), d = gs_bits(alpha, 6, 2);
    return d == 2 && ((a == 2 && b == 2) || (c == 2 && gs_bits(alpha, 32, 8) == 0));
}

} // namespace

// On a context change m_env already holds the coming state, so PRIM bit 9 picks the context there.
// Null means nothing is known of the next draw, and the callers take that as a draw that does not
// continue.
const GSDrawContext* GSRendererHW::NextDrawContext() const {
    if (m_flush_cause == GSFlushContextChange) return &m_env.CTXT[(m_env.PRIM >> 9) & 1];
    if (m_batch_ctx >= 0) return &m_env.CTXT[m_batch_ctx & 1];
    return nullptr;
}

// bp is in blocks while FRAME counts pages, so 4096 is stored as 128. The write mask in the upper
// half is left alone, and only the draw's own copy of the register changes.
void GSRendererHW::SetDrawFrame(u32 bp, u32 bw, u32 psm) {
    u64& f = m_draw_regs.frame;
    f = (f & ~(u64{0x1FF} | u64{0x3F} << 16 | u64{0x3F} << 24)) | u64{(bp / 32) & 0x1FF} | u64{bw & 0x3F} << 16 |
        u64{psm & 0x3F} << 24;
}

void GSRendererHW::SetDrawDepth(u32 bp, u32 psm) {
    u64& z = m_draw_regs.zbuf;
    z = (z & ~(u64{0x1FF} | u64{0xF} << 24)) | u64{(bp / 32) & 0x1FF} | u64{psm & 0xF} << 24;
}

// Sets pages before any of the tests can fail, because ExtendContinuedClear must count the last
// strip too, for which this returns false.
bool GSRendererHW::NextDrawContinuesClear(const GSVector4i& r, u32& pages) {
    const u64 frame = m_draw_regs.frame;
    const u32 base = gs_bits(frame, 0, 9) * 32, fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    const u32 e = GSLocalMemory::GetEndBlockAddress(base, fbw, fpsm, r);
    // e is the last block, inclusive. From base 16352 a strip ending at block 31 has wrapped: (31
    // + 16384 - 16352 + 32) / 32 gives 2 pages.
    pages = e >= base ? (e - base + 32) / 32 : (e + kBlocks - base + 32) / 32;
    const GSDrawContext* next = NextDrawContext();
    if (!next || !(m_dirty_regs & kDirtyFrame) || r.width() != static_cast<int>(fbw) * 64 ||
        gs_bits(next->FRAME, 0, 9) * 32 != (e + 1) % kBlocks)
        return false;
    const GSDrawContext& ctx = *m_context;
    // From bit 9 up FRAME and ZBUF must match: only the base address may move from strip to strip.
    if (next->TEX0 != ctx.TEX0 || next->TEX1 != ctx.TEX1 || next->CLAMP != ctx.CLAMP || next->TEST != ctx.TEST ||
        ((next->FRAME ^ ctx.FRAME) >> 9) != 0 || ((next->ZBUF ^ ctx.ZBUF) >> 9) != 0)
        return false;
    const u64 zbuf = m_draw_regs.zbuf;
    // With depth writes masked, or depth at the same base as colour, there is no second run of
    // memory to follow.
    if (((zbuf >> 32) & 1) || gs_bits(zbuf, 0, 9) == gs_bits(frame, 0, 9)) return true;
    // ZBUF holds just the low four bits of the format, so 0x30 restores the depth code. It has no
    // width of its own and uses the frame's.
    const u32 ze = GSLocalMemory::GetEndBlockAddress(gs_bits(zbuf, 0, 9) * 32, fbw, gs_bits(zbuf, 24, 6) | 0x30, r);
    return gs_bits(next->ZBUF, 0, 9) * 32 == (ze + 1) % kBlocks;
}

bool GSRendererHW::ClearStripShape() const {
    const u64 zbuf = m_draw_regs.zbuf;
    return m_vt.equal(GSVertexTrace::kEqColor) && (m_vt.equal(GSVertexTrace::kEqZ) || ((zbuf >> 32) & 1)) &&
           m_coverage_class == 3 && gs_bits(m_draw_regs.frame, 16, 6) <= 1 && m_r.height() >= 1024;
}

void GSRendererHW::InvalidateClearedTargets() {
    const u64 prim = m_prev_env.PRIM, test = m_draw_regs.test, frame = m_draw_regs.frame;
    const u32 fpsm = gs_bits(frame, 24, 6);
    // The strips overwrite whatever targets held there, unless some of it shows through.
    if ((((prim >> 6) & 1) && !IsOpaque() && !blend_gives_zero(m_context->ALPHA)) || (m_prev_env.SCANMSK & 2) ||
        ((test >> 14) & 1) || ((test & 1) && gs_bits(test, 12, 2) != 1) ||
        (gs_bits(frame, 32, 32) & psm_of(fpsm).storedBitsMask))
        return;
    const u32 base = gs_bits(frame, 0, 9) * 32;
    m_tc->InvalidateTargetAt(GSTextureCache::RenderTarget, base, fpsm, 0, false);
    m_tc->InvalidateTargetAt(GSTextureCache::DepthStencil, base, fpsm, 0, false);
}

// True means the strip is only recorded in m_clear, not drawn. The first strip's FRAME and ZBUF
// are kept, as the draw registers move on with each later strip.
bool GSRendererHW::StartContinuedClear() {
    if (!ClearStripShape()) return false;
    u32 pages = 0;
    if (!NextDrawContinuesClear(m_r, pages)) return false;
    m_clear = {m_draw_regs.frame, m_draw_regs.zbuf, pages, GetClearColour(), 0};
    // A sprite takes its depth from its second vertex, hence index 1 where there is one.
    if (m_index.tail) m_clear.depth = m_vertex.buff[m_index.buff[m_index.tail > 1 ? 1 : 0]].Z;
    InvalidateClearedTargets();
    return true;
}

// False has two meanings: this was the last strip and its pages are counted, or the draw has
// another shape and m_clear is untouched.
bool GSRendererHW::ExtendContinuedClear() {
    if (m_fill == 0 || !ClearStripShape()) return false;
    InvalidateClearedTargets();
    u32 pages = 0;
    const bool more = NextDrawContinuesClear(m_r, pages);
    m_clear.pages += pages;
    return more;
}

// Pages that do not fill a row are dropped by the division. 140 pages at a width of 10 in a format
// with 64x32 pages give 640x448.
GSVector4i GSRendererHW::MakePageSpanRect(u32 width_pages, u32 psm, u32 pages) {
    const u32 pw = psm_of(psm).pageSize[0], ph = psm_of(psm).pageSize[1];
    const u32 n = std::max(width_pages, 1u);
    return {0, 0, static_cast<int>(pw * width_pages), static_cast<int>(ph * (pages / n))};
}

bool GSRendererHW::FinishContinuedClear() {
    u64 frame = m_clear.frame;
    // A width that does not hold the pages in whole rows would leave some uncleared: the strips' own stays.
    u64 wide = frame;
    if (gs_bits(frame, 16, 6) <= 1 && m_clear.pages > 15 && ResolveClearWidth(wide, false) &&
        m_clear.pages % gs_bits(wide, 16, 6) == 0)
        frame = wide;
    const u32 fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    const GSVector4i r = MakePageSpanRect(fbw, fpsm, m_clear.pages);
    // At a width of one page, 70 pages of 32 rows would be 2240 rows high. Such a span is written
    // straight to memory, which also resets m_clear, so false leaves nothing to draw.
    if (r.bottom > 2048 || r.right > 2048) {
        WriteContinuedClearToMemory();
        return false;
    }
    // The registers still hold the last strip's bases, so both go back to the first strip's.
    SetDrawFrame(gs_bits(frame, 0, 9) * 32, fbw, fpsm);
    SetDrawDepth(gs_bits(m_clear.zbuf, 0, 9) * 32, gs_bits(m_clear.zbuf, 24, 6));
    ReplaceWithSprite(r, r, {1, 1}, r);
    m_clear = {};
    return true;
}

// Looks for a plausible width in order: the next draw's use of the same memory, then a cached
// target, then the display. With keep set only the first is tried. frame changes only on success.
bool GSRendererHW::ResolveClearWidth(u64& frame, bool keep) {
    u32 w = gs_bits(frame, 16, 6), psm = gs_bits(frame, 24, 6);
    const u32 base = gs_bits(frame, 0, 9) * 32;
    if (const GSDrawContext* next = NextDrawContext()) {
        const u32 nw = gs_bits(next->FRAME, 16, 6);
        if (nw != w) {
            if (gs_bits(next->FRAME, 0, 9) * 32 == base) {
                w = nw;
                psm = gs_bits(next->FRAME, 24, 6);
            } else if (gs_bits(next->ZBUF, 0, 9) * 32 == base) {
                w = nw;
            }
        }
        if (w < 2 && gs_bits(next->TEX0, 0, 14) == base) {
            const u32 tw = gs_bits(next->TEX0, 14, 6);
            if (tw != w) psm = gs_bits(next->TEX0, 20, 6);
            w = tw;
        }
    }
    if (!keep && w < 2) {
        GSTextureCache::Target* t = m_tc->FindOverlappingTarget(base, psm);
        // The exclusive or swaps a colour format for its depth counterpart and back, such as 0x00
        // and 0x30.
        if (!t) t = m_tc->FindOverlappingTarget(base, psm ^ 0x30);
        if (t && t->m_end_block >= base + m_clear.pages * 32 - 1) {
            if (t->Bw() > 1) {
                w = t->Bw();
                psm = t->Format();
            } else {
                psm = t->Format();
            }
        } else {
            // As wide as the display shows, or as the cleared pages need at its height.
            const GSVector4i d = m_pcrtc.GetFramebufferRect(-1);
            const int dw = std::max(d.width(), 1), dh = std::max(d.height(), 1);
            const u32 k = psm_of(psm).bitsPerPixel == 32 && m_pcrtc.GetFramebufferBitDepth() == 16 ? 2 : 1;
            const int ph = static_cast<int>(psm_of(psm).pageSize[1]);
            // 140 pages of 32 rows on a display 448 high need 4480 / 448 = 10 columns, so 640
            // pixels. A 32-bit page seen as 16-bit covers twice the rows, which doubles the width.
            const int need = (ph * static_cast<int>(m_clear.pages) + dh - 1) / dh * 64 * static_cast<int>(k);
            w = static_cast<u32>((std::max(dw, need) + 63) / 64);
        }
    }
    if (w < 2) return false;
    frame = (frame & ~(u64{0x3F} << 16 | u64{0x3F} << 24)) | u64{w & 0x3F} << 16 | u64{psm & 0x3F} << 24;
    return true;
}

void GSRendererHW::WriteContinuedClearToMemory() {
    // The strips taken in so far, cleared where they lie, for a draw that does not continue them.
    const u64 frame = m_clear.frame, zbuf = m_clear.zbuf;
    const u32 fbw = std::max(gs_bits(frame, 16, 6), 1u), fpsm = gs_bits(frame, 24, 6);
    const u32 fbp = gs_bits(frame, 0, 9) * 32;
    const GSVector4i r = MakePageSpanRect(fbw, fpsm, m_clear.pages);
    const u32 fbmsk = gs_bits(frame, 32, 32);
    const bool depth = !((zbuf >> 32) & 1);
    const u32 zbp = gs_bits(zbuf, 0, 9) * 32, zpsm = gs_bits(zbuf, 24, 6) | 0x30;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const u32 old = m_mem.ReadPixelOf(fpsm, x, y, fbp, fbw);
            // Set mask bits keep the old value, as the GS does.
            m_mem.WritePixelOf(fpsm, x, y, (m_clear.colour & ~fbmsk) | (old & fbmsk), fbp, fbw);
            if (depth) m_mem.WritePixelOf(zpsm, x, y, m_clear.depth, zbp, fbw);
        }
    // The cache is told in pieces of at most 2048 rows, each at the base its page rows start at.
    const int ph = static_cast<int>(psm_of(fpsm).pageSize[1]);
    for (int y0 = 0; y0 < r.bottom; y0 += 2048) {
        // Page rows passed, times pages per row, times 32 blocks. At a width of 1 with 32-row
        // pages, row 2048 starts 64 * 32 = 2048 blocks further on.
        const u32 skip = static_cast<u32>(y0 / ph) * fbw * 32;
        const GSVector4i piece{0, 0, r.right, std::min(2048, r.bottom - y0)};
        m_tc->InvalidateVideoMem((fbp + skip) % kBlocks, fbw, fpsm, piece, true);
        if (depth) m_tc->InvalidateVideoMem((zbp + skip) % kBlocks, fbw, zpsm, piece, true);
    }
    m_clear = {};
}
