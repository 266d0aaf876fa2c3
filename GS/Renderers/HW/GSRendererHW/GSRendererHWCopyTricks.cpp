// Copy patterns redone as one primitive over the 32-bit view of what they copy, and copies split over
// several draws taken in until the last one, which then draws them all.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"

#include "GS/GSState/GSConfig.h"

#include <algorithm>
#include <cmath>

namespace {

const GSLocalMemory::psm_t& psm_of(u32 psm) { return GSLocalMemory::m_psm[psm & 63]; }

u32 page_w(u32 psm) { return psm_of(psm).pageSize[0]; }
u32 page_h(u32 psm) { return psm_of(psm).pageSize[1]; }

} // namespace

// Snaps a copy's edges to the 8-pixel columns that shuffles work in, then to pairs of columns.
// Tiny copies under 8 pixels wide keep their exact extent, since rounding could reduce them to
// nothing.
GSVector4i GSRendererHW::SnapCopyRect(float x0, float y0, float x1, float y1, u32 kind) {
    GSVector4i r;
    if (kind != GSRendererHW::kShuffleTinyCopy || x1 - x0 >= 8.0f) {
        auto q = [](float v) { return std::nearbyint(v / 8.0f) * 8.0f; };
        // Vertically only the fraction is dropped, towards the nearest multiple of 8. An edge at
        // 13 becomes 16 in x, but stays 16 - 3 = 13 in y.
        auto qy = [&](float v) { return static_cast<int>(q(v) + std::trunc(v - q(v))); };
        r = {static_cast<int>(q(x0)), qy(y0), static_cast<int>(q(x1)), qy(y1)};
    } else {
        // The far edges are exclusive: a 2-pixel copy ending at 2 stays 2 wide.
        r = {static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)), static_cast<int>(std::ceil(x1)),
             static_cast<int>(std::ceil(y1))};
    }
    const int w = r.right - r.left;
    // An odd number of columns grows outwards to the 16-pixel grid: 8 to 32 becomes 0 to 32. An
    // even number starting on an odd column is shifted instead: 8 to 24 becomes 0 to 16.
    if (w > 7 && (w & 8)) {
        r.left &= ~15;
        r.right = (r.right + 15) & ~15;
    } else if (r.left & 8) {
        r.left -= 8;
        r.right -= 8;
    } else if (r.right & 8) {
        r.left += 8;
        r.right += 8;
    }
    return r;
}

namespace {

void halve_x(GSVector4i& r) {
    r.left /= 2;
    r.right /= 2;
}
void halve_y(GSVector4i& r) {
    r.top /= 2;
    r.bottom /= 2;
}

bool is_32bit(u32 psm) { return psm_of(psm).bitsPerPixel == 32; }

} // namespace

bool GSRendererHW::DrawFitsFramePage() const {
    const u32 psm = gs_bits(m_draw_regs.frame, 24, 6);
    return m_r.width() <= static_cast<int>(page_w(psm)) && m_r.height() <= static_cast<int>(page_h(psm));
}

// The rectangle's far edges are exclusive and the register's are inclusive, so 640x448 is stored
// as 639 and 447. This changes the context, not the draw's register copy, so later reads of
// scissor_px see the new area.
void GSRendererHW::SetContextScissor(const GSVector4i& s) {
    GSDrawContext& c = *m_context;
    c.SCISSOR = u64(s.left & 0x7FF) | u64((s.right - 1) & 0x7FF) << 16 | u64(s.top & 0x7FF) << 32 |
                u64((s.bottom - 1) & 0x7FF) << 48;
    c.UpdateScissor();
}

