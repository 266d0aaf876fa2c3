// Channel copies through 16-bit views: a 32-bit image drawn as 16-bit pixels moves one half of each 8-pixel
// column's channels. The draw's shape says which lanes move where.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

u32 bpp_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63].bitsPerPixel; }

// True for an unbroken run of ones from bit 0: 0x3FFF passes, 0x4000 and 0 do not. All ones passes
// as well, since v + 1 wraps to 0.
bool low_bits_run(u32 v) { return v != 0 && (v & (v + 1)) == 0; }

// One primitive as the classification sees it: pixels P in drawing order, texels T with its reversal.
struct PrimRect {
    // The second edges are exclusive. Texel edges are stored swapped for a mirrored primitive, so
    // tx0 is where reading starts and wt() needs the absolute value.
    int px0, py0, px1, py1;
    int tx0, ty0, tx1, ty1;
    bool u_back, v_back;
    int wp() const { return px1 - px0; }
    int hp() const { return py1 - py0; }
    int wt() const { return std::abs(tx1 - tx0); }
    int ht() const { return std::abs(ty1 - ty0); }
};

// The four lanes (low and high byte of the first and the second 8 columns) in each of the mask forms.
struct LaneBits {
    u32 l0, h0, l1, h1;
};
// Each form gives the same four lanes other bits, so one set of lane flags can be written out for
// a copy within a half, across halves, or through a region clamp.
constexpr LaneBits kAligned{0x10, 0x20, 0x40, 0x80}, kOffset{0x02, 0x08, 0x01, 0x04}, kRegionA{0x10, 0x20, 0x01, 0x04},
    kRegionB{0x40, 0x80, 0x02, 0x08};

} // namespace

