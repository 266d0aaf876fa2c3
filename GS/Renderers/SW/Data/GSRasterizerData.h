#pragma once
// One software draw as the rasterizers take it: primitives, rectangles, the parameter block and the
// functions chosen for its key. The renderer derives its job from it.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/Renderers/SW/Data/GSScanlineDrawParams.h"
#include "GS/Renderers/SW/Data/GSVertexSW.h"
#include "common/Types.h"

#include <atomic>

class alignas(32) GSRasterizerData {
public:
    GSRasterizerData() = default;
    GSRasterizerData(const GSRasterizerData&) = delete;
    GSRasterizerData& operator=(const GSRasterizerData&) = delete;
    // Frees the vertex and index block.
    virtual ~GSRasterizerData();

    GSVector4i clip_rect; // the scissor; right and bottom exclusive
    GSVector4i bounds;    // of the primitives, same convention
    u32 prim_class = 0;   // 0 points, 1 lines, 2 triangles, 3 sprites
    // The ring-heap block holding vertices and indices, as GSRingHeap::Allocate returned it, and its size as
    // GSRingHeap::Free takes it (prefix plus block); freed with the job.
    u8* buffer = nullptr;
    size_t buffer_size = 0;
    GSVertexSW* vertices = nullptr;
    s32 num_vertices = 0;
    u16* indices = nullptr;
    s32 num_indices = 0;
    s64 frame = 0;
    u32 counter = 0;
    // Pixels the last rasterizer that drew the job drew of it.
    std::atomic<s32> pixels_drawn{0};
    u8 row_skip = 0; // SCANMSK.MSK
    GSScanlineDrawParams params;
    GSSetupPrimFn setup_fn = nullptr;
    GSDrawScanlineFn scanline_fn = nullptr;
    GSDrawScanlineFn edge_fn = nullptr;
};
