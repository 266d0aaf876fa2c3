// The overlap test of the auto-flush handlers: whether the primitive the incoming vertex completes reads,
// as its texture, pixels of the frame or Z buffer that the buffered primitives draw.
#include "GS/GSState/GSState.h"
#include "GS/GSState/GSVertexKick.h"

#include "GS/GSUtil/GSUtil.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>

namespace {

struct Texel {
    int u, v;
};

// The upper bound applies last, so hi wins when lo exceeds it: -5 within 16 to 31 gives 16, within
// 40 to 31 it gives 31.
int clamp_region(int x, u32 lo, u32 hi) { return static_cast<int>(std::min(static_cast<u32>(std::max(x, static_cast<int>(lo))), hi)); }

bool positive(const GSVector4i& r) { return r.right > r.left && r.bottom > r.top; }

// Moves each edge into r. A rectangle wholly outside collapses to zero size, which positive()
// rejects: 0 to 8 against 16 to 32 becomes 16 to 16. r must be ordered, as std::clamp requires.
GSVector4i clamp_into(const GSVector4i& a, const GSVector4i& r) {
    return {std::clamp(a.left, r.left, r.right), std::clamp(a.top, r.top, r.bottom), std::clamp(a.right, r.left, r.right),
            std::clamp(a.bottom, r.top, r.bottom)};
}

// The texture-addressing side of one test: the matched level and how a vertex maps to its texels.
struct Sampling {
    bool fst;
    int level;
    float tw, th; // 2^TW, 2^TH of the base level

    // Stored vertices round S/Q and T/Q products to nearest; the incoming one truncates.
    Texel texel(const GSVertex& v, bool rounded) const {
        if (fst) return {(v.U >> 4) >> level, (v.V >> 4) >> level};
        auto coord = [&](float st, float size) {
            float x = std::min(st / v.Q, 1.0f) * size;
            if (rounded) x += std::copysign(0.49999997f, x);
            return static_cast<int>(x) >> level;
        };
        return {coord(v.S, tw), coord(v.T, th)};
    }
};

} // namespace