// Judges the whole draw from its first primitive, or the second after a mirrored lead-in, and from
// how the one or two after it are placed. An empty pattern means no shuffle. Texturing, a 16-bit
// frame and a whole number of primitives are required.
GSRendererHW::ShufflePattern GSRendererHW::ClassifyCopyPattern(bool quads) {
    const GSDrawContext& ctx = *m_context;
    const u64 prim = m_prev_env.PRIM;
    const u32 step = quads ? 6 : 2;
    const u32 count = m_index.tail;
    if (!((prim >> 4) & 1) || count < step || count % step != 0 || bpp_of(gs_bits(ctx.FRAME, 24, 6)) != 16) return {};
    const u32 n = count / step;
    const float ofx = static_cast<float>(gs_bits(ctx.XYOFFSET, 0, 16)), ofy = static_cast<float>(gs_bits(ctx.XYOFFSET, 32, 16));
    const bool fst = (prim >> 8) & 1;
    const float tw = static_cast<float>(1u << std::min(gs_bits(ctx.TEX0, 26, 4), 10u));
    const float th = static_cast<float>(1u << std::min(gs_bits(ctx.TEX0, 30, 4), 10u));

    auto fetch = [&](u32 i) -> std::optional<PrimRect> {
        // Running past the last primitive gives no value, which is how the callers below learn
        // that there is no neighbour.
        if (static_cast<u64>(i) * step + step > count) return std::nullopt;
        const u16* idx = &m_index.buff[static_cast<size_t>(i) * step];
        const GSVertex *a = nullptr, *b = nullptr;
        if (quads) {
            if (!FetchPrimitiveVertices(m_vertex.buff.data(), idx, a, b)) return std::nullopt;
        } else {
            a = &m_vertex.buff[idx[0]];
            b = &m_vertex.buff[idx[1]];
        }
        // Positions and U, V are fixed point with 4 fraction bits: a difference of 128 from the
        // offset is pixel 8. S and T are divided by Q and scaled to texels instead.
        GSRectF pos{(a->X - ofx) / 16.0f, (a->Y - ofy) / 16.0f, (b->X - ofx) / 16.0f, (b->Y - ofy) / 16.0f};
        GSRectF tex = fst ? GSRectF{a->U / 16.0f, a->V / 16.0f, b->U / 16.0f, b->V / 16.0f}
                          : GSRectF{a->S / a->Q * tw, a->T / a->Q * th, b->S / b->Q * tw, b->T / b->Q * th};
        NormalizeRect(pos, tex, true);
        PrimRect r{};
        r.px0 = static_cast<int>(pos.left);
        r.py0 = static_cast<int>(pos.top);
        // Adding 1 makes the edge exclusive: a rectangle from 0 to 15 gets px1 = 16 and a width of
        // 16.
        r.px1 = static_cast<int>(pos.right) + 1;
        r.py1 = static_cast<int>(pos.bottom) + 1;
        // Texels run with the pixels unless the primitive maps them backwards.
        const bool x_forward = pos.left <= pos.right, y_forward = pos.top <= pos.bottom;
        // Mirroring is relative: if pixels and texels both run backwards, nothing is mirrored.
        // Pixels rising from 0 to 15 over texels falling from 15 to 0 are, and the swap below
        // leaves tx0 = 16 and tx1 = 0.
        r.u_back = (tex.left > tex.right) == x_forward;
        r.v_back = (tex.top > tex.bottom) == y_forward;
        r.tx0 = static_cast<int>(std::floor(std::min(tex.left, tex.right)));
        r.tx1 = static_cast<int>(std::floor(std::max(tex.left, tex.right))) + 1;
        r.ty0 = static_cast<int>(std::floor(std::min(tex.top, tex.bottom)));
        r.ty1 = static_cast<int>(std::floor(std::max(tex.top, tex.bottom))) + 1;
        if (r.u_back) std::swap(r.tx0, r.tx1);
        if (r.v_back) std::swap(r.ty0, r.ty1);
        return r;
    };

    u32 at = 0;
    std::optional<PrimRect> p = fetch(0);
    if (!p) return {};
    // A mirrored 8-pixel first column leads some copies; the pattern shows from the next one.
    if (p->wp() == 8 && p->px0 == p->tx1 && p->px1 == p->tx0) {
        // Later fetches count from this index, so the neighbours are those of the primitive
        // actually judged.
        at = 1;
        p = fetch(1);
        if (!p) return {};
    }
    const PrimRect P = *p;
    const u32 tpsm = gs_bits(ctx.TEX0, 20, 6), fpsm = gs_bits(ctx.FRAME, 24, 6);
    const int wp = P.wp(), hp = P.hp(), wt = P.wt(), ht = P.ht();
    // Tells whether texels come from the same half of a 16-pixel column: pixel 16 from texel 8
    // gives 8, the other half, while pixel 8 from texel 24 gives 0.
    const int d = std::abs(P.px0 - P.tx0) % 16;
    const bool single = n == 1;
    const bool tiny = wp == 2 && hp == 2 && wt == 1 && ht == 1 && bpp_of(tpsm) == 16 && single && bpp_of(fpsm) == 16;
    // The 2x2 copy of a single texel would fail this width test, so it is recognised beforehand.
    if (!tiny && (wp != wt || wp % 8 != 0)) return {};

    const std::optional<PrimRect> next = fetch(at + 1);
    // The neighbour must lie at distance a in pixels and in texels alike, on either side. With
    // pixels 0 to 8 from texels 8 to 16, a next one at 16 to 24 from 24 to 32 satisfies
    // adjoins(8).
    auto adjoins = [&](int a) {
        if (!next) return false;
        PrimRect q = *next;
        if (q.u_back) {
            std::swap(q.tx0, q.tx1);
            std::swap(q.ty0, q.ty1);
        }
        return (std::abs(q.px0 - P.px1) == a && std::abs(q.tx0 - P.tx1) == a) ||
               (std::abs(P.px0 - (q.px1 - 1)) == a && std::abs(P.tx0 - q.tx1) == a);
    };
    // Blocks of 8x8 whose steps trade axes: the next block lies 8 pixels to the right while its
    // texels lie 8 rows down.
    const bool transposed = next && wp == 8 && hp == 8 && wt == 8 && ht == 8 &&
                            std::abs(next->px0 - P.px0) == std::abs(next->ty0 - P.ty0) &&
                            std::abs(next->py0 - P.py0) == std::abs(next->tx0 - P.tx0);
    bool stride16 = false;
    if (transposed) {
        const std::optional<PrimRect> third = fetch(at + 2);
        // The third block starts 16 rows below the exclusive bottom of the second: if that one
        // ends at row 16, the third must start at 32.
        stride16 = third && third->py0 == (next->py1 - 1) + 17;
    }
    const u64 clamp = ctx.CLAMP;
    const u32 wms = gs_bits(clamp, 0, 2), minu = gs_bits(clamp, 4, 10), maxu = gs_bits(clamp, 14, 10);
    const u32 half = (minu | 8) + 1;
    // In region repeat mode MINU is an AND mask. It qualifies when bit 3 is its only gap: 0x3F7 |
    // 8 is 0x3FF, and adding 1 gives a power of two. Columns 8 to 15 then read from 0 to 7,
    // whereas a MAXU of 8 forces reads into the second half.
    const bool region_minu = wms == 3 && !(minu & 8) && (half & (half - 1)) == 0;
    const bool region_half = region_minu || (wms == 3 && maxu == 8);
    const u32 ctx_fbmsk = gs_bits(ctx.FRAME, 32, 32);
    const bool continues = single || adjoins(0) || adjoins(8);

    u32 kind = kShuffleNone;
    // The first match wins, so the order of the tests is part of the classification. A 32-bit
    // texture is accepted in just one form: transposed blocks with the low 16 mask bits set.
    if (bpp_of(tpsm) == 32) {
        if (!(transposed && ctx_fbmsk == 0x0000FFFFu)) return {};
        kind = kShuffleTransposedBlocks32;
    } else if (tiny) {
        kind = kShuffleTinyCopy;
    } else if (d == 0 && continues && low_bits_run(ctx_fbmsk) &&
               gs_bits(ctx.TEX0, 0, 14) != gs_bits(ctx.FRAME, 0, 9) * 32 && IsOpaque() && !m_vt.filter.linear) {
        kind = kShuffleMaskedCopy;
    } else if (d == 8 && continues && wms != 3) {
        kind = kShuffleOffsetCopy;
    } else if (region_half) {
        kind = kShuffleRegionHalfCopy;
    } else if ((clamp & 0x3FFF3) == 0xF3 && wp == 16 && static_cast<int>(maxu) == P.px0 && single) {
        // The constant demands region repeat, MINU = 15 and a MAXU that is a multiple of 16, so U
        // is folded into one 16-texel column starting at MAXU.
        kind = kShuffleRegionColumnCopy;
    } else if (d == 0 && wp == 16 && wt == 16 && P.u_back) {
        kind = kShuffleMirroredColumn;
    } else if (stride16) {
        // Must precede the plain transposed case, which is also true here and would hide it.
        kind = kShuffleTransposedBlocksStride16;
    } else if (transposed) {
        kind = kShuffleTransposedBlocks;
    } else {
        return {};
    }

    // The lanes the frame mask lets through, in the 16-bit view of FBMSK.
    const u32 fm = gs_bits(m_draw_regs.frame, 32, 32);
    // Packs the 32-bit mask into 5:5:5:1 order. FBMSK 0x3FFF gives 0x1F from the low channel and
    // 0xE0 from the next, together 0xFF: the low byte is fully masked and only the high lanes are
    // written.
    const u32 m16 = ((fm >> 3) & 0x1F) | (((fm >> 11) & 0x1F) << 5) | (((fm >> 19) & 0x1F) << 10) | ((fm >> 31) << 15);
    bool l0 = (m16 & 0xFF) != 0xFF, h0 = (m16 >> 8) != 0xFF;
    bool l1 = l0, h1 = h0;
    // A primitive 8 wide touches one half of a column, so the lanes of the other half are dropped
    // when it starts exactly at column 0 or 8.
    if (wp <= 8) {
        const int col = std::abs(P.px0) % 16;
        if (col == 0) l1 = h1 = false;
        else if (col == 8) l0 = h0 = false;
    }
    // With just the high lanes open at full width, the aligned form gives 0x20 | 0x80 = 0xA0 and
    // the offset form 0x08 | 0x04 = 0x0C.
    auto lanes = [&](const LaneBits& f) {
        return (l0 ? f.l0 : 0) | (h0 ? f.h0 : 0) | (l1 ? f.l1 : 0) | (h1 ? f.h1 : 0);
    };
    u32 mask = 0;
    if (kind == kShuffleTransposedBlocks32) mask = 0x100;
    else if (kind == kShuffleRegionHalfCopy) mask = region_minu ? lanes(kRegionA) : (maxu == 8 ? lanes(kRegionB) : 0);
    else mask = lanes(d == 0 && kind != kShuffleMirroredColumn ? kAligned : kOffset);

    if (gs_bits(m_draw_regs.tex0, 0, 14) == gs_bits(m_draw_regs.frame, 0, 9) * 32) {
        // When source and target are the same buffer, the lanes of the aligned form would be
        // copied onto themselves. Their bits 0x10 to 0x80 go, so an aligned 0xF0 ends as 0.
        mask &= 0x10F;
    } else if (kind != kShuffleRegionColumnCopy && wp >= 16 && d == 8) {
        // Copies starting 8 columns into a 64-pixel group take one half of each lane pair.
        auto r64 = [](int v) { return (v + 32) & ~63; };
        const int x = P.px0, u = P.tx0;
        // r64 rounds to the nearest multiple of 64. Pixel 64 from texel 72 turns an offset mask of
        // 0x0F into 0x0A, the first-half lanes; pixel 72 from texel 64 leaves 0x05, the
        // second-half lanes.
        if ((x == r64(x) && u - r64(u) == 8) || (x - r64(x) == -8 && u == r64(u))) mask &= 0x3A;
        else if ((x - r64(x) == 8 && u == r64(u)) || (u - r64(u) == -8 && x == r64(x))) mask &= 0x1C5;
    }
    return {kind, mask, 0};
}