// A 16-bit page is 64x64 and a 32-bit page 64x32, so a 16-bit copy seen as 32-bit has one
// direction too long by a factor of two. The axis is chosen from how the target, the texture and
// the frame relate in width. The texture flag asks for the same halving of the texture rectangle,
// and counts only when an axis is chosen.
GSRendererHW::CopyHalving GSRendererHW::DecideCopyHalving(const GSTextureCache::Target* rt,
                                                          const GSTextureCache::Source* src,
                                                          const GSVector4i& R) const {
    const u32 kind = m_shuffle.kind;
    const bool a = !m_shuffle.texture_x_kept;
    const u64 tex0 = m_draw_regs.tex0, frame = m_draw_regs.frame;
    const u32 tbw = gs_bits(tex0, 14, 6), fbw = gs_bits(frame, 16, 6), fpsm = gs_bits(frame, 24, 6);
    if (kind == kShuffleTransposedBlocks || kind == kShuffleTransposedBlocks32)
        return {fbw == 2 * rt->Bw() ? CopyHalving::X : CopyHalving::Y, false};
    if (kind == kShuffleTransposedBlocksStride16 || kind == kShuffleTinyCopy || kind == kShuffleSourceFormatCopy)
        return {CopyHalving::None, a};
    // The copy reads its own frame. X is chosen only if the draw is not one page wide, the
    // target's valid rows already reach its bottom, and either the draw is wider than the frame or
    // the target narrower than it.
    if (gs_bits(tex0, 0, 14) == gs_bits(frame, 0, 9) * 32) {
        const bool x = (R.right - R.left) / static_cast<int>(page_w(fpsm)) != 1 && rt->m_valid.bottom >= R.bottom &&
                       (static_cast<int>(fbw) * 64 < R.right || rt->Bw() < fbw);
        return {x ? CopyHalving::X : CopyHalving::Y, a};
    }
    const GSTextureCache::Target* linked = src ? src->m_from_target : nullptr;
    const bool L = src && src->m_target && linked && static_cast<int>(src->Bw()) * 64 < linked->m_valid.right / 2;
    // True when the draw overruns the target's valid area in exactly one direction. Overrunning
    // both, or neither, says nothing about which one is doubled.
    bool F = (rt->m_valid.bottom < R.bottom) != (rt->m_valid.right < R.right);
    if (!F) F = DrawFitsFramePage() && R.bottom - R.top > 32;
    // With no such hint, the target's width must be a multiple of the draw's. A target of 10 pages
    // passes a draw 640 wide, but one 448 wide leaves 10 % 7 = 3 and nothing is halved.
    if (!L && !F && rt->Bw() % static_cast<u32>(std::max(1, R.right / 64)) != 0) return {CopyHalving::None, a};
    int d = std::min(1 << std::min(gs_bits(tex0, 26, 4), 10u), R.right);
    const u64 clamp = m_draw_regs.clamp;
    const int minu = static_cast<int>(gs_bits(clamp, 4, 10)), maxu = static_cast<int>(gs_bits(clamp, 14, 10));
    // The furthest texel that can be read: region repeat computes (u & MINU) | MAXU, so it cannot
    // exceed the two combined, while region clamp stops at MAXU.
    if (gs_bits(clamp, 0, 2) == 3) d = std::min(d, maxu | minu);
    else if (gs_bits(clamp, 0, 2) == 2) d = std::min(d, maxu);
    const GSDrawContext& env_ctx = m_env.CTXT[(m_env.PRIM >> 9) & 1];
    const u64 env_tex0 = env_ctx.TEX0;
    const u32 env_tbw = gs_bits(env_tex0, 14, 6);
    const bool from_target = src && src->m_target;
    // Unless the current environment textures from this frame as 32-bit at half its width or more,
    // the texture's width alone decides.
    if (!((m_env.PRIM >> 4) & 1) || gs_bits(env_tex0, 0, 14) != gs_bits(frame, 0, 9) * 32 ||
        !is_32bit(gs_bits(env_tex0, 20, 6)) || env_tbw < (fbw + 1) / 2) {
        if (L) d = linked->m_valid.right;
        else if (from_target) d = static_cast<int>(GSTextureCache::Tbw(src->m_from_target_TEX0)) * 64;
        const u32 src_bw = from_target ? GSTextureCache::Tbw(src->m_from_target_TEX0) : (src ? src->Bw() : tbw);
        // A buffer at least twice as wide as what is read from it points to doubled columns: tbw
        // 20 against 640 pixels, when the source itself has another width.
        if (static_cast<int>(tbw) * 64 >= 2 * d && src_bw != tbw) return {CopyHalving::X, a};
    } else if ((fbw != 1 && env_tbw == (fbw + 1) / 2 && d >= static_cast<int>(fbw) * 64) ||
               (F && R.right >= 2 * rt->m_valid.right)) {
        // The frame is read back as 32-bit at half its width, such as 16 pages against 8, so its
        // columns were doubled. A width of 1 is excluded above because rounding up makes its half
        // 1 as well.
        return {CopyHalving::X, a};
    }
    return {CopyHalving::Y, a};
}

