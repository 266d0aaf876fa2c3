/*
 * Turns a list of rectangle pairs into quads and draws them in batches through the state cache,
 * each batch placing its vertices and indices before its draw.
 */
#include "GS/Renderers/DX11/D3D11MultiStretch.h"

#include "common/Console.h"

#include <algorithm>
#include <vector>

namespace D3D11 {

bool DrawMultiStretchRun(StateCache& cache, const StretchRectPair* rects, u32 count, float w, float h) {
    std::vector<QuadVertex> vertices;
    for (u32 first = 0; first < count; first += kMultiStretchRectsPerDraw) {
        // For example, 20000 rectangles make one draw of 16384 and one of 3616.
        const u32 n = std::min(count - first, kMultiStretchRectsPerDraw);
        vertices.clear();
        vertices.reserve(size_t(n) * 4);
        for (u32 i = 0; i < n; ++i) {
            const auto q = StretchQuad(rects[first + i].dst, rects[first + i].src, w, h);
            vertices.insert(vertices.end(), q.begin(), q.end());
        }
        // Indices start again from vertex 0 in each batch; the draw adds the base vertex that the
        // upload recorded.
        const std::vector<u16> indices = MultiStretchIndices(n);
        if (!cache.IASetVertexBuffer(vertices.data(), sizeof(QuadVertex), n * 4) ||
            !cache.UploadIndices(indices.data(), u32(indices.size()))) {
            LogError("D3D11: Failed to upload %u stretch rectangles, draw abandoned", n);
            return false;
        }
        cache.DrawIndexedPrimitive(0, u32(indices.size()));
    }
    return true;
}

} // namespace D3D11