void GSRendererHW::ClassifyShufflePattern() {
    const u32 cls = m_vt.prim_class;
    if (cls == 3) m_shuffle = ClassifyCopyPattern(false);
    else if (cls == 2) m_shuffle = ClassifyCopyPattern(true);
    else m_shuffle = {};
    // Keeps the result from the draw's shape alone, since ConfirmShufflePattern may change
    // m_shuffle afterwards.
    m_shuffle_classified = m_shuffle;
}

// Second step, after ClassifyShufflePattern: with the target and source known, a pattern is kept,
// dropped, or added where the shape alone showed none.
void GSRendererHW::ConfirmShufflePattern(const GSTextureCache::Target* rt, const GSTextureCache::Source* src) {
    const u64 frame = m_draw_regs.frame, tex0 = m_draw_regs.tex0;
    if (!rt || !m_texture_needed || bpp_of(gs_bits(frame, 24, 6)) != 16) {
        m_shuffle.kind = kShuffleNone;
        return;
    }
    // What the source holds of alpha: a target's written alpha, or a known range above zero.
    const bool src_alpha = src && (src->m_from_target
                                       ? (src->m_from_target->m_valid_alpha_low || src->m_from_target->m_valid_alpha_high)
                                       : (src->m_valid_alpha_minmax && src->m_alpha_max != 0));
    if (m_shuffle.kind == kShuffleNone) {
        const u32 cls = m_vt.prim_class;
        const bool rects = cls == 3 || (cls == 2 && TrianglesFormQuads());
        // No shape matched, yet a 16-bit texture with alpha drawn as rectangles onto a target
        // flagged as 32-bit still counts as a channel copy.
        if (((m_prev_env.PRIM >> 4) & 1) && rects && bpp_of(gs_bits(tex0, 20, 6)) == 16 && src && rt->m_32_bits_fmt &&
            src_alpha)
            m_shuffle.kind = kShuffleSourceFormatCopy;
        return;
    }
    if (src_alpha) return;
    // Without source alpha a pattern survives only as an opaque, unfiltered copy between different
    // buffers with a mask of low bits, and is then marked to keep its texture x.
    if (gs_bits(tex0, 0, 14) != gs_bits(frame, 0, 9) * 32 && rt->m_32_bits_fmt && IsOpaque() && !m_vt.filter.linear &&
        low_bits_run(gs_bits(frame, 32, 32)))
        m_shuffle.texture_x_kept = 1;
    else
        m_shuffle.kind = kShuffleNone;
}
