#pragma once
// A 640x448 frame of mixed software draws over real local memory: a clear, textured and filtered
// Gouraud triangles with a depth test, and blended textured sprites.

#include "GS/GSLocalMemory/GSLocalMemory.h"
#include "GS/GSUtil/GSRingHeap.h"
#include "GS/Renderers/SW/Rasterizer/IRasterizer.h"

#include <memory>
#include <vector>

// Draw parameters over a 640x448 PSMCT32 frame at page 0 and a PSMZ32 depth buffer at page 0x90, for the class.
GSScanlineDrawParams sw_frame_params(GSLocalMemory& mem, u32 prim_class);
// A job in the heap holding copies of the vertices; bounds default to the vertices' box.
GSRingHeap::SharedPtr<GSRasterizerData> make_sw_job(GSRingHeap& heap, const GSScanlineDrawParams& params,
                                                    const std::vector<GSVertexSW>& v, GSVector4i clip,
                                                    const GSVector4i* bounds = nullptr);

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
    std::unique_ptr<GSLocalMemory> m_mem;
    std::vector<u32> m_texture;
    GSRingHeap m_heap;
    GSScanlineDrawParams m_clear, m_tris, m_sprites;
    std::vector<std::vector<GSVertexSW>> m_tri_jobs;
    std::vector<GSVertexSW> m_clear_vertices, m_sprite_vertices;
};
