#pragma once
// A 640x448 frame of mixed software draws over real local memory: a clear, textured and filtered
// Gouraud triangles with a depth test, and blended textured sprites.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSUtil/GSRingHeap.h"
#include "GS/Renderers/SW/Rasterizer/IRasterizer.h"

#include <memory>
#include <vector>

class SwScene {
public:
    static constexpr int kWidth = 640, kHeight = 448;
    explicit SwScene(int triangles = 400, int sprites = 60);

    // Queues the frame's jobs; the caller syncs.
    void QueueFrame(IRasterizer& r);
    GSLocalMemory& memory() { return *m_mem; }
    // The frame's pixels, row by row.
    std::vector<u32> ReadFrame() const;

private:
    GSRingHeap::SharedPtr<GSRasterizerData> Job(const GSScanlineDrawParams& params, const std::vector<GSVertexSW>& v);

    std::unique_ptr<GSLocalMemory> m_mem;
    std::vector<u32> m_texture;
    GSRingHeap m_heap;
    GSScanlineDrawParams m_clear, m_tris, m_sprites;
    std::vector<std::vector<GSVertexSW>> m_tri_jobs;
    std::vector<GSVertexSW> m_clear_vertices, m_sprite_vertices;
};
