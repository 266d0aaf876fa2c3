#pragma once
// The ranges of the vertices of one draw (position with depth and fog, colour, texture coordinates), with
// flags telling which components are the same in every vertex, and the filter choice that follows from them.

#include "GS/GSState/GSRegs.h"

struct GSVertexTrace {
    using MinMaxKernel = void (*)(GSVertexTrace& trace, const GSVertex* vertices, const u16* indices, u32 count);
    using InitFunction = void (*)(GSVertexTrace& trace);

    // The min/max kernels of the build the processor selection chose, or of the given build.
    GSVertexTrace();
    explicit GSVertexTrace(InitFunction init);

    // The registers of the draw the trace reads: its PRIM and the current context's.
    struct Regs {
        u64 prim = 0, xyoffset = 0, tex0 = 0, tex1 = 0, test = 0;
    };
    struct Vertex {
        struct { u32 r, g, b, a; } c;
        // x and y in pixels after the offset, z, fog.
        struct { float x, y, z, f; } p;
        // s and t in texels, q, q (STQ); u and v in texels, then in 1/16 texels (UV); 0 without texture.
        struct { float x, y, z, w; } t;
    };

    // Equality flags: one bit per colour byte (R in bits 0-3 ... A in 12-15), then x, y, z, fog, then the
    // four texture lanes.
    static constexpr u32 kEqR = 0xF, kEqG = 0xF0, kEqB = 0xF00, kEqA = 0xF000, kEqColor = 0xFFFF, kEqX = 1u << 16, kEqY = 1u << 17, kEqZ = 1u << 18, kEqF = 1u << 19,
                         kEqS = 1u << 20, kEqT = 1u << 21, kEqQ = 1u << 22;

    bool overflow_warned = false;
    Regs regs;
    MinMaxKernel kernels[64] = {};
    u32 prim_class = 7;
    Vertex min{}, max{};
    u32 eq = 0;
    // How the draw filters its texture, from TEX1 and its level of detail.
    struct Filter {
        bool mmag = false, mmin = false, linear = false, opt_linear = false;
    } filter;
    float lod_min = 0, lod_max = 0;
    // Non-zero when an S/Q, T/Q or Q of the last STQ batch was NaN (left out of the ranges); cleared by a
    // batch without texture, kept by a UV batch.
    u32 stq_nan_mask = 0;

    bool equal(u32 bits) const { return (eq & bits) == bits; }
    // Clears the ranges and flags; the kernel table stays.
    void Reset();
    // Runs the kernel of the draw's class and flags; nothing changes for an empty index list.
    void Update(const GSVertex* vertices, const u16* indices, u32 count, u32 cls, const Regs& draw);
    // The slot of the kernel for a class (0-3) and the draw's registers.
    static u32 Slot(u32 cls, const Regs& draw);
    // The level of detail's log2: a cubic fit of the mantissa, as the console computes it.
    static float Log2(float x);

private:
    void Derive(const GSVertex* vertices, const u16* indices, u32 count);
};