// Replaces the many strips of a shuffle with one sprite or quad. Position, texture and scissor
// rectangles are snapped alike and halved together, so that they keep describing the same area.
// Without a target or any indices it changes nothing.
void GSRendererHW::RewriteShuffleAsPrimitive(GSTextureCache::Target* rt, GSTextureCache::Source* src) {
    if (!rt || m_index.tail == 0) return;
    const u32 kind = m_shuffle.kind;
    GSVector4i R = SnapCopyRect(m_vt.min.p.x, m_vt.min.p.y, m_vt.max.p.x, m_vt.max.p.y, kind);
    GSVector4i X = SnapCopyRect(m_vt.min.t.x, m_vt.min.t.y, m_vt.max.t.x, m_vt.max.t.y, kind);
    const int* s = m_context->scissor_px;
    GSVector4i C = SnapCopyRect(static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]),
                                  static_cast<float>(s[3]), kind);
    // A pending or folded split already has its rectangle worked out. FinishSplitShuffle empties
    // m_split, so the second flag is what stops a second halving here.
    if (m_split.pages == 0 && !m_split_folded) {
        if (kind == kShuffleTransposedBlocksStride16) {
            R = C = {0, 0, rt->m_unscaled_width, rt->m_unscaled_height};
            if (src) X = {0, 0, src->m_unscaled_width, src->m_unscaled_height};
        } else {
            const CopyHalving h = DecideCopyHalving(rt, src, R);
            if (h.axis == CopyHalving::X) {
                halve_x(R);
                halve_x(C);
                if (h.texture) halve_x(X);
            } else if (h.axis == CopyHalving::Y) {
                // The widening below starts from the rectangles before halving, so they are saved
                // first.
                const GSVector4i R0 = R, C0 = C, X0 = X;
                halve_y(R);
                halve_y(C);
                if (h.texture) halve_y(X);
                const GSTextureCache::Target* linked = src ? src->m_from_target : nullptr;
                const u32 tbw = gs_bits(m_draw_regs.tex0, 14, 6), fbw = gs_bits(m_draw_regs.frame, 16, 6);
                // A texture twice as wide as the frame's rows, read by a draw as tall as the rows it needs:
                // the copy is two rows of it side by side.
                if (h.texture && linked && tbw == fbw && linked->Bw() == 2 * tbw &&
                    R0.right == static_cast<int>(tbw) * 64 && linked->m_valid.bottom < R.bottom) {
                    // With tbw 10 and a linked target 20 pages wide, a 640x448 copy becomes
                    // 1280x112: the same area as the halved 640x224.
                    auto widen = [](GSVector4i v) { return GSVector4i{v.left * 2, v.top / 4, v.right * 2, v.bottom / 4}; };
                    R = widen(R0);
                    C = widen(C0);
                    X = widen(X0);
                }
            }
        }
    }
    SetTraceBounds(R, X);
    SetContextScissor(C);
    m_r = R;

    // Linear sampling reads the texel centres of the unscaled texture.
    const float shift = m_vt.filter.linear ? 0.5f / rt->m_scale : 0.0f;
    const float tx[4] = {X.left + shift, X.top + shift, X.right + shift, X.bottom + shift};
    const bool quad = m_vt.prim_class == 2;
    const bool fst = (m_prev_env.PRIM >> 8) & 1;
    // Copied by value, since its slot is the first to be overwritten. Colour, depth and the other
    // untouched fields of the new corners come from it.
    const GSVertex first = m_vertex.buff[m_index.buff[0]];
    const u64 ofs = m_context->XYOFFSET;
    const int ofx = static_cast<int>(gs_bits(ofs, 0, 16)), ofy = static_cast<int>(gs_bits(ofs, 32, 16));
    const float tw = static_cast<float>(1u << std::min(gs_bits(m_draw_regs.tex0, 26, 4), 10u));
    const float th = static_cast<float>(1u << std::min(gs_bits(m_draw_regs.tex0, 30, 4), 10u));
    auto corner = [&](int px, int py, float u, float v) {
        GSVertex out = first;
        // Vertex positions are 12.4 fixed point relative to XYOFFSET, so a pixel is 16 units: with
        // an offset of 27648, pixel 640 lands at 37888.
        out.X = static_cast<u16>(ofx + 16 * px);
        out.Y = static_cast<u16>(ofy + 16 * py);
        if (fst) {
            out.U = static_cast<u16>(static_cast<int>(16.0f * u));
            out.V = static_cast<u16>(static_cast<int>(16.0f * v));
        } else {
            // S and T are fractions of the texture size and Q is 1, so the division by Q leaves
            // them unchanged.
            out.S = u / tw;
            out.T = v / th;
            out.Q = 1.0f;
        }
        return out;
    };
    const u32 nv = quad ? 4 : 2;
    m_vertex.buff[0] = corner(R.left, R.top, tx[0], tx[1]);
    if (quad) {
        m_vertex.buff[1] = corner(R.right, R.top, tx[2], tx[1]);
        m_vertex.buff[2] = corner(R.left, R.bottom, tx[0], tx[3]);
        m_vertex.buff[3] = corner(R.right, R.bottom, tx[2], tx[3]);
        constexpr u16 kQuad[6] = {0, 1, 2, 1, 2, 3};
        std::copy(std::begin(kQuad), std::end(kQuad), m_index.buff.begin());
    } else {
        m_vertex.buff[1] = corner(R.right, R.bottom, tx[2], tx[3]);
        m_index.buff[0] = 0;
        m_index.buff[1] = 1;
    }
    // A quad's two triangles held at least four vertices: nothing past them is touched.
    m_vertex.tail = nv;
    m_index.tail = quad ? 6 : 2;
    m_run_lengths.clear();
    m_run_rects.clear();
}

