// What the renderers ask about the draw being flushed: overlap, mipmaps, alpha ranges and tests, opacity.
#include "GS/GSState/GSState.h"

#include "common/Console.h"

#include <algorithm>
#include <cmath>

namespace {

// Answers questions about the draw being flushed from its vertices and indices, m_prev_env,
// m_context and the vertex trace. The alpha functions share m_alpha: CalcAlphaMinMax fills it,
// ApplyAlphaTestToRange narrows it, and TryAlphaTest and IsOpaque decide from it, so the order of
// these calls affects the answers.
constexpr GSVector4i kNoBox{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};

u32 prim_class_of(u64 prim) {
    static constexpr u32 kClass[8] = {0, 1, 1, 2, 2, 2, 3, 7};
    return kClass[prim & 7];
}

} // namespace

// Returns 1 if primitives may overlap and 2 if they do not. A run grows while each new primitive
// misses the bounds of those before it; a hit closes the run, and that primitive opens the next.
// Lengths and rectangles are appended to lists that are not cleared here. run_limit gives the most
// runs wanted and receives the number counted.
u8 GSState::PrimitiveOverlap(bool record_runs, bool record_rects, float scale, u32* run_limit) {
    const u32 cls = prim_class_of(m_prev_env.PRIM);
    const u32 per = cls == 0 ? 1 : cls == 2 ? 3 : 2;
    const int widen = IsCoverageAlphaSupported() ? 1 : 0;
    const int ofx = static_cast<int>(gs_bits(m_context->XYOFFSET, 0, 16)), ofy = static_cast<int>(gs_bits(m_context->XYOFFSET, 32, 16));
    bool overlap = false, open = false;
    GSVector4i axis, rot;
    u64 run = 0;
    u32 runs = 0;
    auto record_rect = [&] {
            float x0 = static_cast<float>(axis.left - ofx), y0 = static_cast<float>(axis.top - ofy);
            float x1 = static_cast<float>(axis.right - ofx), y1 = static_cast<float>(axis.bottom - ofy);
            if (scale != 1.0f) {
                x0 = std::floor(x0 * scale);
                y0 = std::floor(y0 * scale);
                x1 = std::ceil(x1 * scale);
                y1 = std::ceil(y1 * scale);
            }
            // Goes from 1/16 pixel to whole pixels with one to spare on each side: 160 to 320,
            // pixels 10 to 20, gives 9 to 21.
            m_run_rects.push_back({(static_cast<int>(x0) - 16) >> 4, (static_cast<int>(y0) - 16) >> 4,
                                   (static_cast<int>(x1) + 31) >> 4, (static_cast<int>(y1) + 31) >> 4});
    };
    // Records axis and run as they stand, so it must be called before a new run overwrites them.
    auto close_run = [&] {
        if (!open) return;
        ++runs;
        if (record_runs) m_run_lengths.push_back(run);
        if (record_rects) record_rect();
    };
    // Rectangles drawn as triangle pairs never overlap within the draw: the whole list is one run.
    if (cls == 2 && TrianglesFormQuads()) {
        axis = kNoBox;
        for (u32 i = 0; i < m_index.tail; ++i) {
            const GSVertex& v = m_vertex.buff[m_index.buff[i]];
            axis = axis.runion({v.X, v.Y, v.X, v.Y});
        }
        open = true;
        run = m_index.tail / 3;
        close_run();
        if (run_limit) *run_limit = runs;
        return 2;
    }
    for (u32 i = 0; i + per <= m_index.tail;) {
        // Two triangles forming a rectangle count as one primitive.
        const GSVertex *c0, *c1;
        // The two halves share a diagonal, so tested singly their bounds would meet and count as
        // overlap.
        const bool pair = cls == 2 && i + 6 <= m_index.tail &&
                          FetchPrimitiveVertices(m_vertex.buff.data(), &m_index.buff[i], c0, c1);
        const u32 count = pair ? 6 : per;
        GSVector4i a = kNoBox, r = kNoBox;
        for (u32 k = 0; k < count; ++k) {
            const GSVertex& v = m_vertex.buff[m_index.buff[i + k]];
            const int x = v.X, y = v.Y;
            a = a.runion({x, y, x, y});
            // A second box turned by 45 degrees. Lines from (0,0) to (100,100) and (60,0) to
            // (100,40) have upright boxes that meet, but y - x is 0 for one and -60 for the other,
            // which keeps them apart.
            r = r.runion({x + y, y - x, x + y, y - x});
        }
        for (GSVector4i* b : {&a, &r}) {
            b->left -= widen;
            b->top -= widen;
            b->right += widen;
            b->bottom += widen;
            // Gives points and straight lines a size of one unit for the intersection test.
            if (b->left == b->right) ++b->right;
            if (b->top == b->bottom) ++b->bottom;
        }
        if (open && a.rintersects(axis) && r.rintersects(rot)) {
            overlap = true;
            if (!record_runs && !record_rects && !run_limit) return 1;
            close_run();
            // Cleared before the limit check, or the close_run after the loop would count this run
            // twice.
            open = false;
            if (run_limit && runs >= *run_limit) break;
        }
        if (!open) {
            axis = a;
            rot = r;
            run = 0;
            open = true;
        } else {
            axis = axis.runion(a);
            rot = rot.runion(r);
        }
        run += pair ? 2 : 1;
        i += count;
    }
    close_run();
    if (run_limit) *run_limit = runs;
    return overlap ? 1 : 2;
}