// Works by exclusion: each stage returns false once it finds no overlap, going from formats
// through buffer bases, mip level and scissor to areas. m_v must already hold the incoming vertex,
// and at least one index must be buffered, since the last one is read below.
bool GSState::AutoFlushOverlapTest(const u32* stored, int n_stored) const {
    const GSDrawContext& c = *m_context;
    const u64 prim = m_env.PRIM;
    const u32 type = prim & 7;
    const u32 tpsm = gs_bits(c.TEX0, 20, 6), fpsm = gs_bits(c.FRAME, 24, 6), zpsm = gs_bits(c.ZBUF, 24, 6) | 0x30;
    const auto& fe = GSLocalMemory::m_psm[fpsm];
    const auto& te = GSLocalMemory::m_psm[tpsm];
    const u32 fbmsk = gs_bits(c.FRAME, 32, 32);
    // Bits the frame format does not store count as masked, so only channels really written are
    // compared with those the texture reads.
    if (!(GSGetChannelMask(tpsm) & GSGetChannelMaskFromFrame(fpsm, fbmsk | ~fe.storedBitsMask))) return false;
    if (type == 6 && SpriteOverlapShortcut(m_v)) return false;

    const u64 tex1 = c.TEX1;
    const int mxl = static_cast<int>(gs_bits(tex1, 2, 3)), mmin = static_cast<int>(gs_bits(tex1, 6, 3));
    const bool mipmap = mxl != 0 && mmin >= 2 && mmin <= 5;
    const bool lcm = tex1 & 1;
    // K is a signed 12-bit value with four fraction bits; the shift pair extends its sign: 0xFF8
    // becomes -8, or -0.5.
    const float k = static_cast<float>(static_cast<s32>(gs_bits(tex1, 32, 12) << 20) >> 20) / 16.0f;
    int lo = 0, hi = 0;
    if (mipmap) {
        hi = mxl;
        // With LCM set, K alone fixes the level: 1.5 leaves levels 1 and 2 as candidates.
        // Otherwise every level up to MXL stays one.
        if (lcm) {
            lo = std::clamp(static_cast<int>(std::floor(k)), 0, mxl);
            hi = std::clamp(static_cast<int>(std::ceil(k)), 0, mxl);
        }
    }
    const u64 test = c.TEST;
    const bool ate_never = (test & 1) && gs_bits(test, 1, 3) == 0;
    const u32 afail = gs_bits(test, 12, 2);
    const u32 fbp = gs_bits(c.FRAME, 0, 9) * 32, zbp = gs_bits(c.ZBUF, 0, 9) * 32;
    int level = -1;
    u32 target_psm = 0;
    u64 tex0 = 0;
    for (int l = lo; l <= hi; ++l) {
        tex0 = GetTex0ForMipLevel(l);
        const u32 tbp = gs_bits(tex0, 0, 14);
        if (tbp == fbp) {
            // When the alpha test fails every pixel, AFAIL 2 updates Z alone, so the frame is no
            // target then; the Z branch below has the reverse condition. The first base that
            // matches ends the search, written or not.
            const bool written = !(ate_never && afail == 2) && (~fbmsk & fe.storedBitsMask) != 0;
            if (written) level = l, target_psm = fpsm;
            break;
        }
        if (tbp == zbp) {
            const bool written = !gs_bits(c.ZBUF, 32, 1) && !(ate_never && afail != 2);
            if (written) level = l, target_psm = zpsm;
            break;
        }
    }
    // Same base by construction: what is left is whether the formats share bits.
    if (level < 0 || !GSHasSharedBits(target_psm, tpsm)) return false;

    const Sampling s{static_cast<bool>((prim >> 8) & 1), level, std::ldexp(1.0f, static_cast<int>(gs_bits(c.TEX0, 26, 4))),
                     std::ldexp(1.0f, static_cast<int>(gs_bits(c.TEX0, 30, 4)))};
    const GSVertex* verts[3] = {&m_v, nullptr, nullptr};
    for (int i = 0; i < n_stored; ++i) verts[i + 1] = &m_vertex.buff[stored[i]];
    const int n = n_stored + 1;

    if (mipmap) {
        // Each vertex has its own level of detail; the matched level must lie within their span.
        int lod_lo = 1 << 30, lod_hi = -(1 << 30);
        const float scale = std::ldexp(1.0f, static_cast<int>(gs_bits(tex1, 19, 2)));
        for (int i = 0; i < n; ++i) {
            // A smaller Q means a higher level: K = 0, scale 1 and Q = 0.25 give 2.
            const float lod = !s.fst && !lcm ? k - scale * std::log2(std::fabs(verts[i]->Q)) : k;
            lod_lo = std::min(lod_lo, static_cast<int>(std::floor(lod)));
            lod_hi = std::max(lod_hi, static_cast<int>(std::ceil(lod)));
        }
        if (level < lod_lo || level > lod_hi) return false;
    }

    const int ofx = static_cast<int>(gs_bits(c.XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(c.XYOFFSET, 32, 16));
    const GSVector4i scissor{c.scissor_px[0], c.scissor_px[1], c.scissor_px[2], c.scissor_px[3]};
    GSVector4i pixels{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)}, box = pixels;
    for (int i = 0; i < n; ++i) {
        const int x = (verts[i]->X - ofx) >> 4, y = (verts[i]->Y - ofy) >> 4;
        pixels = {std::min(pixels.left, x), std::min(pixels.top, y), std::max(pixels.right, x + 1), std::max(pixels.bottom, y + 1)};
        const Texel t = s.texel(*verts[i], i > 0);
        box = {std::min(box.left, t.u), std::min(box.top, t.v), std::max(box.right, t.u), std::max(box.bottom, t.v)};
    }
    if (!positive(clamp_into(pixels, scissor))) return false;
    // The box ends on its largest texel, not one past it. A zero extent is widened so that
    // positive() can pass: 5 to 5 becomes 5 to 6.
    box.right += box.right == box.left;
    box.bottom += box.bottom == box.top;

    Texel last = s.texel(m_vertex.buff[m_index.buff[m_index.tail - 1]], true);
    const u64 clamp = c.CLAMP;
    const u32 wms = gs_bits(clamp, 0, 2), wmt = gs_bits(clamp, 2, 2);
    const u32 minu = gs_bits(clamp, 4, 10) >> level, maxu = gs_bits(clamp, 14, 10) >> level;
    const u32 minv = gs_bits(clamp, 24, 10) >> level, maxv = gs_bits(clamp, 34, 10) >> level;
    // Mode 2 clamps to min and max. Mode 3 computes (u & min) | max, whose results lie between max
    // and max | min: mask 15 with fixed bits 32 confines 0 to 100 to 32 to 47.
    auto region = [](u32 mode, u32 mn, u32 mx, int& a, int& b, int& l) {
        if (mode != 2 && mode != 3) return;
        const u32 lo_bound = mode == 2 ? mn : mx, hi_bound = mode == 2 ? mx : (mx | mn);
        a = clamp_region(a, lo_bound, hi_bound);
        b = clamp_region(b, lo_bound, hi_bound);
        l = clamp_region(l, lo_bound, hi_bound);
    };
    region(wms, minu, maxu, box.left, box.right, last.u);
    region(wmt, minv, maxv, box.top, box.bottom, last.v);

    const bool same_kind = (te.isDepth != 0) == (fe.isDepth != 0);
    // Texel and pixel coordinates compare directly only when both formats are colour or both are
    // depth; otherwise their blocks are arranged differently.
    if (same_kind && !positive(clamp_into(box, m_draw_rect))) return false;
    if (m_texflush_pending) return true;

    const int tpw = static_cast<int>(te.pageSize[0]), tph = static_cast<int>(te.pageSize[1]);
    // Page sizes are powers of two, so the mask rounds down to a page start: 70 & -64 is 64. A box
    // that starts in the page of the last buffered vertex's texel counts as no overlap, unless
    // m_texflush_pending has already answered.
    if ((last.u & -tpw) == (box.left & -tpw) && (last.v & -tph) == (box.top & -tph)) return false;

    const u32 tbw = gs_bits(tex0, 14, 6), fbw = gs_bits(c.FRAME, 16, 6);
    const int fpw = static_cast<int>(fe.pageSize[0]), fph = static_cast<int>(fe.pageSize[1]);
    if (te.bitsPerPixel == fe.bitsPerPixel && tbw == fbw) {
        // The earlier primitives newest first: the first that drew where this one reads.
        const u32 step = gs_vertex::kVerticesPerPrim[type];
        // Depth formats place their blocks half a page away on both axes from the colour ones.
        // With 64 x 32 pages, (10, 5) becomes (42, 21), and an exclusive sprite corner at x = 64
        // becomes 32, by way of 63 and 31.
        const int hx = same_kind ? 0 : fpw / 2, hy = same_kind ? 0 : fph / 2;
        for (u32 end = m_index.tail; end >= step && step > 0; end -= step) {
            GSVector4i r{1 << 30, 1 << 30, -(1 << 30), -(1 << 30)};
            for (u32 j = end - step; j < end; ++j) {
                const GSVertex& v = m_vertex.buff[m_index.buff[j]];
                int x = (v.X - ofx) >> 4, y = (v.Y - ofy) >> 4;
                // A sprite's second corner is exclusive: it moves with the pixel before it.
                if (type == 6 && j == end - 1) x = ((x - 1) ^ hx) + 1, y = ((y - 1) ^ hy) + 1;
                else x ^= hx, y ^= hy;
                r = {std::min(r.left, x), std::min(r.top, y), std::max(r.right, x), std::max(r.bottom, y)};
            }
            // A line or point of zero width still draws, while a sprite with equal corners covers
            // nothing.
            if (type != 6) {
                r.right += r.right == r.left;
                r.bottom += r.bottom == r.top;
            }
            if (positive(clamp_into(clamp_into(box, r), scissor))) return true;
        }
        return false;
    }

    // Row lengths in pages: FBW 10 is 10 pages of 64 pixels or 5 of 128. Where they differ, page
    // positions stop matching after the first row, so overlap is assumed, except when the frame's
    // row is the longer and the box ends within the first two texture page rows.
    const u32 frame_row = fbw * 64 / static_cast<u32>(fpw), tex_row = tbw * 64 / static_cast<u32>(tpw);
    if (frame_row != tex_row && (frame_row < tex_row || box.bottom / tph > 1)) return true;
    // Page sizes are powers of two: shifts round toward minus infinity.
    auto pages = [](const GSVector4i& r, int pw, int ph) {
        // Left and top round down, right and bottom up, so partly touched pages count: 0 to 65
        // becomes 0 to 2 with 64-pixel pages.
        const int sx = std::countr_zero(static_cast<u32>(pw)), sy = std::countr_zero(static_cast<u32>(ph));
        return GSVector4i{r.left >> sx, r.top >> sy, (r.right + pw - 1) >> sx, (r.bottom + ph - 1) >> sy};
    };
    const GSVector4i tp = pages(box, tpw, tph);
    const GSVector4i fp = pages(m_draw_rect, fpw, fph);
    return positive(clamp_into(tp, fp));
}

