// Lines walk their major axis one pixel at a time and choose pixels by the diamond-exit rule; with
// coverage each step also gives the neighbour across the line.
#include "GS/Renderers/SW/Rasterizer/GSRasterizer.h"
#include "GS/Renderers/SW/Rasterizer/GSVertexMath.h"

#include <cmath>

namespace {

// The point lies ahead of its pixel's diamond, for the walk direction.
bool ahead_outside(float f_major, float f_minor, float fx, float fy, bool positive_walk) {
    // Offsets are measured from the nearest pixel centre, and the diamond is |fx| + |fy| < 0.5.
    // For a positive x walk, (0.4, 0.2) sums to 0.6 and is past it; a point exactly on the border
    // counts as past when its minor offset is not negative.
    const bool ahead = positive_walk ? f_major > 0.0f : f_major < 0.0f;
    if (!ahead) return false;
    const float sum = std::fabs(fx) + std::fabs(fy);
    return sum > 0.5f || (sum == 0.5f && f_minor >= 0.0f);
}

} // namespace

template <bool XMajor, bool DxNonNegative, bool DyNonNegative, bool WithCoverage>
void GSRasterizer::TraceLine(const GSVertexSW& p, const GSVertexSW& q, const GSVertexSW& d) {
    constexpr bool kMajorPositive = XMajor ? DxNonNegative : DyNonNegative;
    constexpr bool kMinorPositive = XMajor ? DyNonNegative : DxNonNegative;
    constexpr int sM = kMajorPositive ? 1 : -1;
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(q.x) || !std::isfinite(q.y)) return;

    const float s0x = std::floor(p.x + 0.5f), s0y = std::floor(p.y + 0.5f);
    const float s1x = std::floor(q.x + 0.5f), s1y = std::floor(q.y + 0.5f);
    const float f0x = p.x - s0x, f0y = p.y - s0y, f1x = q.x - s1x, f1y = q.y - s1y;
    const float f0M = XMajor ? f0x : f0y, f0m = XMajor ? f0y : f0x;
    const float f1M = XMajor ? f1x : f1y, f1m = XMajor ? f1y : f1x;
    const int s0M = pixel_int(XMajor ? s0x : s0y), s0m = pixel_int(XMajor ? s0y : s0x);
    const int s1M = pixel_int(XMajor ? s1x : s1y);

    // A start already past its diamond skips that pixel, and an end that has not left its diamond
    // drops the last one. A horizontal line from x = 1 to x = 4 thus draws 1, 2 and 3, and a line
    // joined on at 4 does not draw that pixel twice.
    const int first = s0M + (ahead_outside(f0M, f0m, f0x, f0y, kMajorPositive) ? sM : 0);
    const int last = ahead_outside(f1M, f1m, f1x, f1y, kMajorPositive) ? s1M : s1M - sM;
    // Both ends within one diamond make last fall behind first, and nothing is drawn.
    if (kMajorPositive ? last < first : last > first) return;
    if (d.y == 0.0f && !owns_row(s0m)) return;

    const float dM = XMajor ? d.x : d.y, dm = XMajor ? d.y : d.x;
    const float len = std::fabs(dM);
    const s32 M = static_cast<s32>(512.0f * len);
    // A major extent under 1/512 pixel gives no error scale to walk by.
    if (M == 0) return;
    const s32 D = static_cast<s32>(512.0f * dm);
    const s32 half = M / 2;

    const GSVertexSW step = vertex_step(d, len);
    const float t0 = (static_cast<float>(first) - (XMajor ? p.x : p.y)) * sM;
    GSVertexSW a = vertex_at(p, t0, step);

    // e / M is the line's distance from pixel minor at the current major position. t0 carries it
    // from p to the first pixel, and the loops bring it into -half <= e < half.
    s32 e = static_cast<s32>(static_cast<float>(M) * f0m) + static_cast<s32>(static_cast<float>(D) * t0);
    int minor = s0m;
    while (e >= half) e -= M, ++minor;
    while (e < -half) e += M, --minor;

    const double zm = zmax();
    auto emit = [&](int px, int py, const GSVertexSW& at, u32 coverage) {
        if (px < m_clip_rect.left || px >= m_clip_rect.right || py < m_clip_rect.top || py >= m_clip_rect.bottom) return;
        if (!owns_row(py)) return;
        GSVertexSW& r = append_record();
        fill_record(r, at, px, py, zm);
        if (WithCoverage) r.set_coverage(coverage);
    };

    for (int major = first;; major += sM) {
        const int px = XMajor ? major : minor, py = XMajor ? minor : major;
        if (WithCoverage) {
            // The distance from the line splits full coverage between two pixels: at e / M = 0.25
            // the neighbour on the line's side gets 16383 and the nearer pixel 49152.
            const s32 cv = static_cast<s32>(std::fabs(static_cast<float>(e) / static_cast<float>(M)) * 65535.0f);
            const u32 c = cv < 1 ? 0 : (cv > 65534 ? 65535 : static_cast<u32>(cv));
            emit(px, py, a, 65535 - c);
            const int n = minor + (e >= 0 ? 1 : -1);
            emit(XMajor ? major : n, XMajor ? n : major, a, c);
        } else {
            emit(px, py, a, 0);
        }
        // Tested before advancing, so that pixel last is itself drawn.
        if (major == last) break;
        vertex_advance(a, step);
        e += D;
        // The minor extent is at most the major one, so a single correction in the walk's minor
        // direction restores the range of e.
        if (kMinorPositive) {
            if (e >= half) e -= M, ++minor;
        } else {
            if (e < -half) e += M, --minor;
        }
    }
}

#define QOR_LINE_TRACER(i) &GSRasterizer::TraceLine<((i) & 8) != 0, ((i) & 4) != 0, ((i) & 2) != 0, ((i) & 1) != 0>
// RasterizeLine builds the index from the same bits: 8 for x-major, 4 and 2 for the signs, 1 for
// coverage.
const GSRasterizer::LineTracer GSRasterizer::LineTracerTable[16] = {
    QOR_LINE_TRACER(0),  QOR_LINE_TRACER(1),  QOR_LINE_TRACER(2),  QOR_LINE_TRACER(3),
    QOR_LINE_TRACER(4),  QOR_LINE_TRACER(5),  QOR_LINE_TRACER(6),  QOR_LINE_TRACER(7),
    QOR_LINE_TRACER(8),  QOR_LINE_TRACER(9),  QOR_LINE_TRACER(10), QOR_LINE_TRACER(11),
    QOR_LINE_TRACER(12), QOR_LINE_TRACER(13), QOR_LINE_TRACER(14), QOR_LINE_TRACER(15),
};
#undef QOR_LINE_TRACER