// Only the texture and frame base addresses may differ. Of ZBUF just the write mask bit has to
// match, so the depth base and format are free to change.
bool GSRendererHW::NextContextContinuesCopy(const GSDrawContext& next) const {
    const GSDrawContext& c = *m_context;
    return ((next.TEX0 ^ c.TEX0) & ~u64{0x3FFF}) == 0 && next.TEX1 == c.TEX1 && next.CLAMP == c.CLAMP &&
           next.TEST == c.TEST && ((next.FRAME ^ c.FRAME) & ~u64{0x1FF}) == 0 &&
           ((next.ZBUF ^ c.ZBUF) & (u64{1} << 32)) == 0;
}

// Takes in one piece of a copy split over several draws, and returns true when a later draw is
// expected to go on with it. m_split is written only after every test has passed, so a refusal
// leaves the pieces gathered so far intact.
bool GSRendererHW::ContinueSplitShuffle(u64 tex0, const GSVector4i& rect) {
    if (m_dirty_regs == 0 || m_index.tail == 0) return false;
    const GSDrawContext* next = NextDrawContext();
    if (!next || !NextContextContinuesCopy(*next) || m_vertex.buff[m_index.buff[0]].U != m_v.U) return false;
    const int x0 = static_cast<int>(m_vt.min.p.x), y0 = static_cast<int>(m_vt.min.p.y);
    const int x1 = static_cast<int>(m_vt.max.p.x + 0.5f), y1 = static_cast<int>(m_vt.max.p.y + 0.5f);
    const int s0 = static_cast<int>(m_vt.min.t.x), t0 = static_cast<int>(m_vt.min.t.y);
    const int s1 = static_cast<int>(m_vt.max.t.x), t1 = static_cast<int>(m_vt.max.t.y);
    // A shuffle may read and write columns that lie 8 pixels apart, so the widths may differ by
    // that much, but the heights must agree exactly.
    if (std::abs((x1 - x0) - (s1 - s0)) > 8 || t1 - t0 != y1 - y0) return false;
    // Covers source and destination together: a draw over x 8 to 16 reading 0 to 8 gives 0 to 16,
    // which passes the column tests below.
    GSVector4i B{std::min(x0, s0), std::min(y0, t0), std::max(x1, s1), std::max(y1, t1)};
    const GSDrawContext& ctx = *m_context;
    const u32 fpsm = gs_bits(m_draw_regs.frame, 24, 6);
    const int ph = static_cast<int>(page_h(fpsm));
    if (B.left > 8 || B.left % 8 != 0 || B.top != 0 || B.right % 8 != 0 || B.bottom % ph != 0 ||
        (GSConfig.UserHacks_TextureInsideRt && DrawFitsFramePage()))
        return false;
    const int* s = ctx.scissor_px;
    B = {std::max(B.left, s[0]), std::max(B.top, s[1]), std::min(B.right, s[2]), std::min(B.bottom, s[3])};
    const int W = B.right - B.left;
    // A copy of no width gives no step to the next piece.
    if (W <= 0) return false;
    u32 H = static_cast<u32>(std::max(B.bottom - B.top, 0) / ph);
    const u32 fbw = gs_bits(ctx.FRAME, 16, 6), tbw = gs_bits(ctx.TEX0, 14, 6);
    u32 pages = fbw * H;
    // Nothing to step by (a frame of no width): the piece is drawn as it comes rather than lost.
    if (pages == 0) return false;
    const u32 arg_tbp = GSTextureCache::Tbp0(tex0), arg_tbw = GSTextureCache::Tbw(tex0);
    const int tex_ph = static_cast<int>(page_h(GSTextureCache::Psm(tex0)));
    const u32 half_rows = static_cast<u32>(rect.height() / tex_ph) / 2;
    // The page halfway down the given rectangle: base 0, 10 pages wide, 448 high in 32-row pages
    // gives 10 * 7 = 70.
    const u32 N = arg_tbp / 32 + arg_tbw * half_rows;
    const u32 TBP0 = gs_bits(m_draw_regs.tex0, 0, 14), FBP = gs_bits(m_draw_regs.frame, 0, 9);
    const u32 count = m_split.pages;
    const u32 next_tbp = gs_bits(next->TEX0, 0, 14), next_fbp = gs_bits(next->FRAME, 0, 9);
    const u32 step = tbw * 64 / static_cast<u32>(W);
    // The next piece may start after the pages counted so far, one step on, or at the halfway
    // page. For a first piece of 14 pages at block 4096 the first choice is 4096 + 14 * 32 = 4544.
    // Masking wraps the sums to the register's field.
    const bool tex_ok = next_tbp == (((count + pages) * 32 + TBP0) & 0x3FFF) || next_tbp == ((step * 32 + TBP0) & 0x3FFF) ||
                        next_tbp == ((32 * N) & 0x3FFF);
    const bool frame_ok = next_fbp == ((count + pages + FBP) & 0x1FF) || next_fbp == FBP ||
                          next_fbp == ((fbw * 64 / static_cast<u32>(W) + FBP) & 0x1FF) || next_fbp == (N & 0x1FF);
    if (!tex_ok || !frame_ok) return false;
    if (count == 0) {
        m_split.fbp = FBP;
        m_split.tbp0 = TBP0;
        // A width of 0 pages counts as one, so the page rows below stay defined.
        m_split.width = std::max(fbw != 1 ? fbw : arg_tbw, 1u);
    }
    // When the next piece starts halfway down, only the pages before it count, or the overlap
    // would be counted twice: 140 pages shrink to 70 with 7 page rows.
    if (next_fbp == (N & 0x1FF) && N - arg_tbp / 32 < pages) {
        H = half_rows;
        pages = arg_tbw * H;
    }
    // The height grows only when a new row starts. With a width of 10 and pieces of one page, the
    // pieces at counts 0 and 10 add to it and those between do not. It must therefore be tested
    // before the pages are added.
    if (count % m_split.width == 0) m_split.height += H;
    m_split.pages += pages;
    return true;
}