// Replaces address and width with the level's 20-bit group: level 5 takes MIPTBP2 from bit 20. A
// level outside 0 to 6 is logged and keeps the base address.
u64 GSState::GetTex0ForMipLevel(int level) const {
    u64 tex0 = m_context->TEX0;
    if (level >= 1 && level <= 3)
        tex0 = (tex0 & ~0xFFFFFull) | ((m_context->MIPTBP1 >> (20 * (level - 1))) & 0xFFFFF);
    else if (level >= 4 && level <= 6)
        tex0 = (tex0 & ~0xFFFFFull) | ((m_context->MIPTBP2 >> (20 * (level - 4))) & 0xFFFFF);
    else if (level != 0)
        LogError("GS: Invalid guest lod setting.");
    if (level == 0) return tex0;
    const u32 tw = gs_bits(tex0, 26, 4), th = gs_bits(tex0, 30, 4);
    // Exponents stop at 0, one texel: tw 8 and th 3 at level 5 become 3 and 0.
    const u32 ntw = static_cast<u32>(level) < tw ? tw - level : 0, nth = static_cast<u32>(level) < th ? th - level : 0;
    return (tex0 & ~(0xFFull << 26)) | static_cast<u64>(ntw) << 26 | static_cast<u64>(nth) << 30;
}

bool GSState::IsMipMapDraw() const {
    const u32 mmin = gs_bits(m_context->TEX1, 6, 3), mxl = gs_bits(m_context->TEX1, 2, 3);
    return mmin >= 2 && mmin <= 5 && mxl != 0;
}

bool GSState::IsMipMapActive() const { return m_mipmap && IsMipMapDraw(); }

bool GSState::IsCoverageAlpha() const {
    const u32 cls = prim_class_of(m_prev_env.PRIM);
    return ((m_prev_env.PRIM >> 7) & 1) && (cls == 1 || cls == 2);
}

bool GSState::IsCoverageAlphaUnsupported() {
    return IsCoverageAlpha() && !((m_prev_env.PRIM >> 6) & 1) && !IsCoverageAlphaSupported();
}

