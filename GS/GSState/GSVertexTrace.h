#pragma once
// The ranges of the vertices of one draw: positions, texture coordinates, colours and fog, with flags
// telling which components are the same in every vertex.

#include "GS/GSState/GSRegs.h"

struct GSVertexTrace {
    struct Range {
        float x, y, z, s, t, q, u, v, r, g, b, a, f;
    };
    Range min{}, max{};
    struct Equal {
        bool x = false, y = false, z = false, s = false, t = false, q = false, u = false, v = false, r = false,
             g = false, b = false, a = false, f = false;
    } eq;
    u32 prim_class = 0;

    void Reset() { *this = GSVertexTrace(); }
    // Positions are in pixels after the offset (ofx, ofy in 12.4 units) is taken off.
    void Update(const GSVertex* vertices, const u16* indices, u32 count, u32 cls, int ofx, int ofy);
};