bool GSState::IsSpriteOverlapException() const {
    const GSVertex& a = m_vertex.buff[0];
    const GSVertex& b = m_vertex.buff[1];
    const int dx = std::abs(static_cast<int>(b.X) - static_cast<int>(a.X)) & ~15;
    const int dy = std::abs(static_cast<int>(b.Y) - static_cast<int>(a.Y)) & ~15;
    const u64 clamp = m_context->CLAMP;
    return dx == 128 || dy == 32 || gs_bits(clamp, 0, 2) >= 2 || gs_bits(clamp, 2, 2) >= 2;
}

// True makes AutoFlushOverlapTest report no overlap at once; false decides nothing and lets the
// full test run. The first sprite's two indices must be buffered already.
bool GSState::SpriteOverlapShortcut(const GSVertex& completing) const {
    const GSDrawContext& c = *m_context;
    const u32 tpsm = gs_bits(c.TEX0, 20, 6), fpsm = gs_bits(c.FRAME, 24, 6), fbmsk = gs_bits(c.FRAME, 32, 32);
    const bool fst = (m_env.PRIM >> 8) & 1;
    // The factor 16 puts S and T in the units of U and V: TW = 8 gives 4096, so S/Q = 0.5 is 2048,
    // texel 128.
    const float tw = std::ldexp(16.0f, static_cast<int>(gs_bits(c.TEX0, 26, 4)));
    const float th = std::ldexp(16.0f, static_cast<int>(gs_bits(c.TEX0, 30, 4)));
    // Texel coordinates in 1/16 texel; a Q of 0 divides as the smallest normal float.
    auto q_of = [](float q) { return q == 0.0f ? std::bit_cast<float>(0x800000u) : q; };
    auto u_of = [&](const GSVertex& v, float q) { return fst ? static_cast<int>(v.U) : static_cast<int>(tw * v.S / q_of(q)); };
    auto v_of = [&](const GSVertex& v, float q) { return fst ? static_cast<int>(v.V) : static_cast<int>(th * v.T / q_of(q)); };
    auto by8 = [](int d) { return d == 128 || d == -128; };
    const GSVertex& a = m_vertex.buff[m_index.buff[0]];
    const GSVertex& b = m_vertex.buff[m_index.buff[1]];
    const int ofx = static_cast<int>(gs_bits(c.XYOFFSET, 0, 16));
    const u32 fbpp = GSLocalMemory::m_psm[fpsm].bitsPerPixel, tbpp = GSLocalMemory::m_psm[tpsm].bitsPerPixel;
    // 8 x 8 pixels over 8 x 8 texels: a channel shuffle through a 16-bit view.
    auto eight_square = [&] {
        const float q = b.Q;
        return by8(b.X - a.X) && by8(b.Y - a.Y) && by8(u_of(b, q) - u_of(a, q)) && by8(v_of(b, q) - v_of(a, q));
    };
    if (fbpp == 32 && tbpp == 16) {
        // Bit 128 is 8 texels: the left U must lie in the first half of a 16-texel column, so 256
        // passes and 384 does not. The 16-bit frame over a 32-bit texture below asks the opposite
        // of the left pixel.
        return GSGetChannelMaskFromFrame(fpsm, fbmsk) == 8 && eight_square() &&
               (std::min(u_of(a, b.Q), u_of(b, b.Q)) & 128) == 0;
    }
    if (fbpp == 16 && tbpp == 16) {
        // An equal distance between U and window X at both vertices means a constant shift: U 160
        // at X 32 and U 416 at X 288 both give 128.
        return std::abs(u_of(a, a.Q) - (a.X - ofx)) == std::abs(u_of(completing, completing.Q) - (completing.X - ofx));
    }
    if (fbpp == 16 && tbpp == 32) {
        return GSGetChannelMaskFromFrame(fpsm, fbmsk) == 12 && eight_square() &&
               (std::min(a.X - ofx, b.X - ofx) & 128) != 0;
    }
    if (tpsm == PSMT8) {
        const int w = m_draw_rect.width(), h = m_draw_rect.height();
        if (w <= 64 && h <= 64) return IsSpriteOverlapException();
        // A narrow draw taller than 64 also needs a texture width twice the frame's, such as TBW
        // 20 for FBW 10, and a page-aligned area.
        if (w <= 64)
            return gs_bits(c.TEX0, 14, 6) == 2 * gs_bits(c.FRAME, 16, 6) && GSLocalMemory::IsPageAligned(fpsm, m_draw_rect) &&
                   IsSpriteOverlapException();
    }
    return false;
}