// A tex_max above 499 is a marker that asks for the texture's range to be derived from its format.
// A request for 0 to 255 accepts a valid cached range; other arguments recompute it.
void GSState::CalcAlphaMinMax(int tex_min, int tex_max) {
    if (m_alpha.valid && tex_min == 0 && tex_max == 255) return;
    const u64 prim = m_prev_env.PRIM;
    const bool abe = (prim >> 6) & 1;
    if (IsCoverageAlphaUnsupported()) {
        m_alpha = {128, 128, 128, 128, true};
        return;
    }
    int lo = static_cast<int>(m_vt.min.c.a), hi = static_cast<int>(m_vt.max.c.a);
    const GSDrawContext& c = *m_context;
    if (((prim >> 4) & 1) && gs_bits(c.TEX0, 34, 1)) {
        int ta_lo = tex_min, ta_hi = std::min(tex_max, 255);
        if (tex_max > 499) {
            const u32 psm = gs_bits(c.TEX0, 20, 6);
            const auto& e = GSLocalMemory::m_psm[psm];
            const int ta0 = static_cast<int>(gs_bits(m_prev_env.TEXA, 0, 8)), ta1 = static_cast<int>(gs_bits(m_prev_env.TEXA, 32, 8));
            const bool aem = gs_bits(m_prev_env.TEXA, 15, 1);
            if (e.paletteSize) {
                m_mem.clut().GetAlphaMinMax32(ta_lo, ta_hi);
            } else if (e.texelBits == 24) {
                ta_lo = aem ? 0 : ta0;
                ta_hi = ta0;
            } else if (e.texelBits == 16) {
                ta_lo = aem ? 0 : std::min(ta0, ta1);
                ta_hi = std::max(ta0, ta1);
            } else {
                ta_lo = tex_min;
                ta_hi = 255;
            }
        }
        switch (gs_bits(c.TEX0, 35, 2)) {
        case 0: {
            // 128 stands for 1.0: 128 times 128 gives 128, while 255 times 255 is 65025, above
            // 0x7FFF, and is capped at 255.
            const int l = ta_lo * lo, h = ta_hi * hi;
            lo = l > 0x7FFF ? 255 : l >> 7;
            hi = h > 0x7FFF ? 255 : h >> 7;
            break;
        }
        case 2:
            lo = std::min(ta_lo + lo, 255);
            hi = std::min(ta_hi + hi, 255);
            break;
        default:
            lo = ta_lo;
            hi = ta_hi;
            break;
        }
    }
    m_alpha = {lo, hi, lo, hi, true};
    // min and max take in edge coverage, which can lower alpha to 0; min2 and max2 keep the range
    // without it.
    if (IsCoverageAlphaSupported() && IsCoverageAlpha()) {
        if (!abe) m_alpha = {0, 128, 128, 128, true};
        else if (lo <= 128 && 128 <= hi) m_alpha.min = 0;
    }
}

// Shrinks min and max to the values that pass. From 0 to 200 with reference 128, test 2 leaves 0
// to 127 and test 6 leaves 129 to 200; if neither can pass, one value remains. m_alpha stays
// valid, so TryAlphaTest sees the narrowed range.
void GSState::ApplyAlphaTestToRange(u32 atst, int aref) {
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    int& lo = m_alpha.min;
    int& hi = m_alpha.max;
    switch (atst) {
    case 2: hi = lo < aref ? std::min(hi, aref - 1) : lo; break;
    case 3: hi = std::min(hi, std::max(aref, lo)); break;
    case 4: lo = hi = aref; break;
    case 5: lo = std::max(lo, std::min(aref, hi)); break;
    case 6: lo = aref < hi ? std::max(lo, aref + 1) : hi; break;
    default: break;
    }
}