// Turns the last piece into a draw over the whole copy, starting at the bases recorded from the
// first piece. Does nothing when no piece was taken in.
void GSRendererHW::FinishSplitShuffle() {
    if (m_split.pages == 0) return;
    const GSDrawContext& ctx = *m_context;
    const u32 fpsm = gs_bits(ctx.FRAME, 24, 6), fbw = gs_bits(ctx.FRAME, 16, 6);
    const int pw = static_cast<int>(page_w(fpsm)), ph = static_cast<int>(page_h(fpsm));
    const int* s = ctx.scissor_px;
    GSVector4i R{std::max(static_cast<int>(m_vt.min.p.x), s[0]), std::max(static_cast<int>(m_vt.min.p.y), s[1]),
                 std::min(static_cast<int>(m_vt.max.p.x + 0.5f), s[2]), std::min(static_cast<int>(m_vt.max.p.y + 0.5f), s[3])};
    // The last piece was never added to m_split, so its own page rows are added here: one row of
    // 32 plus 13 gathered gives 448. Pieces that stayed at one frame base need no extra height.
    if (gs_bits(ctx.FRAME, 0, 9) != m_split.fbp)
        R.bottom = ((R.bottom - R.top - 1 + ph) / ph + static_cast<int>(m_split.height)) * ph;
    R = {0, 0, (R.right + pw - 1) / pw * pw, (R.bottom + ph - 1) / ph * ph};
    m_r = R;
    SetContextScissor(R);
    u64& tex0 = m_draw_regs.tex0;
    tex0 = (tex0 & ~u64{0x3FFF}) | m_split.tbp0;
    SetDrawFrame(m_split.fbp * 32, fbw, fpsm);
    const GSDrawContext* next = NextDrawContext();
    const bool continues = next && m_dirty_regs != 0 && NextContextContinuesCopy(*next);
    if (m_split.pages > 1 && !continues) {
        const u32 sw = m_split.width;
        if (fbw != sw && gs_bits(tex0, 14, 6) == 1) {
            // A frame one page wide was stepped through column by column, so it gets the full
            // width as well as the texture.
            if (fbw == 1) {
                m_r = {0, 0, static_cast<int>(sw) * pw, std::min(ph * static_cast<int>(m_split.height), 1024)};
                SetContextScissor(m_r);
                SetDrawFrame(m_split.fbp * 32, sw, fpsm);
            }
            const u32 tpsm = gs_bits(tex0, 20, 6);
            // The added 1 stands for the last piece. With 139 pages gathered at a width of 10 this
            // is 14 rows, or 448 texels in 32-row pages, stored as the exponent 9 for 512.
            const u32 rows = m_split.pages + 1 < sw ? 1 : (m_split.pages + 1) / sw;
            auto log2_up = [](u32 v) { return static_cast<u64>(std::ceil(std::log2(static_cast<double>(std::max(v, 1u))))); };
            const u64 tw = log2_up(std::min(sw * page_w(tpsm), 1024u));
            const u64 th = log2_up(std::min(rows * page_h(tpsm), 1024u));
            tex0 = (tex0 & ~(u64{0x3F} << 14 | u64{0xF} << 26 | u64{0xF} << 30)) | u64{sw & 0x3F} << 14 | tw << 26 | th << 30;
        }
        SetTraceBounds(m_r, m_r);
    }
    // The draw now stands for the whole copy: its rewrite keeps the accumulated rectangle.
    m_split = {};
    m_split_folded = true;
}

