/*
 * Recomputes the two size exponents in TEX0 from the texture coordinates a draw reaches. Each axis
 * first gets its largest coordinate under its wrap mode; large textures are then shrunk towards
 * it, and the region modes may grow past the declared size. Mipmapped draws keep TEX0 unchanged.
 */
#include "GS/GSState/GSRegs.h"

#include <algorithm>
#include <cmath>

namespace {

// Largest coordinate one axis can reach under its wrap mode.
int axis_max(u32 tw, u32 wm, u32 minv, u32 maxv, float lo, float hi_f) {
    const int mask = tw <= 10 ? (1 << tw) - 1 : 0;
    const int hi = static_cast<int>(std::ceil(hi_f));
    const bool neg = std::floor(lo) < 0;
    switch (wm) {
    case 1: return std::min(mask, hi);
    case 2: return std::min(std::max(hi, static_cast<int>(minv)), static_cast<int>(maxv));
    // A negative hi counts as 0, since as a u32 it would be huge.
    case 3: return neg ? static_cast<int>((mask & minv) | maxv) : static_cast<int>(maxv | std::min<u32>(mask & minv, hi < 0 ? 0 : hi));
    default: return neg ? mask : std::min(mask, hi);
    }
}

// Gives the smallest exponent whose size reaches max, never above t, and below 3 only if t already
// is: t = 10 and max = 300 give 9, since 256 < 300.
u32 shrink(u32 t, int max) {
    u32 n = t;
    while (n >= 4) {
        --n;
        if ((1 << n) < max) return n + 1;
    }
    return std::min(t, 3u);
}

} // namespace

u64 GSDrawContext::FitTextureSize(const float uv_in[4], bool linear, bool mipmap) const {
    if (mipmap) return TEX0;
    float uv[4] = {uv_in[0], uv_in[1], uv_in[2], uv_in[3]};
    if (linear) {
        uv[0] -= 0.5f;
        uv[1] -= 0.5f;
        uv[2] += 0.5f;
        uv[3] += 0.5f;
    }
    u32 tw = gs_bits(TEX0, 26, 4), th = gs_bits(TEX0, 30, 4);
    const u32 wms = gs_bits(CLAMP, 0, 2), wmt = gs_bits(CLAMP, 2, 2);
    const int maxu = axis_max(tw, wms, gs_bits(CLAMP, 4, 10), gs_bits(CLAMP, 14, 10), uv[0], uv[2]);
    const int maxv = axis_max(th, wmt, gs_bits(CLAMP, 24, 10), gs_bits(CLAMP, 34, 10), uv[1], uv[3]);
    if (tw + th > 18) {
        tw = shrink(tw, maxu);
        th = shrink(th, maxv);
    }
    if (wms & 2)
        while (tw <= 9 && (1 << tw) < maxu) ++tw;
    if (wmt & 2)
        while (th <= 9 && (1 << th) < maxv) ++th;
    if (tw > 10) tw = 0;
    if (th > 10) th = 0;
    return (TEX0 & ~(0xFFull << 26)) | static_cast<u64>(tw) << 26 | static_cast<u64>(th) << 30;
}