// Returns true if no per-pixel test is needed, folding a certain failure into the masks, where a
// set bit blocks writing. On false the test must still run, and zm may have changed.
bool GSState::TryAlphaTest(u32& fm, u32& zm) {
    const GSDrawContext& c = *m_context;
    const u32 atst = gs_bits(c.TEST, 1, 3);
    const int aref = static_cast<int>(gs_bits(c.TEST, 4, 8));
    u32 afail = gs_bits(c.TEST, 12, 2);
    if (atst == 1) return true;
    const u32 fpsm = gs_bits(c.FRAME, 24, 6);
    if (afail == 3 && (fpsm & 0xF) != 0) afail = 1;
    const u32 stored = GSLocalMemory::m_psm[fpsm].storedBitsMask;
    // If the writes a failing pixel would lose are masked already, passing and failing give the
    // same result.
    switch (afail) {
    case 1:
        if (zm == 0xFFFFFFFF) return true;
        break;
    case 2:
        if ((~fm & stored) == 0) return true;
        break;
    case 3:
        if (zm == 0xFFFFFFFF && (~fm & 0xFF000000u) == 0) return true;
        break;
    default: break;
    }
    if (!m_alpha.valid) CalcAlphaMinMax(0, 500);
    const int lo = m_alpha.min, hi = m_alpha.max, lo2 = m_alpha.min2, hi2 = m_alpha.max2;
    bool pass = false, fail = false, mask_depth = false;
    switch (atst) {
    case 0: fail = true; break;
    // With reference 128, a range of 0 to 100 passes, 130 to 200 fails, and 100 to 200 stays open.
    case 2: pass = hi < aref; fail = lo >= aref; mask_depth = lo2 >= aref && !(hi2 < aref); break;
    case 3: pass = hi <= aref; fail = lo > aref; mask_depth = lo2 > aref && !(hi2 <= aref); break;
    case 4: pass = lo == aref && hi == aref; mask_depth = (aref < lo2 || aref > hi2) && !(lo2 == aref && hi2 == aref); break;
    case 5: pass = lo >= aref; fail = hi < aref; mask_depth = hi2 < aref && !(lo2 >= aref); break;
    case 6: pass = lo > aref; fail = hi <= aref; mask_depth = hi2 <= aref && !(lo2 > aref); break;
    case 7: pass = aref < lo || aref > hi; fail = lo == aref && hi == aref; break;
    default: break;
    }
    if (pass) return true;
    if (fail) {
        switch (afail) {
        case 0: fm = zm = 0xFFFFFFFF; break;
        case 1: zm = 0xFFFFFFFF; break;
        case 2: fm = 0xFFFFFFFF; break;
        default: fm |= 0xFF000000u; zm = 0xFFFFFFFF; break;
        }
        return true;
    }
    // Without coverage every pixel would fail, so depth is masked, except in case 2, where failing
    // pixels still write depth.
    if (mask_depth && afail != 2) zm = 0xFFFFFFFF;
    return false;
}

bool GSState::IsOpaque() {
    const u64 prim = m_prev_env.PRIM;
    if ((prim >> 7) & 1) return false;
    if (!((prim >> 6) & 1)) return true;
    const GSDrawContext& c = *m_context;
    const u32 fpsm = gs_bits(c.FRAME, 24, 6);
    if ((~gs_bits(c.FRAME, 32, 32) & GSLocalMemory::m_psm[fpsm].storedBitsMask) == 0) return true;
    const u32 a = gs_bits(c.ALPHA, 0, 2), b = gs_bits(c.ALPHA, 2, 2), cc = gs_bits(c.ALPHA, 4, 2), d = gs_bits(c.ALPHA, 6, 2);
    // The blend is (A - B) * C + D, so equal A and B leave D, and 0 selects the source.
    if (a == b) return d == 0;
    int lo = 0, hi = 255;
    if (cc == 2) lo = hi = static_cast<int>(gs_bits(c.ALPHA, 32, 8));
    else if (cc == 1) {
        if (fpsm == PSMCT24 || fpsm == PSMZ24) lo = hi = 128;
    } else {
        // Recomputes m_alpha, which discards any narrowing by ApplyAlphaTestToRange.
        CalcAlphaMinMax(0, 500);
        lo = m_alpha.min;
        hi = m_alpha.max;
    }
    // The source survives if C is 0 and D is the source, or if C is exactly 1.0 and B cancels D,
    // as with A 0, B 1, D 1 and a fixed 128.
    return (d == 0 && hi == 0) || (a == 0 && d == b && lo == 128 && hi == 128);
}

bool GSState::IsFlatColor() const {
    const u32 cls = prim_class_of(m_prev_env.PRIM);
    // Points and sprites need equal colours over the whole draw. For the others PRIM bit 3
    // decides, so flat there means within each primitive.
    if (cls == 0 || cls == 3) return m_vt.equal(GSVertexTrace::kEqColor);
    return !((m_prev_env.PRIM >> 3) & 1);
}
