#pragma once
// The ranges of the vertices of one draw: positions, texture coordinates, colours and fog, with flags
// telling which components are the same in every vertex.

#include "GS/GSState/GSRegs.h"

struct GSVertexTraceKernels;

struct GSVertexTrace {
    // The kernels of the build the processor selection chose, or the given ones.
    GSVertexTrace();
    explicit GSVertexTrace(const GSVertexTraceKernels& k) : kernels(&k) {}

    struct Range {
        float x, y, z, s, t, q, u, v, r, g, b, a, f;
    };
    Range min{}, max{};
    struct Equal {
        bool x = false, y = false, z = false, s = false, t = false, q = false, u = false, v = false, r = false,
             g = false, b = false, a = false, f = false;
    } eq;
    u32 prim_class = 0;
    // Texture coordinates in texels (S/Q and T/Q times the texture size, or UV), and Q.
    struct TexelRange {
        float s = 0, t = 0, q = 0;
    } tmin, tmax;
    // How the draw filters its texture, from TEX1 and its level of detail.
    struct Filter {
        bool mmag = false, mmin = false, linear = false, opt_linear = false;
    } filter;
    float lod_min = 0, lod_max = 0;
    // Non-zero when an S/Q, T/Q or Q of the last STQ batch was NaN (left out of the ranges); cleared by a
    // batch without texture, kept by a UV batch.
    u32 stq_nan_mask = 0;
    bool overflow_warned = false;

    const GSVertexTraceKernels* kernels;

    void Reset() { *this = GSVertexTrace(*kernels); }
    // Positions are in pixels after the offset (ofx, ofy in 12.4 units) is taken off.
    void Update(const GSVertex* vertices, const u16* indices, u32 count, u32 cls, int ofx, int ofy);
    // What the renderers derive for the draw: texel ranges, the coverage alpha of antialiased lines and
    // triangles, exact depth equality, and the filter and level of detail of a textured draw.
    void UpdateDerived(const GSVertex* vertices, const u16* indices, u32 count, u64 prim, u64 tex0, u64 tex1,
                       u64 test);
    // The level of detail's log2: a cubic fit of the mantissa, as the console computes it.
    static float Log2(float x);
};
