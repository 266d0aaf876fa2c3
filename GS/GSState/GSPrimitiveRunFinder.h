#pragma once
// Finds strips of triangle pairs in a triangle list that form convex quadrilaterals, with their boxes,
// and chains such runs into longer ones.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSState/GSRegs.h"

class GSPrimitiveRunFinder {
public:
    // Pattern 0 shares the edge (i+1, i+2) = (i+3, i+4); pattern 1 shares (i, i+2) = (i+3, i+4).
    // Returns the indices covered (0 when no quad starts at i); axis gets the (X, Y) box, rot the (X+Y, Y-X) box.
    static u32 FindQuadRun(const GSVertex* v, const u16* idx, u32 count, u32 i, int pattern, GSVector4i& axis,
                           GSVector4i& rot);

    // Chains the runs that follow one another from index i while each shares an edge with the one before,
    // keeps the winding and, while all are single quads, moves away from the first vertex. Returns the
    // indices covered with the merged boxes; a run found but refused is where the next call starts.
    u32 ExtendRun(const GSVertex* v, const u16* idx, u32 count, u32 i, GSVector4i& axis, GSVector4i& rot);
    void Reset() { m_pending = {}; }

private:
    struct Run {
        u32 start = 0, count = 0;
        int pattern = 0;
        GSVector4i axis, rot;
    };
    static bool Find(const GSVertex* v, const u16* idx, u32 count, u32 i, Run& run);
    Run m_pending;
};