// The rewrite comes first because the coverage test at the end uses the m_r it leaves, and m_split
// may be reset only after the rewrite has looked at it. rt has to be a real target, as its valid
// area is read and its alpha flags are updated.
void GSRendererHW::ConfigureCopyPattern(GSTextureCache::Target* rt, GSTextureCache::Source* src) {
    RewriteShuffleAsPrimitive(rt, src);
    m_conf.ps.dst_fmt = 0;
    const u32 c = m_shuffle.copy_mask;
    // 0x3A holds the copy bits that write red or green, and 0x1C5 those that write blue or alpha,
    // matching kTouches below. Each pair of masks here splits the nine bits without overlap.
    m_conf.ps.process_rg = ((c & 0x3A) ? 2 : 0) + ((c & 0x35) ? 1 : 0);
    m_conf.ps.process_ba = ((c & 0x1C5) ? 2 : 0) + ((c & 0x1CA) ? 1 : 0);
    m_conf.ps.shuffle_across = (c & 0x10F) != 0;
    m_conf.ps.shuffle_same = (c >> 8) & 1;
    m_conf.ps.write_rg = (c & 0x3A) ? ((m_draw_regs.test >> 14) & 1) : 0;
    m_conf.ps.real16src = m_shuffle.texture_x_kept;
    m_conf.ps.shuffle = 1;
    // The 16-bit mask: its low byte masks red and blue of the 32-bit view, its high byte green and alpha.
    const u32 fbmsk = gs_bits(m_draw_regs.frame, 32, 32);
    // Packs the 32-bit mask down to 5:5:5:1. 0x00003FFF becomes 0x00FF, which masks red and blue
    // completely and leaves green and alpha writable.
    const u32 m16 = ((fbmsk >> 3) & 0x1F) | ((fbmsk >> 6) & 0x3E0) | ((fbmsk >> 9) & 0x7C00) | ((fbmsk >> 16) & 0x8000);
    u32 mask[4] = {m16 & 0xFF, m16 >> 8, m16 & 0xFF, m16 >> 8};
    constexpr u32 kTouches[4] = {0x12, 0x28, 0x41, 0x184};
    m_conf.colormask = 0;
    bool partial = false;
    for (int ch = 0; ch < 4; ++ch) {
        // A channel that the copy does not write is masked whole, whatever FBMSK says, so it drops
        // out of colormask.
        if (!(c & kTouches[ch])) mask[ch] = 0xFF;
        if (mask[ch] != 0xFF) m_conf.colormask |= 1u << ch;
        partial |= mask[ch] != 0 && mask[ch] != 0xFF;
    }
    m_conf.ps.fbmask = 0;
    // Colormask can only switch whole channels, so a partly masked one has to be merged in the
    // shader with the frame's current value, hence the barrier. At blending level 0 this is
    // skipped and such a channel is written whole.
    if (partial && GSConfig.accurate_blending_unit != 0) {
        m_conf.ps.fbmask = 1;
        for (int ch = 0; ch < 4; ++ch) m_conf.cb_ps.FbMask[ch] = static_cast<s32>(mask[ch]);
        m_conf.require_one_barrier = true;
    }
    rt->m_valid_alpha_low |= mask[3] != 0xFF;
    rt->m_valid_alpha_high |= (m_conf.colormask & 8) != 0;
    m_split = {};
    // Region modes become plain ones: the one primitive covers whole pages.
    u64& clamp = m_draw_regs.clamp;
    for (int shift : {0, 2}) {
        const u32 mode = gs_bits(clamp, shift, 2);
        // Region clamp (2) becomes clamp (1) and region repeat (3) becomes repeat (0), for each
        // axis on its own.
        if (mode >= 2) clamp = (clamp & ~(u64{3} << shift)) | u64{mode == 2 ? 1u : 0u} << shift;
    }
    const GSVector4i& v = rt->m_valid;
    // Class 3 means that nothing of the target's valid area lies outside the draw.
    m_coverage_class = (m_r.left <= v.left && m_r.top <= v.top && m_r.right >= v.right && m_r.bottom >= v.bottom) ? 3 : 1;
}
