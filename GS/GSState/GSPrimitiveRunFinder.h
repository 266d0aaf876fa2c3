#pragma once
// Finds strips of triangle pairs in a triangle list that form convex quadrilaterals, with their boxes.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSState/GSRegs.h"

struct GSPrimitiveRunFinder {
    // Pattern 0 shares the edge (i+1, i+2) = (i+3, i+4); pattern 1 shares (i, i+2) = (i+3, i+4).
    // Returns the indices covered (0 when no quad starts at i); axis gets the (X, Y) box, rot the (X+Y, Y-X) box.
    static u32 FindQuadRun(const GSVertex* v, const u16* idx, u32 count, u32 i, int pattern, GSVector4i& axis,
                           GSVector4i& rot);
};
