/*
 * Turns the ranges a kernel left in min and max into equality flags, a level-of-detail range and
 * the filter choice. The kernel must have run first, as all of these steps read its ranges. A draw
 * without texture stops after the flags and keeps the earlier filter and level of detail.
 */
#include "GS/GSState/GSConfig.h"
#include "GS/GSState/GSVertexTrace.h"
#include "common/Console.h"

#include <algorithm>
#include <bit>
#include <cmath>

// Exact at powers of two, where m - 1 is 0: 8 gives 3, while 6 gives about 2.585. The sign bit is
// ignored.
float GSVertexTrace::Log2(float x) {
    const u32 bits = std::bit_cast<u32>(x);
    const int e = static_cast<int>((bits >> 23) & 0xFF) - 127;
    const float m = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F800000u);
    return static_cast<float>(e) + (m - 1.0f) * ((0.204446f * m - 1.0491306f) * m + 2.2833028f);
}

void GSVertexTrace::Derive(const GSVertex* vertices, const u16* indices, u32 count) {
    const u64 prim = regs.prim, tex1 = regs.tex1, test = regs.test;
    const bool tme = (prim >> 4) & 1, fst = (prim >> 8) & 1;
    const u32 cls = prim_class;
    if (!fst && !overflow_warned && min.t.z > 1e30f) {
        LogWarning("Vertex Trace: float overflow detected ! min %e max %e", min.t.z, max.t.z);
        overflow_warned = true;
    }
    // Set before the flags are built, so that A counts as equal.
    if (((prim >> 7) & 1) && !((prim >> 6) & 1) && (cls == 1 || cls == 2)) min.c.a = max.c.a = 128;

    eq = 0;
    const u32 lo_c[4] = {min.c.r, min.c.g, min.c.b, min.c.a}, hi_c[4] = {max.c.r, max.c.g, max.c.b, max.c.a};
    for (int k = 0; k < 16; ++k)
        if (((lo_c[k / 4] >> (8 * (k % 4))) & 0xFF) == ((hi_c[k / 4] >> (8 * (k % 4))) & 0xFF)) eq |= 1u << k;
    const float lo_f[8] = {min.p.x, min.p.y, min.p.z, min.p.f, min.t.x, min.t.y, min.t.z, min.t.w};
    const float hi_f[8] = {max.p.x, max.p.y, max.p.z, max.p.f, max.t.x, max.t.y, max.t.z, max.t.w};
    for (int k = 0; k < 8; ++k)
        if (lo_f[k] == hi_f[k]) eq |= 1u << (16 + k);

    const u32 ztst = (test >> 17) & 3;
    if (((test >> 16) & 1) && (ztst == 2 || ztst == 3) && min.p.z == max.p.z) {
        // A float does not hold every 32-bit depth: compare the integers.
        const u32 first = cls == 3 && count > 1 ? 1 : 0, step = cls == 3 ? 2 : 1;
        // Sprites start at their second vertex, whose Z is the one the kernels use.
        const u32 z0 = vertices[indices[first]].Z;
        u32 acc = z0;
        for (u32 i = first; i < count; i += step) acc = (z0 & 1) ? (acc & vertices[indices[i]].Z) : (acc | vertices[indices[i]].Z);
        eq = (eq & ~kEqZ) | (acc == z0 ? kEqZ : 0);
    }
    if (!tme) return;
    filter.mmag = (tex1 >> 5) & 1;
    const u32 mmin = (tex1 >> 6) & 7;
    filter.mmin = mmin == 1 || (mmin & 4);
    filter.linear = filter.mmag;
    if ((tex1 >> 2) & 7) {
        // K is a signed 12-bit value with 4 fraction bits: 0xFF0 gives -1.0.
        const float k = static_cast<float>(static_cast<s32>(static_cast<u32>(tex1 >> 32) << 20) >> 20) / 16.0f;
        if (!((tex1 & 1) || fst)) {
            const float l = static_cast<float>(1u << ((tex1 >> 19) & 3));
            const float a = k - l * Log2(max.t.z), b = k - l * Log2(min.t.z);
            lod_min = std::min(a, b);
            lod_max = std::max(a, b);
        } else {
            lod_min = lod_max = k;
        }
        // With k = 0, l = 1 and Q from 0.25 to 2, the range is -1 to 2; it straddles 0, so either
        // filter makes the draw linear.
        if (lod_max > 0.0f) filter.linear = lod_min <= 0.0f ? (filter.mmag || filter.mmin) : filter.mmin;
    }
    switch (GSConfig.filter) {
    case 0: filter.opt_linear = false; break;
    case 1: filter.opt_linear = true; break;
    // Sprites alone keep the draw's own choice.
    case 3: filter.opt_linear = cls == 3 ? filter.linear : true; break;
    default: filter.opt_linear = filter.linear; break;
    }
}
